#pragma once
// Ed25519 keys and signatures (libsodium) and SHA-256 digests of updates.
// Keys and signatures travel as base64 without padding: a public key is 43
// characters, a secret key 86, a signature 86.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using Chave_Publica = std::array<unsigned char, 32>;

// nullopt unless `texto` is exactly a base64 public key (43 characters).
std::optional<Chave_Publica> Le_Chave_Publica(const std::string& texto);

// True when `assinatura_b64` (86 base64 characters, one trailing line feed
// allowed) is a valid signature of exactly `mensagem` by `chave`.
bool Assinatura_Valida(const std::string& mensagem, const std::string& assinatura_b64, const Chave_Publica& chave);

struct Par_Chaves {
    std::string publica;  // base64, 43 characters
    std::string secreta;  // base64, 86 characters
};
Par_Chaves Gera_Par_Chaves();
// Signature (base64, 86 characters) of `mensagem`; nullopt for a bad secret key.
std::optional<std::string> Assina(const std::string& mensagem, const std::string& secreta_b64);

// Incremental SHA-256, hex digest at the end.
class Sha256 {
public:
    Sha256();
    void Adiciona(const void* dados, std::size_t n);
    std::string Hex();

private:
    alignas(64) unsigned char estado_[512];
};
