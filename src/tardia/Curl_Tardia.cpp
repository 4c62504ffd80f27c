// libcurl's functions the program calls, forwarding to libcurl loaded on the
// first call. Without the library every call fails as libcurl itself fails
// (CURLE_FAILED_INIT, no handle), so the callers report a failed request.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "Biblioteca_Tardia.h"

namespace {

Biblioteca_Tardia& Curl() {
    static Biblioteca_Tardia biblioteca(TQ_LIBCURL_SONAME);
    return biblioteca;
}

}  // namespace

#define TQ_CURL(...) TQ_ENCAMINHA(Curl(), __VA_ARGS__)
#define TQ_CURL_VOID(...) TQ_ENCAMINHA_VOID(Curl(), __VA_ARGS__)

TQ_CURL(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
TQ_CURL(CURL*, curl_easy_init, (void), (), nullptr)
TQ_CURL(CURLcode, curl_easy_perform, (CURL * curl), (curl), CURLE_FAILED_INIT)
TQ_CURL_VOID(curl_easy_cleanup, (CURL * curl), (curl))
TQ_CURL(const char*, curl_easy_strerror, (CURLcode codigo), (codigo), "libcurl not loaded")
TQ_CURL(struct curl_slist*, curl_slist_append, (struct curl_slist * lista, const char* texto), (lista, texto), nullptr)
TQ_CURL_VOID(curl_slist_free_all, (struct curl_slist * lista), (lista))
TQ_CURL(CURLSH*, curl_share_init, (void), (), nullptr)
TQ_CURL(CURLSHcode, curl_share_cleanup, (CURLSH * share), (share), CURLSHE_NOT_BUILT_IN)
TQ_CURL_VOID(curl_free, (void* p), (p))
TQ_CURL(CURLU*, curl_url, (void), (), nullptr)
TQ_CURL_VOID(curl_url_cleanup, (CURLU * url), (url))
TQ_CURL(CURLUcode, curl_url_get, (CURLU * url, CURLUPart parte, char** texto, unsigned int flags),
        (url, parte, texto, flags), CURLUE_OUT_OF_MEMORY)
TQ_CURL(CURLUcode, curl_url_set, (CURLU * url, CURLUPart parte, const char* texto, unsigned int flags),
        (url, parte, texto, flags), CURLUE_OUT_OF_MEMORY)

// The variadic ones take exactly one more argument, whose type the option's
// number gives (as libcurl reads it).
extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption opcao, ...) {
    using Funcao = CURLcode (*)(CURL*, CURLoption, ...);
    static const auto funcao = Curl().Funcao<Funcao>("curl_easy_setopt");
    if (!funcao)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, opcao);
    CURLcode r;
    if (opcao < CURLOPTTYPE_OBJECTPOINT)
        r = funcao(curl, opcao, va_arg(args, long));
    else if (opcao >= CURLOPTTYPE_OFF_T && opcao < CURLOPTTYPE_BLOB)
        r = funcao(curl, opcao, va_arg(args, curl_off_t));
    else
        r = funcao(curl, opcao, va_arg(args, void*));  // object, string, list or function
    va_end(args);
    return r;
}

extern "C" CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    using Funcao = CURLcode (*)(CURL*, CURLINFO, ...);
    static const auto funcao = Curl().Funcao<Funcao>("curl_easy_getinfo");
    if (!funcao)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode r = funcao(curl, info, va_arg(args, void*));  // always where to store the answer
    va_end(args);
    return r;
}

extern "C" CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption opcao, ...) {
    using Funcao = CURLSHcode (*)(CURLSH*, CURLSHoption, ...);
    static const auto funcao = Curl().Funcao<Funcao>("curl_share_setopt");
    if (!funcao)
        return CURLSHE_NOT_BUILT_IN;
    va_list args;
    va_start(args, opcao);
    CURLSHcode r;
    if (opcao == CURLSHOPT_SHARE || opcao == CURLSHOPT_UNSHARE)
        r = funcao(share, opcao, va_arg(args, int));  // a curl_lock_data
    else
        r = funcao(share, opcao, va_arg(args, void*));  // lock functions, user data
    va_end(args);
    return r;
}
