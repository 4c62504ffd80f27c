/*
 * Wraps libsodium for reading public keys, making and checking signatures, and hashing data in
 * pieces. The free functions and the Sha256 constructor start the library first and throw if it
 * cannot start; Adiciona and Hex rely on the constructor having done so. Keys and signatures
 * arriving as text must have the exact length and decode as a whole before they reach libsodium's
 * signing functions.
 */
#include "Assinatura.h"

#include <sodium.h>

#include <stdexcept>

namespace {

void Inicia_Sodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
}

std::string Base64(const unsigned char* dados, std::size_t n) {
    // The macro's length counts the terminating zero: 32 bytes need 44, and the resize below
    // leaves 43 characters.
    std::string s(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
    sodium_bin2base64(s.data(), s.size(), dados, n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    s.resize(s.size() - 1);  // the terminating zero
    return s;
}

// Decodes exactly `n` bytes from the whole of `texto`.
bool De_Base64(const std::string& texto, unsigned char* saida, std::size_t n) {
    std::size_t lidos = 0;
    const char* fim = nullptr;
    if (sodium_base642bin(saida, n, texto.data(), texto.size(), nullptr, &lidos, &fim,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
        return false;
    // The decoder may succeed on a prefix, so both the byte count and the end position are
    // checked.
    return lidos == n && fim == texto.data() + texto.size();
}

// The header reserves 512 raw bytes for the state instead of naming libsodium's type; the build
// stops here if that type outgrows them.
static_assert(sizeof(crypto_hash_sha256_state) <= 512, "SHA-256 state does not fit");

}  // namespace

std::optional<Chave_Publica> Le_Chave_Publica(const std::string& texto) {
    Inicia_Sodium();
    Chave_Publica k{};
    if (texto.size() != 43 || !De_Base64(texto, k.data(), k.size()))
        return std::nullopt;
    return k;
}

bool Assinatura_Valida(const std::string& mensagem, const std::string& assinatura_b64, const Chave_Publica& chave) {
    Inicia_Sodium();
    std::string texto = assinatura_b64;
    // Only one line feed is dropped; a second one, or a carriage return, makes the length 87 or
    // more and the signature is rejected.
    if (!texto.empty() && texto.back() == '\n')
        texto.pop_back();
    unsigned char sig[crypto_sign_BYTES];
    if (texto.size() != 86 || !De_Base64(texto, sig, sizeof sig))
        return false;
    return crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size(),
                                       chave.data()) == 0;
}

Par_Chaves Gera_Par_Chaves() {
    Inicia_Sodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    Par_Chaves p{Base64(pk, sizeof pk), Base64(sk, sizeof sk)};
    sodium_memzero(sk, sizeof sk);
    return p;
}

std::optional<std::string> Assina(const std::string& mensagem, const std::string& secreta_b64) {
    Inicia_Sodium();
    std::string texto = secreta_b64;
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r'))
        texto.pop_back();
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // 64 bytes in unpadded base64 take 86 characters (512 bits at 6 per character, rounded up).
    if (texto.size() != 86 || !De_Base64(texto, sk, sizeof sk))
        return std::nullopt;
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size(), sk);
    sodium_memzero(sk, sizeof sk);
    return Base64(sig, sizeof sig);
}

Sha256::Sha256() {
    Inicia_Sodium();
    crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(estado_));
}

void Sha256::Adiciona(const void* dados, std::size_t n) {
    crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(estado_),
                              static_cast<const unsigned char*>(dados), n);
}

// Finishing consumes the state, so call this once, after the last Adiciona. The 32 digest bytes
// become 64 hex digits plus a zero, hence 65 characters.
std::string Sha256::Hex() {
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(estado_), d);
    char hex[2 * sizeof d + 1];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return hex;
}
