#pragma once
// A small Realtime Database REST server for the tests and the demonstration:
// one JSON tree served on loopback under "/<path>.json".
//
//   GET     the node, null when missing
//   PUT     replaces the node (null deletes it); answers the value written
//   PATCH   merges the children of an object body (a child key may be a path
//           "a/b"; a null child deletes); answers the body
//   POST    adds the body under a generated, time-ordered key; answers {"name": key}
//   DELETE  removes the node; answers null
//
// Paths arrive percent-decoded. Keys may not hold . # $ [ ] or control
// characters (400). Arrays are stored as objects keyed "0", "1", ...; empty
// objects vanish, as does a parent left empty.
//
// Fault switches for the tests: answer 500, answer late, answer a malformed
// body, answer a body of many megabytes. Para() stops listening: connections
// are then refused.

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tq::emulador {

enum class Falha { Nenhuma, Erro500, Atraso, Malformado, Enorme };

class Rtdb_Emulador {
public:
    Rtdb_Emulador();
    ~Rtdb_Emulador();
    Rtdb_Emulador(const Rtdb_Emulador&) = delete;
    Rtdb_Emulador& operator=(const Rtdb_Emulador&) = delete;

    // Listens on host:port (0: a free port) on a thread of its own. False when
    // the port cannot be bound.
    bool Inicia(const std::string& host = "127.0.0.1", int porta = 0);
    // Stops listening and ends the late answers in progress.
    void Para();
    int Porta() const { return porta_; }
    std::string Url() const;

    // Faults apply to every request until changed. Atraso: the answer comes
    // after `segundos`; Enorme: a valid JSON body of `segundos` megabytes.
    void Define_Falha(Falha f, double segundos = 0);

    // The tree, for setting up and checking tests. Paths are "/a/b" (decoded).
    nlohmann::json Le(const std::string& caminho) const;
    void Escreve(const std::string& caminho, const nlohmann::json& valor);
    // Requests received per method ("GET", "PUT", ...).
    int Pedidos(const std::string& metodo) const;
    // Requests being answered now (a late answer counts while it waits).
    int Em_Andamento() const { return andamento_.load(); }
    // GETs of exactly this path answer `corpo` as it stands (a body whose keys
    // keep the order written, unlike the tree, which sorts them); an empty
    // `corpo` ends that.
    void Responde_Bruto(const std::string& caminho, const std::string& corpo);

    // The REST semantics without HTTP: status and body of one request.
    struct Resposta {
        int status = 200;
        std::string corpo;
    };
    Resposta Atende(const std::string& metodo, const std::string& caminho, const std::string& corpo);

private:
    std::string Nova_Chave();

    mutable std::mutex mutex_;
    nlohmann::json raiz_;
    std::map<std::string, int> pedidos_;
    std::map<std::vector<std::string>, std::string> brutos_;
    std::atomic<int> andamento_{0};
    long long ultimo_ms_ = 0;
    std::vector<int> ultimos_aleatorios_;

    std::mutex falha_mutex_;
    Falha falha_ = Falha::Nenhuma;
    double segundos_ = 0;
    std::condition_variable parando_cv_;
    bool parando_ = false;

    std::unique_ptr<httplib::Server> servidor_;
    std::thread thread_;
    int porta_ = 0;
    std::string host_;
};

}  // namespace tq::emulador
