#pragma once
// The collector's HTTP side ([http] of the configuration): GET /metrics, the
// Prometheus text of Metricas.h. No other path is served (404, the path never
// echoed back); a request body over 1 KiB, a request line or header line over
// 8 KiB or more than 64 headers is refused; a client silent for 5 s is
// dropped. The pages are made on the server's own threads (a pool of
// MAX_CLIENTES): a slow or stalled client holds one of them up to its time-out,
// never a poll loop nor another client while a thread is free.
//
// On a listen address that is not loopback the server speaks TLS only
// (tls_cert, tls_key) and asks for HTTP Basic authentication against
// users_file: one "name:hash" per line, the hash made by
// `tq-coletor --hash-password` (libsodium's crypto_pwhash_str, Argon2id).

#include "coletor/Configuracao.h"

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tq::coletor {

class Coletor;
class Ponte_Mqtt;

class Servidor_Http {
public:
    static constexpr int MAX_CLIENTES = 8;

    // Binds the listen address (port 0: a free one, see Porta()). nullptr and
    // *erro set when the address, the certificate or the users file cannot be used.
    static std::unique_ptr<Servidor_Http> Cria(Coletor& coletor, const Ponte_Mqtt* ponte, std::string* erro);
    ~Servidor_Http();  // Para()
    Servidor_Http(const Servidor_Http&) = delete;
    Servidor_Http& operator=(const Servidor_Http&) = delete;

    int Porta() const { return porta_; }
    // Starts serving on a thread of its own.
    void Inicia();
    // Stops accepting, ends the connections and the thread.
    void Para();

private:
    struct Usuarios;
    Servidor_Http(Coletor& coletor, const Ponte_Mqtt* ponte);
    bool Autorizado(const std::string& cabecalho);

    Coletor& coletor_;
    const Ponte_Mqtt* ponte_;
    std::unique_ptr<httplib::Server> servidor_;
    std::unique_ptr<Usuarios> usuarios_;
    int porta_ = 0;
    std::thread thread_;
};

// A users_file line's hash of `senha` (crypto_pwhash_str); empty on failure.
std::string Hash_Senha(const std::string& senha);

// What --check says of [http]'s files: tls_cert and tls_key readable PEM,
// users_file readable with at least one well-formed line. Each entry one line.
std::vector<Aviso_Arquivo> Confere_Arquivos_Http(const Config_Http& h);

}  // namespace tq::coletor
