#pragma once
// The installed layout of a packaged program, one folder per application:
//
//   <app>/current -> versions/1.0.5          symbolic link: the version that runs
//   <app>/versions/1.0.5/Doza_TQ4            the program
//   <app>/versions/1.0.5/Imagem/...
//   <app>/versions/1.0.5/tq-pacote           marker written by the install step
//
// A program that runs from such a version folder (the current one) is a
// packaged run; anything else (a build tree, a copied binary) is a
// development run and never updates itself.
//
// An update is unpacked into a fresh folder under versions/ and started from
// there on trial, named in <app>/em-teste; `current` still names the previous
// version. Once the new version has shown its first window it becomes current
// by one rename of the link, and only the current and the previous version
// folders are kept. A trial that never got that far leaves `current` as it
// was: the next start runs the previous version, which puts the trial aside.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* MARCADOR_PACOTE = "tq-pacote";
inline constexpr const char* ARQUIVO_EM_TESTE = "em-teste";

struct Instalacao {
    std::filesystem::path pasta_app;     // <app>
    std::filesystem::path pasta_versao;  // <app>/versions/<version>, canonical
    bool em_teste = false;               // the version on trial, not (yet) current
};

// The version on trial: its folder's name under versions/ and the SHA-256 of
// the archive it came from (two lines of <app>/em-teste).
struct Versao_Em_Teste {
    std::string pasta;
    std::string sha256;
};
std::optional<Versao_Em_Teste> Le_Em_Teste(const std::filesystem::path& pasta_app);
// Written whole or not at all (a new file renamed over the old). Throws Erro_Atualizacao.
void Escreve_Em_Teste(const std::filesystem::path& pasta_app, const Versao_Em_Teste& t);

// Removes every version folder under <app>/versions but those in `manter`
// (names of folders). Folders being unpacked (".novo-*") are left alone.
void Poda_Versoes(const std::filesystem::path& pasta_app, const std::vector<std::string>& manter);

// The installation `programa` (the running executable, a canonical path)
// belongs to, when it is the program `nome_app` of the current version or of
// the version on trial.
std::optional<Instalacao> Detecta_Instalacao(const std::filesystem::path& programa, const std::string& nome_app);

// The running executable (/proc/self/exe resolved).
std::filesystem::path Programa_Em_Execucao();

// Points <app>/current at `versao` (a folder under versions/) in one atomic
// rename of a new link over the old one. Throws Erro_Atualizacao on failure,
// leaving the old link.
void Troca_Versao_Atual(const std::filesystem::path& pasta_app, const std::filesystem::path& versao);
