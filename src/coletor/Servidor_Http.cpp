/*
 * Serves the collector's metrics page over HTTP or HTTPS from a thread of its own, with optional
 * Basic authentication against a file of Argon2 hashes. Cria reads the user and certificate files,
 * sets the limits and handlers and binds the port, so a bad setting is reported before any thread
 * exists; Inicia then accepts clients and Para ends the thread. A request passes the header count
 * and password tests before it reaches a route. The configuration check runs the same file readers
 * without opening a port.
 */
#include "coletor/Servidor_Http.h"

#include "coletor/Coletor.h"
#include "coletor/Metricas.h"
#include "coletor/Registro_Servico.h"

#include <httplib.h>
#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace tq::coletor {

namespace {

constexpr std::size_t MAX_CORPO = 1024;
constexpr std::size_t MAX_CABECALHOS = 64;
constexpr time_t TEMPO_LIMITE_S = 5;
constexpr std::size_t MAX_USUARIOS = 1000;

// users_file: "name:hash" lines; empty lines and '#' comments skipped.
bool Le_Usuarios(const std::string& arquivo, std::map<std::string, std::string>& usuarios, std::string& erro) {
    // Stops at the first bad line and leaves the earlier ones in the map, so callers use the map
    // only when this returns true.
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) {
        erro = "users_file '" + arquivo + "' cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    std::string linha;
    int n = 0;
    while (std::getline(f, linha)) {
        ++n;
        if (!linha.empty() && linha.back() == '\r')
            linha.pop_back();
        if (linha.empty() || linha[0] == '#')
            continue;
        // The first colon splits the line. Without one both parts stay empty, and the hash prefix
        // test below refuses the line.
        const auto dp = linha.find(':');
        const std::string nome = dp == std::string::npos ? "" : linha.substr(0, dp);
        const std::string hash = dp == std::string::npos ? "" : linha.substr(dp + 1);
        // crypto_pwhash_STRBYTES counts the terminating null, so a hash of that many characters is
        // already too long.
        if (!Nome_Valido(nome) || hash.rfind("$argon2", 0) != 0 || hash.size() >= crypto_pwhash_STRBYTES) {
            erro = "users_file '" + arquivo + "' line " + std::to_string(n) +
                   " is not NAME:HASH (a hash made by tq-coletor --hash-password)";
            return false;
        }
        // Tested before the insertion: with 1000 names held, one more entry fails even if it
        // repeats a name. Below that limit a repeated name takes the hash of its last line.
        if (usuarios.size() >= MAX_USUARIOS) {
            erro = "users_file '" + arquivo + "' holds more than " + std::to_string(MAX_USUARIOS) + " users";
            return false;
        }
        usuarios[nome] = hash;
    }
    if (usuarios.empty()) {
        erro = "users_file '" + arquivo + "' names no user";
        return false;
    }
    return true;
}

// Looks for the marker in the first 64 KiB only and parses nothing; whether certificate and key
// fit together shows when Cria builds the SSLServer.
bool Pem(const std::string& arquivo, const char* marca, std::string& erro, const char* chave) {
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) {
        erro = std::string(chave) + " '" + arquivo + "' cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    std::string texto(64 * 1024, '\0');
    f.read(texto.data(), static_cast<std::streamsize>(texto.size()));
    texto.resize(static_cast<std::size_t>(f.gcount()));
    if (texto.find(marca) == std::string::npos) {
        erro = std::string(chave) + " '" + arquivo + "' holds no PEM " +
               (std::strcmp(chave, "tls_cert") == 0 ? "certificate" : "private key");
        return false;
    }
    return true;
}

}  // namespace

// Users and their hashes; a password checked once is remembered as a keyed
// hash so that a scrape every few seconds does not run Argon2 each time.
struct Servidor_Http::Usuarios {
    // Filled before the server thread starts and only read afterwards.
    std::map<std::string, std::string> hashes;
    std::mutex trava;  // one Argon2 at a time (its memory), the cache
    unsigned char chave[crypto_generichash_KEYBYTES];
    // Holds at most one mark per user, that of the last password Argon2 accepted; a refused
    // password leaves no entry.
    std::map<std::string, std::array<unsigned char, crypto_generichash_BYTES>> conferidas;
};

// An empty string means failure. The result carries its own random salt and cost settings, so
// hashing one password twice gives two different lines, and both verify.
std::string Hash_Senha(const std::string& senha) {
    if (sodium_init() < 0)
        return {};
    char h[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(h, senha.data(), senha.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return h;
}

std::vector<Aviso_Arquivo> Confere_Arquivos_Http(const Config_Http& h) {
    std::vector<Aviso_Arquivo> v;
    if (!h.ativo)
        return v;
    std::string erro;
    if (!h.tls_cert.empty() && !Pem(h.tls_cert, "-----BEGIN CERTIFICATE-----", erro, "tls_cert"))
        v.push_back({true, erro});
    // The marker is only the tail of the PEM header, so "BEGIN PRIVATE KEY-----" and "BEGIN EC
    // PRIVATE KEY-----" both match.
    if (!h.tls_key.empty() && !Pem(h.tls_key, "PRIVATE KEY-----", erro, "tls_key"))
        v.push_back({true, erro});
    std::map<std::string, std::string> u;
    if (!h.users_file.empty() && !Le_Usuarios(h.users_file, u, erro))
        v.push_back({true, erro});
    return v;
}

Servidor_Http::Servidor_Http(Coletor& coletor, const Ponte_Mqtt* ponte) : coletor_(coletor), ponte_(ponte) {}

// A std::thread destroyed while still joinable ends the process, so the destructor stops and joins
// it.
Servidor_Http::~Servidor_Http() { Para(); }

std::unique_ptr<Servidor_Http> Servidor_Http::Cria(Coletor& coletor, const Ponte_Mqtt* ponte, std::string* erro) {
    const Config_Http& h = coletor.Config().http;
    std::unique_ptr<Servidor_Http> s(new Servidor_Http(coletor, ponte));
    const bool tls = !h.tls_cert.empty() && !h.tls_key.empty();
    // Off loopback, passwords and readings would cross the network, hence both encryption and
    // users are required there.
    if (!h.loopback && (!tls || h.users_file.empty())) {
        *erro = "HTTP: listen " + h.listen + " is not a loopback address: it needs tls_cert, tls_key and users_file";
        return nullptr;
    }
    if (!h.users_file.empty()) {
        if (sodium_init() < 0) {
            *erro = "HTTP: libsodium cannot start";
            return nullptr;
        }
        s->usuarios_ = std::make_unique<Usuarios>();
        std::string e;
        if (!Le_Usuarios(h.users_file, s->usuarios_->hashes, e)) {
            *erro = "HTTP: " + e;
            return nullptr;
        }
        // The key is new at each start and stays in memory, so cached marks mean nothing to
        // another process.
        randombytes_buf(s->usuarios_->chave, sizeof s->usuarios_->chave);
    }
    if (tls) {
        for (const auto& a : Confere_Arquivos_Http(h))
            if (a.erro) {
                *erro = "HTTP: " + a.texto;
                return nullptr;
            }
        auto ssl = std::make_unique<httplib::SSLServer>(h.tls_cert.c_str(), h.tls_key.c_str());
        if (!ssl->is_valid()) {
            *erro = "HTTP: tls_cert '" + h.tls_cert + "' and tls_key '" + h.tls_key + "' cannot be used together";
            return nullptr;
        }
        s->servidor_ = std::move(ssl);
    } else {
        s->servidor_ = std::make_unique<httplib::Server>();
    }
    httplib::Server& sv = *s->servidor_;
    sv.new_task_queue = [] { return new httplib::ThreadPool(MAX_CLIENTES); };
    sv.set_payload_max_length(MAX_CORPO);
    sv.set_read_timeout(TEMPO_LIMITE_S, 0);
    sv.set_write_timeout(TEMPO_LIMITE_S, 0);
    sv.set_keep_alive_timeout(TEMPO_LIMITE_S);
    sv.set_keep_alive_max_count(100);
    sv.set_tcp_nodelay(true);  // the page's last segment not held back for the client's ACK
    // The handlers keep this raw pointer; it stays valid because returning the unique_ptr moves
    // the pointer, not the object.
    Servidor_Http* self = s.get();
    // Runs before routing, so an unknown path also asks for a password when users are configured.
    // Exactly 64 header fields pass, 65 get 431.
    sv.set_pre_routing_handler([self](const httplib::Request& req, httplib::Response& res) {
        if (req.headers.size() > MAX_CABECALHOS) {
            res.status = 431;
            res.set_content("too many header fields\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (self->usuarios_ && !self->Autorizado(req.get_header_value("Authorization"))) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"tq-coletor\", charset=\"UTF-8\"");
            res.set_content("authentication required\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    sv.Get("/metrics", [self](const httplib::Request&, httplib::Response& res) {
        res.set_content(Texto_Metricas(self->coletor_, self->ponte_), "text/plain; version=0.0.4; charset=utf-8");
    });
    // Fills in only empty bodies, which keeps the 431 and 401 texts set above.
    sv.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            res.set_content(res.status == 404 ? "not found: the page is /metrics\n" : "refused\n", "text/plain");
    });
    // Port 0 lets the system choose, and porta_ then holds the port really bound.
    if (h.porta == 0) {
        s->porta_ = sv.bind_to_any_port(h.host);
        if (s->porta_ <= 0) {
            *erro = "HTTP: cannot listen on " + h.listen;
            return nullptr;
        }
    } else if (!sv.bind_to_port(h.host, h.porta)) {
        *erro = "HTTP: cannot listen on " + h.listen + " (" + std::strerror(errno) + ")";
        return nullptr;
    } else {
        s->porta_ = h.porta;
    }
    return s;
}

// Example: "Basic YW5hOng=" decodes to "ana:x", giving user "ana" and password "x".
bool Servidor_Http::Autorizado(const std::string& cabecalho) {
    if (cabecalho.size() > 1024 || cabecalho.rfind("Basic ", 0) != 0)
        return false;
    const std::string b64 = cabecalho.substr(6);
    std::string claro(b64.size(), '\0');
    std::size_t n = 0;
    // With no end pointer given, libsodium fails unless the whole text is valid base64, so
    // trailing characters refuse the header.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(claro.data()), claro.size(), b64.data(), b64.size(),
                          nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    claro.resize(n);
    // Split at the first colon: a password may contain colons, a name cannot.
    const auto dp = claro.find(':');
    if (dp == std::string::npos)
        return false;
    const std::string nome = claro.substr(0, dp), senha = claro.substr(dp + 1);
    sodium_memzero(claro.data(), claro.size());
    std::array<unsigned char, crypto_generichash_BYTES> marca;
    crypto_generichash(marca.data(), marca.size(), reinterpret_cast<const unsigned char*>(senha.data()), senha.size(),
                       usuarios_->chave, sizeof usuarios_->chave);
    // Held through the Argon2 run too, so other logins, cached ones included, wait for it.
    std::lock_guard<std::mutex> lock(usuarios_->trava);
    const auto it = usuarios_->hashes.find(nome);
    if (it == usuarios_->hashes.end())
        return false;
    const auto c = usuarios_->conferidas.find(nome);
    // A mark that differs is no refusal yet: the password still goes to Argon2, and if accepted
    // its mark replaces the old one.
    if (c != usuarios_->conferidas.end() && sodium_memcmp(c->second.data(), marca.data(), marca.size()) == 0)
        return true;
    if (crypto_pwhash_str_verify(it->second.c_str(), senha.data(), senha.size()) != 0)
        return false;
    usuarios_->conferidas[nome] = marca;
    return true;
}

void Servidor_Http::Inicia() {
    // listen_after_bind blocks until stop() is called, and it needs the port Cria has bound.
    thread_ = std::thread([this] { servidor_->listen_after_bind(); });
}

void Servidor_Http::Para() {
    // Makes a second call, or one without Inicia, do nothing; the destructor relies on this after
    // an explicit stop.
    if (!thread_.joinable())
        return;
    servidor_->stop();
    thread_.join();
}

}  // namespace tq::coletor
