/*
 * Works out from paths and links alone which installed version is running, and changes which one
 * runs next. Detecta_Instalacao compares the program's folder with the target of `current` and
 * then with the folder Le_Em_Teste names. The writers prepare a new file or link under a temporary
 * dotted name and rename it into place, so a reader meets the old state or the new one.
 */
#include "Instalacao.h"

#include "Erro_Atualizacao.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

std::optional<Instalacao> Detecta_Instalacao(const fs::path& programa, const std::string& nome_app) {
    std::error_code ec;
    if (programa.filename() != nome_app)
        return std::nullopt;
    const fs::path versao = programa.parent_path();
    const fs::path versoes = versao.parent_path();
    // For <app>/versions/1.0.5/Doza_TQ4, `versao` ends in 1.0.5 and `versoes` in versions.
    if (versoes.filename() != "versions" || !fs::is_regular_file(versao / MARCADOR_PACOTE, ec))
        return std::nullopt;
    const fs::path app = versoes.parent_path();
    const fs::path atual = app / "current";
    if (!fs::is_symlink(atual, ec))
        return std::nullopt;
    const fs::path propria = fs::canonical(versao, ec);
    if (ec)
        return std::nullopt;
    const fs::path destino = fs::canonical(atual, ec);
    // `current` is tried first: a version that is already current is not on trial, even if
    // em-teste still names it. A dangling link only fails this test, and the trial is still looked
    // at.
    if (!ec && destino == propria)
        return Instalacao{app, propria, false};
    const auto teste = Le_Em_Teste(app);
    if (teste && propria == fs::canonical(versoes / teste->pasta, ec) && !ec)
        return Instalacao{app, propria, true};
    return std::nullopt;
}

std::optional<Versao_Em_Teste> Le_Em_Teste(const fs::path& pasta_app) {
    std::ifstream f(pasta_app / ARQUIVO_EM_TESTE);
    Versao_Em_Teste t;
    if (!std::getline(f, t.pasta) || !std::getline(f, t.sha256))
        return std::nullopt;
    // A plain folder name under versions/, nothing else.
    if (t.pasta.empty() || t.pasta[0] == '.' || t.pasta.find('/') != std::string::npos)
        return std::nullopt;
    return t;
}

void Escreve_Em_Teste(const fs::path& pasta_app, const Versao_Em_Teste& t) {
    const fs::path novo = pasta_app / (std::string(".") + ARQUIVO_EM_TESTE + "-novo");
    {
        std::ofstream f(novo, std::ios::trunc);
        f << t.pasta << '\n' << t.sha256 << '\n';
        // Flushed so that a full disk shows up before the rename replaces the old file; the block
        // closes the stream first.
        f.flush();
        if (!f)
            throw Erro_Atualizacao(Motivo_Falha::Instalacao, "cannot write " + novo.string());
    }
    std::error_code ec;
    fs::rename(novo, pasta_app / ARQUIVO_EM_TESTE, ec);
    if (ec) {
        fs::remove(novo, ec);
        throw Erro_Atualizacao(Motivo_Falha::Instalacao, "cannot name the version on trial: " + ec.message());
    }
}

void Poda_Versoes(const fs::path& pasta_app, const std::vector<std::string>& manter) {
    std::error_code ec;
    // Collected first and removed afterwards, because deleting entries during the walk leaves it
    // unspecified what the iterator still sees. Removal errors are ignored, so a folder may
    // remain.
    std::vector<fs::path> sobram;
    for (const auto& e : fs::directory_iterator(pasta_app / "versions", ec)) {
        const std::string nome = e.path().filename().string();
        if (!nome.empty() && nome[0] != '.' && std::find(manter.begin(), manter.end(), nome) == manter.end())
            sobram.push_back(e.path());
    }
    for (const fs::path& p : sobram)
        fs::remove_all(p, ec);
}

// Empty when the link cannot be read.
fs::path Programa_Em_Execucao() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return fs::weakly_canonical(p, ec);
}

void Troca_Versao_Atual(const fs::path& pasta_app, const fs::path& versao) {
    std::random_device rd;
    const fs::path novo = pasta_app / (".current-" + std::to_string(rd()));
    // A relative target, such as versions/1.0.6, keeps working when the application folder is
    // moved. `versao` must not end in a slash, or filename() is empty.
    const fs::path alvo = fs::path("versions") / versao.filename();
    std::error_code ec;
    fs::create_symlink(alvo, novo, ec);
    if (ec)
        throw Erro_Atualizacao(Motivo_Falha::Instalacao,
                               "cannot create the link " + novo.string() + ": " + ec.message());
    fs::rename(novo, pasta_app / "current", ec);
    if (ec) {
        fs::remove(novo);
        throw Erro_Atualizacao(Motivo_Falha::Instalacao, "cannot switch to " + alvo.string() + ": " + ec.message());
    }
    // Syncing the folder makes the rename last through a power cut. The switch is already done, so
    // a failure to open it is not reported.
    const int d = ::open(pasta_app.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}
