#pragma once
// Client of the cloud database's REST interface: one blocking request per call,
// on the calling thread, over libcurl. Every call uses an easy handle of its
// own; the handles share one connection cache, so consecutive requests to the
// same database reuse the connection.
//
// Everything the database sends is outside input. A request fails with
// Erro_Nuvem when it cannot connect, takes longer than its limits, gets an HTTP
// status other than 200, or a body that is too large, too deeply nested or not
// JSON. Nothing else escapes a call.
//
// The database origin is "https://{projectId}-default-rtdb.firebaseio.com". The
// environment variable TQ_DATABASE_URL (scheme://host[:port]) replaces it; plain
// HTTP is accepted for a loopback host only, and HTTPS always verifies the
// certificate and the host name.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tq::nuvem {

// Objects keep the order in which the database sent their children.
using Json = nlohmann::ordered_json;

class Erro_Nuvem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Limites_Nuvem {
    long conexao_ms = 3000;                     // connecting (TCP and TLS)
    long total_ms = 5000;                       // the whole request
    std::size_t corpo_max = 16u * 1024 * 1024;  // response body, bytes
    int profundidade_max = 32;                  // nesting of objects and arrays
};

// One path segment with every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string Codifica_Segmento(std::string_view segmento);

// True for "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool Host_Loopback(std::string_view host);

// Origin (scheme://host[:port], no closing "/") of the project's database, or
// of TQ_DATABASE_URL when that is set. Throws Erro_Nuvem for a project
// identifier that is no host name label, or an override that is no
// http(s)://host[:port], or plain HTTP to a host that is not loopback.
std::string Origem_Banco(const std::string& projectId);
// The same check for an explicit origin (the relay emulator's --cloud URL).
std::string Valida_Origem(const std::string& url);

// Deepest nesting of arrays and objects in a JSON text (strings skipped).
int Profundidade_Json(std::string_view texto);

// The body as JSON; std::nullopt with the reason in `erro` for a body nested
// deeper than `profundidade_max` or that is not JSON. Never throws.
std::optional<Json> Interpreta_Corpo(std::string_view corpo, int profundidade_max, std::string& erro);

// JSON text for console lines; invalid UTF-8 from outside is replaced.
std::string Texto_Json(const Json& v);

// The value as an integer: JSON integers, and numbers with no fraction within
// +-2^53. Anything else (text, fraction, too large) gives std::nullopt.
std::optional<long long> Inteiro_Json(const Json& v);

class Cliente_RTDB {
public:
    // `raiz`: the first path segment (the gateway identifier); empty for none.
    Cliente_RTDB(std::string origem, std::string raiz, Limites_Nuvem limites = {});

    // Paths are lists of segments below the root, each percent-encoded.
    Json Get(const std::vector<std::string>& caminho) const;
    // The body of a GET as it came, for a caller that reads it itself (its size
    // is limited, its JSON not checked). `continuar` (when set) is asked while
    // the answer arrives; false ends the request with Erro_Nuvem.
    std::string Get_Corpo(const std::vector<std::string>& caminho, const std::function<bool()>& continuar = {}) const;
    // Writes the node whole; null deletes it.
    void Put(const std::vector<std::string>& caminho, const Json& valor) const;
    // Merges the children of `valores` into the node (others are left alone).
    void Patch(const std::vector<std::string>& caminho, const Json& valores) const;
    // Adds a child under a key the database generates; returns the key.
    std::string Post(const std::vector<std::string>& caminho, const Json& valor) const;
    void Delete(const std::vector<std::string>& caminho) const;

    // Full URL of a path (tests, console lines).
    std::string Url(const std::vector<std::string>& caminho) const;
    const std::string& Origem() const { return origem_; }
    const Limites_Nuvem& Limites() const { return limites_; }

private:
    Json Pedido(const char* metodo, const std::vector<std::string>& caminho, const std::string* corpo) const;
    std::string Pedido_Corpo(const char* metodo, const std::vector<std::string>& caminho, const std::string* corpo,
                             const std::function<bool()>* continuar) const;

    std::string origem_;
    std::string raiz_;
    Limites_Nuvem limites_;
};

}  // namespace tq::nuvem
