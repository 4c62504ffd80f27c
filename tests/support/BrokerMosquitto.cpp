/*
 * Drives the mosquitto, mosquitto_sub, mosquitto_passwd and openssl programs for tests. The
 * broker's constructor picks a port, writes the configuration into the given folder and calls
 * Inicia, which spawns the process and polls with Aceita until a connection succeeds. Para ends
 * the process but keeps its output and port, so a later Inicia reads the same configuration again.
 * The subscriber runs beside it as a child of its own, and its collected output is parsed anew on
 * each request.
 */
#include "BrokerMosquitto.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// The port field stays 0 from the zeroed struct, which makes the kernel choose a port; getsockname
// then reads the choice back.
int Porta_Livre() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The connection is closed at once without sending a byte, so the listener sees a client that
// comes and goes.
bool Aceita(int porta) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

namespace {

// Runs the command through the shell, where a status other than 0 counts as a failure. `erro` may
// be null, and it is left as it was on success.
bool Roda(const std::string& cmd, std::string* erro) {
    if (std::system(cmd.c_str()) == 0)
        return true;
    if (erro)
        *erro = "failed: " + cmd;
    return false;
}

// Single quotes keep a path with spaces as one shell argument; the path itself must not contain a
// single quote.
std::string Aspas(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

bool Gera_Certificados(const fs::path& pasta, std::string* erro) {
    const std::string q = " >/dev/null 2>&1";
    // Makes a self-signed certificate and its unencrypted key in one step, so no passphrase prompt
    // can block the test.
    auto ca = [&](const std::string& nome) {
        return Roda("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=TQ test " + nome + "' -keyout " +
                        Aspas(pasta / (nome + ".key")) + " -out " + Aspas(pasta / (nome + ".crt")) + q,
                    erro);
    };
    auto servidor = [&](const std::string& nome, const std::string& san) {
        // The temporary stream closes at the end of this statement, so the extension file is
        // complete before openssl reads it below.
        std::ofstream(pasta / (nome + ".ext")) << "subjectAltName=" << san << "\n";
        // Two steps: a key with a signing request, then the certificate signed by ca.crt. The
        // second runs only if the first worked.
        return Roda("openssl req -newkey rsa:2048 -nodes -subj '/CN=" + nome + "' -keyout " +
                        Aspas(pasta / (nome + ".key")) + " -out " + Aspas(pasta / (nome + ".csr")) + q,
                    erro) &&
               Roda("openssl x509 -req -days 2 -in " + Aspas(pasta / (nome + ".csr")) + " -CA " +
                        Aspas(pasta / "ca.crt") + " -CAkey " + Aspas(pasta / "ca.key") + " -CAcreateserial -out " +
                        Aspas(pasta / (nome + ".crt")) + " -extfile " + Aspas(pasta / (nome + ".ext")) + q,
                    erro);
    };
    // "ca" must come first, since both server certificates are signed with its key. The chain
    // stops at the first failure, so `erro` names that command.
    return ca("ca") && ca("outra-ca") && servidor("server", "IP:127.0.0.1,DNS:localhost") &&
           servidor("outro", "DNS:broker.example.invalid");
}

BrokerMosquitto::BrokerMosquitto(const fs::path& pasta, Opcoes opcoes) : pasta_(pasta), opcoes_(std::move(opcoes)) {
    porta_ = Porta_Livre();
    std::ostringstream c;
    c << "listener " << porta_ << " 127.0.0.1\n";
    // As root it would switch to the user "mosquitto", who cannot read the test's folder.
    const passwd* pw = ::getpwuid(::getuid());
    c << "user " << (pw ? pw->pw_name : "root") << "\n";
    c << "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    // An empty user map opens the broker to anonymous clients; one entry is enough to close it to
    // them.
    if (opcoes_.usuarios.empty()) {
        c << "allow_anonymous true\n";
    } else {
        c << "allow_anonymous false\npassword_file " << (pasta_ / "senhas").string() << "\n";
        bool primeiro = true;
        for (const auto& [u, s] : opcoes_.usuarios) {
            // -c creates the password file and would overwrite an existing one, so only the first
            // user gets it; later users are added to the file.
            const std::string cmd = "mosquitto_passwd -b " + std::string(primeiro ? "-c " : "") +
                                    Aspas(pasta_ / "senhas") + " '" + u + "' '" + s + "' >/dev/null 2>&1";
            primeiro = false;
            if (std::system(cmd.c_str()) != 0) {
                erro_ = "mosquitto_passwd failed";
                // Leaves before the configuration is written and before Inicia, so ok() stays
                // false.
                return;
            }
        }
    }
    if (!opcoes_.acl.empty()) {
        std::ofstream(pasta_ / "acl") << opcoes_.acl;
        c << "acl_file " << (pasta_ / "acl").string() << "\n";
    }
    if (!opcoes_.cert.empty())
        c << "certfile " << opcoes_.cert << "\nkeyfile " << opcoes_.chave << "\n";
    if (opcoes_.persistente)
        c << "persistence true\npersistence_location " << pasta_.string() << "/\n";
    // Written and closed within the statement, because Inicia starts a process that reads it.
    std::ofstream(pasta_ / "mosquitto.conf") << c.str();
    ok_ = Inicia();
}

BrokerMosquitto::~BrokerMosquitto() { Para(); }

// Returns at once when a process is already held; otherwise waits up to 10 seconds for the port to
// accept.
bool BrokerMosquitto::Inicia() {
    if (processo_)
        return true;
    processo_ = std::make_unique<ChildProcess>(std::vector<std::string>{"mosquitto", "-c", (pasta_ / "mosquitto.conf").string()});
    if (!processo_->started()) {
        erro_ = "mosquitto cannot be started: " + processo_->error();
        processo_.reset();
        return false;
    }
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < fim) {
        // Checked before the port, so a broker that exits, for instance over a bad configuration,
        // is reported at once instead of after the full wait.
        if (!processo_->running()) {
            erro_ = "mosquitto ended: " + processo_->output();
            // The output must be copied before the reset, because the child's temporary output
            // file is removed with it.
            saida_anterior_ += processo_->output();
            processo_.reset();
            return false;
        }
        if (Aceita(porta_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // processo_ stays set here, so Para or the destructor still ends this process.
    erro_ = "mosquitto did not listen on port " + std::to_string(porta_) + ": " + processo_->output();
    return false;
}

void BrokerMosquitto::Para() {
    if (!processo_)
        return;
    processo_->terminate(10.0);
    saida_anterior_ += processo_->output();
    processo_.reset();
}

// Joins the output of earlier runs with that of the current one, so a restart loses no lines.
std::string BrokerMosquitto::Saida() const { return saida_anterior_ + (processo_ ? processo_->output() : ""); }

AssinanteMosquitto::AssinanteMosquitto(int porta, const std::string& filtro, std::vector<std::string> extra) {
    std::vector<std::string> argv{"stdbuf", "-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(porta), "-t", filtro,
                                  "-v", "-q", "1", "-d"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    processo_ = std::make_unique<ChildProcess>(argv);
    // -d makes mosquitto_sub print its protocol steps, among them the "Subscribed" line. Waiting
    // for it means that messages published after construction reach an existing subscription.
    ok_ = processo_->started() && processo_->waitForLine("Subscribed", 10.0);
}

AssinanteMosquitto::~AssinanteMosquitto() { processo_->terminate(5.0); }

std::vector<std::pair<std::string, std::string>> AssinanteMosquitto::Mensagens() const {
    std::vector<std::pair<std::string, std::string>> v;
    std::istringstream s(processo_->output());
    for (std::string l; std::getline(s, l);) {
        // Skips the lines that -d mixes in with the messages.
        if (l.rfind("Client ", 0) == 0 || l.rfind("Subscribed", 0) == 0)
            continue;
        // Splits at the first space, so "a/b 1 2" gives topic "a/b" and payload "1 2". A line
        // without a space gets an empty payload.
        const auto p = l.find(' ');
        if (p == std::string::npos)
            v.emplace_back(l, "");
        else
            v.emplace_back(l.substr(0, p), l.substr(p + 1));
    }
    return v;
}

// Compares the whole topic as text; wildcards have no meaning here.
std::vector<std::string> AssinanteMosquitto::Cargas(const std::string& topico) const {
    std::vector<std::string> v;
    for (const auto& [t, c] : Mensagens())
        if (t == topico)
            v.push_back(c);
    return v;
}
