// Communication settings, the Config.Conf file and the module functions of the
// communication object.

#include "comm/Defaut_Setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string NL = CONF_LINE_END;

// The 28 lines of a default file, without line ends.
std::vector<std::string> linhasPadrao() {
    return {"-> Serial",
            "COM1",
            "57600",
            "2",
            "1",
            "8",
            "1.0",
            "3",
            "1",
            "7",
            "",
            "-> Firebase",
            DEFAULT_FIREBASE_API_KEY,
            DEFAULT_FIREBASE_MAC_ID,
            DEFAULT_FIREBASE_PROJECT_ID,
            "1",
            "",
            "-> TCP IP",
            "192.168.1.160",
            "502",
            "1",
            "",
            "-> Comunicacao",
            "COM_RS485",
            "600",
            "60",
            "10",
            "10"};
}

std::string junta(const std::vector<std::string>& linhas, const std::string& fim) {
    std::string s;
    for (const auto& l : linhas)
        s += l + fim;
    return s;
}

std::string leArquivo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void gravaArquivo(const fs::path& p, const std::string& conteudo) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << conteudo;
}

std::vector<std::string> linhasConsole(const std::string& saida, const std::string& prefixo) {
    std::vector<std::string> r;
    std::istringstream in(saida);
    std::string linha;
    while (std::getline(in, linha))
        if (linha.rfind(prefixo, 0) == 0)
            r.push_back(linha);
    return r;
}

class PastaTemporaria : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "tq_comm_XXXXXX").string();
        ASSERT_NE(mkdtemp(modelo.data()), nullptr);
        dir = modelo;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    fs::path conf() const { return dir / "Conf" / "Config.Conf"; }

    // Builds an object over a prepared file and returns what it printed.
    std::string constroi(const std::string& conteudo, std::unique_ptr<Supervisorio_Modbus>& obj) {
        gravaArquivo(conf(), conteudo);
        testing::internal::CaptureStdout();
        obj = std::make_unique<Supervisorio_Modbus>(dir);
        return testing::internal::GetCapturedStdout();
    }

    fs::path dir;
};

}  // namespace

// ---- conversions ---------------------------------------------------------------

TEST(Conversoes, Inteiro) {
    const std::vector<std::pair<std::string, std::optional<int>>> casos = {
        {"502", 502},
        {" 8080 ", 8080},
        {"-3", -3},
        {"+7", 7},
        {"12\r", 12},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"12a", std::nullopt},
        {"99999999999", std::nullopt},
        {"+-1", std::nullopt},
        {" ", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(Converte_Inteiro(texto), esperado) << '"' << texto << '"';
}

TEST(Conversoes, Decimal) {
    const std::vector<std::pair<std::string, std::optional<double>>> casos = {
        {"1.0", 1.0},           {"1", 1.0},
        {" 0.25 ", 0.25},       {".5", 0.5},
        {"+2.5", 2.5},          {"2e-1", 0.2},
        {"-1.5", -1.5},         {"", std::nullopt},
        {"abc", std::nullopt},  {"1,5", std::nullopt},
        {"nan", std::nullopt},  {"inf", std::nullopt},
        {"1.0s", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(Converte_Decimal(texto), esperado) << '"' << texto << '"';
}

TEST(Conversoes, FormataDecimalTemSempreUmaCasa) {
    const std::vector<std::pair<double, std::string>> casos = {
        {1.0, "1.0"}, {0.5, "0.5"}, {2.0, "2.0"}, {0.25, "0.25"}, {10.0, "10.0"}, {1.1, "1.1"},
    };
    for (const auto& [valor, texto] : casos) {
        EXPECT_EQ(Formata_Decimal(valor), texto);
        EXPECT_EQ(Converte_Decimal(Formata_Decimal(valor)), valor);
    }
}

TEST(Conversoes, TextoDaLeitura) {
    EXPECT_EQ(Texto_Leitura(Leitura_Registro(250)), "250");
    EXPECT_EQ(Texto_Leitura(std::nullopt), "error reading");
}

// ---- reader ------------------------------------------------------------------------

TEST(ReadConfigSave, RegrasDoLeitor) {
    struct Caso {
        const char* nome;
        std::string texto;
        std::vector<std::string> linhas;
    };
    const std::vector<Caso> casos = {
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"linha vazia some", "a\n\nb\n", {"a", "b"}},
        {"linha vazia CR LF some", "a\r\n\r\nb\r\n", {"a", "b"}},
        {"ultima sem fim de linha", "a\nb", {"a"}},
        {"brancos ficam", " a \n\tb\n", {" a ", "\tb"}},
        {"CR no meio fica", "a\rb\n", {"a\rb"}},
        {"so um CR antes do LF sai", "a\r\r\n", {"a\r"}},
        {"vazio", "", {}},
        {"so fins de linha", "\n\r\n\n", {}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Supervisorio_Modbus::Read_Config_Save(c.texto), c.linhas) << c.nome;
}

// ---- first run -----------------------------------------------------------------------

TEST_F(PastaTemporaria, PrimeiraExecucaoCriaPastasArquivoEPadroes) {
    testing::internal::CaptureStdout();
    Supervisorio_Modbus obj(dir);
    const std::string saida = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(fs::is_directory(dir / "Log"));
    EXPECT_TRUE(fs::is_directory(dir / "Conf"));
    EXPECT_EQ(obj.Get_Path_Log(), dir / "Log");
    EXPECT_EQ(obj.Get_Path_Conf(), dir / "Conf");
    EXPECT_EQ(obj.Get_Path_Conf_Full(), conf());
    EXPECT_EQ(leArquivo(conf()), junta(linhasPadrao(), NL));
    EXPECT_FALSE(fs::exists(dir / "Conf" / "Config.Conf.tmp"));
    EXPECT_EQ(saida, "");  // a default file reads back without a complaint

    EXPECT_EQ(obj.Get_SerialPort(), "COM1");
    EXPECT_EQ(obj.Get_BaudRate_Valor(), 57600);
    EXPECT_EQ(obj.Get_BaudRate(), 5);
    EXPECT_EQ(obj.Get_Parity(), 2);
    EXPECT_EQ(obj.Get_StopBits(), 1);
    EXPECT_EQ(obj.Get_DataBits(), 8);
    EXPECT_DOUBLE_EQ(obj.Get_TimeOut(), 1.0);
    EXPECT_EQ(obj.Get_Address_TQ3(), 3);
    EXPECT_EQ(obj.Get_Address_TQ4(), 1);
    EXPECT_EQ(obj.Get_Address_TQ9(), 7);
    EXPECT_EQ(obj.viewAddress, 7);  // the last address set while reading
    EXPECT_EQ(obj.FirebaseApiKey, DEFAULT_FIREBASE_API_KEY);
    EXPECT_EQ(std::string(DEFAULT_FIREBASE_API_KEY).size(), 39u);
    EXPECT_EQ(obj.FirebaseMac_ID, "XX:XX:XX:XX:XX:XX");
    EXPECT_EQ(obj.FirebaseProjectId, "Nome do Projeto");
    EXPECT_EQ(obj.FirebaseAddress, 1);
    EXPECT_EQ(obj.Get_TCP_IP(), "192.168.1.160");
    EXPECT_EQ(obj.Get_PORT_TCP_IP(), 502);
    EXPECT_EQ(obj.TCPAddress, 1);
    EXPECT_EQ(obj.Get_SerialEnable(), "COM_RS485");
    EXPECT_EQ(obj.Get_Pulling_RS485(), "600");
    EXPECT_EQ(obj.Get_Pulling_Firebaise(), 60);
    EXPECT_EQ(obj.Get_Pulling_TCP(), 10);
    EXPECT_EQ(obj.Get_Retries_Comunicacao(), 10);
    EXPECT_EQ(obj.viewError(), 0);
    EXPECT_EQ(obj.TimeStamp_Firebase_ESP, 0);
    EXPECT_EQ(obj.TimeStamp_Firebase_Device, 0);
    EXPECT_TRUE(obj.Lista_Log_Firebase.empty());
    ASSERT_NE(obj.viewConfig, nullptr);
    EXPECT_EQ(obj.viewConfig->mode(), ModbusClient::Mode::RTU);
}

TEST_F(PastaTemporaria, ArquivoExistenteNaoEReescrito) {
    std::vector<std::string> linhas = linhasPadrao();
    linhas[1] = "/dev/ttyUSB0";
    const std::string conteudo = junta(linhas, "\r\n");
    std::unique_ptr<Supervisorio_Modbus> obj;
    constroi(conteudo, obj);
    EXPECT_EQ(obj->Get_SerialPort(), "/dev/ttyUSB0");
    EXPECT_EQ(leArquivo(conf()), conteudo);
}

// ---- applying a file ------------------------------------------------------------------

TEST_F(PastaTemporaria, CasosDoLeitor) {
    using Linhas = std::vector<std::string>;
    struct Caso {
        const char* nome;
        std::function<std::string()> arquivo;
        std::function<void(const Supervisorio_Modbus&)> confere;
    };
    const std::vector<Caso> casos = {
        {"chave vazia desloca as entradas seguintes",
         [] {
             Linhas l = linhasPadrao();
             l[12] = "";
             l[13] = "AA:BB:CC:DD:EE:FF";
             l[14] = "projeto-x";
             return junta(l, NL);
         },
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.FirebaseApiKey, "AA:BB:CC:DD:EE:FF");
             EXPECT_EQ(o.FirebaseMac_ID, "projeto-x");
             EXPECT_EQ(o.FirebaseProjectId, "1");
             EXPECT_EQ(o.FirebaseAddress, 1);   // "-> TCP IP" is no number: kept
             EXPECT_EQ(o.Get_TCP_IP(), "502");  // everything moved up by one
             EXPECT_EQ(o.Get_PORT_TCP_IP(), 1);
             EXPECT_EQ(o.Get_SerialEnable(), "600");
             EXPECT_EQ(o.Get_Pulling_RS485(), "60");
             EXPECT_EQ(o.Get_Pulling_Firebaise(), 10);
             EXPECT_EQ(o.Get_Pulling_TCP(), 10);
             EXPECT_EQ(o.Get_Retries_Comunicacao(), 10);  // missing now: kept
         }},
        {"ultima linha sem fim de linha se perde",
         [] {
             Linhas l = linhasPadrao();
             l[26] = "15";
             l[27] = "4";
             std::string s = junta(l, NL);
             s.erase(s.size() - NL.size());
             return s;
         },
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_Pulling_TCP(), 15);
             EXPECT_EQ(o.Get_Retries_Comunicacao(), 10);
         }},
        {"CR LF",
         [] {
             Linhas l = linhasPadrao();
             l[1] = "COM7";
             l[6] = "2.5";
             l[23] = "COM_TCP";
             l[27] = "5";
             return junta(l, "\r\n");
         },
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_SerialPort(), "COM7");
             EXPECT_DOUBLE_EQ(o.Get_TimeOut(), 2.5);
             EXPECT_EQ(o.Get_SerialEnable(), "COM_TCP");
             EXPECT_EQ(o.Get_Retries_Comunicacao(), 5);
         }},
        {"linhas extras ignoradas",
         [] {
             Linhas l = linhasPadrao();
             l[27] = "6";
             l.push_back("99");
             l.push_back("lixo");
             return junta(l, NL);
         },
         [](const Supervisorio_Modbus& o) { EXPECT_EQ(o.Get_Retries_Comunicacao(), 6); }},
        {"modo None mantido, a tabela nao muda",
         [] {
             Linhas l = linhasPadrao();
             l[23] = "None";
             return junta(l, NL);
         },
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_SerialEnable(), "None");
             EXPECT_EQ(o.Conf_Port_Comm.SerialEnable, "COM_RS485");
         }},
        {"modo desconhecido mantido",
         [] {
             Linhas l = linhasPadrao();
             l[23] = "COM_USB";
             return junta(l, NL);
         },
         [](const Supervisorio_Modbus& o) { EXPECT_EQ(o.Get_SerialEnable(), "COM_USB"); }},
        {"baud rate fora da lista",
         [] {
             Linhas l = linhasPadrao();
             l[2] = "115200";
             return junta(l, NL);
         },
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_BaudRate(), 3);
             EXPECT_EQ(o.Get_BaudRate_Valor(), 115200);
         }},
        {"brancos em volta do valor ficam no texto",
         [] {
             Linhas l = linhasPadrao();
             l[1] = " COM2 ";
             l[2] = " 9600";
             return junta(l, NL);
         },
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_SerialPort(), " COM2 ");
             EXPECT_EQ(o.Get_BaudRate_Valor(), 9600);
         }},
        {"todos os valores lidos",
         [] {
             return junta({"-> Serial",
                           "/dev/pts/4",
                           "19200",
                           "0",
                           "0",
                           "7",
                           "0.3",
                           "11",
                           "12",
                           "13",
                           "",
                           "-> Firebase",
                           "k",
                           "01:02:03:04:05:06",
                           "p",
                           "21",
                           "",
                           "-> TCP IP",
                           "10.0.0.9",
                           "1502",
                           "31",
                           "",
                           "-> Comunicacao",
                           "COM_Firebase",
                           "750.5",
                           "61",
                           "11",
                           "9"},
                          NL);
         },
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_SerialPort(), "/dev/pts/4");
             EXPECT_EQ(o.Get_BaudRate(), 3);
             EXPECT_EQ(o.Get_Parity(), 0);
             EXPECT_EQ(o.Get_StopBits(), 0);
             EXPECT_EQ(o.Get_DataBits(), 7);
             EXPECT_DOUBLE_EQ(o.Get_TimeOut(), 0.3);
             EXPECT_EQ(o.Get_Address_TQ3(), 11);
             EXPECT_EQ(o.Get_Address_TQ4(), 12);
             EXPECT_EQ(o.Get_Address_TQ9(), 13);
             EXPECT_EQ(o.FirebaseApiKey, "k");
             EXPECT_EQ(o.FirebaseMac_ID, "01:02:03:04:05:06");
             EXPECT_EQ(o.FirebaseProjectId, "p");
             EXPECT_EQ(o.FirebaseAddress, 21);
             EXPECT_EQ(o.Get_TCP_IP(), "10.0.0.9");
             EXPECT_EQ(o.Get_PORT_TCP_IP(), 1502);
             EXPECT_EQ(o.TCPAddress, 31);
             EXPECT_EQ(o.Get_SerialEnable(), "COM_Firebase");
             EXPECT_EQ(o.Get_Pulling_RS485(), "750.5");
             EXPECT_EQ(o.Get_Pulling_Firebaise(), 61);
             EXPECT_EQ(o.Get_Pulling_TCP(), 11);
             EXPECT_EQ(o.Get_Retries_Comunicacao(), 9);
             EXPECT_EQ(o.Conf_Port_Comm.PortSerial, "/dev/pts/4");
             EXPECT_EQ(o.Conf_Port_Comm.PollRS485, "750.5");
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::unique_ptr<Supervisorio_Modbus> obj;
        const std::string conteudo = c.arquivo();
        constroi(conteudo, obj);
        c.confere(*obj);
        EXPECT_EQ(leArquivo(conf()), conteudo);  // reading never rewrites
    }
}

TEST_F(PastaTemporaria, ArquivoDanificadoIniciaComPadroesEUmaLinhaPorProblema) {
    struct Caso {
        const char* nome;
        std::string conteudo;
        int problemas;
        std::vector<std::string> mencoes;  // one text per console line, in order
        std::function<void(const Supervisorio_Modbus&)> confere;
    };
    std::vector<std::string> curto = linhasPadrao();
    curto.resize(10);
    curto[2] = "9600";
    std::vector<std::string> baudRuim = linhasPadrao();
    baudRuim[2] = "rapido";
    baudRuim[3] = "0";
    std::vector<std::string> variosRuins = linhasPadrao();
    variosRuins[4] = "dois";
    variosRuins[6] = "um segundo";
    variosRuins[9] = "";  // TQ9 address empty: every later entry moves up
    std::vector<std::string> porta = linhasPadrao();
    porta[19] = "502x";
    porta[25] = "sessenta";
    porta[24] = "rapido";
    std::vector<std::string> modoDesconhecido = linhasPadrao();
    modoDesconhecido[23] = "COM_FOO";
    std::vector<std::string> controle = linhasPadrao();
    controle[1] = "/dev/ttyUSB0\x1b[2J";  // a damaged port name clears the terminal when echoed raw
    controle[2] = "\x1b]0;x\x07";

    const std::vector<Caso> casos = {
        {"poucas entradas",
         junta(curto, NL),
         1,
         {"apenas 10 linhas"},
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_BaudRate_Valor(), 9600);  // what was there is read
             EXPECT_EQ(o.Get_Address_TQ3(), 3);
             EXPECT_EQ(o.Get_Address_TQ4(), 1);
             EXPECT_EQ(o.Get_Address_TQ9(), 7);
             EXPECT_EQ(o.FirebaseApiKey, DEFAULT_FIREBASE_API_KEY);
             EXPECT_EQ(o.Get_SerialEnable(), "COM_RS485");
             EXPECT_EQ(o.Get_Retries_Comunicacao(), 10);
         }},
        {"baud rate nao numerico",
         junta(baudRuim, NL),
         1,
         {"linha 2 (BaudRate) \"rapido\""},
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_BaudRate_Valor(), 57600);
             EXPECT_EQ(o.Get_Parity(), 0);
         }},
        {"varios problemas",
         junta(variosRuins, NL),
         7,
         {"apenas 24 linhas", "linha 4 (StopBits)", "linha 6 (TimeOut)", "linha 9 (Address-TQ9)",
          "linha 14 (F_Address)", "linha 18 (TCP_Address)", "linha 20 (SerialEnable) \"600\" nao e um modo"},
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_StopBits(), 1);
             EXPECT_DOUBLE_EQ(o.Get_TimeOut(), 1.0);
             EXPECT_EQ(o.Get_Address_TQ9(), 7);
             EXPECT_EQ(o.FirebaseAddress, 1);
         }},
        {"porta, intervalo serial e da nuvem",
         junta(porta, NL),
         3,
         {"linha 17 (PortTCP)", "linha 21 (PollRS485)", "linha 22 (PollFirebaise)"},
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_PORT_TCP_IP(), 502);
             EXPECT_EQ(o.Get_Pulling_RS485(), "600");
             EXPECT_EQ(o.Get_Pulling_Firebaise(), 60);
         }},
        {"modo desconhecido",
         junta(modoDesconhecido, NL),
         1,
         {"linha 20 (SerialEnable) \"COM_FOO\" nao e um modo conhecido"},
         [](const Supervisorio_Modbus& o) { EXPECT_EQ(o.Get_SerialEnable(), "COM_FOO"); }},
        {"caracteres de controle: porta recusada, valores ecoados com escape",
         junta(controle, NL),
         2,
         {"linha 1 (PortSerial) \"/dev/ttyUSB0\\x1b[2J\" tem caracteres de controle; mantido \"COM1\"",
          "linha 2 (BaudRate) \"\\x1b]0;x\\x07\" nao e um numero inteiro"},
         [](const Supervisorio_Modbus& o) {
             EXPECT_EQ(o.Get_SerialPort(), "COM1");
             EXPECT_EQ(o.Get_BaudRate_Valor(), 57600);
         }},
        {"arquivo vazio",
         "",
         1,
         {"nenhuma linha"},
         [](const Supervisorio_Modbus& o) { EXPECT_EQ(o.Get_SerialPort(), "COM1"); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::unique_ptr<Supervisorio_Modbus> obj;
        const std::string saida = constroi(c.conteudo, obj);
        const auto linhas = linhasConsole(saida, "Config.Conf:");
        ASSERT_EQ(static_cast<int>(linhas.size()), c.problemas) << saida;
        ASSERT_EQ(linhas.size(), c.mencoes.size());
        for (std::size_t i = 0; i < linhas.size(); ++i)
            EXPECT_NE(linhas[i].find(c.mencoes[i]), std::string::npos) << linhas[i];
        for (const auto& linha : linhas)  // nothing of the file reaches the terminal raw
            EXPECT_EQ(linha.find_first_of(std::string("\x1b\x07\r", 3)), std::string::npos) << linha;
        c.confere(*obj);
        EXPECT_EQ(leArquivo(conf()), c.conteudo);
    }
}

TEST_F(PastaTemporaria, ArquivoIlegivelEListaVazia) {
    Supervisorio_Modbus obj(dir);
    fs::remove(conf());
    EXPECT_TRUE(obj.Read_Conf_Salva().empty());
    fs::create_directory(conf());  // a folder where the file should be
    EXPECT_TRUE(obj.Read_Conf_Salva().empty());
}

// ---- setters --------------------------------------------------------------------------

TEST_F(PastaTemporaria, ConversoesDosSetters) {
    Supervisorio_Modbus o(dir);

    o.Set_PORT_TCP_IP("abc");
    EXPECT_EQ(o.Get_PORT_TCP_IP(), 502);
    o.Set_PORT_TCP_IP("1502");
    EXPECT_EQ(o.Get_PORT_TCP_IP(), 1502);
    o.Set_PORT_TCP_IP("");
    EXPECT_EQ(o.Get_PORT_TCP_IP(), 502);
    EXPECT_EQ(o.Conf_Port_Comm.PortTCP, 502);

    o.Set_TimeOut("2.5");
    EXPECT_DOUBLE_EQ(o.Get_TimeOut(), 2.5);
    o.Set_TimeOut("dois");
    EXPECT_DOUBLE_EQ(o.Get_TimeOut(), 1.0);
    EXPECT_DOUBLE_EQ(o.Conf_Port_Comm.TimeOut, 1.0);
    o.Set_TimeOut("3");
    EXPECT_DOUBLE_EQ(o.Get_TimeOut(), 3.0);

    struct Inteiro {
        const char* nome;
        std::function<bool(const std::string&)> set;
        std::function<int()> get;
        std::function<int()> tabela;
    };
    const std::vector<Inteiro> inteiros = {
        {"retries", [&](const std::string& t) { return o.Set_Retries_Comunicacao(t); },
         [&] { return o.Get_Retries_Comunicacao(); }, [&] { return o.Conf_Port_Comm.Retries; }},
        {"nuvem", [&](const std::string& t) { return o.Set_Pulling_Firebaise(t); },
         [&] { return o.Get_Pulling_Firebaise(); }, [&] { return o.Conf_Port_Comm.PollFirebaise; }},
        {"tcp", [&](const std::string& t) { return o.Set_Pulling_TCP(t); }, [&] { return o.Get_Pulling_TCP(); },
         [&] { return o.Conf_Port_Comm.PollTCP; }},
    };
    for (const auto& c : inteiros) {
        SCOPED_TRACE(c.nome);
        EXPECT_TRUE(c.set("23"));
        EXPECT_EQ(c.get(), 23);
        EXPECT_FALSE(c.set("vinte"));
        EXPECT_EQ(c.get(), 23);
        EXPECT_FALSE(c.set("2.5"));
        EXPECT_EQ(c.get(), 23);
        EXPECT_EQ(c.tabela(), 23);
    }

    o.Set_Pulling_RS485("qualquer");  // kept as given; the poll loop converts it
    EXPECT_EQ(o.Get_Pulling_RS485(), "qualquer");

    EXPECT_EQ(o.Set_SerialEnable(), "COM_RS485");
    EXPECT_EQ(o.Set_SerialEnable("COM_TCP"), "COM_TCP");
    EXPECT_EQ(o.Get_SerialEnable(), "COM_TCP");
    EXPECT_EQ(o.Conf_Port_Comm.SerialEnable, "COM_TCP");

    EXPECT_FALSE(o.Set_FirebaseAddress("x"));
    EXPECT_EQ(o.FirebaseAddress, 1);
    EXPECT_TRUE(o.Set_FirebaseAddress("9"));
    EXPECT_EQ(o.FirebaseAddress, 9);
}

TEST_F(PastaTemporaria, GetBaudRateDaPosicaoNaLista) {
    Supervisorio_Modbus o(dir);
    const std::vector<std::pair<int, int>> casos = {{2400, 0},  {4800, 1},  {9600, 2},   {19200, 3},
                                                    {38400, 4}, {57600, 5}, {115200, 3}, {0, 3}};
    for (const auto& [taxa, posicao] : casos) {
        o.Set_BaudRate(taxa);
        EXPECT_EQ(o.Get_BaudRate(), posicao) << taxa;
        EXPECT_EQ(o.Conf_Port_Comm.BaudRate, taxa);
    }
}

TEST_F(PastaTemporaria, EnderecosSelecionamViewAddress) {
    Supervisorio_Modbus o(dir);
    o.Set_Address_TQ4(12);
    EXPECT_EQ(o.Get_Address_TQ4(), 12);
    EXPECT_EQ(o.viewAddress, 12);
    o.Set_Address_TQ3(4);
    EXPECT_EQ(o.Get_Address_TQ3(), 4);
    EXPECT_EQ(o.viewAddress, 4);
    o.Set_Address_TQ9();
    EXPECT_EQ(o.Get_Address_TQ9(), 1);
    EXPECT_EQ(o.viewAddress, 1);
    EXPECT_EQ(o.Get_Address_TQ4(), 12);
}

// ---- saving -----------------------------------------------------------------------------

TEST_F(PastaTemporaria, GravarERecarregarDaOsMesmosValores) {
    {
        Supervisorio_Modbus a(dir);
        a.Set_SerialPort("/dev/ttyUSB1");
        a.Set_BaudRate(9600);
        a.Set_Parity(1);
        a.Set_StopBits(0);
        a.Set_DataBits(7);
        a.Set_TimeOut(0.25);
        a.Set_Address_TQ3(5);
        a.Set_Address_TQ4(6);
        a.Set_Address_TQ9(8);
        a.FirebaseApiKey = "AIzaSyA-0123456789abcdefghijklmnopqrstu";
        a.FirebaseMac_ID = "24:6F:28:AA:BB:CC";
        a.FirebaseProjectId = "subestacao-norte";
        a.FirebaseAddress = 4;
        a.Set_TCP_IP("10.1.2.3");
        a.Set_PORT_TCP_IP(1502);
        a.TCPAddress = 9;
        a.Set_SerialEnable("COM_TCP");
        a.Set_Pulling_RS485("800");
        a.Set_Pulling_Firebaise(30);
        a.Set_Pulling_TCP(5);
        a.Set_Retries_Comunicacao(3);
        ASSERT_TRUE(a.Write_Config_Comunicacao());
    }
    const auto linhas = Supervisorio_Modbus::Read_Config_Save(leArquivo(conf()));
    ASSERT_EQ(linhas.size(), 25u);
    EXPECT_EQ(linhas[6], "0.25");

    Supervisorio_Modbus b(dir);
    EXPECT_EQ(b.Get_SerialPort(), "/dev/ttyUSB1");
    EXPECT_EQ(b.Get_BaudRate_Valor(), 9600);
    EXPECT_EQ(b.Get_Parity(), 1);
    EXPECT_EQ(b.Get_StopBits(), 0);
    EXPECT_EQ(b.Get_DataBits(), 7);
    EXPECT_DOUBLE_EQ(b.Get_TimeOut(), 0.25);
    EXPECT_EQ(b.Get_Address_TQ3(), 5);
    EXPECT_EQ(b.Get_Address_TQ4(), 6);
    EXPECT_EQ(b.Get_Address_TQ9(), 8);
    EXPECT_EQ(b.FirebaseApiKey, "AIzaSyA-0123456789abcdefghijklmnopqrstu");
    EXPECT_EQ(b.FirebaseMac_ID, "24:6F:28:AA:BB:CC");
    EXPECT_EQ(b.FirebaseProjectId, "subestacao-norte");
    EXPECT_EQ(b.FirebaseAddress, 4);
    EXPECT_EQ(b.Get_TCP_IP(), "10.1.2.3");
    EXPECT_EQ(b.Get_PORT_TCP_IP(), 1502);
    EXPECT_EQ(b.TCPAddress, 9);
    EXPECT_EQ(b.Get_SerialEnable(), "COM_TCP");
    EXPECT_EQ(b.Get_Pulling_RS485(), "800");
    EXPECT_EQ(b.Get_Pulling_Firebaise(), 30);
    EXPECT_EQ(b.Get_Pulling_TCP(), 5);
    EXPECT_EQ(b.Get_Retries_Comunicacao(), 3);

    // and the file of b, written again, is byte for byte the same
    const std::string antes = leArquivo(conf());
    ASSERT_TRUE(b.Write_Config_Comunicacao());
    EXPECT_EQ(leArquivo(conf()), antes);
}

TEST_F(PastaTemporaria, ListaTem28LinhasComFimDeLinha) {
    Supervisorio_Modbus o(dir);
    o.Set_TimeOut(2.0);
    const auto lista = o.List_Setup_Comunicacion();
    ASSERT_EQ(lista.size(), 28u);
    for (const auto& l : lista)
        EXPECT_EQ(l.substr(l.size() - NL.size()), NL);
    EXPECT_EQ(lista[6], "2.0" + NL);
    EXPECT_EQ(lista[10], NL);
    EXPECT_EQ(lista[16], NL);
    EXPECT_EQ(lista[21], NL);
}

namespace {

// Settings whose later entries the checks below look for after a reload.
void preparaEntradasPosteriores(Supervisorio_Modbus& o) {
    o.FirebaseAddress = 4;
    o.Set_TCP_IP("10.1.2.3");
    o.Set_PORT_TCP_IP(1502);
    o.TCPAddress = 9;
    o.Set_SerialEnable("COM_TCP");
    o.Set_Pulling_RS485("800");
    o.Set_Pulling_Firebaise(30);
    o.Set_Pulling_TCP(5);
    o.Set_Retries_Comunicacao(3);
}

void confereEntradasPosteriores(const Supervisorio_Modbus& o) {
    EXPECT_EQ(o.FirebaseAddress, 4);
    EXPECT_EQ(o.Get_TCP_IP(), "10.1.2.3");
    EXPECT_EQ(o.Get_PORT_TCP_IP(), 1502);
    EXPECT_EQ(o.TCPAddress, 9);
    EXPECT_EQ(o.Get_SerialEnable(), "COM_TCP");
    EXPECT_EQ(o.Get_Pulling_RS485(), "800");
    EXPECT_EQ(o.Get_Pulling_Firebaise(), 30);
    EXPECT_EQ(o.Get_Pulling_TCP(), 5);
    EXPECT_EQ(o.Get_Retries_Comunicacao(), 3);
}

}  // namespace

TEST_F(PastaTemporaria, IdentidadeVaziaGravaOTextoDoDialogoSemDeslocarAsEntradas) {
    struct Caso {
        const char* nome;
        Texto_Guardado Supervisorio_Modbus::*campo;
        const char* padrao;
    };
    const Caso casos[] = {
        {"ApiKey", &Supervisorio_Modbus::FirebaseApiKey, DEFAULT_FIREBASE_API_KEY},
        {"Mac_ID", &Supervisorio_Modbus::FirebaseMac_ID, DEFAULT_FIREBASE_MAC_ID},
        {"ProjectId", &Supervisorio_Modbus::FirebaseProjectId, DEFAULT_FIREBASE_PROJECT_ID},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        {
            Supervisorio_Modbus a(dir);
            a.FirebaseApiKey = "AIzaSyA-0123456789abcdefghijklmnopqrstu";
            a.FirebaseMac_ID = "24:6F:28:AA:BB:CC";
            a.FirebaseProjectId = "subestacao-norte";
            a.*c.campo = "";
            preparaEntradasPosteriores(a);
            ASSERT_TRUE(a.Write_Config_Comunicacao());
        }
        EXPECT_EQ(Supervisorio_Modbus::Read_Config_Save(leArquivo(conf())).size(), 25u);
        Supervisorio_Modbus b(dir);
        EXPECT_EQ(b.*c.campo, c.padrao);
        for (const auto& outro : casos) {
            if (outro.campo != c.campo) {
                EXPECT_NE(b.*outro.campo, outro.padrao) << outro.nome << " kept its own value";
            }
        }
        confereEntradasPosteriores(b);
    }
}

TEST_F(PastaTemporaria, TextoComQuebraDeLinhaOuVazioNaoEGravado) {
    struct Caso {
        const char* chave;
        std::function<void(Supervisorio_Modbus&)> altera;
    };
    const Caso casos[] = {
        {"PortSerial", [](Supervisorio_Modbus& o) { o.Set_SerialPort("COM3\nCOM4"); }},
        {"PortSerial", [](Supervisorio_Modbus& o) { o.Set_SerialPort(""); }},
        {"ApiKey", [](Supervisorio_Modbus& o) { o.FirebaseApiKey = "AIzaSy\r\nA-0123"; }},
        {"Mac_ID", [](Supervisorio_Modbus& o) { o.FirebaseMac_ID = "24:6F:28:AA:BB:CC\n"; }},
        {"ProjectId", [](Supervisorio_Modbus& o) { o.FirebaseProjectId = "\nsubestacao"; }},
        {"TCPAddress", [](Supervisorio_Modbus& o) { o.Set_TCP_IP("10.1.2.3\r"); }},
        {"TCPAddress", [](Supervisorio_Modbus& o) { o.Set_TCP_IP(""); }},
        {"Comunicacao", [](Supervisorio_Modbus& o) { o.Set_SerialEnable("COM_TCP\nCOM_RS485"); }},
        {"Comunicacao", [](Supervisorio_Modbus& o) { o.Set_SerialEnable(""); }},
        {"PollRS485", [](Supervisorio_Modbus& o) { o.Set_Pulling_RS485("6\n00"); }},
        {"PollRS485", [](Supervisorio_Modbus& o) { o.Set_Pulling_RS485(""); }},
    };
    {
        Supervisorio_Modbus a(dir);
        preparaEntradasPosteriores(a);
        ASSERT_TRUE(a.Write_Config_Comunicacao());
    }
    const std::string antes = leArquivo(conf());
    for (const auto& c : casos) {
        SCOPED_TRACE(c.chave);
        Supervisorio_Modbus o(dir);
        o.Set_SerialPort("COM9");  // a good change that must not reach the file either
        c.altera(o);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(o.Write_Config_Comunicacao());
        const std::string saida = testing::internal::GetCapturedStdout();
        const auto linhas = linhasConsole(saida, "Config.Conf nao gravado");
        ASSERT_EQ(linhas.size(), 1u) << saida;
        EXPECT_NE(linhas[0].find(std::string("): ") + c.chave + " "), std::string::npos) << linhas[0];
        EXPECT_EQ(leArquivo(conf()), antes);
        EXPECT_FALSE(fs::exists(dir / "Conf" / "Config.Conf.tmp"));

        Supervisorio_Modbus relido(dir);
        EXPECT_EQ(relido.Get_SerialPort(), "COM1");
        confereEntradasPosteriores(relido);
    }
}

TEST_F(PastaTemporaria, GravacaoInterrompidaAntesDeRenomearPreservaOArquivo) {
    Supervisorio_Modbus o(dir);
    const std::string antes = leArquivo(conf());
    o.Set_SerialPort("COM9");
    o.Set_Retries_Comunicacao(2);

    bool chamado = false;
    o.Antes_De_Substituir_Conf = [&] {
        chamado = true;
        // the new content is complete beside the old file at this point
        const std::string temporario = leArquivo(dir / "Conf" / "Config.Conf.tmp");
        EXPECT_NE(temporario.find("COM9"), std::string::npos);
        EXPECT_EQ(leArquivo(conf()), antes);
        return false;
    };
    testing::internal::CaptureStdout();
    EXPECT_FALSE(o.Write_Config_Comunicacao());
    const std::string saida = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(chamado);
    EXPECT_NE(saida.find("Config.Conf nao gravado"), std::string::npos);
    EXPECT_EQ(leArquivo(conf()), antes);

    o.Antes_De_Substituir_Conf = nullptr;
    ASSERT_TRUE(o.Write_Config_Comunicacao());
    Supervisorio_Modbus relido(dir);
    EXPECT_EQ(relido.Get_SerialPort(), "COM9");
    EXPECT_EQ(relido.Get_Retries_Comunicacao(), 2);
}

TEST_F(PastaTemporaria, TemporarioImpossivelDeCriarPreservaOArquivo) {
    Supervisorio_Modbus o(dir);
    const std::string antes = leArquivo(conf());
    o.Set_SerialPort("COM9");
    fs::create_directory(dir / "Conf" / "Config.Conf.tmp");  // the temporary file cannot be made
    testing::internal::CaptureStdout();
    EXPECT_FALSE(o.Write_Config_Comunicacao());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(leArquivo(conf()), antes);
}

TEST_F(PastaTemporaria, PastasImpossiveisDeCriarNaoImpedemOInicio) {
    // the working directory is a file: neither folder nor the file can be made
    const fs::path arquivo = dir / "nao_e_pasta";
    gravaArquivo(arquivo, "x");
    testing::internal::CaptureStdout();
    Supervisorio_Modbus o(arquivo);
    const std::string saida = testing::internal::GetCapturedStdout();
    EXPECT_NE(saida.find("nao criada"), std::string::npos) << saida;
    EXPECT_NE(saida.find("Config.Conf nao gravado"), std::string::npos) << saida;
    EXPECT_NE(saida.find("Config.Conf: nenhuma linha"), std::string::npos) << saida;
    EXPECT_EQ(o.Get_SerialPort(), "COM1");
    EXPECT_EQ(o.Get_Retries_Comunicacao(), 10);
    EXPECT_EQ(leArquivo(arquivo), "x");
}

// ---- the process's object ---------------------------------------------------------------

TEST_F(PastaTemporaria, InicioCriaOObjetoUmaVezNoDiretorioAtual) {
    const fs::path anterior = fs::current_path();
    Encerra_Supervisorio_Modbus();
    EXPECT_THROW(supervisorio_Modbus(), std::logic_error);

    fs::current_path(dir);
    Supervisorio_Modbus& a = Inicia_Supervisorio_Modbus();
    Supervisorio_Modbus& b = Inicia_Supervisorio_Modbus();
    fs::current_path(anterior);

    EXPECT_EQ(&a, &b);
    EXPECT_EQ(&supervisorio_Modbus(), &a);
    EXPECT_TRUE(fs::exists(conf()));
    EXPECT_TRUE(fs::is_directory(dir / "Log"));
    Encerra_Supervisorio_Modbus();
    EXPECT_THROW(supervisorio_Modbus(), std::logic_error);
}

// ---- module functions --------------------------------------------------------------------

TEST(FuncoesDoModulo, DifTime) {
    // a time in the future counts as now + (60 - tempo)
    EXPECT_NEAR(dif_Time(get_Time() + 5.0), 55.0, 0.5);
    EXPECT_NEAR(dif_Time(get_Time() - 3.0), 3.0, 0.5);
    EXPECT_GT(get_Time(), 1.6e9);  // seconds since the epoch
}

TEST(FuncoesDoModulo, DifTimeDeUmTempoMaisDe60sAFrenteJaExpirou) {
    // An edit stamped before the clock was set back must not hold its field for
    // as long as the step: beyond 60 s ahead it is expired, never negative.
    constexpr double TIMER_CHANGE = 2.0;  // what the set-point fields wait for
    struct Caso {
        double adiante;
        bool expirado;
    };
    const Caso casos[] = {{5.0, true},  {30.0, true},   {58.5, false},         {59.5, false}, {61.0, true},
                          {75.0, true}, {3600.0, true}, {86400.0 * 365, true}, {-1.0, false}, {-3.0, true}};
    for (const auto& c : casos) {
        const double d = dif_Time(get_Time() + c.adiante);
        EXPECT_GE(d, 0.0) << c.adiante;
        EXPECT_EQ(d > TIMER_CHANGE, c.expirado) << c.adiante << " s ahead gave " << d;
    }
    EXPECT_GT(dif_Time(std::numeric_limits<double>::quiet_NaN()), TIMER_CHANGE);
    EXPECT_GT(dif_Time(std::numeric_limits<double>::infinity()), TIMER_CHANGE);
}

TEST(FuncoesDoModulo, PrintErrorContaEImprime) {
    Error = 2;
    Scan = 5;
    testing::internal::CaptureStdout();
    Print_Error();
    const std::string saida = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Error, 3);
    EXPECT_EQ(Scan, 5);
    EXPECT_EQ(saida, "\x1b[41m 3 erros ->\x1b[42m 5!!\x1b[0;0;0m\n");
    Error = 0;
    Scan = 0;
}

TEST(FuncoesDoModulo, EscalaDasPausas) {
    const double antes = Get_Escala_Pausas();
    Set_Escala_Pausas(0.0);
    EXPECT_EQ(Get_Escala_Pausas(), 0.0);
    Pausa_Link(1000.0);  // scaled to nothing: returns at once
    Set_Escala_Pausas(-1.0);
    EXPECT_EQ(Get_Escala_Pausas(), 0.0);
    Set_Escala_Pausas(antes);
    EXPECT_EQ(Get_Escala_Pausas(), 1.0);
}
