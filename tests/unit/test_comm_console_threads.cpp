// What the worker and the GUI thread share in the communication object: whole
// console lines from two threads, the link counters, and settings changed on
// one thread while the other reads them.

#include "cloud/Acesso_Firebase.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder for a communication object, removed with everything in it.
struct PastaTemporaria {
    fs::path dir;
    PastaTemporaria() {
        std::string modelo = (fs::temp_directory_path() / "tq_comm_thr_XXXXXX").string();
        if (mkdtemp(modelo.data()))
            dir = modelo;
    }
    ~PastaTemporaria() {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
};

}  // namespace

TEST(ConsoleThreads, LinhasDeDuasThreadsNaoSeMisturam) {
    constexpr int N = 2000;
    const std::string a(60, 'a');
    const std::string b(60, 'b');
    testing::internal::CaptureStdout();
    std::thread ta([&] {
        for (int i = 0; i < N; ++i)
            Console_Line(a + std::to_string(i));
    });
    std::thread tb([&] {
        for (int i = 0; i < N; ++i)
            Console_Line(b + std::to_string(i));
    });
    ta.join();
    tb.join();
    const std::string saida = testing::internal::GetCapturedStdout();

    std::istringstream in(saida);
    std::string linha;
    std::set<std::string> vistas;
    int contA = 0, contB = 0;
    while (std::getline(in, linha)) {
        const bool deA = linha.compare(0, a.size(), a) == 0;
        const bool deB = linha.compare(0, b.size(), b) == 0;
        ASSERT_TRUE(deA || deB) << linha;
        const std::string resto = linha.substr(a.size());
        ASSERT_FALSE(resto.empty());
        ASSERT_EQ(resto.find_first_not_of("0123456789"), std::string::npos) << linha;
        vistas.insert(linha);
        (deA ? contA : contB)++;
    }
    EXPECT_EQ(contA, N);
    EXPECT_EQ(contB, N);
    EXPECT_EQ(static_cast<int>(vistas.size()), 2 * N);
}

TEST(ConsoleThreads, ContadoresDoLink) {
    Error = 0;
    Scan = 0;
    constexpr int N = 500;
    testing::internal::CaptureStdout();
    std::thread worker([&] {
        for (int i = 0; i < N; ++i) {
            Print_Error();
            ++Scan;
        }
    });
    int ultimoVisto = 0;
    for (int i = 0; i < N; ++i) {
        const int e = Error.load();
        EXPECT_GE(e, ultimoVisto);
        ultimoVisto = e;
    }
    worker.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Error, N);
    EXPECT_EQ(Scan, N);
    Error = 0;
    Scan = 0;
}

TEST(ConsoleThreads, AjustesMudadosEnquantoOWorkerLe) {
    const PastaTemporaria pasta;
    ASSERT_FALSE(pasta.dir.empty());
    const fs::path& dir = pasta.dir;
    {
        testing::internal::CaptureStdout();
        Supervisorio_Modbus o(dir);
        testing::internal::GetCapturedStdout();
        Set_Escala_Pausas(0.0);

        constexpr int N = 2000;
        std::thread worker([&] {
            for (int i = 0; i < N; ++i) {
                const int tq4 = o.Get_Address_TQ4();
                EXPECT_TRUE(tq4 == 1 || tq4 == 2);
                const std::string modo = o.Get_SerialEnable();
                EXPECT_TRUE(modo == COM_RS485 || modo == COM_TCP) << modo;
                const std::string porta = o.Get_SerialPort();
                EXPECT_TRUE(porta == "COM1" || porta == "/dev/ttyUSB0") << porta;
                o.config_Address_Read(tq4, 0.0);
                (void)o.Get_TimeOut();
                (void)o.Get_Pulling_RS485();
                o.viewError(1);
            }
        });
        for (int i = 0; i < N; ++i) {
            o.Set_Address_TQ4(i % 2 ? 2 : 1);
            o.Set_SerialEnable(i % 2 ? COM_TCP : COM_RS485);
            o.Set_SerialPort(i % 2 ? "/dev/ttyUSB0" : "COM1");
            o.Set_TimeOut(i % 2 ? 0.5 : 1.0);
            o.Set_Pulling_RS485(i % 2 ? "600" : "700");
            (void)o.viewError();
            o.viewError(0);
        }
        worker.join();
        Set_Escala_Pausas(1.0);
    }
}

// The settings dialog saves a new cloud identity while a cloud operation of a
// worker that has not finished yet builds its client from it: the operation
// sees the old identity or the new one whole, never a mix.
TEST(ConsoleThreads, IdentidadeDaNuvemSalvaEnquantoOWorkerLe) {
    const PastaTemporaria pasta;
    ASSERT_FALSE(pasta.dir.empty());
    const fs::path& dir = pasta.dir;
    {
        testing::internal::CaptureStdout();
        Supervisorio_Modbus o(dir);
        Identidade_Firebase a;
        a.ApiKey = "AIzaSyA-0123456789abcdefghijklmnopqrstu";
        a.Mac_ID = "24:6F:28:AA:AA:AA";
        a.ProjectId = "subestacao-norte";
        Identidade_Firebase b;
        b.ApiKey = "AIzaSyB-zyxwvutsrqponmlkjihgfedcba98765432";
        b.Mac_ID = "24:6F:28:BB:BB:BB";
        b.ProjectId = "subestacao-sul-com-um-nome-mais-longo";
        o.Set_Identidade_Firebase(a);
        o.FirebaseAddress = 1;

        // What a client built from each identity addresses.
        auto url = [](const Identidade_Firebase& id) {
            return tq::nuvem::Cliente_RTDB(tq::nuvem::Origem_Banco(id.ProjectId), id.Mac_ID).Url({"TimestampEsp"});
        };
        const std::string url_a = url(a);
        const std::string url_b = url(b);

        constexpr int N = 3000;
        std::thread worker([&] {
            const tq::nuvem::Acesso_Firebase nuvem(o);
            for (int i = 0; i < N; ++i) {
                const tq::nuvem::Config_Firebase c = nuvem.Configuracao();
                const bool de_a = c.apiKey == a.ApiKey && c.projectId == a.ProjectId &&
                                  c.databaseURL.find(tq::nuvem::Codifica_Segmento(a.Mac_ID)) != std::string::npos;
                const bool de_b = c.apiKey == b.ApiKey && c.projectId == b.ProjectId &&
                                  c.databaseURL.find(tq::nuvem::Codifica_Segmento(b.Mac_ID)) != std::string::npos;
                ASSERT_TRUE(de_a || de_b) << c.apiKey << " " << c.projectId << " " << c.databaseURL;
                const std::string u = nuvem.Init_Firebase().Url({"TimestampEsp"});
                ASSERT_TRUE(u == url_a || u == url_b) << u;
                const int endereco = o.FirebaseAddress;
                ASSERT_TRUE(endereco == 1 || endereco == 2) << endereco;
            }
        });
        // The dialog's "Salvar": the identity and the cloud relay address
        // handed over, now and then the file written from them.
        for (int i = 0; i < N; ++i) {
            o.Set_Identidade_Firebase(i % 2 ? b : a);
            o.Set_FirebaseAddress(i % 2 ? "2" : "1");
            if (i % 500 == 0) {
                EXPECT_TRUE(o.Write_Config_Comunicacao());
            }
        }
        worker.join();
        testing::internal::GetCapturedStdout();
    }
}
