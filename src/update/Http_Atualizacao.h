#pragma once
// Bounded HTTP GET for the update client (libcurl, blocking on the calling
// thread). Every request:
//   - HTTPS with certificate and host verification; plain HTTP only to a
//     loopback host (tests, a server on this machine);
//   - connects within `tempo_s` and is cut off when it moves fewer than
//     VELOCIDADE_MINIMA bytes per second for `tempo_s` seconds, or runs past
//     `tempo_total_s`;
//   - follows at most 3 redirects, and only to the same scheme, host and port;
//   - is cut off as soon as the body grows past `max_bytes`;
//   - reports the body's bytes so far to `progresso` (when given) as they
//     arrive and at least about once a second while none do; it ends the
//     transfer by returning false.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr long VELOCIDADE_MINIMA = 1024;  // bytes per second

struct Pedido_Http {
    std::string url;
    long tempo_s = 2;
    long tempo_total_s = 2;
    std::uint64_t max_bytes = 0;
    std::function<bool(std::uint64_t)> progresso;
};

struct Resposta_Http {
    bool ok = false;  // the whole body of a 200 answer arrived within the limits
    long status = 0;
    std::uint64_t bytes = 0;
    bool excedeu = false;      // cut off: the body grew past max_bytes
    bool transitoria = false;  // a failure worth retrying (time-out, broken transfer)
    bool cancelada = false;    // ended by `progresso`
    std::string erro;
};

// Is `url` a request the update client may send (scheme and host as above)?
bool Url_Permitida(const std::string& url, std::string* erro = nullptr);

// GET `pedido.url`; each piece of the body goes to `recebe` (return false to stop).
Resposta_Http Busca_Http(const Pedido_Http& pedido, const std::function<bool(const char*, std::size_t)>& recebe);

// The whole body as a string (for small documents).
Resposta_Http Busca_Texto(const Pedido_Http& pedido, std::string& corpo);
