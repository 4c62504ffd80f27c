/*
 * Runs one bounded GET to its end and reports the outcome in a Resposta_Http. Busca_Http checks
 * the URL, then makes one libcurl transfer per hop, each with a fresh handle and a fresh
 * Estado_Transferencia. That state links it to the callbacks: Ao_Receber and Ao_Progredir record
 * in its flags why they stopped a transfer, and Busca_Http reads those flags before libcurl's own
 * result. Redirects are followed here by hand, so that each target is compared with the original
 * URL before anything is sent to it.
 */
#include "Http_Atualizacao.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include "Https_Seguro.h"

#include <memory>
#include <mutex>

namespace {

struct Partes_Url {
    std::string esquema, host, porta;
};

// False for text libcurl cannot parse, and for a URL without a scheme, since no flag lets it guess
// one. A missing port is filled in from the scheme: an https URL without a port and the same one
// with :443 give equal parts. After a failure `p` may be partly filled.
bool Separa_Url(const std::string& url, Partes_Url& p) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    auto parte = [&](CURLUPart qual, std::string& saida, unsigned flags) {
        char* s = nullptr;
        if (curl_url_get(u.get(), qual, &s, flags) != CURLUE_OK)
            return false;
        saida = s;
        curl_free(s);
        return true;
    };
    return parte(CURLUPART_SCHEME, p.esquema, 0) && parte(CURLUPART_HOST, p.host, 0) &&
           parte(CURLUPART_PORT, p.porta, CURLU_DEFAULT_PORT);
}

bool Host_Loopback(const std::string& host) {
    if (host == "localhost" || host == "[::1]" || host == "::1")
        return true;
    in_addr a{};
    return ::inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

void Inicia_Curl() {
    // The global setup has to come before the first handle, and two threads must not run it at
    // once.
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of a single hop, filled by position in Busca_Http, so the order of the first four fields
// matters. The pointers are borrowed and must stay valid until curl_easy_perform returns.
struct Estado_Transferencia {
    CURL* h;
    const std::function<bool(const char*, std::size_t)>* recebe;
    const std::function<bool(std::uint64_t)>* progresso;
    std::uint64_t max_bytes;
    std::uint64_t bytes = 0;
    bool excedeu = false;
    bool parou = false;
    bool cancelada = false;
};

// Called by libcurl while the transfer runs, also while nothing arrives.
// Nothing may be thrown through libcurl: a failure of the receiver ends the
// transfer as a cancel does.
int Ao_Progredir(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* e = static_cast<Estado_Transferencia*>(usuario);
    bool segue = false;
    try {
        segue = (*e->progresso)(e->bytes);
    } catch (...) {
    }
    if (!segue)
        e->cancelada = true;
    return segue ? 0 : 1;
}

std::size_t Ao_Receber(char* dados, std::size_t, std::size_t n, void* usuario) {
    auto* e = static_cast<Estado_Transferencia*>(usuario);
    // Tested before the status, so the bodies of redirects and error pages count too. A piece that
    // would cross the limit is dropped whole: with max_bytes 1000 and 900 counted, 200 more end
    // the transfer and `bytes` stays at 900.
    if (e->bytes + n > e->max_bytes) {
        e->excedeu = true;
        return 0;  // aborts the transfer
    }
    e->bytes += n;
    long status = 0;
    curl_easy_getinfo(e->h, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return n;  // the body of a redirect or an error page is not the document
    if (!(*e->recebe)(dados, n)) {
        e->parou = true;
        return 0;
    }
    return n;
}

}  // namespace

bool Url_Permitida(const std::string& url, std::string* erro) {
    Partes_Url p;
    if (!Separa_Url(url, p)) {
        if (erro)
            *erro = "not a URL: " + url;
        return false;
    }
    if (p.esquema == "https" || (p.esquema == "http" && Host_Loopback(p.host)))
        return true;
    if (erro)
        *erro = "refused scheme " + p.esquema + " for host " + p.host;
    return false;
}

Resposta_Http Busca_Http(const Pedido_Http& pedido, const std::function<bool(const char*, std::size_t)>& recebe) {
    Inicia_Curl();
    Resposta_Http r;
    Partes_Url origem;
    if (!Url_Permitida(pedido.url, &r.erro) || !Separa_Url(pedido.url, origem))
        return r;

    std::string url = pedido.url;
    // Hop 0 is the original request and hops 1 to 3 are redirects; a fourth redirect leaves the
    // loop with an error. The time limits and the byte count start anew on each hop.
    for (int salto = 0; salto <= 3; ++salto) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
        if (!c) {
            r.erro = "curl_easy_init failed";
            return r;
        }
        CURL* h = c.get();
        Estado_Transferencia e{h, &recebe, &pedido.progresso, pedido.max_bytes};
        char erro_curl[CURL_ERROR_SIZE] = "";
        if (!Curl_Https_Seguro(h)) {
            r.erro = "HTTPS settings refused by libcurl";
            return r;
        }
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, pedido.tempo_s);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, VELOCIDADE_MINIMA);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, pedido.tempo_s);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, pedido.tempo_total_s);
        // Lets libcurl refuse an answer by its announced length; Ao_Receber counts what really
        // arrives, for answers that announce none.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(pedido.max_bytes));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Ao_Receber);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &e);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro_curl);
        curl_easy_setopt(h, CURLOPT_USERAGENT, "tq-update/1");
        // A proxy from the environment would look for the loopback host on its own machine.
        if (Host_Loopback(origem.host))
            curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        // Calling an empty std::function throws, which Ao_Progredir would take for a cancel.
        // libcurl makes no progress calls unless NOPROGRESS is turned off.
        if (pedido.progresso) {
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Ao_Progredir);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, &e);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        }

        const CURLcode cc = curl_easy_perform(h);
        r.bytes = e.bytes;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
        // The flags come before the general test of `cc`: a callback that stops the transfer also
        // makes curl_easy_perform fail, and its generic write or abort error would hide the real
        // reason.
        if (e.excedeu || cc == CURLE_FILESIZE_EXCEEDED) {
            r.excedeu = true;
            r.erro = "answer longer than " + std::to_string(pedido.max_bytes) + " bytes";
            return r;
        }
        if (e.cancelada) {
            r.cancelada = true;
            r.erro = "transfer cancelled";
            return r;
        }
        if (e.parou) {
            r.erro = "transfer stopped by the receiver";
            return r;
        }
        if (cc != CURLE_OK) {
            r.erro = std::string(curl_easy_strerror(cc)) + (erro_curl[0] ? std::string(": ") + erro_curl : "");
            r.transitoria = cc == CURLE_OPERATION_TIMEDOUT || cc == CURLE_PARTIAL_FILE || cc == CURLE_RECV_ERROR ||
                            cc == CURLE_COULDNT_CONNECT || cc == CURLE_GOT_NOTHING || cc == CURLE_SEND_ERROR;
            return r;
        }
        if (r.status >= 300 && r.status < 400) {
            char* destino = nullptr;
            curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &destino);
            Partes_Url p;
            // Compared with the original URL, not the previous hop. A 3xx answer without a usable
            // Location ends here too.
            if (!destino || !Separa_Url(destino, p) || p.esquema != origem.esquema || p.host != origem.host ||
                p.porta != origem.porta) {
                r.erro = std::string("refused redirect to ") + (destino ? destino : "(none)");
                return r;
            }
            // Copies the text, which belongs to the handle and goes when this iteration ends.
            url = destino;
            continue;
        }
        if (r.status != 200) {
            r.erro = "HTTP status " + std::to_string(r.status);
            // A 503 may pass and is marked for a retry; a 404 is not.
            r.transitoria = r.status >= 500;
            return r;
        }
        r.ok = true;
        return r;
    }
    r.erro = "too many redirects";
    return r;
}

// After a failure `corpo` may hold the part that arrived, so `ok` must be checked before it is
// used.
Resposta_Http Busca_Texto(const Pedido_Http& pedido, std::string& corpo) {
    corpo.clear();
    return Busca_Http(pedido, [&](const char* d, std::size_t n) {
        corpo.append(d, n);
        return true;
    });
}
