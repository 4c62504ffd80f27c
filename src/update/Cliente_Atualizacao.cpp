/*
 * Carries an update from the server's signed manifest to a running new version. update_check
 * fetches and verifies the manifest and hands back an Atualizacao; its download stores the
 * verified archive in the data folder, and extract unpacks it into a new folder under versions and
 * records it as on trial. extract_restart then replaces the process with that version. At the next
 * start Prepara_Inicio tells a trial that is running from one that ended unconfirmed, which it
 * undoes, while Confirma_Inicio makes the trial version current. The processes agree through the
 * em-teste file and the lock on it.
 */
#include "Cliente_Atualizacao.h"

#include "Assinatura.h"
#include "Desempacota.h"
#include "Http_Atualizacao.h"
#include "Versao.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Room for the 86 characters of a signature and its line feed, with some to spare.
constexpr std::size_t ASSINATURA_MAX_BYTES = 128;

[[noreturn]] void Lanca(Motivo_Falha motivo, const std::string& texto) { throw Erro_Atualizacao(motivo, texto); }

// The channel becomes a folder in the URL, so slashes and dots are refused: "beta-2" passes,
// "../beta" does not.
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

// SHA-256s of archives never to be offered again: refused for their contents,
// or of a version that did not confirm its start. One per line.
constexpr const char* ARQUIVO_RECUSADAS = "recusadas";

// A missing or unreadable list counts as empty: nothing is refused.
bool Recusada(const fs::path& pasta_dados, const std::string& sha256) {
    std::ifstream f(pasta_dados / ARQUIVO_RECUSADAS);
    std::string linha;
    while (std::getline(f, linha))
        if (linha == sha256)
            return true;
    return false;
}

void Marca_Recusada(const fs::path& pasta_dados, const std::string& sha256) {
    std::error_code ec;
    fs::create_directories(pasta_dados, ec);
    // Checking first keeps one line per digest, so marking the same archive again, as after an
    // interrupted cleanup, changes nothing.
    if (!Recusada(pasta_dados, sha256))
        std::ofstream(pasta_dados / ARQUIVO_RECUSADAS, std::ios::app) << sha256 << '\n';
}

// The lock the version on trial holds on <app>/em-teste while it runs (the
// system drops it when the process ends, however it ends).
int g_trava_teste = -1;

std::vector<std::string> Argumentos_Do_Processo() {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string a;
    // Each argument in cmdline ends with a zero byte, so splitting there keeps spaces and empty
    // arguments: "prog", "-x", "" come back as three entries.
    while (std::getline(f, a, '\0'))
        args.push_back(a);
    return args;
}

}  // namespace

// XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME gives ~/.local/share, and
// without either the temporary folder is used.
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

// config is copied, not moved, because the same call also reads it for the folder and C++ does not
// fix the order in which arguments are evaluated.
Cliente_Atualizacao::Cliente_Atualizacao(ClientConfig config, bool refresh)
    : Cliente_Atualizacao(config, refresh, Pasta_Dados_Padrao(config)) {}

std::optional<Instalacao> Cliente_Atualizacao::instalacao() const {
    return Detecta_Instalacao(programa_, config_.APP_NAME);
}

// Returns nullptr when there is nothing to offer and throws Erro_Atualizacao when the check itself
// fails. The settings are checked before any request. The servers are tried in order, but only a
// failed fetch leads to the next one; a 404, a bad signature or a wrong manifest ends the check at
// once.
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
        Resposta_Http r = Busca_Texto({pasta + "manifest", tempo, tempo, MANIFESTO_MAX_BYTES, {}}, texto);
        // The signature is fetched only after the manifest arrived, and from the same folder, so
        // the pair comes from one server. r then holds the outcome of the last request made.
        if (r.ok)
            r = Busca_Texto({pasta + "manifest.sig", tempo, tempo, ASSINATURA_MAX_BYTES, {}}, assinatura);
        if (!r.ok) {
            if (r.status == 404)
                return nullptr;  // nothing published on this channel
            ultimo_erro = pasta + ": " + r.erro;
            continue;  // the next server, if any
        }

        // The signature covers the raw text, so it is checked before anything in the manifest is
        // parsed or believed.
        if (!Assinatura_Valida(texto, assinatura, *chave))
            Lanca(Motivo_Falha::Assinatura, "the manifest's signature is not valid for the release key");
        std::string erro;
        const auto m = Le_Manifesto(texto, &erro);
        if (!m)
            Lanca(Motivo_Falha::Manifesto, "signed manifest unreadable: " + erro);
        // A valid signature only proves the key. The same key may sign other applications or
        // channels, so both names must match as well.
        if (m->aplicacao != config_.APP_NAME)
            Lanca(Motivo_Falha::Aplicacao, "manifest of another application: " + m->aplicacao);
        if (m->canal != canal)
            Lanca(Motivo_Falha::Aplicacao, "manifest of another channel: " + m->canal);
        if (Versao::Le(m->versao)->Compara(*atual) <= 0)
            return nullptr;  // the same or an older version: no update
        if (Recusada(pasta_dados_, m->sha256))
            return nullptr;  // refused before: not offered again

        std::unique_ptr<Atualizacao> a(new Atualizacao);
        a->config_ = config_;
        a->refresh_ = refresh_;
        a->pasta_dados_ = pasta_dados_;
        // The archive is taken from the server folder that supplied the accepted manifest.
        a->url_arquivo_ = pasta + m->arquivo;
        a->versao_atual_ = versao;
        a->manifesto_ = *m;
        // May be empty when the program does not run from a packaged installation; download still
        // works then, but extract throws.
        a->instalacao_ = instalacao();
        return a;
    }
    // Reached only when every server failed; the message is that of the last one.
    Lanca(Motivo_Falha::Rede, ultimo_erro);
}

long Prazo_Download_s(std::uint64_t tamanho, int http_timeout) {
    // Five timeouts plus the time the size needs at the slowest accepted average speed. A timeout
    // of 0 counts as 1, so the result is at least 5 s.
    return 5L * std::max(1, http_timeout) + static_cast<long>(tamanho / VELOCIDADE_MEDIA_MINIMA);
}

// Call this early in the start. The version on trial takes the lock and keeps it; another version
// tests that lock to learn whether the trial still runs, and cleans up after it if not.
Inicio_Versao Cliente_Atualizacao::Prepara_Inicio(std::ostream& console) {
    const auto inst = instalacao();
    if (!inst)
        return Inicio_Versao::Normal;
    const fs::path arquivo_teste = inst->pasta_app / ARQUIVO_EM_TESTE;
    if (inst->em_teste) {
        // Taken once per process. The descriptor stays open on purpose: closing it would release
        // the lock and make the running trial look finished.
        if (g_trava_teste < 0) {
            g_trava_teste = ::open(arquivo_teste.c_str(), O_RDONLY | O_CLOEXEC);
            if (g_trava_teste >= 0)
                ::flock(g_trava_teste, LOCK_EX | LOCK_NB);
        }
        return Inicio_Versao::Em_Teste;
    }
    const auto teste = Le_Em_Teste(inst->pasta_app);
    if (!teste)
        return Inicio_Versao::Normal;
    const int fd = ::open(arquivo_teste.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Inicio_Versao::Normal;
    // LOCK_NB makes this a test rather than a wait: failing to get the lock is taken to mean that
    // the trial is still running.
    const bool livre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!livre) {
        ::close(fd);
        return Inicio_Versao::Teste_Rodando;
    }
    // Ended without confirming its start: the current version stays.
    std::error_code ec;
    const fs::path pasta_teste = inst->pasta_app / "versions" / teste->pasta;
    // The folder this process runs from is spared even if the trial file names it.
    if (fs::canonical(pasta_teste, ec) != inst->pasta_versao)
        fs::remove_all(pasta_teste, ec);
    Marca_Recusada(pasta_dados_, teste->sha256);
    // Removed last: if the cleanup is cut short before this, the file still names the trial and
    // the next start repeats the steps, which do no harm when done twice.
    fs::remove(arquivo_teste, ec);
    ::close(fd);
    console << "update " << teste->pasta << " did not confirm its start: back to "
            << inst->pasta_versao.filename().string() << std::endl;
    return Inicio_Versao::Normal;
}

// Does nothing unless this process is the version on trial.
void Cliente_Atualizacao::Confirma_Inicio() {
    const auto inst = instalacao();
    if (!inst || !inst->em_teste)
        return;
    std::error_code ec;
    // Read before the switch below; afterwards `current` would lead to the new version and the
    // previous one could not be kept. On an error the path is empty and only the new version is
    // kept.
    const fs::path anterior = fs::canonical(inst->pasta_app / "current", ec);
    // Comes before the trial file is removed, so if it throws, the trial is still on record.
    Troca_Versao_Atual(inst->pasta_app, inst->pasta_versao);
    fs::remove(inst->pasta_app / ARQUIVO_EM_TESTE, ec);
    std::vector<std::string> manter = {inst->pasta_versao.filename().string()};
    if (!anterior.empty())
        manter.push_back(anterior.filename().string());
    Poda_Versoes(inst->pasta_app, manter);
    if (g_trava_teste >= 0) {
        ::close(g_trava_teste);
        g_trava_teste = -1;
    }
}

std::string Atualizacao::current_version_friendly() const { return Versao_Amigavel(versao_atual_); }

fs::path Atualizacao::Arquivo_Local() const { return pasta_dados_ / manifesto_.arquivo; }

// Always returns false, so that callers can record the reason and leave in one statement.
bool Atualizacao::Falha(Motivo_Falha motivo, const std::string& texto) {
    motivo_ = motivo;
    erro_ = texto;
    return false;
}

// True means the archive lies at Arquivo_Local() with the size and SHA-256 of the manifest. On
// false, motivo_ and erro_ hold the reason.
bool Atualizacao::download(const std::function<bool(std::uint64_t, std::uint64_t)>& progresso) {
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
    // From here on the final name stays free until a download has passed every check; until then
    // the bytes live in the .part file.
    fs::remove(destino, ec);

    const fs::path parcial = destino.string() + ".part";
    const long tempo = std::max(1, config_.HTTP_TIMEOUT);
    // Stalls are cut by the low-speed limit; the whole download, every try
    // together, by one deadline.
    const long prazo_s = Prazo_Download_s(manifesto_.tamanho, config_.HTTP_TIMEOUT);
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(prazo_s);
    // MAX_DOWNLOAD_RETRIES of 2 gives three tries; a negative value still gives one.
    const int tentativas = 1 + std::max(0, config_.MAX_DOWNLOAD_RETRIES);
    for (int t = 0; t < tentativas; ++t) {
        const auto resta = std::chrono::duration_cast<std::chrono::seconds>(prazo - std::chrono::steady_clock::now());
        // The time left is cut to whole seconds, so 0.9 s counts as 0 and no further try begins.
        if (resta.count() < 1)
            return Falha(Motivo_Falha::Rede, "the download took longer than " + std::to_string(prazo_s) + " s");
        std::ofstream f(parcial, std::ios::binary | std::ios::trunc);
        if (!f)
            return Falha(Motivo_Falha::Download, "cannot write " + parcial.string());
        // A new hash and a truncated file for each try: nothing is resumed from the one before.
        Sha256 h;
        // The time left becomes this request's total limit, and the manifest's size its byte
        // limit.
        Pedido_Http pedido{url_arquivo_, tempo, static_cast<long>(resta.count()), manifesto_.tamanho, {}};
        if (progresso)
            pedido.progresso = [&](std::uint64_t bytes) { return progresso(bytes, manifesto_.tamanho); };
        const Resposta_Http r = Busca_Http(pedido, [&](const char* d, std::size_t n) {
            h.Adiciona(d, n);
            f.write(d, static_cast<std::streamsize>(n));
            return static_cast<bool>(f);
        });
        // Closing writes out what is still buffered, so a full disk shows in the stream's state,
        // which is tested further down.
        f.close();
        if (!r.ok) {
            fs::remove(parcial, ec);
            if (r.cancelada)
                return Falha(Motivo_Falha::Cancelado, "download cancelled");
            if (r.excedeu)
                return Falha(Motivo_Falha::Download, "archive longer than the manifest says: " + r.erro);
            // Recorded before the retry decision, so when the tries run out the final return false
            // already has its reason.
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
        // Needed besides the digest, which was computed from the received bytes and says nothing
        // about what reached the disk.
        if (!f.good()) {
            fs::remove(parcial, ec);
            return Falha(Motivo_Falha::Download, "cannot write " + parcial.string());
        }
        fs::rename(parcial, destino, ec);
        if (ec)
            return Falha(Motivo_Falha::Download, "cannot keep the archive: " + ec.message());
        // The result is ignored: the archive is already in place, so cancelling no longer has an
        // effect.
        if (progresso)
            progresso(r.bytes, manifesto_.tamanho);  // the whole, shown before the window goes
        return true;
    }
    return false;
}

// Unpacks into a temporary folder, checks the result, gives it its final name and records the
// trial, returning the new program's path. `current` is left alone. Each failure removes the
// folder made so far and throws.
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
    // Created inside versions so that the later rename stays on one file system and the final name
    // appears only once the folder is complete.
    std::string modelo = (versoes / ".novo-XXXXXX").string();
    if (!::mkdtemp(modelo.data()))
        Lanca(Motivo_Falha::Instalacao, "cannot create a folder in " + versoes.string());
    const fs::path novo = modelo;
    std::error_code ec;
    // mkdtemp makes it the owner's only; every user of the installation runs it.
    fs::permissions(novo, fs::perms(0755), ec);
    try {
        Desempacota(dados, novo);
        const fs::path programa = novo / config_.APP_NAME;
        // lstat does not follow links, so a symbolic link in the program's place is refused, as is
        // a file its owner cannot execute.
        struct stat st {};
        if (::lstat(programa.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
            Lanca(Motivo_Falha::Arquivo, "the archive holds no program " + config_.APP_NAME);
        if (!fs::is_regular_file(fs::symlink_status(novo / MARCADOR_PACOTE)))
            Lanca(Motivo_Falha::Arquivo, "the archive is no installed version (no marker)");
    } catch (const Erro_Atualizacao& e) {
        fs::remove_all(novo, ec);
        // Other reasons, such as trouble with the installation, may pass, so the archive is kept
        // for another try.
        if (e.motivo() == Motivo_Falha::Arquivo) {
            // The same bytes would be refused again: not kept, not offered again.
            fs::remove(Arquivo_Local(), ec);
            Marca_Recusada(pasta_dados_, manifesto_.sha256);
        }
        throw;
    } catch (...) {
        fs::remove_all(novo, ec);
        throw;
    }

    fs::path final = versoes / manifesto_.versao;
    // symlink_status also counts a dangling link as taken. If 1.4.0 exists the folder becomes
    // 1.4.0-2, then 1.4.0-3.
    for (int n = 2; fs::exists(fs::symlink_status(final)); ++n)
        final = versoes / (manifesto_.versao + "-" + std::to_string(n));
    fs::rename(novo, final, ec);
    if (ec) {
        fs::remove_all(novo, ec);
        Lanca(Motivo_Falha::Instalacao, "cannot name the new version folder: " + ec.message());
    }
    try {
        // Written after the rename because it records the final folder name, which may carry a
        // suffix. If it fails, the folder goes too, since no trial record would lead to it.
        Escreve_Em_Teste(inst.pasta_app, {final.filename().string(), manifesto_.sha256});
    } catch (...) {
        fs::remove_all(final, ec);
        throw;
    }
    fs::remove(Arquivo_Local(), ec);
    return final / config_.APP_NAME;
}

// Returns only by throwing: on success execv replaces this process, keeping its process id and its
// original arguments, with the new program.
void Atualizacao::extract_restart() {
    const fs::path programa = extract();
    std::vector<std::string> args = Argumentos_Do_Processo();
    if (args.empty())
        args.push_back(programa.string());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here to the execv.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv discards whatever is still buffered in this process, so pending output is written
    // first.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::execv(programa.c_str(), argv.data());
    // Not started: the trial ends here, and `current` was never changed.
    const std::string erro = std::strerror(errno);
    std::error_code ec;
    fs::remove(instalacao_->pasta_app / ARQUIVO_EM_TESTE, ec);
    fs::remove_all(programa.parent_path(), ec);
    Lanca(Motivo_Falha::Instalacao, "cannot start " + programa.string() + ": " + erro);
}
