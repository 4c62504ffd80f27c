#pragma once
// The program's side of the cloud gateway: the relay's registers mirrored by
// the gateway (with its heartbeat), the posted single-register write and the
// download of the gateway's datalogger into the cloud log file.
//
// Database layout below the gateway's node "/{FirebaseMac_ID}/":
//   TimestampEsp                         heartbeat, ms since the epoch
//   status/address: {a}/TimestampAddress the relay's last refresh, ms
//   status/address: {a}/register:/{n}    register n of the relay
//   datalogger/address: {a}/register: {n}/{key}/{valor, data}
//   write/{address, register, valor, res}  the posted write request
//
// The state (accepted timestamps, gateway error count, Error_Gateway, the
// downloaded lines) lives in the communication object. Every operation runs on
// the poll worker's thread and builds a fresh client from the current settings.

#include "cloud/Cliente_RTDB.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class Supervisorio_Modbus;

namespace tq::nuvem {

inline constexpr const char* CHAVE_HEARTBEAT = "TimestampEsp";
inline constexpr const char* CHAVE_STATUS = "status";
inline constexpr const char* CHAVE_TIMESTAMP_ADDRESS = "TimestampAddress";
inline constexpr const char* CHAVE_REGISTROS = "register:";
inline constexpr const char* CHAVE_DATALOGGER = "datalogger";
inline constexpr const char* CHAVE_WRITE = "write";
inline constexpr const char* PREFIXO_REGISTRO_LOG = "register: ";

// "address: {a}"
std::string Chave_Endereco(long long a);

// One register of the relay as mirrored by the gateway.
struct Registro_Firebase {
    int Address = 0;          // the cloud relay address
    int Registry = 0;         // register number
    long long Value = 0;      // as stored; 65535 when the database held no integer 0..65535
    long long Timestamp = 0;  // the relay's "TimestampAddress", ms
};
using Buffer_Firebase = std::vector<Registro_Firebase>;

// Client configuration (the REST interface uses the database URL only).
struct Config_Firebase {
    std::string apiKey;
    std::string authDomain;
    std::string databaseURL;  // origin + "/" + gateway identifier + "/"
    std::string projectId;
    std::string storageBucket;
};

// Entries of a status node, in the order the database sent them: one per key
// of "register:" that is a whole number 0..65535. Throws Erro_Nuvem when the
// node is no object or its "TimestampAddress" is no integer; a missing or
// non-object "register:" gives no entries.
Buffer_Firebase Registros_Do_Status(const Json& status, int address, long long& timestampAddress);

class Acesso_Firebase {
public:
    explicit Acesso_Firebase(Supervisorio_Modbus& link);

    // Waits of the write handshake, seconds.
    struct Tempos {
        double pendente = 1.0;  // after finding a request still pending
        double prazo = 5.0;     // for the gateway's answer
        double passo = 1.0;     // between two reads of the answer
    };
    Tempos tempos;
    Limites_Nuvem limites;
    // Asked during the datalogger download: false (a scan stopping) ends it
    // early. Unset: the download always runs to its end.
    std::function<bool()> continuar;

    Config_Firebase Configuracao() const;
    // Throws Erro_Nuvem for settings that name no database.
    Cliente_RTDB Init_Firebase() const;

    // Opcao 0: the relay refresh time, otherwise the gateway heartbeat. Stores
    // Timer and returns true when it is greater than the stored time.
    bool Delta_TimeStamp_Firebase(int Opcao = 0, long long Timer = 0);

    // The relay's registers when both the heartbeat and the relay's refresh
    // time moved since the last accepted ones, else an empty list. A failed
    // request, a missing or malformed heartbeat or status node throws Erro_Nuvem.
    Buffer_Firebase Read_Holding_Firebase();

    // The `tipo` field ("Value", "Timestamp", "Address", "Registry") of the first
    // entry for Address and Register: std::nullopt when no entry matches; an
    // inner std::nullopt ("error reading") when the field is above Max.
    static std::optional<std::optional<long long>> Verifica_Firabase_Registers(const Buffer_Firebase& Buffer,
                                                                               int Address = 1, int Register = 0,
                                                                               const std::string& tipo = "Value",
                                                                               long long Max = 65534);
    // The entry's timestamp in hundredths of a second; std::nullopt when no entry matches.
    static std::optional<long long> Verifica_Firabase_Timestemp(const Buffer_Firebase& Buffer, int Address = 1,
                                                                int Register = 0);

    // Posts one write request and waits for the gateway's answer.
    bool WriteSingleRegister_Firebase(int address = 1, int reg = 0, int data = 0);

    // The relay's datalogger as log lines; empty when absent, unreadable or
    // ended early by `continuar`.
    std::vector<std::string> Read_Dados_Log_Firebase(bool opcao = true);

    // Replaces the cloud log file with Lista_Log_Firebase and empties the list.
    // False (and a console line) when the file could not be written.
    bool Write_Log_Firebase(const std::vector<std::string>& Buffer = {});

    bool Error_Gateway() const;
    void Error_Gateway(bool erro);

private:
    Supervisorio_Modbus& link_;
};

}  // namespace tq::nuvem
