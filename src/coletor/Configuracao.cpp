/*
 * Turns TOML text into a Configuracao plus a list of faults and warnings, without opening any line
 * or connection. Interpreta parses the text and passes one Verificador through a reader for each
 * top-level table; the readers fill the same Configuracao and record faults instead of stopping at
 * the first. Their order matters, because later readers use earlier results: relays look up the
 * line names, and the MQTT defaults are built from the site name and the log folder.
 * Le_Configuracao lets the password file be read, while Interpreta_Configuracao works on the text
 * alone.
 */
#include "coletor/Configuracao.h"

#include "registers/Mapa_RS485.h"

#include <toml++/toml.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace tq::coletor {

namespace {

// Collects faults so that the readers can go on and report them together. The typed getters share
// one contract: a missing key, a wrong type or an integer out of range leaves `out` as it was, so
// a default put there beforehand survives.
class Verificador {
public:
    explicit Verificador(const std::string& arquivo) : arquivo_(arquivo) {}

    void Erro(const toml::source_region& onde, const std::string& msg) {
        itens_.push_back({onde.begin.line, onde.begin.column,
                          arquivo_ + ":" + std::to_string(onde.begin.line) + ":" +
                              std::to_string(onde.begin.column) + ": " + msg});
    }

    // Every key of the table must be one of `conhecidas`.
    void Chaves(const toml::table& t, const std::string& onde, std::initializer_list<std::string_view> conhecidas) {
        for (const auto& [chave, no] : t) {
            bool ok = false;
            for (auto c : conhecidas)
                ok = ok || chave.str() == c;
            // A begin line of 0 means the key carries no position; the position of its value is
            // used then.
            if (!ok)
                Erro(chave.source().begin.line ? chave.source() : no.source(),
                     "unknown key '" + std::string(chave.str()) + "' in " + onde);
        }
    }

    // False does not always mean a fault: an optional key that is absent also returns false. An
    // empty string counts as a value, so callers that need content test for it themselves.
    bool Texto(const toml::table& t, std::string_view chave, const std::string& onde, std::string& out,
               bool obrigatoria = true) {
        const toml::node* no = t.get(chave);
        if (!no) {
            if (obrigatoria)
                Erro(t.source(), "missing key '" + std::string(chave) + "' in " + onde);
            return false;
        }
        if (!no->is_string()) {
            Erro(no->source(), "key '" + std::string(chave) + "' in " + onde + " must be a string");
            return false;
        }
        out = no->as_string()->get();
        return true;
    }

    bool Inteiro(const toml::table& t, std::string_view chave, const std::string& onde, int& out, long long min,
                 long long max, bool obrigatoria) {
        const toml::node* no = t.get(chave);
        if (!no) {
            if (obrigatoria)
                Erro(t.source(), "missing key '" + std::string(chave) + "' in " + onde);
            return false;
        }
        if (!no->is_integer()) {
            Erro(no->source(), "key '" + std::string(chave) + "' in " + onde + " must be an integer");
            return false;
        }
        // The value is compared as a 64-bit number before it is narrowed, so `min` and `max` must
        // fit an int. Both are inclusive: port 70000 against 1 to 65535 is refused, and `out`
        // keeps its 502.
        const long long v = no->as_integer()->get();
        if (v < min || v > max) {
            Erro(no->source(), "key '" + std::string(chave) + "' in " + onde + " must be from " +
                                   std::to_string(min) + " to " + std::to_string(max));
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }

    // The key is optional here in any case. Callers may ignore the result, since an absent key
    // simply leaves the default in `out`.
    bool Booleano(const toml::table& t, std::string_view chave, const std::string& onde, bool& out) {
        const toml::node* no = t.get(chave);
        if (!no)
            return false;
        if (!no->is_boolean()) {
            Erro(no->source(), "key '" + std::string(chave) + "' in " + onde + " must be true or false");
            return false;
        }
        out = no->as_boolean()->get();
        return true;
    }

    // Unlike the other getters, this one has already stored the text when it refuses it for its
    // characters. Callers must go by the result, not by a non-empty `out`, before they register
    // the name.
    bool Nome(const toml::table& t, const std::string& onde, std::string& out) {
        if (!Texto(t, "name", onde, out))
            return false;
        if (!Nome_Valido(out)) {
            Erro(t.get("name")->source(),
                 "name '" + out + "' in " + onde + " may hold only letters, digits, '-' and '_'");
            return false;
        }
        return true;
    }

    // The array of tables under `chave` (absent: empty).
    std::vector<const toml::table*> Tabelas(const toml::table& raiz, std::string_view chave) {
        std::vector<const toml::table*> v;
        const toml::node* no = raiz.get(chave);
        if (!no)
            return v;
        const toml::array* a = no->as_array();
        if (!a || !a->is_array_of_tables()) {
            Erro(no->source(), "'" + std::string(chave) + "' must be written as [[" + std::string(chave) + "]] tables");
            return v;
        }
        // as_table cannot be null here, since the array was just checked to hold tables only. The
        // pointers refer into `raiz`, which must outlive the returned vector.
        for (const auto& e : *a)
            v.push_back(e.as_table());
        return v;
    }

    void Aviso(const toml::source_region& onde, const std::string& msg) {
        avisos_.push_back({onde.begin.line, onde.begin.column,
                           arquivo_ + ":" + std::to_string(onde.begin.line) + ":" +
                               std::to_string(onde.begin.column) + ": " + msg});
    }
    std::vector<std::string> Avisos() { return Em_Ordem(avisos_); }

    bool Algum() const { return !itens_.empty(); }
    // The faults in file order.
    std::vector<std::string> Erros() { return Em_Ordem(itens_); }

private:
    struct Item {
        unsigned linha, coluna;
        std::string texto;
    };
    static std::vector<std::string> Em_Ordem(std::vector<Item>& itens) {
        std::stable_sort(itens.begin(), itens.end(), [](const Item& a, const Item& b) {
            return a.linha != b.linha ? a.linha < b.linha : a.coluna < b.coluna;
        });
        std::vector<std::string> v;
        for (auto& i : itens)
            v.push_back(std::move(i.texto));
        return v;
    }
    std::vector<Item> itens_, avisos_;
    std::string arquivo_;
};

// A missing or mistyped [site] leaves both strings empty and the other readers still run, so they
// must cope with an empty site name and log folder.
void Le_Site(Verificador& v, const toml::table& raiz, Configuracao& c) {
    const toml::node* no = raiz.get("site");
    if (!no) {
        v.Erro(raiz.source(), "missing table [site]");
        return;
    }
    const toml::table* site = no->as_table();
    if (!site) {
        v.Erro(no->source(), "'site' must be a table");
        return;
    }
    v.Chaves(*site, "[site]", {"name", "log_dir"});
    // The order of the && matters: get("name") is null when the key is missing, and it is reached
    // only after Texto found the key.
    if (v.Texto(*site, "name", "[site]", c.site) && !Nome_Valido(c.site))
        v.Erro(site->get("name")->source(),
               "name '" + c.site + "' in [site] may hold only letters, digits, '-' and '_'");
    if (v.Texto(*site, "log_dir", "[site]", c.log_dir) && c.log_dir.empty())
        v.Erro(site->get("log_dir")->source(), "key 'log_dir' in [site] must not be empty");
}

// Every table adds exactly one entry to c.linhas, even a faulty one, so entry i stays matched to
// the i-th [[line]] table. Avisa_Linhas_Vazias relies on this to find positions.
void Le_Linhas(Verificador& v, const toml::table& raiz, Configuracao& c, std::map<std::string, int>& linhas) {
    for (const toml::table* t : v.Tabelas(raiz, "line")) {
        Config_Linha l;
        const std::string onde = "[[line]]";
        const bool tem_nome = v.Nome(*t, onde, l.nome);
        std::string modo;
        if (v.Texto(*t, "mode", onde, modo)) {
            if (modo != "serial" && modo != "tcp") {
                v.Erro(t->get("mode")->source(), "mode '" + modo + "' must be \"serial\" or \"tcp\"");
                // With the mode cleared neither branch below runs, so a misspelt mode gives one
                // fault and not a row of unknown keys judged against a guessed mode.
                modo.clear();
            }
        }
        l.serial = modo != "tcp";
        // The key 'port' differs by mode: a device name as a string for serial, an integer from 1
        // to 65535 for tcp. It can therefore be read only once the mode is known.
        if (modo == "serial") {
            v.Chaves(*t, "a serial [[line]]",
                     {"name", "mode", "port", "baud", "parity", "stop_bits", "timeout_ms", "poll_ms"});
            if (v.Texto(*t, "port", onde, l.porta) && l.porta.empty())
                v.Erro(t->get("port")->source(), "key 'port' in [[line]] must not be empty");
            v.Inteiro(*t, "baud", onde, l.baud, 300, 4000000, false);
            std::string paridade = "even";
            if (v.Texto(*t, "parity", onde, paridade, false)) {
                if (paridade == "even")
                    l.paridade = 0;
                else if (paridade == "odd")
                    l.paridade = 1;
                else if (paridade == "none")
                    l.paridade = 2;
                else
                    v.Erro(t->get("parity")->source(),
                           "parity '" + paridade + "' must be \"none\", \"even\" or \"odd\"");
            }
            v.Inteiro(*t, "stop_bits", onde, l.stop_bits, 1, 2, false);
        } else if (modo == "tcp") {
            v.Chaves(*t, "a tcp [[line]]", {"name", "mode", "host", "port", "timeout_ms", "poll_ms"});
            if (v.Texto(*t, "host", onde, l.host) && l.host.empty())
                v.Erro(t->get("host")->source(), "key 'host' in [[line]] must not be empty");
            v.Inteiro(*t, "port", onde, l.porta_tcp, 1, 65535, true);
        }
        v.Inteiro(*t, "timeout_ms", onde, l.timeout_ms, 10, 60000, false);
        v.Inteiro(*t, "poll_ms", onde, l.poll_ms, 0, 3600000, false);
        // Only valid names are registered, so a relay that names a refused line gets a fault of
        // its own. On a duplicate the first line keeps its index.
        if (tem_nome) {
            if (linhas.count(l.nome))
                v.Erro(t->get("name")->source(), "line name '" + l.nome + "' is used twice");
            else
                linhas[l.nome] = static_cast<int>(c.linhas.size());
        }
        c.linhas.push_back(std::move(l));
    }
}

// A line no relay names is not opened: nothing to poll there (and a loop
// without exchanges would only spin).
void Avisa_Linhas_Vazias(Verificador& v, const toml::table& raiz, const Configuracao& c) {
    const toml::array* a = raiz.get("line") ? raiz.get("line")->as_array() : nullptr;
    if (!a || !a->is_array_of_tables())
        return;
    // Pairs table i with c.linhas[i], which holds because Le_Linhas adds one entry per table.
    for (std::size_t i = 0; i < a->size() && i < c.linhas.size(); ++i) {
        const std::string& nome = c.linhas[i].nome;
        // An empty name already has its fault, so a warning about an unused line would add
        // nothing.
        if (nome.empty())
            continue;
        bool usada = false;
        for (const auto& r : c.reles)
            usada = usada || r.linha == nome;
        if (!usada) {
            const toml::table& t = *(*a)[i].as_table();
            v.Aviso(t.get("name") ? t.get("name")->source() : t.source(),
                    "line '" + nome + "' has no [[relay]]; it is not opened");
        }
    }
}

void Le_Reles(Verificador& v, const toml::table& raiz, Configuracao& c, const std::map<std::string, int>& linhas) {
    std::set<std::string> nomes;
    // Units are unique per line, not per file: unit 5 on line "A" and unit 5 on line "B" are both
    // accepted, a second unit 5 on "A" is not.
    std::set<std::pair<std::string, int>> unidades;
    for (const toml::table* t : v.Tabelas(raiz, "relay")) {
        Config_Rele r;
        const std::string onde = "[[relay]]";
        v.Chaves(*t, onde, {"name", "model", "line", "unit"});
        if (v.Nome(*t, onde, r.nome) && !nomes.insert(r.nome).second)
            v.Erro(t->get("name")->source(), "relay name '" + r.nome + "' is used twice");
        std::string modelo;
        if (v.Texto(*t, "model", onde, modelo)) {
            // 0 marks an unknown model, so none of the EQ_ codes may be 0.
            r.modelo = modelo == "TQ3" ? EQ_TQ3 : modelo == "TQ4" ? EQ_TQ4 : modelo == "TQ9" ? EQ_TQ9 : 0;
            if (r.modelo == 0)
                v.Erro(t->get("model")->source(), "model '" + modelo + "' must be \"TQ3\", \"TQ4\" or \"TQ9\"");
        }
        const bool tem_linha = v.Texto(*t, "line", onde, r.linha);
        if (tem_linha && !linhas.count(r.linha))
            v.Erro(t->get("line")->source(), "relay on line '" + r.linha + "', which no [[line]] declares");
        // The pair is recorded only when both unit and line could be read. Otherwise relays
        // without a line would collide under the empty name and be reported as duplicates.
        if (v.Inteiro(*t, "unit", onde, r.unidade, 1, 247, true) && tem_linha &&
            !unidades.insert({r.linha, r.unidade}).second)
            v.Erro(t->get("unit")->source(),
                   "unit " + std::to_string(r.unidade) + " is used twice on line '" + r.linha + "'");
        c.reles.push_back(std::move(r));
    }
    // Said only when nothing else is wrong. A 'relay' that is not an array of tables also leaves
    // the list empty, but Tabelas has reported it already.
    if (c.reles.empty() && !v.Algum())
        v.Erro(raiz.source(), "no [[relay]] in the file");
}

// "mqtt://host[:port]" or "mqtts://host[:port]", host a name, an IPv4 address
// or a bracketed IPv6 address; nothing after the port but an optional "/".
bool Le_Url_Mqtt(const std::string& url, Config_Mqtt& m, std::string& erro) {
    std::string resto;
    if (url.rfind("mqtt://", 0) == 0) {
        m.tls = false;
        m.porta = 1883;
        resto = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        m.tls = true;
        m.porta = 8883;
        resto = url.substr(8);
    } else {
        erro = "must start with mqtt:// or mqtts://";
        return false;
    }
    // Only one slash is dropped. In "host//" the second stays in the host and is refused as an
    // invalid character, and a path after the port fails the digit test.
    if (!resto.empty() && resto.back() == '/')
        resto.pop_back();
    std::string porta;
    if (!resto.empty() && resto[0] == '[') {
        const auto f = resto.find(']');
        if (f == std::string::npos) {
            erro = "has an IPv6 address without its closing ']'";
            return false;
        }
        m.host = resto.substr(1, f - 1);
        const std::string depois = resto.substr(f + 1);
        if (!depois.empty()) {
            if (depois[0] != ':') {
                erro = "has text after the host";
                return false;
            }
            porta = depois.substr(1);
            if (porta.empty()) {
                erro = "has an empty port";
                return false;
            }
        }
        // The cast is needed because the text may hold any bytes, and isxdigit is undefined for a
        // negative char.
        for (char ch : m.host)
            if (!std::isxdigit(static_cast<unsigned char>(ch)) && ch != ':' && ch != '.') {
                erro = "has an invalid IPv6 address";
                return false;
            }
    } else {
        // Splits at the first colon, so an IPv6 address without brackets does not pass: "::1"
        // gives an empty host and ends as "has no host".
        const auto dp = resto.find(':');
        m.host = resto.substr(0, dp);
        if (dp != std::string::npos) {
            porta = resto.substr(dp + 1);
            if (porta.empty()) {
                erro = "has an empty port";
                return false;
            }
        }
        for (char ch : m.host)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.' && ch != '_') {
                erro = "has an invalid host name";
                return false;
            }
    }
    if (m.host.empty()) {
        erro = "has no host";
        return false;
    }
    if (!porta.empty()) {
        // Length and digits are tested before stoi, which throws on text without a number or on
        // overflow and would accept a sign. Five digits are at most 99999, which fits an int.
        if (porta.size() > 5 || porta.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(porta) < 1 || std::stoi(porta) > 65535) {
            erro = "has an invalid port (1 to 65535)";
            return false;
        }
        m.porta = std::stoi(porta);
    }
    return true;
}

// The first line of the password file, without its line end.
bool Le_Senha(const std::string& arquivo, std::string& senha, std::string& erro) {
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) {
        erro = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    std::string linha;
    char ch;
    // Stops at 65536 bytes, one above the limit, so that an overlong line is noticed without
    // reading the whole file into memory.
    while (f.get(ch) && ch != '\n' && linha.size() <= 65535)
        linha += ch;
    if (!linha.empty() && linha.back() == '\r')
        linha.pop_back();
    if (linha.size() > 65535) {
        erro = "holds a password longer than 65535 bytes";
        return false;
    }
    // The messages tell only what is wrong, never what was read, and `senha` is written only on
    // success.
    if (linha.empty()) {
        erro = "holds no password on its first line";
        return false;
    }
    senha = std::move(linha);
    return true;
}

// Must run after Le_Site and Le_Reles: it builds defaults from c.site and c.log_dir and compares
// the relay names with the collector's own topic. Without the table `ativo` stays false and
// nothing is checked.
void Le_Mqtt(Verificador& v, const toml::table& raiz, Configuracao& c, bool ler_senha) {
    const toml::node* no = raiz.get("mqtt");
    if (!no)
        return;
    const toml::table* t = no->as_table();
    if (!t) {
        v.Erro(no->source(), "'mqtt' must be a table");
        return;
    }
    const std::string onde = "[mqtt]";
    Config_Mqtt& m = c.mqtt;
    m.ativo = true;
    v.Chaves(*t, onde,
             {"url", "client_id", "username", "password_file", "ca_file", "protocol", "qos", "state_interval_s",
              "cache_dir", "cache_max_mb", "allow_writes", "discovery", "command_timeout_s"});
    if (v.Texto(*t, "url", onde, m.url)) {
        std::string erro;
        if (!Le_Url_Mqtt(m.url, m, erro))
            v.Erro(t->get("url")->source(), "url '" + m.url + "' in [mqtt] " + erro);
    }
    // The default goes in first, and Texto replaces it only if the key is present. For site
    // "north" it is "tq-coletor-north".
    m.client_id = "tq-coletor-" + c.site;
    if (v.Texto(*t, "client_id", onde, m.client_id, false)) {
        bool ok = !m.client_id.empty() && m.client_id.size() <= 128;
        // Accepts '!' to '~'. Bytes from 128 up fail as well: they are negative where char is
        // signed and above 127 where it is not.
        for (char ch : m.client_id)
            ok = ok && ch > ' ' && ch < 127;
        if (!ok)
            v.Erro(t->get("client_id")->source(),
                   "key 'client_id' in [mqtt] must be 1 to 128 printable ASCII characters without spaces");
    }
    v.Texto(*t, "username", onde, m.usuario, false);
    if (v.Texto(*t, "password_file", onde, m.arquivo_senha, false) && !m.arquivo_senha.empty()) {
        // An empty 'password_file' counts as not given. The user name must have been read before
        // this test.
        if (m.usuario.empty())
            v.Erro(t->get("password_file")->source(), "key 'password_file' in [mqtt] needs a 'username'");
        std::string erro;
        if (ler_senha && !Le_Senha(m.arquivo_senha, m.senha, erro))
            v.Erro(t->get("password_file")->source(), "password_file '" + m.arquivo_senha + "' " + erro);
    }
    // The scheme is tested again because a url with a wrong scheme also leaves `tls` false; that
    // url has its own fault and should not draw this one too.
    if (v.Texto(*t, "ca_file", onde, m.ca_file, false) && !m.ca_file.empty() && !m.tls && !m.url.empty() &&
        m.url.rfind("mqtt://", 0) == 0)
        v.Erro(t->get("ca_file")->source(), "key 'ca_file' in [mqtt] needs an mqtts:// url");
    std::string versao = "5";
    if (v.Texto(*t, "protocol", onde, versao, false)) {
        if (versao == "5")
            m.versao = 5;
        else if (versao == "3.1.1")
            m.versao = 311;
        else
            v.Erro(t->get("protocol")->source(), "protocol '" + versao + "' must be \"5\" or \"3.1.1\"");
    }
    v.Inteiro(*t, "qos", onde, m.qos, 0, 2, false);
    v.Inteiro(*t, "state_interval_s", onde, m.intervalo_estado_s, 1, 86400, false);
    // With log_dir "/var/log/tq" the default is "/var/log/tq/mqtt-cache"; an explicit cache_dir
    // replaces it whole.
    m.cache_dir = (std::filesystem::path(c.log_dir) / "mqtt-cache").string();
    if (v.Texto(*t, "cache_dir", onde, m.cache_dir, false) && m.cache_dir.empty())
        v.Erro(t->get("cache_dir")->source(), "key 'cache_dir' in [mqtt] must not be empty");
    v.Inteiro(*t, "cache_max_mb", onde, m.cache_max_mb, 1, 1048576, false);
    v.Booleano(*t, "allow_writes", onde, m.escrita_permitida);
    v.Booleano(*t, "discovery", onde, m.discovery);
    v.Inteiro(*t, "command_timeout_s", onde, m.prazo_comando_s, 1, 3600, false);
    // tq/<site>/collector/status is the collector's own topic.
    for (std::size_t i = 0; i < c.reles.size(); ++i)
        if (c.reles[i].nome == "collector")
            v.Erro(t->source(), "relay name 'collector' is taken by the topic tq/" + c.site +
                                    "/collector/status of [mqtt]");
}

// "host:port" or "[v6]:port" (port 0..65535, 0 any free one); the host a name or an address.
bool Le_Listen(const std::string& texto, Config_Http& h, std::string& erro) {
    std::string host, porta;
    if (!texto.empty() && texto[0] == '[') {
        // Searching for "]:" makes the port compulsory, so "[::1]" is refused. In "[::1]:9180" it
        // is found at 4: the host is the 3 characters from 1, the port starts at 6.
        const auto f = texto.find("]:");
        if (f == std::string::npos) {
            erro = "must be [IPv6]:PORT";
            return false;
        }
        host = texto.substr(1, f - 1);
        porta = texto.substr(f + 2);
        in6_addr a6{};
        if (inet_pton(AF_INET6, host.c_str(), &a6) != 1) {
            erro = "has an invalid IPv6 address";
            return false;
        }
        h.loopback = IN6_IS_ADDR_LOOPBACK(&a6);
    } else {
        // Splits at the last colon. "::1:9180" gives the host "::1", whose colons fail the test
        // below, so an IPv6 address needs its brackets.
        const auto dp = texto.rfind(':');
        if (dp == std::string::npos) {
            erro = "must be HOST:PORT";
            return false;
        }
        host = texto.substr(0, dp);
        porta = texto.substr(dp + 1);
        bool ok = !host.empty();
        for (char ch : host)
            ok = ok && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.');
        if (!ok) {
            erro = "has an invalid host";
            return false;
        }
        in_addr a4{};
        h.loopback = host == "localhost" ||
                     (inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127);
    }
    if (porta.empty() || porta.size() > 5 || porta.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(porta) > 65535) {
        erro = "has an invalid port (0 to 65535; 0: a free one, said in the log)";
        return false;
    }
    h.host = host;
    h.porta = std::stoi(porta);
    return true;
}

void Le_Http(Verificador& v, const toml::table& raiz, Configuracao& c) {
    const toml::node* no = raiz.get("http");
    if (!no)
        return;
    const toml::table* t = no->as_table();
    if (!t) {
        v.Erro(no->source(), "'http' must be a table");
        return;
    }
    const std::string onde = "[http]";
    Config_Http& h = c.http;
    h.ativo = true;
    v.Chaves(*t, onde, {"listen", "tls_cert", "tls_key", "users_file"});
    // `loopback` starts true and only Le_Listen can clear it. The last check of this function can
    // therefore take the position of 'listen' without a null test.
    if (v.Texto(*t, "listen", onde, h.listen, false)) {
        std::string erro;
        if (!Le_Listen(h.listen, h, erro))
            v.Erro(t->get("listen")->source(), "listen '" + h.listen + "' in [http] " + erro);
    }
    v.Texto(*t, "tls_cert", onde, h.tls_cert, false);
    v.Texto(*t, "tls_key", onde, h.tls_key, false);
    v.Texto(*t, "users_file", onde, h.users_file, false);
    // The two sides differ when exactly one of the keys has a value. The fault is put at that one,
    // because the other may be absent and its node null.
    if (h.tls_cert.empty() != h.tls_key.empty())
        v.Erro(t->get(h.tls_cert.empty() ? "tls_key" : "tls_cert")->source(),
               "keys 'tls_cert' and 'tls_key' in [http] go together");
    // Anyone on the network could read the site otherwise.
    if (!h.loopback && (h.tls_cert.empty() || h.tls_key.empty() || h.users_file.empty()))
        v.Erro(t->get("listen")->source(), "listen '" + h.listen +
                                               "' in [http] is not a loopback address: it needs tls_cert, "
                                               "tls_key and users_file");
}

Resultado_Configuracao Interpreta(std::string_view texto, const std::string& arquivo, bool ler_senha) {
    Resultado_Configuracao r;
    Verificador v(arquivo);
    toml::table raiz;
    try {
        raiz = toml::parse(texto, arquivo);
    } catch (const toml::parse_error& e) {
        // A syntax error leaves no table to check, so the result is this one fault with a default
        // configuration.
        v.Erro(e.source(), std::string(e.description()));
        r.erros = v.Erros();
        return r;
    }
    v.Chaves(raiz, "the file", {"site", "line", "relay", "mqtt", "http"});
    Le_Site(v, raiz, r.config);
    std::map<std::string, int> linhas;
    Le_Linhas(v, raiz, r.config, linhas);
    Le_Reles(v, raiz, r.config, linhas);
    Le_Mqtt(v, raiz, r.config, ler_senha);
    Le_Http(v, raiz, r.config);
    Avisa_Linhas_Vazias(v, raiz, r.config);
    r.erros = v.Erros();
    r.avisos = v.Avisos();
    return r;
}

}  // namespace

// Compares with ASCII ranges, so the result does not depend on the locale. A '/' must not pass,
// since the site name becomes one level of the topic tq/<site>/collector/status.
bool Nome_Valido(std::string_view nome) {
    if (nome.empty())
        return false;
    for (char ch : nome) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '-' || ch == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Any other code gives "?", including the 0 of an unknown model, so the result is never null.
const char* Nome_Modelo(int modelo) {
    return modelo == EQ_TQ3 ? "TQ3" : modelo == EQ_TQ4 ? "TQ4" : modelo == EQ_TQ9 ? "TQ9" : "?";
}

std::vector<Aviso_Arquivo> Confere_Arquivos_Mqtt(const Config_Mqtt& m) {
    std::vector<Aviso_Arquivo> v;
    if (!m.ativo)
        return v;
    const auto escondido = [](const std::string& caminho) {
        // The closing slash keeps the match to whole folder names: "/home/x/ca.pem" matches,
        // "/homework/ca.pem" does not.
        for (const char* p : {"/home/", "/root/", "/run/user/"})
            if (caminho.rfind(p, 0) == 0)
                return true;
        return false;
    };
    if (m.tls && !m.ca_file.empty()) {
        std::ifstream f(m.ca_file, std::ios::binary);
        if (!f) {
            v.push_back({true, "ca_file '" + m.ca_file + "' cannot be read (" + std::strerror(errno) +
                                   "): the collector would not connect to the broker"});
        } else {
            std::string texto(64 * 1024, '\0');
            // A file shorter than the buffer ends the read early; gcount gives the bytes really
            // read, and the padding is cut off before the search.
            f.read(texto.data(), static_cast<std::streamsize>(texto.size()));
            texto.resize(static_cast<std::size_t>(f.gcount()));
            if (texto.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
                v.push_back({true, "ca_file '" + m.ca_file + "' holds no PEM certificate"});
        }
    }
    // Only the paths are compared here. The entries carry `erro` false, because the files may
    // still be readable when the collector is not run by systemd.
    for (const auto& [chave, caminho] : {std::pair<const char*, const std::string&>{"ca_file", m.ca_file},
                                         {"password_file", m.arquivo_senha}})
        if (!caminho.empty() && escondido(caminho))
            v.push_back({false, std::string(chave) + " '" + caminho +
                                    "' is under a folder the service unit hides (ProtectHome=yes): "
                                    "tq-coletor cannot read it when run by systemd; put it under /etc"});
    return v;
}

Resultado_Configuracao Interpreta_Configuracao(std::string_view texto, const std::string& arquivo) {
    return Interpreta(texto, arquivo, false);
}

Resultado_Configuracao Le_Configuracao(const std::string& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    std::ostringstream texto;
    if (f)
        texto << f.rdbuf();
    // An empty file is not a read fault: inserting nothing marks `texto` as failed, not `f`. It
    // goes on to Interpreta, which reports the missing [site].
    if (!f || f.bad()) {
        Resultado_Configuracao r;
        r.erros.push_back(arquivo + ": cannot read the file");
        return r;
    }
    return Interpreta(texto.str(), arquivo, true);
}

}  // namespace tq::coletor
