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
//      past the size the manifest says or the whole download (all tries)
//      outlasts Prazo_Download_s, and keeps it only when size and SHA-256 match;
//   3. unpacks it into a fresh folder beside the installed version and starts
//      it there on trial (Instalacao.h); the new version makes itself current
//      once its first window is shown (Confirma_Inicio), and a trial that never
//      got so far is put aside by the next start of the previous version
//      (Prepara_Inicio).
// Any failure leaves the running version and its files as they were. An
// archive that was refused for its contents, and the archive of a version
// that did not confirm its start, are remembered (by SHA-256, in the data
// folder) and never offered again.
//
// The refresh flag: true downloads the archive again even when a verified copy
// of it is already in the data folder from an earlier, interrupted update.

#include "Erro_Atualizacao.h"
#include "Instalacao.h"
#include "Manifesto.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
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

// The longest the whole download of an archive of `tamanho` bytes may take,
// all its tries together, in seconds: five request time-outs plus the time
// the archive needs at VELOCIDADE_MEDIA_MINIMA.
constexpr std::uint64_t VELOCIDADE_MEDIA_MINIMA = 64 * 1024;  // bytes per second
long Prazo_Download_s(std::uint64_t tamanho, int http_timeout);

// What the start of a packaged run found (Cliente_Atualizacao::Prepara_Inicio).
enum class Inicio_Versao {
    Normal,         // the current version; nothing on trial
    Em_Teste,       // this process is the version on trial
    Teste_Rodando,  // the current version, while a version on trial still runs
};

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

    // At the start of a packaged run, before the update check. The version on
    // trial keeps a lock for as long as it runs. The current version that finds
    // a trial no longer running and not confirmed puts it aside: its folder
    // goes, its archive is remembered as refused, and one console line says so.
    Inicio_Versao Prepara_Inicio(std::ostream& console);
    // The version on trial has shown its first window: it becomes current, and
    // only it and the previous version stay installed. Nothing in any other run.
    // Throws Erro_Atualizacao when the switch fails (the trial then stays).
    void Confirma_Inicio();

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
    // `progresso` (bytes so far, whole size) is called while it runs; returning
    // false cancels it (motivo() Cancelado).
    bool download(const std::function<bool(std::uint64_t, std::uint64_t)>& progresso = {});
    const std::string& erro() const { return erro_; }
    std::optional<Motivo_Falha> motivo() const { return motivo_; }

    // Unpacks the downloaded archive into a new version folder (mode 0755)
    // beside the installed version and names it the version on trial, which
    // `current` is not yet; returns the new program's path. Throws
    // Erro_Atualizacao (and leaves the installation as it was) on any failure;
    // an archive refused for its contents is deleted and remembered as refused.
    std::filesystem::path extract();
    // extract(), then replaces this process by the new program with the same
    // arguments. Returns only by an exception, after removing the trial.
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
