// Folders of the working directory and the settings file Config.Conf.

#include "Defaut_Setup.h"

#include "Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Three of the 28 lines are empty separators and are dropped on reading: 28 - 3 = 25.
// Aplica_Config addresses entries by this count, so F_Address, at index 15 of CHAVES_LINHAS, is
// entry 14.
constexpr int ENTRADAS_CONF = 25;  // non-empty lines 0..24

// Name of each of the 28 physical lines of the file: the reader key of a value
// line, nullptr for a section marker or an empty separator line.
constexpr const char* CHAVES_LINHAS[] = {
    nullptr,       "PortSerial",  "BaudRate",    "Paridade",  "StopBits",      "ByteZize", "TimeOut",
    "Address-TQ3", "Address-TQ4", "Address-TQ9", nullptr,     nullptr,         "ApiKey",   "Mac_ID",
    "ProjectId",   "F_Address",   nullptr,       nullptr,     "TCPAddress",    "PortTCP",  "TCP_Address",
    nullptr,       nullptr,       "Comunicacao", "PollRS485", "PollFirebaise", "PollTCP",  "Retries"};
static_assert(std::size(CHAVES_LINHAS) == 28, "one name per line of the file");

// The cloud identity as written: an empty one would be an empty line, which the
// reader drops, moving every later entry up by one.
std::string identidade(const std::string& valor, const char* padrao) { return valor.empty() ? padrao : valor; }

// Why a value line cannot be written as it is, or an empty text when it can.
// A value must stay one non-empty line for the entries after it to keep their place.
std::string problemaLinha(const std::string& linha, const std::string& fim, const char* chave) {
    // linha must end in fim, as List_Setup_Comunicacion leaves it; with a shorter one the
    // subtraction would wrap round.
    const std::string valor = linha.substr(0, linha.size() - fim.size());
    if (valor.find_first_of("\r\n") != std::string::npos)
        return std::string(chave) + " contem quebra de linha";
    if (valor.empty())
        return std::string(chave) + " vazio";
    return {};
}

// Quoted for a console line; a damaged file must not put control sequences
// on the terminal.
std::string comAspas(const std::string& texto) { return "\"" + Texto_Visivel(texto) + "\""; }

bool temControle(const std::string& texto) {
    for (const char ch : texto) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

bool modoConhecido(const std::string& modo) {
    return modo == COM_RS485 || modo == COM_TCP || modo == COM_FIREBASE || modo == "None";
}

// entrada counts the non-empty lines from 0, not the lines an editor shows: entry 14 is the
// sixteenth line of the file.
void avisa(int entrada, const char* chave, const std::string& motivo) {
    Console_Line("Config.Conf: linha " + std::to_string(entrada) + " (" + chave + ") " + motivo);
}

std::FILE* abreEscrita(const fs::path& caminho) {
#ifdef _WIN32
    return _wfopen(caminho.c_str(), L"wb");
#else
    return std::fopen(caminho.c_str(), "wb");
#endif
}

// Forces the file's bytes to the disk before it replaces the old one.
bool sincroniza(std::FILE* f) {
    // fflush hands the C library's buffer to the system; without it the sync below would miss
    // those bytes.
    if (std::fflush(f) != 0)
        return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return ::fsync(fileno(f)) == 0;
#endif
}

// Puts `de` in the place of `para`, replacing it in one step.
void substitui(const fs::path& de, const fs::path& para, std::error_code& ec) {
#ifdef _WIN32
    if (!MoveFileExW(de.c_str(), para.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    else
        ec.clear();
#else
    fs::rename(de, para, ec);
#endif
}

// Makes the rename itself durable (POSIX); best effort.
void sincronizaPasta(const fs::path& pasta) {
#ifndef _WIN32
    // A failure here goes unreported: the new file is already in place, and only a power cut could
    // still undo the rename.
    const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
#else
    (void)pasta;
#endif
}

}  // namespace

// Must run before Read_Conf_Salva and Write_Config_Comunicacao, which use the paths set here. A
// folder that cannot be created is reported but does not stop the method.
void Supervisorio_Modbus::Init_Dir_Memoria() {
    _path_Log = _diretorio_trabalho / "Log";
    _path_Conf = _diretorio_trabalho / "Conf";
    _pathConfFull = _path_Conf / "Config.Conf";

    for (const fs::path& pasta : {_path_Log, _path_Conf}) {
        std::error_code ec;
        if (!fs::is_directory(pasta, ec)) {
            fs::create_directories(pasta, ec);
            if (ec)
                Console_Line("Pasta " + pasta.u8string() + " nao criada: " + ec.message());
        }
    }

    std::error_code ec;
    // With no file yet, the current field values are written as the first one; an existing file is
    // left untouched.
    if (!fs::exists(_pathConfFull, ec))
        Write_Config_Comunicacao();
}

void Supervisorio_Modbus::Configura_Comunicacao_Memoria() { Aplica_Config(Read_Conf_Salva()); }

// A failure gives an empty list, which Aplica_Config reports as no line read and answers by
// keeping the present values.
std::vector<std::string> Supervisorio_Modbus::Read_Conf_Salva() const {
    try {
        // Binary, so that line ends arrive as stored on every platform and Read_Config_Save alone
        // deals with '\r'.
        std::ifstream arquivo(_pathConfFull, std::ios::binary);
        if (!arquivo)
            return {};
        std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
        if (arquivo.bad())
            return {};
        return Read_Config_Save(texto);
    } catch (const std::exception&) {
        return {};  // a folder in its place, a read error: nothing usable
    }
}

// Splits the text into non-empty lines, whose positions are the entry numbers: "->
// Serial\r\nCOM1\r\n\r\n" gives two entries. Text after the last '\n' is not taken, so the last
// line counts only with its line end.
std::vector<std::string> Supervisorio_Modbus::Read_Config_Save(const std::string& texto) {
    std::vector<std::string> linhas;
    std::string atual;
    for (char c : texto) {
        if (c == '\n') {
            if (!atual.empty() && atual.back() == '\r')
                atual.pop_back();
            if (!atual.empty())
                linhas.push_back(std::move(atual));
            atual.clear();
        } else {
            atual += c;
        }
    }
    return linhas;
}

// Applies the entries by position and returns the number of problems found. Each entry stands
// alone: a bad one is reported and the rest still go in, so the settings may end up partly new.
// The section markers (entries 0, 10, 15 and 19) are not checked.
int Supervisorio_Modbus::Aplica_Config(const std::vector<std::string>& linhas) {
    int problemas = 0;
    const int n = static_cast<int>(linhas.size());
    // A short file counts as one problem however many entries it lacks: with n = 20, those up to
    // 19 are applied and 20 to 24 keep their values.
    if (n < ENTRADAS_CONF) {
        ++problemas;
        if (n == 0)
            Console_Line("Config.Conf: nenhuma linha lida de " + Texto_Visivel(_pathConfFull.u8string()) +
                         "; valores atuais mantidos");
        else
            Console_Line("Config.Conf: apenas " + std::to_string(n) + " linhas com valor (esperadas " +
                         std::to_string(ENTRADAS_CONF) + "); linhas " + std::to_string(n) +
                         " a 24 faltam, valores atuais mantidos");
    }

    auto tem = [&](int i) { return i < n; };

    // Integer entries: a text that is no integer keeps the current value.
    auto inteiro = [&](int i, const char* chave, int atual, auto&& aplica) {
        if (!tem(i))
            return;
        const auto v = Converte_Inteiro(linhas[i]);
        if (v) {
            // Only a converted number reaches aplica; otherwise the field is simply not touched,
            // and atual serves the message alone.
            aplica(*v);
        } else {
            ++problemas;
            avisa(i, chave, comAspas(linhas[i]) + " nao e um numero inteiro; mantido " + std::to_string(atual));
        }
    };

    if (tem(1)) {
        if (temControle(linhas[1])) {
            ++problemas;
            avisa(1, "PortSerial",
                  comAspas(linhas[1]) + " tem caracteres de controle; mantido " + comAspas(Get_SerialPort()));
        } else {
            Set_SerialPort(linhas[1]);
        }
    }
    inteiro(2, "BaudRate", viewBaudrate, [&](int v) { Set_BaudRate(v); });
    inteiro(3, "Paridade", viewParity, [&](int v) { Set_Parity(v); });
    inteiro(4, "StopBits", viewStopbits, [&](int v) { Set_StopBits(v); });
    inteiro(5, "ByteZize", viewDataBits, [&](int v) { Set_DataBits(v); });
    if (tem(6)) {
        const auto v = Converte_Decimal(linhas[6]);
        // Unlike the integers, an unreadable timeout does not keep the current value but falls
        // back to DEFAULT_TIMEOUT; a missing line leaves the setting alone.
        if (!v) {
            ++problemas;
            avisa(6, "TimeOut",
                  comAspas(linhas[6]) + " nao e um numero decimal; usado " + Formata_Decimal(DEFAULT_TIMEOUT));
        }
        Set_TimeOut(v.value_or(DEFAULT_TIMEOUT));
    }
    inteiro(7, "Address-TQ3", Get_Address_TQ3(), [&](int v) { Set_Address_TQ3(v); });
    inteiro(8, "Address-TQ4", Get_Address_TQ4(), [&](int v) { Set_Address_TQ4(v); });
    inteiro(9, "Address-TQ9", Get_Address_TQ9(), [&](int v) { Set_Address_TQ9(v); });
    // Starts from the current identity, so entries missing from a short file keep their part, and
    // the three texts are stored with a single call.
    Identidade_Firebase id = Get_Identidade_Firebase();
    if (tem(11))
        id.ApiKey = linhas[11];
    if (tem(12))
        id.Mac_ID = linhas[12];
    if (tem(13))
        id.ProjectId = linhas[13];
    Set_Identidade_Firebase(id);
    inteiro(14, "F_Address", FirebaseAddress, [&](int v) { FirebaseAddress = v; });
    if (tem(16))
        Set_TCP_IP(linhas[16]);
    inteiro(17, "PortTCP", viewPortTCP, [&](int v) { Set_PORT_TCP_IP(v); });
    inteiro(18, "TCP_Address", TCPAddress, [&](int v) { TCPAddress = v; });
    if (tem(20)) {
        Set_Modo(linhas[20]);  // straight into the field, the table keeps its mode
        // The mode is already stored at this point: an unknown one is reported and counted, not
        // refused.
        if (!modoConhecido(linhas[20])) {
            ++problemas;
            avisa(20, "SerialEnable",
                  comAspas(linhas[20]) + " nao e um modo conhecido (" + COM_RS485 + ", " + COM_TCP + ", " +
                      COM_FIREBASE + ", None); nada sera lido");
        }
    }
    if (tem(21)) {
        // The conversion is only a test; the setting is stored as the text found in the file.
        if (Converte_Decimal(linhas[21])) {
            Set_Pulling_RS485(linhas[21]);
        } else {
            ++problemas;
            avisa(21, "PollRS485", comAspas(linhas[21]) + " nao e um numero; mantido " + Get_Pulling_RS485());
        }
    }
    inteiro(22, "PollFirebaise", _Pulling_Firebaise, [&](int v) { Set_Pulling_Firebaise(v); });
    inteiro(23, "PollTCP", _Pulling_TCP, [&](int v) { Set_Pulling_TCP(v); });
    inteiro(24, "Retries", _Retries_Comunicacao, [&](int v) { Set_Retries_Comunicacao(v); });
    return problemas;
}

// Builds the file line by line in the order of CHAVES_LINHAS. Position is the only link between a
// line and its meaning, so a new line has to be matched in that table, in ENTRADAS_CONF and in the
// indexes of Aplica_Config.
std::vector<std::string> Supervisorio_Modbus::List_Setup_Comunicacion() const {
    const std::string fim = CONF_LINE_END;
    const Identidade_Firebase id = Get_Identidade_Firebase();
    std::vector<std::string> valores = {
        "-> Serial",
        Get_SerialPort(),
        std::to_string(viewBaudrate),
        std::to_string(viewParity),
        std::to_string(viewStopbits),
        std::to_string(viewDataBits),
        Formata_Decimal(viewtimeout),
        std::to_string(Get_Address_TQ3()),
        std::to_string(Get_Address_TQ4()),
        std::to_string(Get_Address_TQ9()),
        "",
        "-> Firebase",
        identidade(id.ApiKey, DEFAULT_FIREBASE_API_KEY),
        identidade(id.Mac_ID, DEFAULT_FIREBASE_MAC_ID),
        identidade(id.ProjectId, DEFAULT_FIREBASE_PROJECT_ID),
        std::to_string(FirebaseAddress),
        "",
        "-> TCP IP",
        Get_TCP_IP(),
        std::to_string(viewPortTCP),
        std::to_string(TCPAddress),
        "",
        "-> Comunicacao",
        Get_SerialEnable(),
        Get_Pulling_RS485(),
        std::to_string(_Pulling_Firebaise),
        std::to_string(_Pulling_TCP),
        std::to_string(_Retries_Comunicacao),
    };
    for (auto& v : valores)
        v += fim;
    return valores;
}

// Writes the whole file under a temporary name in the same folder and then renames it over the old
// one, so a failure at any step before the rename leaves the old settings intact. Returns false
// after a console notice.
bool Supervisorio_Modbus::Write_Config_Comunicacao() {
    fs::path temporario = _pathConfFull;
    temporario += ".tmp";

    auto falha = [&](const std::string& motivo) {
        Console_Line("Config.Conf nao gravado (" + _pathConfFull.u8string() + "): " + motivo);
        std::error_code ec;
        // The temporary file may not exist yet; ec takes up a removal error, which is not
        // reported.
        fs::remove(temporario, ec);
        return false;
    };

    const std::vector<std::string> linhas = List_Setup_Comunicacion();
    const std::string fim = CONF_LINE_END;
    std::string conteudo;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        // Markers and separators have a null name and skip the check, since a separator is meant
        // to be empty.
        if (i < std::size(CHAVES_LINHAS) && CHAVES_LINHAS[i]) {
            const std::string problema = problemaLinha(linhas[i], fim, CHAVES_LINHAS[i]);
            if (!problema.empty())
                return falha(problema);  // before the temporary file exists: the old file stays
        }
        conteudo += linhas[i];
    }

    std::FILE* f = abreEscrita(temporario);
    if (!f)
        return falha(std::strerror(errno));
    const bool escrito = std::fwrite(conteudo.data(), 1, conteudo.size(), f) == conteudo.size();
    // The sync runs only after a complete write, but the fclose below runs either way, so the
    // handle is released before the removal or the rename.
    const bool gravado = escrito && sincroniza(f);
    const bool fechado = std::fclose(f) == 0;
    if (!gravado || !fechado)
        return falha(std::strerror(errno));

    // Optional hook, asked once the temporary file is complete; false gives up and removes that
    // file while the old one remains.
    if (Antes_De_Substituir_Conf && !Antes_De_Substituir_Conf())
        return falha("gravacao interrompida antes de substituir o arquivo");

    std::error_code ec;
    substitui(temporario, _pathConfFull, ec);
    if (ec)
        return falha(ec.message());
    sincronizaPasta(_path_Conf);
    return true;
}
