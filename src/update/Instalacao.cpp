#include "Instalacao.h"

#include "Erro_Atualizacao.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>

namespace fs = std::filesystem;

std::optional<Instalacao> Detecta_Instalacao(const fs::path& programa, const std::string& nome_app) {
    std::error_code ec;
    if (programa.filename() != nome_app)
        return std::nullopt;
    const fs::path versao = programa.parent_path();
    const fs::path versoes = versao.parent_path();
    if (versoes.filename() != "versions" || !fs::is_regular_file(versao / MARCADOR_PACOTE, ec))
        return std::nullopt;
    const fs::path app = versoes.parent_path();
    const fs::path atual = app / "current";
    if (!fs::is_symlink(atual, ec))
        return std::nullopt;
    const fs::path destino = fs::canonical(atual, ec);
    if (ec || destino != fs::canonical(versao, ec) || ec)
        return std::nullopt;
    return Instalacao{app, destino};
}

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
    const int d = ::open(pasta_app.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}
