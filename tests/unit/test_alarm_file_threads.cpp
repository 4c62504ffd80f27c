// The alarm file's writer: lines land whole and in order in Log/Alarmes_<address>.<model>
// while the caller goes on; a file that cannot be written gives one console line
// and the lines after it still go out once the folder is back.

#include "records/Arquivo_Alarmes.h"
#include "records/LogArquivos.h"
#include "registers/Mapa_RS485.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace tq::alarmes;

namespace {

class Pasta {
public:
    // The process id keeps parallel runs apart, and removing the folder first clears what an
    // earlier run with the same id left.
    Pasta() : dir_(fs::temp_directory_path() / ("tq_alarmes_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        tq::records::Set_Diretorio_Registros(dir_);
    }
    ~Pasta() {
        // The records folder is a setting outside this object, so it is reset before the folder it
        // names is deleted.
        tq::records::Set_Diretorio_Registros({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

Evento_Alarme Evento(int device, int endereco, int sensor, bool ligado) {
    Evento_Alarme e;
    // Time and temperature both follow from the sensor, so equal arguments build equal events and
    // a test can recompute the line it expects.
    e.tempo = 1700000000.0 + sensor;
    e.device = device, e.endereco = endereco, e.nome = "Alarme", e.sensor = sensor, e.ligado = ligado;
    e.temperatura = 80.0 + sensor;
    return e;
}

std::vector<std::string> Linhas(const fs::path& arquivo) {
    // A file that does not exist gives an empty list, so a missing file shows up as a wrong line
    // count.
    std::ifstream in(arquivo);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

// Console lines written while the function runs.
template <class F>
std::string Console(F f) {
    std::ostringstream capturado;
    // The buffer is swapped for the whole process, so output from other threads is caught too. `f`
    // must therefore wait for the writer before it returns, or late lines would miss the capture.
    std::streambuf* antes = std::cout.rdbuf(capturado.rdbuf());
    f();
    std::cout.rdbuf(antes);
    return capturado.str();
}

int Conta(const std::string& texto, const std::string& parte) {
    int n = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (std::size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1))
        ++n;
    return n;
}

}  // namespace

TEST(AlarmFileWriter, LinesOfTwoThreadsLandWholeInTheirRelaysFiles) {
    Pasta pasta;
    {
        tq::records::Gravador_Alarmes gravador;
        std::thread outro([&] {
            for (int i = 0; i < 200; ++i)
                gravador.Grava(Evento(EQ_TQ9, 7, i % 9, i % 2 == 0));
        });
        for (int i = 0; i < 200; ++i)
            gravador.Grava(Evento(EQ_TQ4, 1, i % 4, i % 2 == 0));
        outro.join();
        // After this wait the 200 lines must already be in the file while the writer still exists;
        // the reads after the block check the files again once it is gone.
        gravador.Espera();
        EXPECT_EQ(Linhas(pasta.path() / "Log" / "Alarmes_1.TQ4").size(), 200u);
    }
    const std::vector<std::string> tq4 = Linhas(pasta.path() / "Log" / "Alarmes_1.TQ4");
    const std::vector<std::string> tq9 = Linhas(pasta.path() / "Log" / "Alarmes_7.TQ9");
    ASSERT_EQ(tq4.size(), 200u);
    ASSERT_EQ(tq9.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        // Neighbouring events differ in sensor, time and temperature, so two swapped neighbours
        // would fail here. The line end is added back because getline drops it.
        const std::string esperada = tq::records::Formata_Linha_Alarme(Evento(EQ_TQ4, 1, i % 4, i % 2 == 0));
        EXPECT_EQ(tq4[static_cast<std::size_t>(i)] + "\n", esperada) << "line " << i;
    }
}

TEST(AlarmFileWriter, UnwritableFileGivesOneConsoleLineAndWritingGoesOn) {
    Pasta pasta;
    // "Log" is a plain file: no folder can be made there (also for root).
    std::ofstream(pasta.path() / "Log") << "not a folder";
    // Declared after `pasta`, so it is destroyed first, while its folder still exists.
    tq::records::Gravador_Alarmes gravador;
    const std::string falhas = Console([&] {
        for (int i = 0; i < 5; ++i)
            gravador.Grava(Evento(EQ_TQ3, 3, i % 3, true));
        gravador.Espera();
    });
    EXPECT_EQ(Conta(falhas, "Arquivo de alarmes falhou"), 1) << falhas;
    EXPECT_NE(falhas.find("Log"), std::string::npos) << "the console line names the path: " << falhas;

    // Only the blocking file goes; the writer has to make the "Log" folder itself.
    fs::remove(pasta.path() / "Log");
    const std::string volta = Console([&] {
        gravador.Grava(Evento(EQ_TQ3, 3, 1, false));
        gravador.Espera();
    });
    EXPECT_EQ(Conta(volta, "Arquivo de alarmes de volta"), 1) << volta;
    EXPECT_EQ(Conta(volta, "falhou"), 0) << volta;
    const std::vector<std::string> linhas = Linhas(pasta.path() / "Log" / "Alarmes_3.TQ3");
    // One line and not six: the five events that failed are not written later.
    ASSERT_EQ(linhas.size(), 1u);
    // Sensor index 1 is written as S2, its temperature is 80.0 + 1 = 81.0, and `ligado` false
    // gives Off.
    EXPECT_NE(linhas[0].find(";S2;81.0;Off"), std::string::npos) << linhas[0];
}
