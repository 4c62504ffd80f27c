#pragma once
// The self-update client of the relay programs.
//
// The update server holds, under each application's base URL, one folder per
// channel with three files: "manifest" (see Manifesto.h), "manifest.sig" (its
// detached Ed25519 signature, base64) and the archive the manifest names (the
// new version folder as a tar.gz, see Instalacao.h). The client
//   1. fetches manifest and signature, verifies the signature over the exact
//      manifest bytes with the compiled-in public key before reading them, then
//      the application name and channel, and offers an update only when the
//      version is strictly newer than the running one;
//   2. downloads the archive into its data folder, cut off as soon as it grows
//      past the size the manifest says, and keeps it only when size and
//      SHA-256 match;
//   3. unpacks it into a fresh folder beside the installed version, switches
//      the installation to it in one atomic step and starts it.
// Any failure leaves the running version and its files as they were.
//
// The refresh flag: true downloads the archive again even when a verified copy
// of it is already in the data folder from an earlier, interrupted update.

#include "Erro_Atualizacao.h"
#include "Instalacao.h"
#include "Manifesto.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ClientConfig {
    std::string APP_NAME;
    std::string COMPANY_NAME;
    std::vector<std::string> UPDATE_URLS;  // base URLs, tried in order while they cannot be reached
    std::string PUBLIC_KEY;                // Ed25519, base64 without padding (43 characters)
    int HTTP_TIMEOUT = 2;                  // seconds: connect, and the longest stall of a transfer
    int MAX_DOWNLOAD_RETRIES = 2;          // further tries of a download broken in transit
};

// $XDG_DATA_HOME (or ~/.local/share)/<company>/<application>/updates
std::filesystem::path Pasta_Dados_Padrao(const ClientConfig& config);

class Atualizacao;

class Cliente_Atualizacao {
public:
    Cliente_Atualizacao(ClientConfig config, bool refresh, std::filesystem::path pasta_dados);
    Cliente_Atualizacao(ClientConfig config, bool refresh);

    // The newer version the server offers on `canal`, or nullptr when there is
    // none (nothing published, the same or an older version). Throws
    // Erro_Atualizacao when the server cannot be reached or what it holds is refused.
    std::unique_ptr<Atualizacao> update_check(const std::string& nome, const std::string& versao,
                                              const std::string& canal);

    // The running executable decides whether this is a packaged run; tests name another one.
    void Define_Programa(const std::filesystem::path& programa) { programa_ = programa; }
    std::optional<Instalacao> instalacao() const;
    bool empacotado() const { return instalacao().has_value(); }

private:
    ClientConfig config_;
    bool refresh_;
    std::filesystem::path pasta_dados_;
    std::filesystem::path programa_;
};

class Atualizacao {
public:
    // The running version as given, and its user-friendly rendering.
    const std::string& current_version() const { return versao_atual_; }
    std::string current_version_friendly() const;
    // The new version's text, as the manifest has it.
    const std::string& latest() const { return manifesto_.versao; }
    const Manifesto& manifesto() const { return manifesto_; }

    // Downloads and verifies the archive; true when it is in the data folder,
    // whole and with the manifest's size and SHA-256. On false, erro() says why.
    bool download();
    const std::string& erro() const { return erro_; }
    std::optional<Motivo_Falha> motivo() const { return motivo_; }

    // Unpacks the downloaded archive beside the installed version and makes it
    // current; returns the new program's path. Throws Erro_Atualizacao (and
    // leaves the installation as it was) on any failure.
    std::filesystem::path extract();
    // extract(), then replaces this process by the new program with the same
    // arguments. Returns only by an exception, after putting the old version back.
    void extract_restart();

private:
    friend class Cliente_Atualizacao;
    Atualizacao() = default;
    bool Falha(Motivo_Falha motivo, const std::string& texto);
    std::filesystem::path Arquivo_Local() const;

    ClientConfig config_;
    bool refresh_ = false;
    std::filesystem::path pasta_dados_;
    std::string url_arquivo_;
    std::string versao_atual_;
    Manifesto manifesto_;
    std::optional<Instalacao> instalacao_;
    std::string erro_;
    std::optional<Motivo_Falha> motivo_;
};
