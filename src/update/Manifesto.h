#pragma once
// The manifest the update server holds per application and channel, beside its
// detached Ed25519 signature ("manifest", "manifest.sig"):
//
//   application=Doza_TQ4
//   channel=stable
//   version=1.0.6
//   archive=Doza_TQ4-1.0.6.tar.gz
//   size=4718592
//   sha256=<64 lowercase hex digits>
//
// Exactly these six lines, in this order, each ended by a line feed. The
// parser is strict: anything else is no manifest. It is only read after its
// signature was verified over the exact bytes.

#include <cstdint>
#include <optional>
#include <string>

// Manifests are small: a longer text is refused before it is parsed.
constexpr std::size_t MANIFESTO_MAX_BYTES = 1024;
// Largest archive a manifest may announce.
constexpr std::uint64_t ARQUIVO_MAX_BYTES = 512ull * 1024 * 1024;

struct Manifesto {
    std::string aplicacao;
    std::string canal;
    std::string versao;   // a version text (Versao::Le accepts it)
    std::string arquivo;  // a plain file name: letters, digits, '.', '_', '-', no leading dot
    std::uint64_t tamanho = 0;
    std::string sha256;  // 64 lowercase hex digits
};

// nullopt when `texto` is no well-formed manifest; `erro` then says why.
std::optional<Manifesto> Le_Manifesto(const std::string& texto, std::string* erro = nullptr);

// The manifest's text, as Le_Manifesto reads it back.
std::string Escreve_Manifesto(const Manifesto& m);

// Is `nome` usable as a file name on the server and in the data folder?
bool Nome_Arquivo_Valido(const std::string& nome);
