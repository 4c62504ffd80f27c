#pragma once
// A real Mosquitto broker for a test: `mosquitto -c FILE` on a free loopback
// port, with a configuration the test chooses (anonymous, a password file and
// an ACL, TLS with a certificate made by the test), stopped by its own PID.
// And a subscriber no one here wrote: mosquitto_sub, its lines collected.

#include "ChildProcess.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BrokerMosquitto {
public:
    struct Opcoes {
        std::map<std::string, std::string> usuarios;  // user -> password (a password file; no anonymous)
        std::string acl;                              // the ACL file's text (empty: none)
        std::string cert, chave;                      // TLS: the server's certificate and key files
        bool persistente = false;                     // sessions kept across a restart
    };

    // The broker's files go into `pasta` (which must exist); it is started.
    BrokerMosquitto(const std::filesystem::path& pasta, Opcoes opcoes);
    ~BrokerMosquitto();

    bool ok() const { return ok_; }
    const std::string& erro() const { return erro_; }
    int porta() const { return porta_; }
    // Stopped (SIGTERM) and started again on the same port.
    void Para();
    bool Inicia();
    bool Rodando() const { return processo_ != nullptr; }
    std::string Saida() const;

private:
    std::filesystem::path pasta_;
    Opcoes opcoes_;
    int porta_ = 0;
    bool ok_ = false;
    std::string erro_;
    std::unique_ptr<ChildProcess> processo_;
    std::string saida_anterior_;
};

// mosquitto_sub on a broker (its output line-buffered by stdbuf): every
// message "topic payload" as a line.
class AssinanteMosquitto {
public:
    // `extra`: further options (--cafile, -u/-P, -c -i ID for a persistent session).
    AssinanteMosquitto(int porta, const std::string& filtro, std::vector<std::string> extra = {});
    ~AssinanteMosquitto();
    bool ok() const { return ok_; }
    // The messages so far: (topic, payload), in arrival order.
    std::vector<std::pair<std::string, std::string>> Mensagens() const;
    std::vector<std::string> Cargas(const std::string& topico) const;
    std::string Saida() const { return processo_->output(); }

private:
    std::unique_ptr<ChildProcess> processo_;
    bool ok_ = false;
};

// Free TCP port on loopback (bound and released).
int Porta_Livre();
// Accepts a TCP connection on 127.0.0.1:porta.
bool Aceita(int porta);

// A test CA and a server certificate signed by it for 127.0.0.1 and
// "localhost" (made with the openssl program): ca.crt, server.crt, server.key
// under `pasta`; also another CA (outra-ca.crt) that signed nothing here, and
// a server certificate of the right CA for another name (outro.crt, outro.key).
bool Gera_Certificados(const std::filesystem::path& pasta, std::string* erro);
