#include "Cliente_Atualizacao.h"

#include "Assinatura.h"
#include "Desempacota.h"
#include "Http_Atualizacao.h"
#include "Versao.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ASSINATURA_MAX_BYTES = 128;

[[noreturn]] void Lanca(Motivo_Falha motivo, const std::string& texto) { throw Erro_Atualizacao(motivo, texto); }

bool Nome_Canal_Valido(const std::string& s) {
    if (s.empty() || s.size() > 64)
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

std::string Com_Barra(std::string url) {
    if (url.empty() || url.back() != '/')
        url += '/';
    return url;
}

// Reads at most `max` bytes of `caminho`; false when it is longer or unreadable.
bool Le_Arquivo(const fs::path& caminho, std::uint64_t max, std::string& dados) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f)
        return false;
    dados.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad() && dados.size() <= max;
}

std::vector<std::string> Argumentos_Do_Processo() {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string a;
    while (std::getline(f, a, '\0'))
        args.push_back(a);
    return args;
}

}  // namespace

fs::path Pasta_Dados_Padrao(const ClientConfig& config) {
    fs::path base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = fs::path(h) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    return base / config.COMPANY_NAME / config.APP_NAME / "updates";
}

Cliente_Atualizacao::Cliente_Atualizacao(ClientConfig config, bool refresh, fs::path pasta_dados)
    : config_(std::move(config)),
      refresh_(refresh),
      pasta_dados_(std::move(pasta_dados)),
      programa_(Programa_Em_Execucao()) {}

Cliente_Atualizacao::Cliente_Atualizacao(ClientConfig config, bool refresh)
    : Cliente_Atualizacao(config, refresh, Pasta_Dados_Padrao(config)) {}

std::optional<Instalacao> Cliente_Atualizacao::instalacao() const {
    return Detecta_Instalacao(programa_, config_.APP_NAME);
}

std::unique_ptr<Atualizacao> Cliente_Atualizacao::update_check(const std::string& nome, const std::string& versao,
                                                               const std::string& canal) {
    if (nome != config_.APP_NAME)
        Lanca(Motivo_Falha::Configuracao, "the client is configured for " + config_.APP_NAME + ", not " + nome);
    const auto chave = Le_Chave_Publica(config_.PUBLIC_KEY);
    if (!chave)
        Lanca(Motivo_Falha::Configuracao, "the public key is no Ed25519 key");
    const auto atual = Versao::Le(versao);
    if (!atual)
        Lanca(Motivo_Falha::Configuracao, "the running version is no version: " + versao);
    if (!Nome_Canal_Valido(canal))
        Lanca(Motivo_Falha::Configuracao, "bad channel name: " + canal);
    if (config_.UPDATE_URLS.empty())
        Lanca(Motivo_Falha::Configuracao, "no update URL");
    const long tempo = std::max(1, config_.HTTP_TIMEOUT);

    std::string ultimo_erro;
    for (const std::string& base_url : config_.UPDATE_URLS) {
        const std::string pasta = Com_Barra(base_url) + canal + "/";
        std::string texto, assinatura;
        Resposta_Http r = Busca_Texto({pasta + "manifest", tempo, tempo, MANIFESTO_MAX_BYTES}, texto);
        if (r.ok)
            r = Busca_Texto({pasta + "manifest.sig", tempo, tempo, ASSINATURA_MAX_BYTES}, assinatura);
        if (!r.ok) {
            if (r.status == 404)
                return nullptr;  // nothing published on this channel
            ultimo_erro = pasta + ": " + r.erro;
            continue;  // the next server, if any
        }

        if (!Assinatura_Valida(texto, assinatura, *chave))
            Lanca(Motivo_Falha::Assinatura, "the manifest's signature is not valid for the release key");
        std::string erro;
        const auto m = Le_Manifesto(texto, &erro);
        if (!m)
            Lanca(Motivo_Falha::Manifesto, "signed manifest unreadable: " + erro);
        if (m->aplicacao != config_.APP_NAME)
            Lanca(Motivo_Falha::Aplicacao, "manifest of another application: " + m->aplicacao);
        if (m->canal != canal)
            Lanca(Motivo_Falha::Aplicacao, "manifest of another channel: " + m->canal);
        if (Versao::Le(m->versao)->Compara(*atual) <= 0)
            return nullptr;  // the same or an older version: no update

        std::unique_ptr<Atualizacao> a(new Atualizacao);
        a->config_ = config_;
        a->refresh_ = refresh_;
        a->pasta_dados_ = pasta_dados_;
        a->url_arquivo_ = pasta + m->arquivo;
        a->versao_atual_ = versao;
        a->manifesto_ = *m;
        a->instalacao_ = instalacao();
        return a;
    }
    Lanca(Motivo_Falha::Rede, ultimo_erro);
}

std::string Atualizacao::current_version_friendly() const { return Versao_Amigavel(versao_atual_); }

fs::path Atualizacao::Arquivo_Local() const { return pasta_dados_ / manifesto_.arquivo; }

bool Atualizacao::Falha(Motivo_Falha motivo, const std::string& texto) {
    motivo_ = motivo;
    erro_ = texto;
    return false;
}

bool Atualizacao::download() {
    erro_.clear();
    motivo_.reset();
    std::error_code ec;
    fs::create_directories(pasta_dados_, ec);
    if (ec)
        return Falha(Motivo_Falha::Download, "cannot create " + pasta_dados_.string() + ": " + ec.message());
    fs::permissions(pasta_dados_, fs::perms::owner_all, fs::perm_options::replace, ec);

    const fs::path destino = Arquivo_Local();
    if (!refresh_ && fs::is_regular_file(destino, ec)) {
        std::string dados;
        if (Le_Arquivo(destino, manifesto_.tamanho, dados) && dados.size() == manifesto_.tamanho) {
            Sha256 h;
            h.Adiciona(dados.data(), dados.size());
            if (h.Hex() == manifesto_.sha256)
                return true;  // verified copy from an earlier try
        }
    }
    fs::remove(destino, ec);

    const fs::path parcial = destino.string() + ".part";
    const long tempo = std::max(1, config_.HTTP_TIMEOUT);
    // Stalls are cut by the low-speed limit; the whole transfer may take as
    // long as the archive needs at a slow but steady 16 KiB/s.
    const long total = tempo + static_cast<long>(manifesto_.tamanho / (16 * 1024)) + 1;
    const int tentativas = 1 + std::max(0, config_.MAX_DOWNLOAD_RETRIES);
    for (int t = 0; t < tentativas; ++t) {
        std::ofstream f(parcial, std::ios::binary | std::ios::trunc);
        if (!f)
            return Falha(Motivo_Falha::Download, "cannot write " + parcial.string());
        Sha256 h;
        const Resposta_Http r =
            Busca_Http({url_arquivo_, tempo, total, manifesto_.tamanho}, [&](const char* d, std::size_t n) {
                h.Adiciona(d, n);
                f.write(d, static_cast<std::streamsize>(n));
                return static_cast<bool>(f);
            });
        f.close();
        if (!r.ok) {
            fs::remove(parcial, ec);
            if (r.excedeu)
                return Falha(Motivo_Falha::Download, "archive longer than the manifest says: " + r.erro);
            Falha(Motivo_Falha::Rede, r.erro);
            if (r.transitoria)
                continue;
            return false;
        }
        if (r.bytes != manifesto_.tamanho) {
            fs::remove(parcial, ec);
            return Falha(Motivo_Falha::Download, "archive of " + std::to_string(r.bytes) +
                                                     " bytes, the manifest says " + std::to_string(manifesto_.tamanho));
        }
        if (h.Hex() != manifesto_.sha256) {
            fs::remove(parcial, ec);
            return Falha(Motivo_Falha::Download, "the archive's SHA-256 differs from the manifest's");
        }
        if (!f.good()) {
            fs::remove(parcial, ec);
            return Falha(Motivo_Falha::Download, "cannot write " + parcial.string());
        }
        fs::rename(parcial, destino, ec);
        if (ec)
            return Falha(Motivo_Falha::Download, "cannot keep the archive: " + ec.message());
        return true;
    }
    return false;
}

fs::path Atualizacao::extract() {
    if (!instalacao_)
        Lanca(Motivo_Falha::Instalacao, "not a packaged installation");
    const Instalacao& inst = *instalacao_;

    // The archive is read once into memory and checked again there, so what
    // is unpacked is exactly what was verified.
    std::string dados;
    if (!Le_Arquivo(Arquivo_Local(), manifesto_.tamanho, dados) || dados.size() != manifesto_.tamanho)
        Lanca(Motivo_Falha::Download, "the downloaded archive is missing or of another size");
    Sha256 h;
    h.Adiciona(dados.data(), dados.size());
    if (h.Hex() != manifesto_.sha256)
        Lanca(Motivo_Falha::Download, "the downloaded archive's SHA-256 differs from the manifest's");

    const fs::path versoes = inst.pasta_app / "versions";
    std::string modelo = (versoes / ".novo-XXXXXX").string();
    if (!::mkdtemp(modelo.data()))
        Lanca(Motivo_Falha::Instalacao, "cannot create a folder in " + versoes.string());
    const fs::path novo = modelo;
    std::error_code ec;
    try {
        Desempacota(dados, novo);
        const fs::path programa = novo / config_.APP_NAME;
        struct stat st {};
        if (::lstat(programa.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
            Lanca(Motivo_Falha::Arquivo, "the archive holds no program " + config_.APP_NAME);
        if (!fs::is_regular_file(fs::symlink_status(novo / MARCADOR_PACOTE)))
            Lanca(Motivo_Falha::Arquivo, "the archive is no installed version (no marker)");
    } catch (...) {
        fs::remove_all(novo, ec);
        throw;
    }

    fs::path final = versoes / manifesto_.versao;
    for (int n = 2; fs::exists(fs::symlink_status(final)); ++n)
        final = versoes / (manifesto_.versao + "-" + std::to_string(n));
    fs::rename(novo, final, ec);
    if (ec) {
        fs::remove_all(novo, ec);
        Lanca(Motivo_Falha::Instalacao, "cannot name the new version folder: " + ec.message());
    }
    try {
        Troca_Versao_Atual(inst.pasta_app, final);
    } catch (...) {
        fs::remove_all(final, ec);
        throw;
    }
    fs::remove(Arquivo_Local(), ec);
    return inst.pasta_app / "current" / config_.APP_NAME;
}

void Atualizacao::extract_restart() {
    const fs::path programa = extract();
    std::vector<std::string> args = Argumentos_Do_Processo();
    if (args.empty())
        args.push_back(programa.string());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::error_code ec;
    const fs::path pasta_nova = fs::canonical(programa, ec).parent_path();
    ::execv(programa.c_str(), argv.data());
    // Not started: the old version becomes current again and the new one goes.
    const std::string erro = std::strerror(errno);
    Troca_Versao_Atual(instalacao_->pasta_app, instalacao_->pasta_versao);
    if (!pasta_nova.empty() && pasta_nova != instalacao_->pasta_versao)
        fs::remove_all(pasta_nova, ec);
    Lanca(Motivo_Falha::Instalacao, "cannot start " + programa.string() + ": " + erro);
}
