#pragma once
// A local update server for the tests (cpp-httplib on a free loopback port,
// on a thread of its own): serves what the test publishes, and can trickle,
// break off or redirect a path.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

class Servidor_Atualizacao {
public:
    Servidor_Atualizacao();
    // HTTPS with the certificate and key of these PEM files.
    Servidor_Atualizacao(const std::string& certificado, const std::string& chave);
    ~Servidor_Atualizacao();

    int porta() const { return porta_; }
    // http://127.0.0.1:<port><caminho>
    std::string url(const std::string& caminho = "/") const;

private:
    void Inicia();

public:
    // GET caminho answers 200 with `conteudo`.
    void Publica(const std::string& caminho, const std::string& conteudo);
    // Every file of `pasta` under `prefixo` ("/Doza_Tq4/stable/").
    void Publica_Pasta(const std::string& prefixo, const std::string& pasta);
    // Sends `conteudo` in pieces of `pedaco` bytes, `intervalo_ms` apart.
    void Goteja(const std::string& caminho, const std::string& conteudo, int pedaco, int intervalo_ms);
    // Announces the whole `conteudo` but closes the connection after `enviar` bytes.
    void Interrompe(const std::string& caminho, const std::string& conteudo, std::size_t enviar);
    // 302 to `destino` (a whole URL).
    void Redireciona(const std::string& caminho, const std::string& destino);

    // GET requests received for `caminho` so far; all paths when empty.
    int Pedidos(const std::string& caminho = "") const;
    // Bytes of bodies sent for `caminho` so far.
    std::size_t Bytes_Enviados(const std::string& caminho) const;

private:
    struct Rota {
        enum Tipo { Normal, Gotejando, Interrompida, Redirecao } tipo = Normal;
        std::string conteudo;
        int pedaco = 0;
        int intervalo_ms = 0;
        std::size_t enviar = 0;
        std::string destino;
    };

    std::unique_ptr<httplib::Server> servidor_;
    std::thread thread_;
    int porta_ = 0;
    bool tls_ = false;
    std::atomic<bool> parando_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Rota> rotas_;
    std::map<std::string, int> pedidos_;
    std::map<std::string, std::size_t> enviados_;
};
