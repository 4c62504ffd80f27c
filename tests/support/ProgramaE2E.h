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
#include <memory>
#include <string>
#include <thread>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QDir>
#endif

#include "ChildProcess.h"
#include "ModbusPeers.h"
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

#ifndef RELAY_EMULATOR_PATH
#error "RELAY_EMULATOR_PATH must name the relay_emulator program"
#endif

// A program's working folder on a serial line whose other end is the relay
// emulator (--fixed): a socat pair, a temporary folder holding "work" with the
// settings of Prepara_Configuracao_Serial, the emulator answering. In a test:
//     Linha_Emulada linha;
//     TQ_REQUIRE_SOCAT(linha.par);
//     ASSERT_NO_FATAL_FAILURE(linha.Inicia());
struct Linha_Emulada {
    explicit Linha_Emulada(const std::string& prefixo = "tq_e2e_") : base(prefixo) {}

    void Inicia() {
        ASSERT_FALSE(base.caminho.empty());
        trabalho = base.caminho / "work";
        fs::create_directories(trabalho);
        ASSERT_NO_FATAL_FAILURE(Prepara_Configuracao_Serial(trabalho, par.pathA()));
        emulador = std::make_unique<ChildProcess>(
            std::vector<std::string>{RELAY_EMULATOR_PATH, "--serial", par.pathB(), "--fixed", "--baud", "57600"},
            ChildProcess::Options{base.caminho, base.caminho / "emulador.txt", {}});
        ASSERT_TRUE(emulador->started());
        ASSERT_NO_FATAL_FAILURE(Espera_Emulador(*emulador));
    }

    // How a program is started on this line: in "work", offscreen, its output
    // in programa.txt.
    ChildProcess::Options Opcoes_Programa() const {
        return {
            trabalho, base.caminho / "programa.txt", {{"QT_QPA_PLATFORM", "offscreen"}, {"LSAN_OPTIONS", Env_LSan()}}};
    }

    SocatPair par;
    PastaTemporaria base;
    fs::path trabalho;
    std::unique_ptr<ChildProcess> emulador;
};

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

// The surroundings of a program started in this process: the application,
// the current folder moved to `trabalho`, the link's fixed pauses shortened;
// all undone (and the communication object ended) when it goes.
class Programa_No_Processo {
public:
    explicit Programa_No_Processo(const fs::path& trabalho) {
        Aplicacao();
        na_pasta_ = QDir::setCurrent(QString::fromStdString(trabalho.string()));
        Set_Escala_Pausas(0.1);
    }
    ~Programa_No_Processo() {
        Encerra_Supervisorio_Modbus();
        Set_Escala_Pausas(1.0);
        QDir::setCurrent(anterior_);
    }
    Programa_No_Processo(const Programa_No_Processo&) = delete;
    Programa_No_Processo& operator=(const Programa_No_Processo&) = delete;

    bool Na_Pasta() const { return na_pasta_; }

private:
    QString anterior_ = QDir::currentPath();
    bool na_pasta_ = false;
};
#endif

}  // namespace e2e
