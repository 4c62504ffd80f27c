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
// development run and never updates itself. An update is unpacked into a
// fresh folder under versions/ and becomes current by one rename of the link.

#include <filesystem>
#include <optional>
#include <string>

inline constexpr const char* MARCADOR_PACOTE = "tq-pacote";

struct Instalacao {
    std::filesystem::path pasta_app;     // <app>
    std::filesystem::path pasta_versao;  // <app>/versions/<version>, canonical
};

// The installation `programa` (the running executable, a canonical path)
// belongs to, when it is the program `nome_app` of the current version.
std::optional<Instalacao> Detecta_Instalacao(const std::filesystem::path& programa, const std::string& nome_app);

// The running executable (/proc/self/exe resolved).
std::filesystem::path Programa_Em_Execucao();

// Points <app>/current at `versao` (a folder under versions/) in one atomic
// rename of a new link over the old one. Throws Erro_Atualizacao on failure,
// leaving the old link.
void Troca_Versao_Atual(const std::filesystem::path& pasta_app, const std::filesystem::path& versao);
