#pragma once
// The collector's configuration: one TOML file with a [site] table, [[line]]
// tables (serial lines and Modbus TCP gateways) and [[relay]] tables.
//
// Le_Configuracao checks the whole file before anything opens: an unknown key,
// a wrong type, a missing key, a duplicate name, a unit used twice on a line, a
// relay on an undeclared line or a name with characters other than letters,
// digits, '-' and '_' is refused, each fault as one "FILE:LINE:COLUMN: message"
// text. Arbitrary bytes are accepted (see tests/fuzz/fuzz_coletor_config.cpp).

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

struct Configuracao {
    std::string site;
    std::string log_dir;
    std::vector<Config_Linha> linhas;
    std::vector<Config_Rele> reles;  // in file order
};

struct Resultado_Configuracao {
    Configuracao config;
    std::vector<std::string> erros;  // "FILE:LINE:COLUMN: message"; empty when it fits
    bool ok() const { return erros.empty(); }
};

// Checks the text of a configuration; `arquivo` names it in the messages.
Resultado_Configuracao Interpreta_Configuracao(std::string_view texto, const std::string& arquivo);
// Reads and checks a file; a file that cannot be read is one fault "FILE: ...".
Resultado_Configuracao Le_Configuracao(const std::string& arquivo);

// Letters, digits, '-' and '_' only, at least one character.
bool Nome_Valido(std::string_view nome);

// "TQ3", "TQ4", "TQ9" for a model code.
const char* Nome_Modelo(int modelo);

}  // namespace tq::coletor
