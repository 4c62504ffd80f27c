#pragma once
// The collector's configuration: one TOML file with a [site] table, [[line]]
// tables (serial lines and Modbus TCP gateways) and [[relay]] tables.
//
// Le_Configuracao checks the whole file before anything opens: an unknown key,
// a wrong type, a missing key, a duplicate name, a unit used twice on a line, a
// relay on an undeclared line or a name with characters other than letters,
// digits, '-' and '_' is refused, each fault as one "FILE:LINE:COLUMN: message"
// text. Arbitrary bytes are accepted (see tests/fuzz/fuzz_coletor_config.cpp).
//
// An optional [mqtt] table connects the collector to a broker (Ponte_Mqtt.h):
//   url = "mqtt://host:1883" or "mqtts://host:8883" (default ports 1883, 8883)
//   client_id, username, password_file, ca_file, protocol ("5" or "3.1.1"),
//   qos, state_interval_s, cache_dir, cache_max_mb, allow_writes, discovery,
//   command_timeout_s.
// The password is never in the TOML: Le_Configuracao reads the first line of
// password_file; it is kept only in Config_Mqtt::senha and never written to a
// message or a log.
//
// An optional [http] table serves the metrics (Servidor_Http.h):
//   listen = "127.0.0.1:9180" (the default; "[::1]:9180" for IPv6), and for a
//   listen address that is not loopback tls_cert, tls_key and users_file, all
//   three. Without the table there is no HTTP at all.

#include <string>
#include <string_view>
#include <vector>

namespace tq::coletor {

struct Config_Linha {
    std::string nome;
    bool serial = true;  // mode "serial"; false: "tcp"
    // serial
    std::string porta;  // "/dev/ttyUSB0", "COM3"
    int baud = 9600;
    int paridade = 0;   // Parity code of the Modbus client: 0 even, 1 odd, 2 none
    int stop_bits = 1;  // 1 or 2
    // tcp
    std::string host;
    int porta_tcp = 502;
    int timeout_ms = 1000;  // response time-out
    int poll_ms = 600;      // pause between two cycles
};

struct Config_Rele {
    std::string nome;
    int modelo = 0;  // EQ_TQ3, EQ_TQ4, EQ_TQ9
    std::string linha;
    int unidade = 1;  // 1..247
};

struct Config_Mqtt {
    bool ativo = false;  // the file has an [mqtt] table
    std::string url;     // as written
    bool tls = false;    // mqtts://
    std::string host;    // without the brackets of an IPv6 address
    int porta = 1883;
    std::string client_id;  // default "tq-coletor-<site>"
    std::string usuario;    // empty: no login
    std::string arquivo_senha;
    std::string senha;      // read from arquivo_senha by Le_Configuracao; never logged
    std::string ca_file;    // empty: the system's trusted certificates
    int versao = 5;         // MQTT 5 or 311 (3.1.1)
    int qos = 1;
    int intervalo_estado_s = 60;
    std::string cache_dir;  // default <log_dir>/mqtt-cache
    int cache_max_mb = 256;
    bool escrita_permitida = false;  // allow_writes
    bool discovery = false;
    int prazo_comando_s = 30;  // command_timeout_s: a command not written by then is dropped
};

struct Config_Http {
    bool ativo = false;  // the file has an [http] table
    std::string listen = "127.0.0.1:9180";  // as written
    std::string host = "127.0.0.1";         // without the brackets of an IPv6 address
    int porta = 9180;
    bool loopback = true;  // 127.0.0.0/8, ::1 or "localhost"
    std::string tls_cert, tls_key, users_file;
};

struct Configuracao {
    std::string site;
    std::string log_dir;
    std::vector<Config_Linha> linhas;
    std::vector<Config_Rele> reles;  // in file order
    Config_Mqtt mqtt;
    Config_Http http;
};

struct Resultado_Configuracao {
    Configuracao config;
    std::vector<std::string> erros;  // "FILE:LINE:COLUMN: message"; empty when it fits
    // What fits but is likely not meant (a [[line]] without relays, which is
    // then not opened), in the same form; said by --check and at the start.
    std::vector<std::string> avisos;
    bool ok() const { return erros.empty(); }
};

// Checks the text of a configuration; `arquivo` names it in the messages.
Resultado_Configuracao Interpreta_Configuracao(std::string_view texto, const std::string& arquivo);
// Reads and checks a file; a file that cannot be read is one fault "FILE: ...".
// Also reads [mqtt] password_file (a fault at the key when it cannot be read).
Resultado_Configuracao Le_Configuracao(const std::string& arquivo);

// What --check says of the [mqtt] files beyond the configuration's text:
// ca_file opened and holding a PEM certificate, and ca_file or password_file
// in a folder the shipped service unit hides (ProtectHome=yes). Each entry is
// one line; `erro` true: the file cannot be used at all.
struct Aviso_Arquivo {
    bool erro = false;
    std::string texto;
};
std::vector<Aviso_Arquivo> Confere_Arquivos_Mqtt(const Config_Mqtt& m);

// Letters, digits, '-' and '_' only, at least one character.
bool Nome_Valido(std::string_view nome);

// "TQ3", "TQ4", "TQ9" for a model code.
const char* Nome_Modelo(int modelo);

}  // namespace tq::coletor
