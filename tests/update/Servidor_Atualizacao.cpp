/*
 * Answers GETs from a table of routes, keyed by path, that the test fills and changes while the
 * server runs. Both constructors end in Inicia, which registers one handler for all paths, binds a
 * port and starts the listening thread. The handler looks the path up, then sends the body whole,
 * redirects, drips it or breaks it off according to the route's kind. The routes and the two
 * counters are shared between the test's thread and the server's, so they are touched only under
 * mutex_. The destructor stops the server and joins the thread.
 */
#include "Servidor_Atualizacao.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

Servidor_Atualizacao::Servidor_Atualizacao() : servidor_(std::make_unique<httplib::Server>()) { Inicia(); }

Servidor_Atualizacao::Servidor_Atualizacao(const std::string& certificado, const std::string& chave)
    : servidor_(std::make_unique<httplib::SSLServer>(certificado.c_str(), chave.c_str())), tls_(true) {
    // Checked before Inicia, so a certificate or key that does not load is reported here and no
    // thread has been started yet.
    if (!servidor_->is_valid())
        throw std::runtime_error("update test server: bad certificate or key");
    Inicia();
}

void Servidor_Atualizacao::Inicia() {
    servidor_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        // The route is copied under the lock and used after it is released: a slow body then never
        // blocks Publica or the counters, and publishing the path again does not change an answer
        // already under way.
        Rota rota;
        {
            std::lock_guard<std::mutex> l(mutex_);
            // Counted before the lookup, so a request answered with 404 counts too.
            ++pedidos_[req.path];
            const auto it = rotas_.find(req.path);
            if (it == rotas_.end()) {
                res.status = 404;
                return;
            }
            rota = it->second;
        }
        const std::string caminho = req.path;
        switch (rota.tipo) {
        case Rota::Normal:
            res.set_content(rota.conteudo, "application/octet-stream");
            {
                std::lock_guard<std::mutex> l(mutex_);
                // Adds the whole size when the answer is prepared, not as the bytes leave.
                enviados_[caminho] += rota.conteudo.size();
            }
            break;
        case Rota::Redirecao:
            res.set_redirect(rota.destino);
            break;
        case Rota::Gotejando:
        case Rota::Interrompida: {
            // The provider runs after this handler has returned, so it shares ownership of the
            // body and captures the route by value.
            auto dados = std::make_shared<std::string>(rota.conteudo);
            res.set_content_provider(
                dados->size(), "application/octet-stream",
                [this, dados, rota, caminho](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (parando_)
                        return false;
                    // With 1000 bytes announced and enviar 500, the call at offset 0 writes 500
                    // and the call at offset 500 returns false, so the client is left waiting for
                    // the other half.
                    if (rota.tipo == Rota::Interrompida) {
                        if (offset >= rota.enviar)
                            return false;  // breaks the connection
                        const std::size_t n = rota.enviar - offset;
                        sink.write(dados->data() + offset, n);
                        std::lock_guard<std::mutex> l(mutex_);
                        enviados_[caminho] += n;
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(rota.intervalo_ms));
                    // The last piece is cut to what is left: 25 bytes in pieces of 10 go out as
                    // 10, 10 and 5.
                    const std::size_t n = std::min<std::size_t>(rota.pedaco, dados->size() - offset);
                    if (!sink.write(dados->data() + offset, n))
                        return false;
                    std::lock_guard<std::mutex> l(mutex_);
                    enviados_[caminho] += n;
                    return true;
                });
            break;
        }
        }
    });
    // Bound before the thread starts, so porta_ is known, and a failure thrown, in the constructor
    // itself.
    porta_ = servidor_->bind_to_any_port("127.0.0.1");
    if (porta_ <= 0)
        throw std::runtime_error("update test server: no free port");
    thread_ = std::thread([this] { servidor_->listen_after_bind(); });
    // Waits until the server runs, so that a request or a stop() right after construction finds it
    // listening.
    while (!servidor_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Servidor_Atualizacao::~Servidor_Atualizacao() {
    // Set before stop() so that a drip in progress ends at its next piece; otherwise the join
    // could wait for the whole slow body.
    parando_ = true;
    servidor_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string Servidor_Atualizacao::url(const std::string& caminho) const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(porta_) + caminho;
}

void Servidor_Atualizacao::Publica(const std::string& caminho, const std::string& conteudo) {
    std::lock_guard<std::mutex> l(mutex_);
    Rota r;
    r.conteudo = conteudo;
    // Replaces whatever the path did before, a drip or redirect included; the counters go on from
    // where they were.
    rotas_[caminho] = r;
}

void Servidor_Atualizacao::Publica_Pasta(const std::string& prefixo, const std::string& pasta) {
    for (const auto& e : std::filesystem::directory_iterator(pasta)) {
        std::ifstream f(e.path(), std::ios::binary);
        // The file name is appended directly, so prefixo must end with a slash.
        Publica(prefixo + e.path().filename().string(),
                std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    }
}

void Servidor_Atualizacao::Goteja(const std::string& caminho, const std::string& conteudo, int pedaco,
                                  int intervalo_ms) {
    std::lock_guard<std::mutex> l(mutex_);
    Rota r;
    r.tipo = Rota::Gotejando;
    r.conteudo = conteudo;
    r.pedaco = pedaco;
    r.intervalo_ms = intervalo_ms;
    rotas_[caminho] = r;
}

void Servidor_Atualizacao::Interrompe(const std::string& caminho, const std::string& conteudo, std::size_t enviar) {
    std::lock_guard<std::mutex> l(mutex_);
    Rota r;
    r.tipo = Rota::Interrompida;
    r.conteudo = conteudo;
    r.enviar = enviar;
    rotas_[caminho] = r;
}

void Servidor_Atualizacao::Redireciona(const std::string& caminho, const std::string& destino) {
    std::lock_guard<std::mutex> l(mutex_);
    Rota r;
    r.tipo = Rota::Redirecao;
    r.destino = destino;
    rotas_[caminho] = r;
}

int Servidor_Atualizacao::Pedidos(const std::string& caminho) const {
    std::lock_guard<std::mutex> l(mutex_);
    if (!caminho.empty()) {
        const auto it = pedidos_.find(caminho);
        return it == pedidos_.end() ? 0 : it->second;
    }
    int n = 0;
    for (const auto& [c, k] : pedidos_)
        n += k;
    return n;
}

std::size_t Servidor_Atualizacao::Bytes_Enviados(const std::string& caminho) const {
    std::lock_guard<std::mutex> l(mutex_);
    const auto it = enviados_.find(caminho);
    return it == enviados_.end() ? 0 : it->second;
}
