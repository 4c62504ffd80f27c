// libsodium's functions the update's signatures and digests call, forwarding
// to libsodium loaded on the first call. Without the library sodium_init()
// fails, which every caller checks first (Assinatura.cpp), and a signature
// never verifies.
#include <sodium.h>

#include "Biblioteca_Tardia.h"

#include <cstddef>

namespace {

// The single object behind every wrapper here, made on first use; libsodium itself is opened only
// when one of the functions is first called.
Biblioteca_Tardia& Sodium() {
    static Biblioteca_Tardia biblioteca(TQ_LIBSODIUM_SONAME);
    return biblioteca;
}

}  // namespace

// There is no variant for void functions: sodium_memzero is the only one here and is written out
// by hand below.
#define TQ_SODIUM(...) TQ_ENCAMINHA(Sodium(), __VA_ARGS__)

using Estado_Sha256 = crypto_hash_sha256_state;

// A negative result is how sodium_init reports failure; 0 and 1 both mean ready. The other int
// functions also answer -1, which matters most for crypto_sign_verify_detached, where 0 means a
// valid signature: a fallback of 0 would accept everything.
TQ_SODIUM(int, sodium_init, (void), (), -1)
TQ_SODIUM(char*, sodium_bin2base64,
          (char* const b64, const size_t b64_maxlen, const unsigned char* const bin, const size_t bin_len,
           const int variant),
          (b64, b64_maxlen, bin, bin_len, variant), nullptr)
TQ_SODIUM(int, sodium_base642bin,
          (unsigned char* const bin, const size_t bin_maxlen, const char* const b64, const size_t b64_len,
           const char* const ignore, size_t* const bin_len, const char** const b64_end, const int variant),
          (bin, bin_maxlen, b64, b64_len, ignore, bin_len, b64_end, variant), -1)
TQ_SODIUM(char*, sodium_bin2hex,
          (char* const hex, const size_t hex_maxlen, const unsigned char* const bin, const size_t bin_len),
          (hex, hex_maxlen, bin, bin_len), nullptr)
TQ_SODIUM(int, crypto_sign_verify_detached,
          (const unsigned char* sig, const unsigned char* m, unsigned long long mlen, const unsigned char* pk),
          (sig, m, mlen, pk), -1)
TQ_SODIUM(int, crypto_sign_keypair, (unsigned char* pk, unsigned char* sk), (pk, sk), -1)
TQ_SODIUM(int, crypto_sign_detached,
          (unsigned char* sig, unsigned long long* siglen_p, const unsigned char* m, unsigned long long mlen,
           const unsigned char* sk),
          (sig, siglen_p, m, mlen, sk), -1)
TQ_SODIUM(int, crypto_hash_sha256_init, (Estado_Sha256 * estado), (estado), -1)
TQ_SODIUM(int, crypto_hash_sha256_update, (Estado_Sha256 * estado, const unsigned char* in, unsigned long long inlen),
          (estado, in, inlen), -1)
TQ_SODIUM(int, crypto_hash_sha256_final, (Estado_Sha256 * estado, unsigned char* out), (estado, out), -1)

// A secret is wiped even without the library.
extern "C" void sodium_memzero(void* const pnt, const size_t len) {
    // Looked up once, like the macro's wrappers, but with a fallback that does the work instead of
    // returning a failure value.
    static const auto funcao = Sodium().Funcao<void (*)(void*, size_t)>("sodium_memzero");
    if (funcao) {
        funcao(pnt, len);
        return;
    }
    // The volatile access forces each write to happen. Plain stores to a buffer that is not read
    // afterwards could be dropped by the optimiser, leaving the secret in memory.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(pnt);
    for (std::size_t i = 0; i < len; ++i)
        p[i] = 0;
}
