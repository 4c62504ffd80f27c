// The update check at start of each relay program, with the dialog replaced
// by a scripted answer: what is shown, what is printed, in which order.

#include "Apoio_Atualizacao.h"
#include "Dialogo_Modulo.h"
#include "Verificacao_Inicio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Answers with a preset reply and records what it was asked. Creating the window also writes
// "[frame]" to the console stream, so one string comparison shows whether the window came before
// or after the printed lines.
struct Dialogo_Roteiro : Dialogo_Atualizacao {
    explicit Dialogo_Roteiro(bool sim) : resposta(sim) {}
    void Cria_Janela(const std::string& t) override {
        janelas.push_back(t);
        *console << "[frame]" << std::endl;
    }
    bool Pergunta(const std::string& titulo, const std::string& texto) override {
        perguntas.push_back(titulo + " | " + texto);
        return resposta;
    }
    bool resposta;
    // Has to be set before Cria_Janela is called, which dereferences it untested. Executa points
    // it at a local stream, so it is valid only during that call.
    std::ostream* console = nullptr;
    std::vector<std::string> janelas, perguntas;
};

// Expected values of one program: `caminho` is the tail of its update address, `janela` the window
// title, `titulo` and `texto` the question. `so_empacotado` marks a program that stays silent in a
// development run.
struct Sabor {
    std::string produto, versao, caminho, janela, titulo, texto;
    bool refresh, so_empacotado;
};

// The texts are compared whole, so their small differences count: the TQ3 has a comma after the
// running version, and its titles do not start with the product name.
const Sabor SABORES[] = {
    {"Doza_TQ4", "1.0.5", "/software/oficial/Doza_Tq4/", "Doza_TQ4 1.0.5", "Doza_TQ4 Updater",
     "Você está executando a versão 1.0.5 a versão 1.0.6 está disponível. Gostaria de atualizar?", false, false},
    {"Doza_TQ3", "1.0.3", "/software/oficial/Doza_Tq3/", "Relé TQ3 1.0.3", "Relé TQ3 Updater",
     "Você está executando a versão 1.0.3, a versão 1.0.6 está disponível. Gostaria de atualizar?", false, true},
    {"Doza_TQ9", "1.0.0", "/software/oficial/Doza_Tq9/", "Doza_TQ9 1.0.0", "Doza_TQ9 Updater",
     "Você está executando a versão 1.0.0 a versão 1.0.6 está disponível. Gostaria de atualizar?", true, false},
};

}  // namespace

TEST(PerfilAtualizacao, EachRelayProgramHasItsOwnConfiguration) {
    ::unsetenv("TQ_UPDATE_URL");
    // The variable is cleared first because a value left in the environment would replace the
    // built-in addresses checked here.
    for (const Sabor& s : SABORES) {
        SCOPED_TRACE(s.produto);
        const auto p = Perfil_Do_Produto(s.produto, s.versao);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->config.APP_NAME, s.produto);
        EXPECT_EQ(p->config.COMPANY_NAME, "Oltrix");
        ASSERT_EQ(p->config.UPDATE_URLS.size(), 1u);
        const std::string& url = p->config.UPDATE_URLS[0];
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
        // Compares the end of the address. An address shorter than the path would wrap the
        // unsigned subtraction, and substr would throw.
        EXPECT_EQ(url.substr(url.size() - s.caminho.size()), s.caminho);
        EXPECT_EQ(p->config.PUBLIC_KEY, Chave_Publica_Release());
        EXPECT_TRUE(Le_Chave_Publica(p->config.PUBLIC_KEY)) << "the release key is no Ed25519 key";
        EXPECT_EQ(p->config.HTTP_TIMEOUT, 2);
        EXPECT_EQ(p->config.MAX_DOWNLOAD_RETRIES, 2);
        EXPECT_EQ(p->refresh, s.refresh);
        EXPECT_EQ(p->so_empacotado, s.so_empacotado);
        EXPECT_EQ(p->titulo_janela, s.janela);
        EXPECT_EQ(p->titulo_dialogo, s.titulo);
    }
    // A product without a profile yields an empty result, which is why the loop above asserts
    // before dereferencing.
    EXPECT_FALSE(Perfil_Do_Produto("Software_TQ", "1.0.0"));

    ::setenv("TQ_UPDATE_URL", "http://127.0.0.1:9/x/", 1);
    // The variable replaces the whole address list instead of adding to it.
    EXPECT_EQ(Perfil_Do_Produto("Doza_TQ4", "1.0.5")->config.UPDATE_URLS,
              std::vector<std::string>{"http://127.0.0.1:9/x/"});
    // Redirecting the address leaves the key as it was, so packages from another server still need
    // the release signature.
    EXPECT_EQ(Perfil_Do_Produto("Doza_TQ4", "1.0.5")->config.PUBLIC_KEY, Chave_Publica_Release());
    ::unsetenv("TQ_UPDATE_URL");
}

// Each test gets a new instance, hence its own folder, server and key pair; nothing published in
// one test is seen by another.
class VerificacaoInicio : public ::testing::Test {
protected:
    void SetUp() override { chaves_ = Gera_Par_Chaves(); }

    // Runs the check of `s` with the answer `sim`; `programa` empty: a development run.
    std::string Executa(const Sabor& s, bool sim, const fs::path& programa, Dialogo_Roteiro& d) {
        // Works on a copy of the real profile and changes just address, key and timeout, so
        // titles, texts and the refresh and packaged flags under test stay the product's own.
        Perfil_Atualizacao p = *Perfil_Do_Produto(s.produto, s.versao);
        p.config.UPDATE_URLS = {servidor_.url("/" + s.produto + "/")};
        p.config.PUBLIC_KEY = chaves_.publica;
        p.config.HTTP_TIMEOUT = 1;
        // Built after the overrides, since the configuration is handed over here. All runs within
        // one test share this data folder.
        Cliente_Atualizacao cliente(p.config, p.refresh, pasta_.caminho() / "dados");
        cliente.Define_Programa(programa.empty() ? pasta_.caminho() / "build" / s.produto : programa);
        std::ostringstream console;
        d.resposta = sim;
        d.console = &console;
        // The dialog and the check write to the same stream, so the returned text keeps their
        // relative order.
        Verifica_Atualizacao_Inicio(p, cliente, s.produto, s.versao, "stable", d, console);
        return console.str();
    }
    // Signs with the secret half of the pair whose public half Executa configures. The folder and
    // the 1.0.6 file name must match the paths that the tests build for counting requests.
    void Publica(const Sabor& s, const std::string& arquivo) {
        Publicacao pub;
        pub.app = s.produto;
        pub.nome_arquivo = s.produto + "-1.0.6.tar.gz";
        pub.arquivo = arquivo;
        Publica_Assinado(servidor_, "/" + s.produto + "/", Manifesto_De(pub), arquivo, chaves_.secreta);
    }

    Pasta_Temporaria pasta_;
    Servidor_Atualizacao servidor_;
    Par_Chaves chaves_;
};

TEST_F(VerificacaoInicio, NoUpdateShowsAndPrintsNothing) {
    for (const Sabor& s : SABORES) {
        SCOPED_TRACE(s.produto);
        Dialogo_Roteiro d(true);
        // Each product has its own folder on the server, so this run finds nothing even after
        // earlier products have published.
        EXPECT_EQ(Executa(s, true, {}, d), "");  // nothing published
        Publicacao pub;
        pub.app = s.produto;
        pub.versao = s.versao;  // the running version again
        pub.arquivo = "x";
        Publica_Assinado(servidor_, "/" + s.produto + "/", Manifesto_De(pub), pub.arquivo, chaves_.secreta);
        EXPECT_EQ(Executa(s, true, {}, d), "");
        // `d` served both runs, so the empty lists cover the missing manifest and the equal
        // version alike.
        EXPECT_TRUE(d.janelas.empty());
        EXPECT_TRUE(d.perguntas.empty());
    }
}

TEST_F(VerificacaoInicio, DevelopmentRunAsksThenPrintsNotFrozen) {
    for (const Sabor& s : SABORES) {
        SCOPED_TRACE(s.produto);
        Publica(s, Tar_Versao(s.produto, "new"));
        // Yes ends in "not frozen" in place of a download; No stops after the announcement.
        for (bool sim : {true, false}) {
            Dialogo_Roteiro d(sim);
            const std::string saida = Executa(s, sim, {}, d);
            if (s.so_empacotado) {
                // The TQ3 asks only in a packaged run.
                EXPECT_EQ(saida, "");
                EXPECT_TRUE(d.janelas.empty() && d.perguntas.empty());
                // Leaves only the loop over the answers; the request count below is still checked
                // for this product.
                continue;
            }
            EXPECT_EQ(saida, sim ? "[frame]\ndownloaded Disponivel\nnot frozen\n" : "[frame]\ndownloaded Disponivel\n");
            EXPECT_EQ(d.janelas, std::vector<std::string>{s.janela});
            EXPECT_EQ(d.perguntas, std::vector<std::string>{s.titulo + " | " + s.texto});
        }
        // Counted after both answers: even Yes must not fetch the archive in a development run.
        EXPECT_EQ(servidor_.Pedidos("/" + s.produto + "/stable/" + s.produto + "-1.0.6.tar.gz"), 0);
    }
}

// Three runs against one installation: refused, archive replaced, archive signed but not
// unpackable. Each gets further than the one before, and none may change the installed files.
TEST_F(VerificacaoInicio, PackagedRunDownloadsOnYesOnly) {
    for (const Sabor& s : SABORES) {
        SCOPED_TRACE(s.produto);
        const fs::path raiz = pasta_.caminho() / ("inst-" + s.produto);
        const fs::path programa = Instala_Versao(raiz, s.produto, s.versao, "old");
        // Taken once before the first run and compared after the last, so a change made by any of
        // the three would show.
        const auto antes = Retrato(raiz);
        const std::string arquivo = "/" + s.produto + "/stable/" + s.produto + "-1.0.6.tar.gz";

        // No: nothing downloaded.
        Publica(s, Tar_Versao(s.produto, "new"));
        Dialogo_Roteiro nao(false);
        EXPECT_EQ(Executa(s, false, programa, nao), "[frame]\ndownloaded Disponivel\n");
        EXPECT_EQ(nao.janelas, std::vector<std::string>{s.janela});
        EXPECT_EQ(nao.perguntas, std::vector<std::string>{s.titulo + " | " + s.texto});
        // Has to be checked here, because the runs below do request the archive.
        EXPECT_EQ(servidor_.Pedidos(arquivo), 0);

        // Yes, but the archive is not the one signed for.
        servidor_.Publica(arquivo, Tar_Versao(s.produto, "evil"));
        Dialogo_Roteiro sim(true);
        // Only the archive was replaced and the signed manifest stayed, so the failure comes at
        // the download step, before "downloaded ok".
        EXPECT_EQ(Executa(s, true, programa, sim),
                  "[frame]\ndownloaded Disponivel\nInicio downloaded\nerro downloaded\n");

        // Yes, a signed archive that may not be unpacked.
        Publica(s, Monta_Tar_Gz({{Entrada_Tar::Arquivo, "../" + s.produto, "evil", 0755}}));
        Dialogo_Roteiro sim2(true);
        EXPECT_EQ(Executa(s, true, programa, sim2),
                  "[frame]\ndownloaded Disponivel\nInicio downloaded\ndownloaded ok\nerro extract\n");
        EXPECT_EQ(Retrato(raiz), antes);
    }
}

// The download shows its progress; Cancel leaves the running version and ends
// the check (the program goes on to its GUI).
TEST_F(VerificacaoInicio, CancelFromTheProgressLeavesTheRunningVersion) {
    struct Dialogo_Cancela : Dialogo_Roteiro {
        Dialogo_Cancela() : Dialogo_Roteiro(true) {}
        void Inicia_Progresso(const std::string& titulo, const std::string& texto) override {
            janelas.push_back("progress: " + titulo + " | " + texto);
        }
        // True lets the download go on. The first report with a nonzero byte count therefore
        // cancels it.
        bool Progresso(std::uint64_t recebidos, std::uint64_t t) override {
            total = t;
            return recebidos == 0;  // Cancel once something arrived
        }
        void Fim_Progresso() override { janelas.push_back("progress closed"); }
        std::uint64_t total = 0;
    };
    const Sabor& s = SABORES[0];
    const fs::path raiz = pasta_.caminho() / "inst";
    const fs::path programa = Instala_Versao(raiz, s.produto, s.versao, "old");
    const auto antes = Retrato(raiz);
    // The fixed seed gives the same bytes in each run. Random bytes hardly compress, so the
    // archive stays long enough to be cancelled midway; the initial spaces would shrink to almost
    // nothing.
    std::mt19937 aleatorio(3);
    std::string programa_novo(20000, ' ');
    for (char& c : programa_novo)
        c = static_cast<char>(aleatorio());
    const std::string arquivo = Tar_Versao(s.produto, programa_novo);
    Publica(s, arquivo);
    const std::string caminho = "/" + s.produto + "/stable/" + s.produto + "-1.0.6.tar.gz";
    // Set after Publica, for the same path and with the same bytes, so the signature still fits
    // and only the delivery changes.
    servidor_.Goteja(caminho, arquivo, 64, 100);

    Dialogo_Cancela d;
    // A cancelled download prints the same line as a failed one.
    EXPECT_EQ(Executa(s, true, programa, d), "[frame]\ndownloaded Disponivel\nInicio downloaded\nerro downloaded\n");
    // The progress display is closed on Cancel too, after the frame and the progress were opened.
    EXPECT_EQ(d.janelas, (std::vector<std::string>{s.janela, "progress: Doza_TQ4 Updater | Baixando a versão 1.0.6...",
                                                   "progress closed"}));
    EXPECT_EQ(d.total, arquivo.size());
    // The profile allows 2 download retries, so a single request shows that Cancel is not treated
    // as a failure worth repeating.
    EXPECT_EQ(servidor_.Pedidos(caminho), 1);  // not tried again
    EXPECT_LT(servidor_.Bytes_Enviados(caminho), arquivo.size());
    EXPECT_EQ(Retrato(raiz), antes);
}

TEST_F(VerificacaoInicio, FailuresReachTheCallerWithoutAConsoleLine) {
    const Sabor& s = SABORES[0];
    Perfil_Atualizacao p = *Perfil_Do_Produto(s.produto, s.versao);
    p.config.UPDATE_URLS = {"http://127.0.0.1:1/"};
    p.config.PUBLIC_KEY = chaves_.publica;
    Cliente_Atualizacao cliente(p.config, p.refresh, pasta_.caminho() / "dados");
    Dialogo_Roteiro d(true);
    std::ostringstream console;
    d.console = &console;
    // An unreachable server surfaces as an exception; the caller decides what to do with it, and
    // neither console nor dialog has been touched.
    EXPECT_THROW(Verifica_Atualizacao_Inicio(p, cliente, s.produto, s.versao, "stable", d, console), Erro_Atualizacao);
    EXPECT_EQ(console.str(), "");
    EXPECT_TRUE(d.janelas.empty());

    // A dialog that fails ends the check before any further line.
    struct Dialogo_Falha : Dialogo_Atualizacao {
        void Cria_Janela(const std::string&) override { throw std::runtime_error("no display"); }
        bool Pergunta(const std::string&, const std::string&) override { return true; }
    } falha;
    Publica(s, Tar_Versao(s.produto, "new"));
    p.config.UPDATE_URLS = {servidor_.url("/" + s.produto + "/")};
    // A second client is needed because the first was constructed with the unreachable address.
    Cliente_Atualizacao c2(p.config, p.refresh, pasta_.caminho() / "dados");
    std::ostringstream console2;
    // The dialog's own exception passes through, and the announcement line, normally printed after
    // the window, is missing.
    EXPECT_THROW(Verifica_Atualizacao_Inicio(p, c2, s.produto, s.versao, "stable", falha, console2),
                 std::runtime_error);
    EXPECT_EQ(console2.str(), "");
}

// The programs take the wxWidgets dialog from its module when they first ask;
// a module that is missing or is not the dialog's is a failure of the check
// (which the programs' start passes over), never a crash.
TEST(DialogoModulo, AModuleThatCannotServeIsAFailureOfTheQuestion) {
    struct Caso {
        const char* modulo;
        const char* erro;
    };
    // The two cases fail at different stages: the first path cannot be loaded at all, the second
    // is a real library that loads but lacks the expected factory function.
    for (const Caso& c : {Caso{"/nonexistent/libtq_pergunta_wx.so", "update dialog module not loaded"},
                          Caso{"libm.so.6", "update dialog module without its factory"}}) {
        SCOPED_TRACE(c.modulo);
        // Stands outside the try block: constructing with a bad module name must not throw, as
        // loading waits for the first use.
        Dialogo_Modulo dialogo(c.modulo);
        try {
            dialogo.Cria_Janela("Doza_TQ4 1.0.5");
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            // Searches for a part of the message, so further detail in it does not matter.
            EXPECT_NE(std::string(e.what()).find(c.erro), std::string::npos) << e.what();
        }
        // Asking after the failed window must fail again instead of using a half-loaded module.
        EXPECT_THROW(dialogo.Pergunta("t", "x"), std::runtime_error);
    }
}
