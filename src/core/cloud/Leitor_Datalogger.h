#pragma once
// Reads the body of a datalogger node straight into log lines, in one pass
// over the bytes and without building the tree: a gateway that has logged for
// weeks answers with hundreds of thousands of entries, and an object type that
// keeps its keys in order finds them by a linear search (quadratic overall).
//
//   { "register: {n}": { "{any key}": { "valor": v, "data": ms }, ... }, ... }
//
// Lines come out in the order of the body. A child whose key is no
// "register: {n}" or that is no object is skipped with a notice; so is an
// entry without an integer "valor" or a number "data" that makes a date
// (notice "{n} Error!!" and a blank line). A key repeated within one entry
// counts once, its last value; entries of a register are not checked for
// repeated keys (the database never sends any).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::nuvem {

// "0".."65535" without sign, blanks or leading zeros beyond a lone "0".
std::optional<int> Numero_Registro(std::string_view s);

struct Datalogger_Lido {
    enum class Estado {
        Lido,          // a datalogger object: `linhas` and `avisos`
        Ausente,       // the body is null: no datalogger at this address
        Nao_Objeto,    // JSON, but no object: `erro` shows its beginning
        Recusado,      // not JSON, or nested deeper than allowed: `erro`
        Interrompido,  // `continuar` said no before the end
    };
    Estado estado = Estado::Lido;
    std::vector<std::string> linhas;  // log lines, each with its line end
    std::vector<std::string> avisos;  // console lines about what was skipped
    std::string erro;
};

// `continuar` (when set) is asked every few thousand entries; false stops the
// reading. Never throws but for lack of memory.
Datalogger_Lido Le_Datalogger(std::string_view corpo, int profundidade_max,
                              const std::function<bool()>& continuar = {});

}  // namespace tq::nuvem
