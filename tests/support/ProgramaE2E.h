#pragma once
// What the end-to-end tests of the programs share: a temporary folder, the
// settings file of a serial scan against the relay emulator, waiting for the
// emulator, the leak suppressions handed to a program under a sanitizer, and
// the in-process application with its event loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

#include "ChildProcess.h"
#include "comm/Defaut_Setup.h"

namespace e2e {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

// A fresh folder under the system's temporary folder, removed with everything
// in it at the end; `caminho` is empty when it could not be made.
struct PastaTemporaria {
    explicit PastaTemporaria(const std::string& prefixo = "tq_e2e_") {
        std::string modelo = (fs::temp_directory_path() / (prefixo + "XXXXXX")).string();
        if (::mkdtemp(modelo.data()))
            caminho = modelo;
    }
    ~PastaTemporaria() {
        std::error_code ec;
        if (!caminho.empty())
            fs::remove_all(caminho, ec);
    }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    fs::path caminho;
};

// Conf/Config.Conf of `trabalho` as the settings dialog would save it: RS-485
// on `porta` at 57600 baud, the units the emulator answers (TQ4 at 1, TQ3 at 3,
// TQ9 at 7), a short poll interval and time-out.
inline void Prepara_Configuracao_Serial(const fs::path& trabalho, const std::string& porta) {
    Supervisorio_Modbus conf(trabalho);
    conf.Set_SerialPort(porta);
    conf.Set_BaudRate(57600);
    conf.Set_Parity(2);
    conf.Set_TimeOut(0.5);
    conf.Set_Address_TQ4(1);
    conf.Set_Address_TQ3(3);
    conf.Set_Address_TQ9(7);
    conf.Set_SerialEnable(COM_RS485);
    conf.Set_Pulling_RS485("100");
    ASSERT_TRUE(conf.Write_Config_Comunicacao());
}

// Waits until the relay emulator says it answers.
inline void Espera_Emulador(ChildProcess& emulador) {
    ASSERT_TRUE(emulador.waitForLine("relay emulator ready: ", 20)) << "the emulator did not get ready:\n"
                                                                    << emulador.output();
}

// Leak suppressions for a program under a sanitizer build (its offscreen
// platform objects), whatever this process was started with.
inline std::string Env_LSan() {
#ifdef TQ_LSAN_SUPP
    return "suppressions=" TQ_LSAN_SUPP;
#else
    return "";
#endif
}

#ifdef QT_WIDGETS_LIB
// The one application of a test that runs the programs' start in its own
// process, offscreen.
inline QApplication& Aplicacao() {
    static int argc = 1;
    static char nome[] = "tq_e2e";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs the event loop until `pronto` holds or `segundos` pass.
template <class F>
bool Espera_Eventos(F pronto, double segundos) {
    const auto limite = Relogio::now() + std::chrono::duration<double>(segundos);
    while (!pronto()) {
        if (Relogio::now() >= limite)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
#endif

}  // namespace e2e
