// An installed Doza_TQ4 1.0.5 and a local update server: the program updates
// itself to a published 1.0.6 on Yes and restarts as 1.0.6; a tampered update
// leaves it as it was. The real programs' start never finds an update on an
// empty server, and Software_TQ never asks.

#include "Apoio_Atualizacao.h"
#include "ChildProcess.h"
#include "chave_teste.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string Le(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Env_LSan() { return "suppressions=" TQ_LSAN_SUPP; }

const char* const LINHAS_ATUALIZACAO[] = {"downloaded Disponivel", "not frozen",    "Inicio downloaded",
                                          "erro downloaded",       "downloaded ok", "extract ok",
                                          "erro extract",          "question:",     "frame:"};

int Conta(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

class AtualizacaoInstalada : public ::testing::Test {
protected:
    void SetUp() override {
        raiz_ = pasta_.caminho() / "inst";
        const fs::path versao = raiz_ / "Doza_TQ4" / "versions" / "1.0.5";
        fs::create_directories(versao);
        fs::copy_file(E2E_105, versao / "Doza_TQ4");
        std::ofstream(versao / "tq-pacote") << "";
        fs::create_symlink("versions/1.0.5", raiz_ / "Doza_TQ4" / "current");
        fs::create_directories(pasta_.caminho() / "work");
        antes_ = Retrato(raiz_);

        // The 1.0.6 version folder as the package has it.
        arquivo_ = pasta_.caminho() / "Doza_TQ4-1.0.6.tar.gz";
        std::ofstream(arquivo_, std::ios::binary) << Monta_Tar_Gz(
            {{Entrada_Tar::Arquivo, "Doza_TQ4", Le(E2E_106), 0755}, {Entrada_Tar::Arquivo, "tq-pacote", "", 0644}});
    }

    // update_publish with `chave` into pub/, served under /Doza_Tq4/stable/.
    void Publica(const fs::path& chave) {
        ChildProcess p({UPDATE_PUBLISH, "publish", chave.string(), "Doza_TQ4", "stable", "1.0.6", arquivo_.string(),
                        (pasta_.caminho() / "pub").string()});
        ASSERT_TRUE(p.started()) << p.error();
        const int st = p.wait(30);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << p.output();
        servidor_.Publica_Pasta("/Doza_Tq4/stable/", (pasta_.caminho() / "pub").string());
    }

    // Runs `programa` with `args` against the local server; returns its output.
    std::string Executa(const std::string& programa, std::vector<std::string> args, int* codigo = nullptr) {
        args.insert(args.begin(), programa);
        ChildProcess p(args, {(pasta_.caminho() / "work").string(),
                              "",
                              {{"QT_QPA_PLATFORM", "offscreen"},
                               {"TQ_UPDATE_URL", servidor_.url("/Doza_Tq4/")},
                               {"XDG_DATA_HOME", (pasta_.caminho() / "data").string()},
                               {"LSAN_OPTIONS", Env_LSan()}}});
        EXPECT_TRUE(p.started()) << p.error();
        const int st = p.wait(120);
        EXPECT_TRUE(WIFEXITED(st)) << "status " << st << "\n" << p.output();
        if (codigo)
            *codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return p.output();
    }

    std::string Instalado() const { return (raiz_ / "Doza_TQ4" / "current" / "Doza_TQ4").string(); }

    Pasta_Temporaria pasta_;
    Servidor_Atualizacao servidor_;
    fs::path raiz_, arquivo_;
    std::map<std::string, std::string> antes_;
};

}  // namespace

TEST_F(AtualizacaoInstalada, UpdatesItselfOnYesAndRestartsAsTheNewVersion) {
    const fs::path versoes = raiz_ / "Doza_TQ4" / "versions";
    for (const char* velha : {"1.0.3", "1.0.4"})
        fs::create_directories(versoes / velha);
    Publica(TQ_CHAVE_TESTE_SECRETA);
    EXPECT_EQ(Executa(Instalado(), {"--version"}), "Doza_TQ4 1.0.5\n");

    int codigo = -1;
    const std::string saida = Executa(Instalado(), {"--quit-after-show"}, &codigo);
    EXPECT_EQ(codigo, 0) << saida;
    const std::string esperado =
        "frame: Doza_TQ4 1.0.5\n"
        "downloaded Disponivel\n"
        "question: Doza_TQ4 Updater | Você está executando a versão 1.0.5 a versão 1.0.6 está disponível. Gostaria de "
        "atualizar?\n"
        "Inicio downloaded\n"
        "downloaded ok\n";
    EXPECT_EQ(saida.find(esperado), 0u) << saida;
    // The new process found nothing newer and started its GUI.
    EXPECT_EQ(Conta(saida, "question:"), 1) << saida;
    EXPECT_EQ(Conta(saida, "extract ok"), 0) << saida;
    EXPECT_NE(saida.find("shown\n"), std::string::npos) << saida;

    // The new version confirmed its start once its window was shown: it is
    // current, and only it and the previous version are kept.
    EXPECT_EQ(fs::read_symlink(raiz_ / "Doza_TQ4" / "current"), fs::path("versions/1.0.6"));
    EXPECT_FALSE(fs::exists(raiz_ / "Doza_TQ4" / "em-teste"));
    EXPECT_EQ(Executa(Instalado(), {"--version"}), "Doza_TQ4 1.0.6\n");
    EXPECT_EQ(Le(versoes / "1.0.5" / "Doza_TQ4"), Le(E2E_105));
    std::vector<std::string> pastas;
    for (const auto& e : fs::directory_iterator(versoes))
        pastas.push_back(e.path().filename().string());
    std::sort(pastas.begin(), pastas.end());
    EXPECT_EQ(pastas, (std::vector<std::string>{"1.0.5", "1.0.6"}));
    EXPECT_EQ(fs::status(versoes / "1.0.6").permissions() & fs::perms(0055), fs::perms(0055));
    EXPECT_EQ(servidor_.Pedidos("/Doza_Tq4/stable/Doza_TQ4-1.0.6.tar.gz"), 1);
}

// A new version that starts but dies before its first window (here a script
// that exits at once, as a program missing a library would): `current` never
// moved, and the next start runs the previous version, which says so once and
// does not offer the same update again.
TEST_F(AtualizacaoInstalada, ANewVersionThatDiesBeforeItsWindowIsLeftAtTheNextStart) {
    std::ofstream(arquivo_, std::ios::binary | std::ios::trunc)
        << Monta_Tar_Gz({{Entrada_Tar::Arquivo, "Doza_TQ4", "#!/bin/sh\necho new version dying\nexit 3\n", 0755},
                         {Entrada_Tar::Arquivo, "tq-pacote", "", 0644}});
    Publica(TQ_CHAVE_TESTE_SECRETA);
    const fs::path app = raiz_ / "Doza_TQ4";

    int codigo = -1;
    std::string saida = Executa(Instalado(), {"--quit-after-show"}, &codigo);
    EXPECT_EQ(codigo, 3) << saida;
    EXPECT_NE(saida.find("downloaded ok\nnew version dying\n"), std::string::npos) << saida;
    EXPECT_EQ(fs::read_symlink(app / "current"), fs::path("versions/1.0.5"));

    const std::string linha = "update 1.0.6 did not confirm its start: back to 1.0.5\n";
    saida = Executa(Instalado(), {"--quit-after-show"}, &codigo);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(saida.find(linha), 0u) << saida;
    EXPECT_EQ(Conta(saida, "did not confirm"), 1) << saida;
    EXPECT_EQ(Conta(saida, "question:"), 0) << saida;
    EXPECT_NE(saida.find("shown\n"), std::string::npos) << saida;
    EXPECT_EQ(Retrato(raiz_), antes_);

    saida = Executa(Instalado(), {"--quit-after-show"}, &codigo);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(Conta(saida, "did not confirm"), 0) << saida;
    EXPECT_EQ(Conta(saida, "question:"), 0) << saida;
    EXPECT_NE(saida.find("shown\n"), std::string::npos) << saida;
    EXPECT_EQ(servidor_.Pedidos("/Doza_Tq4/stable/Doza_TQ4-1.0.6.tar.gz"), 1);
}

TEST_F(AtualizacaoInstalada, AnUpdateSignedByAnotherKeyIsNeverOffered) {
    // A key pair made now, not the one compiled into the program.
    const fs::path outra = pasta_.caminho() / "outra.sec";
    ChildProcess k({UPDATE_PUBLISH, "keygen", outra.string()});
    ASSERT_TRUE(k.started());
    ASSERT_EQ(k.wait(30), 0) << k.output();
    ASSERT_EQ(k.output().size(), 44u) << k.output();  // the public key and a line feed
    Publica(outra);

    int codigo = -1;
    const std::string saida = Executa(Instalado(), {"--quit-after-show"}, &codigo);
    EXPECT_EQ(codigo, 0) << saida;
    for (const char* linha : LINHAS_ATUALIZACAO)
        EXPECT_EQ(saida.find(linha), std::string::npos) << linha << "\n" << saida;
    EXPECT_NE(saida.find("shown\n"), std::string::npos) << saida;
    EXPECT_GE(servidor_.Pedidos("/Doza_Tq4/stable/manifest"), 1);
    EXPECT_EQ(servidor_.Pedidos("/Doza_Tq4/stable/Doza_TQ4-1.0.6.tar.gz"), 0);
    EXPECT_EQ(Retrato(raiz_), antes_);
}

TEST_F(AtualizacaoInstalada, TheShippedProgramsAtStart) {
    // Doza_TQ4 asks the server (set by TQ_UPDATE_URL), finds nothing, prints
    // nothing and starts its GUI.
    int codigo = -1;
    std::string saida = Executa(DOZA_TQ4_PATH, {"--quit-after-show"}, &codigo);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(servidor_.Pedidos("/Doza_Tq4/stable/manifest"), 1);
    for (const char* linha : LINHAS_ATUALIZACAO)
        EXPECT_EQ(saida.find(linha), std::string::npos) << linha << "\n" << saida;
    EXPECT_NE(saida.find("shown\n"), std::string::npos) << saida;

    // --no-update skips the check; Software_TQ never makes one.
    Executa(DOZA_TQ4_PATH, {"--quit-after-show", "--no-update"});
    saida = Executa(SOFTWARE_TQ_PATH, {"--quit-after-show"}, &codigo);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_NE(saida.find("shown\n"), std::string::npos) << saida;
    EXPECT_EQ(servidor_.Pedidos(), 1);
}
