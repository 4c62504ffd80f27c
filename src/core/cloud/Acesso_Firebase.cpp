/*
 * Polls the registers that a cloud gateway mirrors, posts single writes to it, and moves its
 * datalogger into a local log file. Network operations start with Init_Firebase, which builds a
 * client from the link's current settings, so changed settings apply from the next call. A poll
 * must accept a newer heartbeat before it reads the status node, and a newer relay time before it
 * hands registers on. Polling lets exceptions through, while the write and log operations turn
 * them into false or an empty list plus console lines.
 */
#include "cloud/Acesso_Firebase.h"

#include "cloud/Leitor_Datalogger.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>

namespace tq::nuvem {

namespace {

// Ends the red background that error lines open with \x1b[41m, so later console text is not
// coloured.
const char* const RESET = "\x1b[0;0;0m";

void Espera(double segundos) {
    if (segundos > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(segundos));
}

std::string Lista_Texto(const Buffer_Firebase& b) {
    std::string s = "[";
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i)
            s += ", ";
        s += "{Address: " + std::to_string(b[i].Address) + ", Registry: " + std::to_string(b[i].Registry) +
             ", Value: " + std::to_string(b[i].Value) + ", Timestamp: " + std::to_string(b[i].Timestamp) + "}";
    }
    return s + "]";
}

}  // namespace

std::string Chave_Endereco(long long a) { return "address: " + std::to_string(a); }

// Sets timestampAddress before looking at the registers, so a node without them still reports its
// refresh time. That one time is stamped on the entries, as the node holds it per relay and not
// per register.
Buffer_Firebase Registros_Do_Status(const Json& status, int address, long long& timestampAddress) {
    if (!status.is_object())
        throw Erro_Nuvem("status node of " + Chave_Endereco(address) + " is " +
                         (status.is_null() ? std::string("missing") : "no object: " + Texto_Json(status)));
    const auto ts = status.find(CHAVE_TIMESTAMP_ADDRESS);
    const std::optional<long long> t = ts != status.end() ? Inteiro_Json(*ts) : std::nullopt;
    if (!t)
        throw Erro_Nuvem("status node of " + Chave_Endereco(address) + " has no integer \"TimestampAddress\"");
    timestampAddress = *t;
    Buffer_Firebase lista;
    const auto regs = status.find(CHAVE_REGISTROS);
    if (regs == status.end() || !regs->is_object())
        return lista;
    for (auto it = regs->begin(); it != regs->end(); ++it) {
        const std::optional<int> n = Numero_Registro(it.key());
        if (!n)
            continue;
        const std::optional<long long> v = Inteiro_Json(it.value());
        Registro_Firebase r;
        r.Address = address;
        r.Registry = *n;
        // A value that is no integer or is out of range keeps its entry but holds the failure
        // mark: 70000 becomes 65535.
        r.Value = (v && *v >= 0 && *v <= REGISTRO_FALHA_LEITURA) ? *v : REGISTRO_FALHA_LEITURA;
        r.Timestamp = *t;
        lista.push_back(r);
    }
    return lista;
}

// ---- the operations -------------------------------------------------------------

Acesso_Firebase::Acesso_Firebase(Supervisorio_Modbus& link) : link_(link) {}

Config_Firebase Acesso_Firebase::Configuracao() const {
    const Identidade_Firebase id = link_.Get_Identidade_Firebase();
    Config_Firebase c;
    c.apiKey = id.ApiKey;
    c.projectId = id.ProjectId;
    c.authDomain = c.projectId + ".firebaseapp.com";
    c.storageBucket = c.projectId + ".appspot.com";
    // Encoded here because this text is a finished URL; Init_Firebase passes the identifier raw,
    // since Cliente_RTDB::Url encodes it.
    c.databaseURL = Origem_Banco(c.projectId) + "/" + Codifica_Segmento(id.Mac_ID) + "/";
    return c;
}

Cliente_RTDB Acesso_Firebase::Init_Firebase() const {
    const Identidade_Firebase id = link_.Get_Identidade_Firebase();
    // Cliente_RTDB::Url leaves an empty root out, so requests would address the top of the
    // database instead of one gateway's node.
    if (id.Mac_ID.empty())
        throw Erro_Nuvem("no gateway identifier");
    return Cliente_RTDB(Origem_Banco(id.ProjectId), id.Mac_ID, limites);
}

bool Acesso_Firebase::Delta_TimeStamp_Firebase(int Opcao, long long Timer) {
    std::atomic<long long>& guardado = Opcao == 0 ? link_.TimeStamp_Firebase_Device : link_.TimeStamp_Firebase_ESP;
    // Strictly greater: with 1000 stored, 1000 or 900 gives false and changes nothing, while 1001
    // is stored.
    if (guardado.load() < Timer) {
        guardado.store(Timer);
        return true;
    }
    return false;
}

bool Acesso_Firebase::Error_Gateway() const { return link_.Error_Gateway.load(); }
void Acesso_Firebase::Error_Gateway(bool erro) { link_.Error_Gateway.store(erro); }

Buffer_Firebase Acesso_Firebase::Read_Holding_Firebase() {
    const Cliente_RTDB cliente = Init_Firebase();
    const int address = link_.FirebaseAddress;

    const Json heartbeat = cliente.Get({CHAVE_HEARTBEAT});
    const std::optional<long long> hb = Inteiro_Json(heartbeat);
    if (!hb)
        throw Erro_Nuvem("gateway heartbeat \"TimestampEsp\" is " +
                         (heartbeat.is_null() ? std::string("missing") : "no integer: " + Texto_Json(heartbeat)));
    if (Delta_TimeStamp_Firebase(1, *hb)) {
        link_._contErrorGateway = 0;
        Error_Gateway(false);
    } else {
        ++link_._contErrorGateway;
        // An accepted heartbeat clears the count, so it covers stale polls in a row. With 3
        // retries set, the fourth one raises Error_Gateway.
        if (link_._contErrorGateway > link_.Get_Retries_Comunicacao())
            Error_Gateway(true);
        return {};
    }

    const Json status = cliente.Get({CHAVE_STATUS, Chave_Endereco(address)});
    Console_Line(Texto_Json(status));
    long long ts = 0;
    Buffer_Firebase lista = Registros_Do_Status(status, address, ts);
    if (!Delta_TimeStamp_Firebase(0, ts))
        lista.clear();
    Console_Line(Lista_Texto(lista));
    return lista;
}

// The default Max of 65534 turns the failure value 65535 into the inner nullopt. Timestamps in
// milliseconds are far above it, so a caller asking for "Timestamp" has to pass a larger Max. An
// unknown tipo yields Value.
std::optional<std::optional<long long>> Acesso_Firebase::Verifica_Firabase_Registers(const Buffer_Firebase& Buffer,
                                                                                     int Address, int Register,
                                                                                     const std::string& tipo,
                                                                                     long long Max) {
    for (const Registro_Firebase& r : Buffer) {
        if (r.Address != Address || r.Registry != Register)
            continue;
        long long v = r.Value;
        if (tipo == "Timestamp")
            v = r.Timestamp;
        else if (tipo == "Address")
            v = r.Address;
        else if (tipo == "Registry")
            v = r.Registry;
        if (v > Max)
            return std::optional<long long>{};
        return std::optional<long long>{v};
    }
    return std::nullopt;
}

std::optional<long long> Acesso_Firebase::Verifica_Firabase_Timestemp(const Buffer_Firebase& Buffer, int Address,
                                                                      int Register) {
    // Integer division cuts the remainder: 12345 ms gives 1234.
    for (const Registro_Firebase& r : Buffer)
        if (r.Address == Address && r.Registry == Register)
            return r.Timestamp / 10;
    return std::nullopt;
}

bool Acesso_Firebase::WriteSingleRegister_Firebase(int address, int reg, int data) {
    try {
        const Cliente_RTDB cliente = Init_Firebase();
        // A value in the write node means an earlier request is still there, and posting now would
        // overwrite it. The pause slows a caller that retries at once.
        if (!cliente.Get({CHAVE_WRITE, "valor"}).is_null()) {
            Espera(tempos.pendente);
            return false;
        }
        // One PATCH sets the four children together, so a new value is not seen with an old
        // address. Writing "new" also replaces the previous answer, which the loop below would
        // otherwise take for this one.
        cliente.Patch({CHAVE_WRITE}, Json{{"address", address}, {"register", reg}, {"res", "new"}, {"valor", data}});
        const auto inicio = std::chrono::steady_clock::now();
        const auto prazo = inicio + std::chrono::duration<double>(tempos.prazo);
        while (std::chrono::steady_clock::now() < prazo) {
            const auto leitura = std::chrono::steady_clock::now();
            const Json res = cliente.Get({CHAVE_WRITE, "res"});
            Console_Line(res.is_string() ? Texto_Visivel(res.get<std::string>()) : Texto_Json(res));
            if (res == "pass")
                return true;
            if (res == "fail")
                return false;
            // The step counts from before the read, so request time is part of it, and the wait is
            // cut at the deadline. With 5 s and 1 s and quick answers, reads fall at about 0, 1,
            // 2, 3 and 4 s.
            const auto proxima = leitura + std::chrono::duration<double>(tempos.passo);
            std::this_thread::sleep_until(std::min(proxima, prazo));
        }
        Console_Line("Time Out");
        return false;
    } catch (const std::exception& e) {
        Console_Line("Error - Write Firebase !!");
        Console_Line("\x1b[41m " + Texto_Visivel(e.what()) + " " + RESET);
        return false;
    }
}

std::vector<std::string> Acesso_Firebase::Read_Dados_Log_Firebase(bool opcao) {
    (void)opcao;
    try {
        const Cliente_RTDB cliente = Init_Firebase();
        // When continuar ends the download, Get_Corpo throws and the handler below returns an
        // empty list.
        const std::string corpo =
            cliente.Get_Corpo({CHAVE_DATALOGGER, Chave_Endereco(link_.FirebaseAddress)}, continuar);
        Datalogger_Lido d = Le_Datalogger(corpo, limites.profundidade_max, continuar);
        switch (d.estado) {
        case Datalogger_Lido::Estado::Lido:
            for (const std::string& aviso : d.avisos)
                Console_Line(aviso);
            return std::move(d.linhas);
        case Datalogger_Lido::Estado::Ausente:
            Console_Line("Endereço não implementado");
            return {};
        case Datalogger_Lido::Estado::Nao_Objeto:
            Console_Line("\x1b[41m Datalogger: no object: " + d.erro + " " + RESET);
            return {};
        default:
            Console_Line("\x1b[41m Datalogger: " + d.erro + " " + RESET);
            return {};
        }
    } catch (const std::exception& e) {
        Console_Line("\x1b[41m Datalogger: " + Texto_Visivel(e.what()) + " " + RESET);
        return {};
    }
}

bool Acesso_Firebase::Write_Log_Firebase(const std::vector<std::string>& Buffer) {
    (void)Buffer;
    std::vector<std::string> linhas;
    // The link's list is emptied before the file is tried, so a call that returns false has also
    // taken the lines.
    linhas.swap(link_.Lista_Log_Firebase);
    const std::filesystem::path pasta = link_.Get_Path_Log();
    const std::filesystem::path destino =
        pasta / ("LogAddress_" + std::to_string(link_.FirebaseAddress) + "_Firebase.TQ");
    // Written beside the target and renamed once complete, so a failed write leaves the previous
    // log as it was.
    std::filesystem::path temporario = destino;
    temporario += ".tmp";
    try {
        std::filesystem::create_directories(pasta);
        {
            // The enclosing scope closes the stream before the rename, which Windows can refuse
            // for an open file.
            std::ofstream f(temporario, std::ios::binary | std::ios::trunc);
            if (!f)
                throw std::system_error(errno, std::generic_category(), "open " + temporario.u8string());
            for (const std::string& l : linhas)
                f.write(l.data(), static_cast<std::streamsize>(l.size()));
            // Pushes buffered text out so that a full disk shows in the stream state before the
            // old log is replaced.
            f.flush();
            if (!f)
                throw std::system_error(errno, std::generic_category(), "write " + temporario.u8string());
        }
        std::filesystem::rename(temporario, destino);
        return true;
    } catch (const std::exception& e) {
        // The error_code form keeps a failing clean-up from throwing out of this handler, which
        // would lose the message and the false result.
        std::error_code ec;
        std::filesystem::remove(temporario, ec);
        Console_Line("\x1b[41m Cloud log not written: " + Texto_Visivel(e.what()) + " " + RESET);
        return false;
    }
}

}  // namespace tq::nuvem
