/*
 * Talks to a Firebase Realtime Database over its REST interface with libcurl, and holds the checks
 * on origins, path segments and JSON answers that this needs. The public verbs pass through
 * Pedido_Corpo, which makes one blocking transfer on a fresh easy handle and throws Erro_Nuvem
 * unless the status is 200. Pedido then parses the body under a depth limit, whereas Get_Corpo
 * hands it back raw. Cache keeps the process-wide libcurl state, so it has to run before any other
 * libcurl call.
 */
#include "cloud/Cliente_RTDB.h"

#include <curl/curl.h>

#include "Https_Seguro.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

namespace tq::nuvem {

namespace {

// ---- libcurl set-up: global init once, one shared connection cache ----------

struct Compartilhado {
    CURLSH* sh = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> travas;
};

// libcurl calls this before it touches shared data of the kind `dado` and Destrava afterwards.
// Each kind has a mutex of its own, so a DNS lookup does not wait for the connection cache.
void Trava(CURL*, curl_lock_data dado, curl_lock_access, void* p) {
    static_cast<Compartilhado*>(p)->travas[static_cast<std::size_t>(dado)].lock();
}
void Destrava(CURL*, curl_lock_data dado, void* p) {
    static_cast<Compartilhado*>(p)->travas[static_cast<std::size_t>(dado)].unlock();
}

// Made once and kept to the end of the process: handles of other threads may
// still be in use while static objects are destroyed.
Compartilhado& Cache() {
    // The initialisation of a local static runs once even when several threads arrive together, so
    // curl_global_init is not entered twice from here.
    static Compartilhado* c = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* novo = new Compartilhado;
        novo->sh = curl_share_init();
        // Without a share handle sh stays null, and Pedido_Corpo then runs its transfers without
        // the shared cache.
        if (novo->sh) {
            curl_share_setopt(novo->sh, CURLSHOPT_LOCKFUNC, Trava);
            curl_share_setopt(novo->sh, CURLSHOPT_UNLOCKFUNC, Destrava);
            curl_share_setopt(novo->sh, CURLSHOPT_USERDATA, novo);
            curl_share_setopt(novo->sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt(novo->sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(novo->sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
        return novo;
    }();
    return *c;
}

struct Recebido {
    std::string corpo;
    std::size_t max = 0;
    bool excedeu = false;
};

// Called once per piece of the body. A piece that would pass the limit is refused whole: with max
// 10 and 8 bytes held, 3 more give 11 and nothing is appended. libcurl reports the short return as
// a plain write error, so excedeu records the real cause.
std::size_t Recebe(char* dados, std::size_t tamanho, std::size_t n, void* p) {
    auto* r = static_cast<Recebido*>(p);
    const std::size_t total = tamanho * n;
    if (r->corpo.size() + total > r->max) {
        r->excedeu = true;
        return 0;  // aborts the transfer
    }
    r->corpo.append(dados, total);
    return total;
}

// Progress of a transfer: a non-zero answer aborts it.
int Progresso(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* continuar = static_cast<const std::function<bool()>*>(p);
    return (*continuar)() ? 0 : 1;
}

// These deleters let unique_ptr release libcurl's objects on the paths that throw as well. Text
// from curl_url_get has to go back through curl_free, not delete.
struct Libera_Easy {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct Libera_Lista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct Libera_Url {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct Libera_Texto {
    void operator()(char* s) const { curl_free(s); }
};

// An absent part and a failed query both give an empty string, which lets Valida_Origem test for
// unwanted parts with empty().
std::string Parte_Url(CURLU* u, CURLUPart parte) {
    char* bruto = nullptr;
    if (curl_url_get(u, parte, &bruto, 0) != CURLUE_OK || !bruto)
        return {};
    std::unique_ptr<char, Libera_Texto> s(bruto);
    return s.get();
}

// A DNS label has at most 63 characters. Dots, slashes and colons are refused, so a project
// identifier cannot change which host or path the built URL names.
bool Rotulo_Host(const std::string& s) {
    if (s.empty() || s.size() > 63 || s.front() == '-' || s.back() == '-')
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

}  // namespace

// Encodes all but the unreserved URL characters, so a "/" inside a key stays in its segment:
// "address: 1" becomes "address%3A%201". The loop variable is unsigned because a negative char
// would index outside hex.
std::string Codifica_Segmento(std::string_view segmento) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segmento.size() * 3);
    for (unsigned char c : segmento) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

bool Host_Loopback(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1")
        return true;
    // 127.a.b.c, four decimal parts of at most three digits each
    if (host.substr(0, 4) != "127.")
        return false;
    int partes = 1;
    int digitos = 0;
    for (char c : host.substr(4)) {
        if (c == '.') {
            if (digitos == 0)
                return false;
            ++partes;
            digitos = 0;
        } else if (c >= '0' && c <= '9' && digitos < 3) {
            ++digitos;
        } else {
            return false;
        }
    }
    return partes == 3 && digitos > 0;
}

// Rebuilds the origin from the parsed parts instead of returning the input, so a trailing "/" is
// dropped and Url can append its own. An explicit port is kept.
std::string Valida_Origem(const std::string& url) {
    Cache();  // curl_global_init before any other libcurl call
    std::unique_ptr<CURLU, Libera_Url> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        throw Erro_Nuvem("database URL '" + url + "' is not a URL");
    const std::string esquema = Parte_Url(u.get(), CURLUPART_SCHEME);
    const std::string host = Parte_Url(u.get(), CURLUPART_HOST);
    const std::string porta = Parte_Url(u.get(), CURLUPART_PORT);
    const std::string caminho = Parte_Url(u.get(), CURLUPART_PATH);
    if (esquema != "http" && esquema != "https")
        throw Erro_Nuvem("database URL '" + url + "': only http and https");
    if (host.empty() || !Parte_Url(u.get(), CURLUPART_USER).empty() || !Parte_Url(u.get(), CURLUPART_QUERY).empty() ||
        !Parte_Url(u.get(), CURLUPART_FRAGMENT).empty() || !(caminho.empty() || caminho == "/"))
        throw Erro_Nuvem("database URL '" + url + "': scheme, host and port only");
    if (esquema == "http" && !Host_Loopback(host))
        throw Erro_Nuvem("database URL '" + url + "': plain http only to a loopback host");
    return esquema + "://" + host + (porta.empty() ? "" : ":" + porta);
}

// A non-empty TQ_DATABASE_URL wins over the project identifier, which is then not checked.
// Otherwise the suffix takes 13 of the label's 63 characters, leaving 50 for the identifier; an
// empty one fails because the label would start with "-".
std::string Origem_Banco(const std::string& projectId) {
    const char* env = std::getenv("TQ_DATABASE_URL");
    if (env && *env)
        return Valida_Origem(env);
    if (!Rotulo_Host(projectId + "-default-rtdb"))
        throw Erro_Nuvem("project identifier '" + projectId + "' is no database host name");
    return "https://" + projectId + "-default-rtdb.firebaseio.com";
}

// Measures nesting in one flat pass without building anything. Brackets inside strings do not
// count, and the escape flag keeps \" from ending a string: {"a":[1,"]"]} gives 2. Whether
// brackets match is left to the parser.
int Profundidade_Json(std::string_view texto) {
    int prof = 0;
    int max = 0;
    bool em_texto = false;
    bool escape = false;
    for (char c : texto) {
        if (em_texto) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                em_texto = false;
        } else if (c == '"') {
            em_texto = true;
        } else if (c == '[' || c == '{') {
            if (++prof > max)
                max = prof;
        } else if (c == ']' || c == '}') {
            --prof;
        }
    }
    return max;
}

std::optional<Json> Interpreta_Corpo(std::string_view corpo, int profundidade_max, std::string& erro) {
    // Tested before parsing, so a body nested too deeply is refused before a tree is built from
    // it.
    if (Profundidade_Json(corpo) > profundidade_max) {
        erro = "body nested deeper than " + std::to_string(profundidade_max);
        return std::nullopt;
    }
    try {
        // The last argument turns syntax errors into a discarded value instead of an exception;
        // the handler below is for what can still be thrown, such as a failed allocation.
        Json v = Json::parse(corpo.begin(), corpo.end(), nullptr, false);
        if (v.is_discarded()) {
            erro = "body is not JSON";
            return std::nullopt;
        }
        return v;
    } catch (const std::exception& e) {
        erro = std::string("body is not JSON: ") + e.what();
        return std::nullopt;
    }
}

std::string Texto_Json(const Json& v) {
    try {
        // Bytes that are not valid UTF-8 are replaced, as the default handler would throw on them.
        // The text serves as request body as well as in messages.
        return v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    } catch (const std::exception&) {
        return "?";
    }
}

std::optional<long long> Inteiro_Json(const Json& v) {
    // Must come before the is_number_integer test, which is also true for unsigned numbers; a
    // value above the long long maximum would then come out wrong.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        constexpr double limite = 9007199254740992.0;  // 2^53
        // 5.0 counts as the integer 5 and 5.5 does not. Beyond 2^53 a double can no longer hold
        // every integer, so the number may differ from the one sent.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= limite)
            return static_cast<long long>(d);
    }
    return std::nullopt;
}

// ---- client -------------------------------------------------------------------

Cliente_RTDB::Cliente_RTDB(std::string origem, std::string raiz, Limites_Nuvem limites)
    : origem_(std::move(origem)), raiz_(std::move(raiz)), limites_(limites) {}

// With root "AB" and path {"write", "res"} the origin is followed by /AB/write/res.json. With
// neither, the added "/" gives /.json, the whole database.
std::string Cliente_RTDB::Url(const std::vector<std::string>& caminho) const {
    std::string url = origem_;
    if (!raiz_.empty())
        url += "/" + Codifica_Segmento(raiz_);
    for (const std::string& s : caminho)
        url += "/" + Codifica_Segmento(s);
    if (raiz_.empty() && caminho.empty())
        url += "/";
    return url + ".json";
}

// The answer has to be valid JSON even for Put, Patch and Delete, which drop it.
Json Cliente_RTDB::Pedido(const char* metodo, const std::vector<std::string>& caminho, const std::string* corpo) const {
    const std::string recebido = Pedido_Corpo(metodo, caminho, corpo, nullptr);
    std::string motivo;
    std::optional<Json> v = Interpreta_Corpo(recebido, limites_.profundidade_max, motivo);
    if (!v)
        throw Erro_Nuvem(std::string(metodo) + " " + Url(caminho) + ": " + motivo);
    return std::move(*v);
}

std::string Cliente_RTDB::Pedido_Corpo(const char* metodo, const std::vector<std::string>& caminho,
                                       const std::string* corpo, const std::function<bool()>* continuar) const {
    Compartilhado& cache = Cache();
    const std::string url = Url(caminho);
    const std::string onde = std::string(metodo) + " " + url;
    std::unique_ptr<CURL, Libera_Easy> c(curl_easy_init());
    if (!c)
        throw Erro_Nuvem(onde + ": no HTTP handle");
    Recebido r;
    r.max = limites_.corpo_max;
    // Starts zeroed because libcurl may leave it untouched; an empty text makes the last error
    // branch use curl_easy_strerror.
    char erro[CURL_ERROR_SIZE] = {0};
    std::unique_ptr<curl_slist, Libera_Lista> cabecalhos;

    CURL* h = c.get();
    if (!Curl_Https_Seguro(h))
        throw Erro_Nuvem(onde + ": HTTPS settings refused by libcurl");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limites_.conexao_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limites_.total_ms);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limites_.corpo_max));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Recebe);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (cache.sh)
        curl_easy_setopt(h, CURLOPT_SHARE, cache.sh);
    // Setting a body below makes libcurl send a POST, and this name replaces the verb so that PUT
    // and PATCH go out as such. GET needs no override and clears it.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, metodo);
    if (std::string_view(metodo) == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    }
    // An empty std::function is not installed, since calling it from Progresso would throw through
    // libcurl's C code.
    if (continuar && *continuar) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progresso);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, continuar);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    if (corpo) {
        // libcurl keeps only the pointer, so the caller's string must live until the transfer
        // ends. The header list below has the same need and is therefore owned outside this block.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, corpo->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo->size()));
        cabecalhos.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos.get());
    }

    const CURLcode res = curl_easy_perform(h);
    if (res != CURLE_OK) {
        // Comes first because an abort by Recebe arrives as a general write error, and only
        // excedeu tells that the size was the reason.
        if (r.excedeu || res == CURLE_FILESIZE_EXCEEDED)
            throw Erro_Nuvem(onde + ": answer larger than " + std::to_string(limites_.corpo_max) + " bytes");
        if (res == CURLE_ABORTED_BY_CALLBACK)
            throw Erro_Nuvem(onde + ": interrupted");
        if (res == CURLE_OPERATION_TIMEDOUT)
            throw Erro_Nuvem(onde + ": no answer within " + std::to_string(limites_.total_ms) + " ms (" + erro + ")");
        throw Erro_Nuvem(onde + ": " + (erro[0] ? erro : curl_easy_strerror(res)));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        throw Erro_Nuvem(onde + ": HTTP status " + std::to_string(status));
    return std::move(r.corpo);
}

Json Cliente_RTDB::Get(const std::vector<std::string>& caminho) const { return Pedido("GET", caminho, nullptr); }

// No depth limit is applied here, so the caller has to check the text before building a tree. The
// pointer to continuar is used only during the call.
std::string Cliente_RTDB::Get_Corpo(const std::vector<std::string>& caminho,
                                    const std::function<bool()>& continuar) const {
    return Pedido_Corpo("GET", caminho, nullptr, &continuar);
}

void Cliente_RTDB::Put(const std::vector<std::string>& caminho, const Json& valor) const {
    const std::string corpo = Texto_Json(valor);
    Pedido("PUT", caminho, &corpo);
}

// PATCH changes just the children named in valores and keeps the others, while Put replaces the
// whole node.
void Cliente_RTDB::Patch(const std::vector<std::string>& caminho, const Json& valores) const {
    const std::string corpo = Texto_Json(valores);
    Pedido("PATCH", caminho, &corpo);
}

std::string Cliente_RTDB::Post(const std::vector<std::string>& caminho, const Json& valor) const {
    const std::string corpo = Texto_Json(valor);
    const Json r = Pedido("POST", caminho, &corpo);
    // The order matters: operator[] on a const Json requires the key to exist, so contains has to
    // be tested first.
    if (!r.is_object() || !r.contains("name") || !r["name"].is_string())
        throw Erro_Nuvem("POST " + Url(caminho) + ": answer without a generated key");
    return r["name"].get<std::string>();
}

void Cliente_RTDB::Delete(const std::vector<std::string>& caminho) const { Pedido("DELETE", caminho, nullptr); }

}  // namespace tq::nuvem
