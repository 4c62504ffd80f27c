/*
 * Answers REST requests on one in-memory JSON tree, with faults that can be switched on while it
 * runs. A request enters the handler built in Inicia, passes the fault switch there and goes on to
 * Atende, which splits the path, normalises a written body and then reads through No or writes
 * through Define. Le and Escreve reach the same tree without HTTP. Handlers run on the library's
 * threads, so mutex_ guards the tree, raw bodies, counters and push-key state, while falha_mutex_
 * guards the fault and the stop flag; the two are not held together. Inicia binds and starts the
 * listening thread, and Para has to wake late answers before it joins that thread.
 */
#include "Rtdb_Emulador.h"

#include <httplib.h>

#include <chrono>
#include <random>

namespace tq::emulador {

using Json = nlohmann::json;

namespace {

bool Chave_Valida(const std::string& k) {
    if (k.empty() || k.size() > 768)
        return false;
    // Unsigned, because the bytes of UTF-8 letters are negative in a signed char and would fall
    // under 0x20 and be refused.
    for (unsigned char c : k)
        if (c < 0x20 || c == 0x7F || c == '.' || c == '#' || c == '$' || c == '[' || c == ']')
            return false;
    return true;
}

// "/a/b/" -> {"a", "b"}; false for an invalid key.
bool Segmentos(const std::string& caminho, std::vector<std::string>& out) {
    out.clear();
    std::string atual;
    // The added slash closes the last segment. Empty segments are skipped, so "/" gives an empty
    // list, which stands for the root, and "a//b" equals "/a/b".
    for (char c : caminho + "/") {
        if (c == '/') {
            if (!atual.empty()) {
                if (!Chave_Valida(atual))
                    return false;
                out.push_back(atual);
            }
            atual.clear();
        } else {
            atual.push_back(c);
        }
    }
    return true;
}

// Arrays become objects keyed by index; nulls and empty objects vanish.
// Returns null for a value that vanishes whole. False for an invalid key.
bool Normaliza(const Json& v, Json& out) {
    if (v.is_array()) {
        Json o = Json::object();
        // The index stays the key even when neighbours vanish: [null, 5] becomes {"1": 5}.
        for (std::size_t i = 0; i < v.size(); ++i) {
            Json filho;
            if (!Normaliza(v[i], filho))
                return false;
            if (!filho.is_null())
                o[std::to_string(i)] = std::move(filho);
        }
        // Emptiness is judged after the children are normalised, so it travels upwards: {"a":
        // {"b": null}} becomes null as a whole.
        out = o.empty() ? Json() : std::move(o);
        return true;
    }
    if (v.is_object()) {
        Json o = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!Chave_Valida(it.key()))
                return false;
            Json filho;
            if (!Normaliza(it.value(), filho))
                return false;
            if (!filho.is_null())
                o[it.key()] = std::move(filho);
        }
        out = o.empty() ? Json() : std::move(o);
        return true;
    }
    out = v;
    return true;
}

// Returns a pointer into the tree, not a copy: the caller must hold mutex_ for as long as it uses
// the result. An empty path gives the root; a path that runs through a scalar gives nullptr, like
// a missing key.
const Json* No(const Json& raiz, const std::vector<std::string>& seg) {
    const Json* n = &raiz;
    for (const std::string& s : seg) {
        if (!n->is_object())
            return nullptr;
        const auto it = n->find(s);
        if (it == n->end())
            return nullptr;
        n = &*it;
    }
    return n;
}

// Sets (or with null removes) the node and drops the parents left empty.
void Define(Json& raiz, const std::vector<std::string>& seg, const Json& valor) {
    if (seg.empty()) {
        // Clearing the root leaves an empty object rather than null.
        raiz = valor.is_null() ? Json::object() : valor;
        return;
    }
    // A scalar in the way of a deeper path is replaced: writing 1 to a/b over {"a": 5} gives {"a":
    // {"b": 1}}.
    if (!raiz.is_object())
        raiz = Json::object();
    // operator[] creates a missing child as null. If the value is null too, the check after the
    // recursion erases it again, so removing a missing path leaves no trace.
    Json& filho = raiz[seg.front()];
    const std::vector<std::string> resto(seg.begin() + 1, seg.end());
    if (resto.empty())
        filho = valor;
    else
        Define(filho, resto, valor);
    // Runs at each level as the recursion returns: removing a/b/c from {"a": {"b": {"c": 1}}}
    // empties b, then a, and both go.
    if (filho.is_null() || (filho.is_object() && filho.empty()))
        raiz.erase(seg.front());
}

Json Erro(const std::string& texto) { return Json{{"error", texto}}; }

// As the database labels its answers. The bare type would also make the HTTP
// library compress every answer (with brotli at its slowest setting when the
// client takes it): seconds for a datalogger of a few megabytes.
const char* const TIPO_JSON = "application/json; charset=utf-8";

}  // namespace

Rtdb_Emulador::Rtdb_Emulador() : raiz_(Json::object()) {}

// A std::thread destroyed while still joinable ends the program, so the server is stopped and
// joined first.
Rtdb_Emulador::~Rtdb_Emulador() { Para(); }

std::string Rtdb_Emulador::Url() const { return "http://" + host_ + ":" + std::to_string(porta_); }

void Rtdb_Emulador::Define_Falha(Falha f, double segundos) {
    std::lock_guard<std::mutex> l(falha_mutex_);
    falha_ = f;
    segundos_ = segundos;
    // Wakes the late answers, which go on at once if the fault is no longer Atraso. A new delay
    // does not alter waits already begun: they keep their first deadline.
    parando_cv_.notify_all();
}

Json Rtdb_Emulador::Le(const std::string& caminho) const {
    std::vector<std::string> seg;
    Segmentos(caminho, seg);
    std::lock_guard<std::mutex> l(mutex_);
    const Json* n = No(raiz_, seg);
    // The copy is made while the lock is still held. An empty tree reads as {} here, whereas a GET
    // of the root answers null.
    return n ? *n : Json();
}

void Rtdb_Emulador::Escreve(const std::string& caminho, const Json& valor) {
    std::vector<std::string> seg;
    Segmentos(caminho, seg);
    Json v;
    Normaliza(valor, v);
    std::lock_guard<std::mutex> l(mutex_);
    Define(raiz_, seg, v);
}

void Rtdb_Emulador::Responde_Bruto(const std::string& caminho, const std::string& corpo) {
    // Stored by segments, so spellings such as "/a/b" and "a/b/" share one entry.
    std::vector<std::string> seg;
    Segmentos(caminho, seg);
    std::lock_guard<std::mutex> l(mutex_);
    if (corpo.empty())
        brutos_.erase(seg);
    else
        brutos_[seg] = corpo;
}

int Rtdb_Emulador::Pedidos(const std::string& metodo) const {
    std::lock_guard<std::mutex> l(mutex_);
    const auto it = pedidos_.find(metodo);
    return it == pedidos_.end() ? 0 : it->second;
}

// Push keys: 8 characters of milliseconds and 12 random ones, ordered by time;
// two keys in the same millisecond increase the random part.
std::string Rtdb_Emulador::Nova_Chave() {
    // The 64 characters stand in ascending ASCII order, which makes comparing keys as text the
    // same as comparing their digits.
    static const char alfabeto[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    static thread_local std::mt19937_64 gerador{std::random_device{}()};
    long long agora =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const bool mesmo = agora == ultimo_ms_;
    ultimo_ms_ = agora;
    std::string chave(20, ' ');
    // Base 64, lowest digit last: a time of 130 is 2 * 64 + 2, so the part ends in "11" after six
    // "-".
    for (int i = 7; i >= 0; --i) {
        chave[static_cast<std::size_t>(i)] = alfabeto[agora % 64];
        agora /= 64;
    }
    if (!mesmo || ultimos_aleatorios_.size() != 12) {
        ultimos_aleatorios_.assign(12, 0);
        for (int& r : ultimos_aleatorios_)
            r = static_cast<int>(gerador() % 64);
    } else {
        // Adds one with carry from the right: digits ending in 5, 63 become 6, 0.
        int i = 11;
        while (i >= 0 && ultimos_aleatorios_[static_cast<std::size_t>(i)] == 63)
            ultimos_aleatorios_[static_cast<std::size_t>(i--)] = 0;
        if (i >= 0)
            ++ultimos_aleatorios_[static_cast<std::size_t>(i)];
    }
    for (std::size_t i = 0; i < 12; ++i)
        chave[8 + i] = alfabeto[ultimos_aleatorios_[i]];
    return chave;
}

Rtdb_Emulador::Resposta Rtdb_Emulador::Atende(const std::string& metodo, const std::string& caminho,
                                              const std::string& corpo) {
    std::vector<std::string> seg;
    if (!Segmentos(caminho, seg))
        return {400, Erro("Invalid path: Invalid token in path").dump()};
    Json valor;
    if (metodo == "PUT" || metodo == "PATCH" || metodo == "POST") {
        // With exceptions off, a parse failure comes back as a discarded value; an empty body ends
        // up here as well.
        Json bruto = Json::parse(corpo, nullptr, false);
        if (bruto.is_discarded())
            return {400, Erro("Invalid data; couldn't parse JSON object, array, or value.").dump()};
        if (metodo == "PATCH" && !bruto.is_object())
            return {400, Erro("Invalid data; couldn't parse JSON object.").dump()};
        if (!Normaliza(bruto, valor))
            return {400, Erro("Invalid data; invalid key.").dump()};
        std::lock_guard<std::mutex> l(mutex_);
        // Counted after the checks above, so a write refused by them does not show in Pedidos, nor
        // does a request answered by the 500, malformed or huge fault.
        ++pedidos_[metodo];
        if (metodo == "PUT") {
            Define(raiz_, seg, valor);
            // Answers the normalised value, so a PUT of [null, 5] returns {"1": 5}; PATCH returns
            // its body as sent.
            return {200, valor.dump()};
        }
        if (metodo == "POST") {
            const std::string chave = Nova_Chave();
            seg.push_back(chave);
            Define(raiz_, seg, valor);
            return {200, Json{{"name", chave}}.dump()};
        }
        // PATCH: every child is a path below the node, written on its own.
        std::vector<std::pair<std::vector<std::string>, Json>> escritas;
        // Gathers the writes before making the first, so an invalid key leaves the tree untouched.
        // PATCH of /x with {"a/b": 1, "c": null} sets x/a/b and removes x/c.
        for (auto it = bruto.begin(); it != bruto.end(); ++it) {
            std::vector<std::string> sub;
            if (!Segmentos(it.key(), sub) || sub.empty())
                return {400, Erro("Invalid data; invalid key.").dump()};
            Json v;
            if (!Normaliza(it.value(), v))
                return {400, Erro("Invalid data; invalid key.").dump()};
            std::vector<std::string> completo = seg;
            completo.insert(completo.end(), sub.begin(), sub.end());
            escritas.emplace_back(std::move(completo), std::move(v));
        }
        for (const auto& [onde, v] : escritas)
            Define(raiz_, onde, v);
        return {200, bruto.dump()};
    }
    std::lock_guard<std::mutex> l(mutex_);
    ++pedidos_[metodo];
    if (metodo == "DELETE") {
        Define(raiz_, seg, Json());
        return {200, "null"};
    }
    // Looked up before the tree, so writes to this path do not show in its GET while a raw body is
    // set.
    const auto bruto = brutos_.find(seg);
    if (bruto != brutos_.end())
        return {200, bruto->second};
    const Json* n = No(raiz_, seg);
    return {200, n && !(n->is_object() && n->empty()) ? n->dump() : "null"};
}

bool Rtdb_Emulador::Inicia(const std::string& host, int porta) {
    Para();
    {
        std::lock_guard<std::mutex> l(falha_mutex_);
        // Left true by an earlier Para, this would make late answers return at once without a
        // reply of their own. Tree, counters and fault carry over a restart.
        parando_ = false;
    }
    servidor_ = std::make_unique<httplib::Server>();
    httplib::Server& s = *servidor_;
    s.set_keep_alive_timeout(1);
    s.set_payload_max_length(64u * 1024 * 1024);

    auto handler = [this](const char* metodo) {
        return [this, metodo](const httplib::Request& req, httplib::Response& res) {
            ++andamento_;
            // Its destructor lowers the counter on every way out of the handler, early returns
            // included.
            struct Fim {
                std::atomic<int>& n;
                ~Fim() { --n; }
            } fim{andamento_};
            Falha f;
            double seg;
            {
                std::unique_lock<std::mutex> l(falha_mutex_);
                // Copied under the lock, so the request keeps the fault it began with: a late one
                // whose fault changes meanwhile is then answered normally, and its write takes
                // effect only after the wait.
                f = falha_;
                seg = segundos_;
                if (f == Falha::Atraso) {
                    // Late, but never past a stop (or a change of fault).
                    parando_cv_.wait_for(l, std::chrono::duration<double>(seg),
                                         [&] { return parando_ || falha_ != Falha::Atraso; });
                    if (parando_)
                        return;
                }
            }
            switch (f) {
            case Falha::Erro500:
                res.status = 500;
                res.set_content(Erro("Internal server error.").dump(), TIPO_JSON);
                return;
            case Falha::Malformado:
                res.status = 200;
                res.set_content("{\"TimestampEsp\": 17000000", TIPO_JSON);
                return;
            case Falha::Enorme: {
                // For this fault the seconds field holds a size: 0.5 gives 524288 characters
                // between the quotes.
                const std::size_t n = static_cast<std::size_t>(seg * 1024 * 1024);
                res.status = 200;
                res.set_content("\"" + std::string(n, 'x') + "\"", TIPO_JSON);
                return;
            }
            default:
                break;
            }
            // The captured group drops the suffix: "/a/b.json" gives "/a/b", and "/.json" gives
            // the root.
            const Resposta r = Atende(metodo, req.matches[1].str(), req.body);
            res.status = r.status;
            res.set_content(r.corpo, TIPO_JSON);
        };
    };
    const std::string rota = R"((/.*)\.json)";
    s.Get(rota, handler("GET"));
    s.Put(rota, handler("PUT"));
    s.Patch(rota, handler("PATCH"));
    s.Post(rota, handler("POST"));
    s.Delete(rota, handler("DELETE"));

    // Fault switch over HTTP for the emulator run as a program:
    // PUT /__falha {"falha": "none|500|late|malformed|huge", "segundos": x}
    s.Put("/__falha", [this](const httplib::Request& req, httplib::Response& res) {
        const Json b = Json::parse(req.body, nullptr, false);
        if (!b.is_object() || !b.contains("falha") || !b["falha"].is_string()) {
            res.status = 400;
            return;
        }
        const std::string nome = b["falha"];
        const double seg = b.value("segundos", 0.0);
        const std::map<std::string, Falha> nomes = {{"none", Falha::Nenhuma},
                                                    {"500", Falha::Erro500},
                                                    {"late", Falha::Atraso},
                                                    {"malformed", Falha::Malformado},
                                                    {"huge", Falha::Enorme}};
        const auto it = nomes.find(nome);
        if (it == nomes.end()) {
            res.status = 400;
            return;
        }
        Define_Falha(it->second, seg);
        res.set_content("null", TIPO_JSON);
    });

    host_ = host;
    if (porta == 0) {
        porta_ = s.bind_to_any_port(host);
        if (porta_ <= 0)
            return false;
    } else {
        if (!s.bind_to_port(host, porta))
            return false;
        porta_ = porta;
    }
    // The port is bound before the thread starts, so a failure reaches the caller and porta_ is
    // already known when Inicia returns.
    thread_ = std::thread([this] { servidor_->listen_after_bind(); });
    // A stop before the server runs would be lost (and the join would hang).
    while (!servidor_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Rtdb_Emulador::Para() {
    if (!servidor_)
        return;
    {
        std::lock_guard<std::mutex> l(falha_mutex_);
        // Must come before the join, which waits for handlers in progress: a 60 second delay would
        // otherwise hold Para that long.
        parando_ = true;
        parando_cv_.notify_all();
    }
    servidor_->stop();
    // After a failed bind there is a server but no thread to join.
    if (thread_.joinable())
        thread_.join();
    // Destroyed after the join, because the listening thread uses it until then. The null pointer
    // makes a second Para do nothing.
    servidor_.reset();
}

}  // namespace tq::emulador
