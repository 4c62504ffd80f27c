// The self-update client against a local update server: what it accepts, and
// every tampered update it must refuse with the installed version untouched.

#include "Apoio_Atualizacao.h"
#include "ChildProcess.h"
#include "Cliente_Atualizacao.h"
#include "Desempacota.h"
#include "Http_Atualizacao.h"
#include "Versao.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

// Missing numbers count as zero, so 1.0 equals 1.0.0, and numbers are compared by value, not as
// text: 10 is above 9 although "10" sorts before "9".
TEST(Versao, ComparesNumberByNumber) {
    struct Caso {
        const char *a, *b;
        int esperado;
    } casos[] = {{"1.0.10", "1.0.9", 1}, {"1.0.5", "1.0.6", -1}, {"1.0", "1.0.0", 0},    {"2", "1.99.99", 1},
                 {"1.0.5", "1.0.5", 0},  {"01.0.5", "1.0.5", 0}, {"1.2.3.4", "1.2.3", 1}};
    for (const Caso& c : casos) {
        const auto a = Versao::Le(c.a), b = Versao::Le(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        const int r = a->Compara(*b);
        // Reduces the result to -1, 0 or 1, so the test relies on the sign of Compara and not on
        // its size.
        EXPECT_EQ((r > 0) - (r < 0), c.esperado) << c.a << " vs " << c.b;
    }
    // The refused forms include an empty part, five parts, a ten-digit number, a sign, a space and
    // any letter; none is read as far as it goes, the whole text is refused.
    for (const char* ruim : {"", "1.", ".1", "1..2", "1.0.5a", "v1.0", "1.2.3.4.5", "1234567890", "-1", "1 .0"})
        EXPECT_FALSE(Versao::Le(ruim)) << ruim;
    // Leading zeros go, as in 01.00.5, while a part that is only zeros keeps one.
    EXPECT_EQ(Versao_Amigavel("01.00.5"), "1.0.5");
    EXPECT_EQ(Versao_Amigavel("1.0.5"), "1.0.5");
}

TEST(Manifesto, ReadsOnlyTheExactForm) {
    Manifesto m{"Doza_TQ4", "stable", "1.0.6", "Doza_TQ4-1.0.6.tar.gz", 1234, std::string(64, 'a')};
    const std::string bom = Escreve_Manifesto(m);
    const auto lido = Le_Manifesto(bom);
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->aplicacao, "Doza_TQ4");
    EXPECT_EQ(lido->versao, "1.0.6");
    EXPECT_EQ(lido->tamanho, 1234u);

    // Changes the first occurrence only, which keeps each bad text one step away from the good
    // one. `de` must occur in the text: replace() throws when find() gives npos. For "\n" this
    // means that just the first line ends in CR LF.
    auto troca = [&](const std::string& de, const std::string& para) {
        std::string t = bom;
        t.replace(t.find(de), de.size(), para);
        return t;
    };
    // Every text here starts from the good manifest and breaks one rule. The archive must be a
    // plain file name, neither hidden nor with a folder; the size must be a positive decimal
    // without leading zeros and at most ARQUIVO_MAX_BYTES; the hash must be 64 lower-case digits.
    const std::string ruins[] = {
        bom.substr(0, bom.size() - 1),  // no final line feed
        bom + "extra=1\n",              // an unknown line
        troca("channel=stable\n", ""),  // a missing line
        troca("application=Doza_TQ4\nchannel=stable\n", "channel=stable\napplication=Doza_TQ4\n"),  // order
        troca("archive=Doza_TQ4-1.0.6.tar.gz", "archive=../Doza_TQ4.tar.gz"),
        troca("archive=Doza_TQ4-1.0.6.tar.gz", "archive=.hidden"),
        troca("archive=Doza_TQ4-1.0.6.tar.gz", "archive=a/b.tar.gz"),
        troca("version=1.0.6", "version=1.0.6-beta"),
        troca("size=1234", "size=0"),
        troca("size=1234", "size=01234"),
        troca("size=1234", "size=99999999999"),
        troca("size=1234", "size=-4"),
        troca("size=1234", "size=" + std::to_string(ARQUIVO_MAX_BYTES + 1)),
        troca(std::string(64, 'a'), std::string(63, 'a')),
        troca(std::string(64, 'a'), std::string(64, 'A')),
        troca("\n", "\r\n"),
        troca("application=", "application ="),
        bom + std::string(MANIFESTO_MAX_BYTES, '#'),
    };
    for (const std::string& t : ruins)
        EXPECT_FALSE(Le_Manifesto(t)) << t;
}

TEST(Http, PlainHttpOnlyToLoopback) {
    struct Caso {
        const char* url;
        bool permitida;
    } casos[] = {
        {"https://atualizacao.oltrix.com.br/software/", true},
        {"http://127.0.0.1:8080/x/", true},
        {"http://localhost/x", true},
        {"http://[::1]:99/", true},
        {"http://atualizacao.oltrix.com.br/software/", false},
        {"http://10.0.0.1/", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"http://127.0.0.1.evil.example/", false},
        {"not a url", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Url_Permitida(c.url), c.permitida) << c.url;
}

TEST(Desempacota, LinkTargetTable) {
    for (const char* bom : {"libx.so.1", "sub/x", ".", "./a", "a//b"})
        EXPECT_TRUE(Alvo_Link_Simples(bom)) << bom;
    // Any ".." is refused, even in a/../b, which would stay inside when read as text: if a were
    // itself a link, the step up would start from somewhere else. A backslash is refused as well.
    for (const char* ruim : {"..", "../x", "b/b/../../..", "b/b/../..", "a/../b", "/etc", "", "a\\..\\b"})
        EXPECT_FALSE(Alvo_Link_Simples(ruim)) << ruim;
}

TEST(Desempacota, SafePathTable) {
    // Empty and "." parts are dropped, so a//b/./c becomes a/b/c. The archive's own root, "./",
    // becomes an empty path and is accepted, while an empty name throws.
    EXPECT_EQ(Caminho_Seguro("./bin/a"), "bin/a");
    EXPECT_EQ(Caminho_Seguro("./"), "");
    EXPECT_EQ(Caminho_Seguro("a//b/./c"), "a/b/c");
    // A ".." is not resolved but refused, so a/.. throws although it would only lead back to the
    // root.
    for (const char* ruim : {"../a", "a/../../b", "a/..", "/etc/passwd", "//x", "a\\..\\b", ""})
        EXPECT_THROW(Caminho_Seguro(ruim), Erro_Atualizacao) << ruim;
}

// An installed Doza_TQ4 1.0.5, a key pair, and a client pointed at a local server.
class ClienteAtualizacao : public ::testing::Test {
protected:
    // The snapshot is taken after the installation and before any client runs; Espera_Intacta
    // compares with it. A test that adds files to the installation must take it again.
    void SetUp() override {
        programa_ = Instala_Versao(pasta_.caminho() / "inst", "Doza_TQ4", "1.0.5", "program 1.0.5");
        antes_ = Retrato(pasta_.caminho() / "inst");
        chaves_ = Gera_Par_Chaves();
    }

    ClientConfig Config(int tempo = 2) {
        ClientConfig c;
        c.APP_NAME = "Doza_TQ4";
        c.COMPANY_NAME = "Oltrix";
        // Only the base folder is given; the client adds the channel and the file name, as in
        // /Doza_Tq4/stable/manifest.
        c.UPDATE_URLS = {servidor_.url("/Doza_Tq4/")};
        c.PUBLIC_KEY = chaves_.publica;
        c.HTTP_TIMEOUT = tempo;
        // Two retries after the first try, so a download that keeps failing makes three requests.
        c.MAX_DOWNLOAD_RETRIES = 2;
        return c;
    }
    // Each call gives a new client over the same data folder, as a new start of the program would
    // have: what one client leaves for the next passes through the disk. With refresh, an archive
    // kept from before is not reused. Define_Programa says which file counts as the running
    // program.
    Cliente_Atualizacao Cliente(int tempo = 2, bool refresh = false) {
        Cliente_Atualizacao c(Config(tempo), refresh, pasta_.caminho() / "dados");
        c.Define_Programa(programa_);
        return c;
    }
    void Publica(const Publicacao& p) {
        // Signed with the secret half of the pair whose public half Config gives to the client, so
        // what is published here passes the signature check.
        Publica_Assinado(servidor_, "/Doza_Tq4/", Manifesto_De(p), p.arquivo, chaves_.secreta);
    }
    std::string Caminho_Arquivo(const Publicacao& p = {}) { return "/Doza_Tq4/" + p.canal + "/" + p.nome_arquivo; }

    // Compares the whole tree, so an extra file or a moved `current` fails as surely as a changed
    // file.
    void Espera_Intacta() { EXPECT_EQ(Retrato(pasta_.caminho() / "inst"), antes_); }

    // Declared before the server, so it is destroyed after it: the folder goes once the server's
    // thread has ended.
    Pasta_Temporaria pasta_;
    Servidor_Atualizacao servidor_;
    fs::path programa_;
    std::map<std::string, std::string> antes_;
    Par_Chaves chaves_;
};

TEST_F(ClienteAtualizacao, UpdatesOnTrialThenInOneSwitchKeepingOnlyThePrevious) {
    const fs::path app = pasta_.caminho() / "inst" / "Doza_TQ4";
    // Two versions older than the current one, there to be removed when the new version is
    // confirmed.
    for (const char* velha : {"1.0.3", "1.0.4"}) {
        fs::create_directories(app / "versions" / velha);
        std::ofstream(app / "versions" / velha / "Doza_TQ4") << "program " << velha;
    }
    // Taken again because the one from SetUp lacks the two old versions.
    antes_ = Retrato(pasta_.caminho() / "inst");
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6");
    Publica(p);
    Cliente_Atualizacao cliente = Cliente();
    ASSERT_TRUE(cliente.empacotado());
    auto a = cliente.update_check("Doza_TQ4", "1.0.5", "stable");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->current_version_friendly(), "1.0.5");
    EXPECT_EQ(a->latest(), "1.0.6");
    ASSERT_TRUE(a->download()) << a->erro();
    const fs::path novo = a->extract();

    // Unpacked beside the running version, on trial; `current` not yet moved.
    EXPECT_EQ(novo, app / "versions" / "1.0.6" / "Doza_TQ4");
    // The link target is relative, so it is compared as text with versions/1.0.5.
    EXPECT_EQ(fs::read_symlink(app / "current"), fs::path("versions/1.0.5"));
    std::ifstream f(novo);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "program 1.0.6");
    EXPECT_TRUE(fs::status(novo).permissions() == fs::perms(0755));
    // Every user of a shared installation can run it.
    for (const fs::path& pasta : {app / "versions" / "1.0.6", app / "versions" / "1.0.6" / "Imagem"})
        EXPECT_EQ(fs::status(pasta).permissions() & fs::perms(0055), fs::perms(0055)) << pasta;
    EXPECT_FALSE(fs::exists(pasta_.caminho() / "dados" / p.nome_arquivo));  // the download is spent
    // The tree now holds the new version too, so the maps cannot be equal; the check runs one way,
    // from each old path to its unchanged contents.
    auto durante = Retrato(pasta_.caminho() / "inst");
    for (const auto& [caminho, conteudo] : antes_)
        EXPECT_EQ(durante[caminho], conteudo) << caminho;

    // The new program knows it is on trial; the old one still is current.
    Cliente_Atualizacao nova = Cliente();
    nova.Define_Programa(fs::canonical(novo));
    ASSERT_TRUE(nova.instalacao());
    EXPECT_TRUE(nova.instalacao()->em_teste);
    std::ostringstream console;
    // The order matters: this start takes the trial's lock, and that is what makes the old
    // version's start on the next line find the trial running.
    EXPECT_EQ(nova.Prepara_Inicio(console), Inicio_Versao::Em_Teste);
    EXPECT_EQ(Cliente().Prepara_Inicio(console), Inicio_Versao::Teste_Rodando);  // its lock is held
    EXPECT_EQ(console.str(), "");

    // Its first window shown: one switch, and only current and previous stay.
    nova.Confirma_Inicio();
    // Confirming moves `current` and removes the trial mark, so later starts of the new version
    // are normal ones.
    EXPECT_EQ(fs::read_symlink(app / "current"), fs::path("versions/1.0.6"));
    EXPECT_FALSE(fs::exists(app / ARQUIVO_EM_TESTE));
    std::vector<std::string> versoes;
    for (const auto& e : fs::directory_iterator(app / "versions"))
        versoes.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(versoes.begin(), versoes.end());
    EXPECT_EQ(versoes, (std::vector<std::string>{"1.0.5", "1.0.6"}));
    const auto depois = Retrato(pasta_.caminho() / "inst");
    for (const auto& [caminho, conteudo] : antes_) {
        // Only the 1.0.5 paths are compared: 1.0.3 and 1.0.4 have been removed and `current` has
        // moved, so their old entries no longer hold. rfind at position 0 tests for a prefix.
        if (caminho.rfind("Doza_TQ4/versions/1.0.5", 0) == 0) {
            EXPECT_EQ(depois.at(caminho), conteudo) << caminho;
        }
    }
    EXPECT_EQ(nova.instalacao()->em_teste, false);
    EXPECT_EQ(nova.Prepara_Inicio(console), Inicio_Versao::Normal);
    EXPECT_FALSE(nova.update_check("Doza_TQ4", "1.0.6", "stable"));  // nothing newer
    EXPECT_EQ(console.str(), "");
}

TEST_F(ClienteAtualizacao, ATrialThatNeverConfirmedIsPutAsideByTheNextStart) {
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6 that dies");
    Publica(p);
    // The client is a temporary, gone after this line; the update it returned is still used to
    // download and extract.
    auto a = Cliente().update_check("Doza_TQ4", "1.0.5", "stable");
    ASSERT_TRUE(a && a->download());
    const fs::path novo = a->extract();
    const fs::path app = pasta_.caminho() / "inst" / "Doza_TQ4";

    // While the trial still runs (it holds its lock), the old version leaves it.
    {
        // flock belongs to the open file and not to the process, so this descriptor conflicts with
        // the one the client opens even though both are in this process. The test can thus play
        // the running trial, and closing the descriptor ends it.
        const int trava = ::open((app / ARQUIVO_EM_TESTE).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(trava, 0);
        ASSERT_EQ(::flock(trava, LOCK_EX), 0);
        std::ostringstream console;
        EXPECT_EQ(Cliente().Prepara_Inicio(console), Inicio_Versao::Teste_Rodando);
        EXPECT_EQ(console.str(), "");
        EXPECT_TRUE(fs::exists(novo));
        ::close(trava);
    }
    // Ended without confirming: the next start of the old version goes back,
    // with one console line, and is never offered the same archive again.
    std::ostringstream console;
    // The lock is free but the trial mark is still there, which together mean that the trial ended
    // without being confirmed. The start removes the new version and goes on as the old one.
    EXPECT_EQ(Cliente().Prepara_Inicio(console), Inicio_Versao::Normal);
    EXPECT_EQ(console.str(), "update 1.0.6 did not confirm its start: back to 1.0.5\n");
    Espera_Intacta();
    EXPECT_EQ(Cliente().Prepara_Inicio(console), Inicio_Versao::Normal);
    // The same stream is read again, so equal text means the second start printed nothing: the
    // failed trial is reported once.
    EXPECT_EQ(console.str(), "update 1.0.6 did not confirm its start: back to 1.0.5\n");
    EXPECT_FALSE(Cliente().update_check("Doza_TQ4", "1.0.5", "stable"));
    // Another archive published as a fix is offered.
    p.arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6 fixed");
    Publica(p);
    // The version and the file name are the same as before, and only the bytes differ; what is
    // remembered as failed is therefore the archive and not version 1.0.6.
    EXPECT_TRUE(Cliente().update_check("Doza_TQ4", "1.0.5", "stable"));
}

TEST_F(ClienteAtualizacao, ANewVersionThatCannotStartIsTakenBack) {
    // A "program" the system cannot execute: the restart fails in this very
    // process, which must find its own version current again.
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "not an executable format");
    Publica(p);
    auto a = Cliente().update_check("Doza_TQ4", "1.0.5", "stable");
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->download()) << a->erro();
    try {
        // On success the process is replaced and this call does not return, so returning is a
        // failure as well; the exception is the only outcome accepted.
        a->extract_restart();
        ADD_FAILURE() << "returned";
    } catch (const Erro_Atualizacao& e) {
        EXPECT_EQ(e.motivo(), Motivo_Falha::Instalacao) << e.what();
    }
    // The whole tree is as before the update: no 1.0.6 folder, no trial mark, and `current` on
    // 1.0.5.
    Espera_Intacta();
}

TEST_F(ClienteAtualizacao, HttpsWithAnUntrustedCertificateIsRefused) {
    // A self-signed certificate for 127.0.0.1, made now with the openssl tool.
    const fs::path cert = pasta_.caminho() / "cert.pem", chave = pasta_.caminho() / "key.pem";
    {
        ChildProcess openssl({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", chave.string(),
                              "-out", cert.string()});
        ASSERT_TRUE(openssl.started()) << openssl.error();
        ASSERT_EQ(openssl.wait(60), 0) << openssl.output();
    }
    Servidor_Atualizacao tls(cert.string(), chave.string());
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6");
    Publica_Assinado(tls, "/Doza_Tq4/", Manifesto_De(p), p.arquivo, chaves_.secreta);
    ClientConfig c = Config();
    // Only the address differs from the usual configuration, and what is published there is
    // correctly signed; the connection is the one thing left to refuse.
    c.UPDATE_URLS = {tls.url("/Doza_Tq4/")};
    try {
        Cliente_Atualizacao(c, false, pasta_.caminho() / "dados").update_check("Doza_TQ4", "1.0.5", "stable");
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const Erro_Atualizacao& e) {
        EXPECT_EQ(e.motivo(), Motivo_Falha::Rede);
        // Motivo_Falha::Rede also covers servers that cannot be reached, so the text is checked to
        // know that the certificate was the reason.
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
    // The refusal comes during the handshake, before any request has been sent.
    EXPECT_EQ(tls.Pedidos(), 0);
}

TEST_F(ClienteAtualizacao, NothingPublishedOrNotNewerIsNoUpdate) {
    // A missing manifest means that nothing is published and gives an empty result; it is not an
    // error, unlike a server that does not answer.
    EXPECT_FALSE(Cliente().update_check("Doza_TQ4", "1.0.5", "stable"));  // 404
    // Equal, lower, and shorter or longer forms: 1.0 counts as 1.0.0 and 0.9.99 is lower at its
    // first number. All are correctly signed, so only the comparison turns them down.
    for (const char* versao : {"1.0.5", "1.0.4", "1.0", "0.9.99"}) {
        Publicacao p;
        p.versao = versao;
        p.arquivo = Tar_Versao("Doza_TQ4", "old");
        Publica(p);
        EXPECT_FALSE(Cliente().update_check("Doza_TQ4", "1.0.5", "stable")) << versao;
    }
    // 1.0.10 is newer than 1.0.9.
    Publicacao p;
    p.versao = "1.0.10";
    p.arquivo = Tar_Versao("Doza_TQ4", "x");
    Publica(p);
    auto a = Cliente().update_check("Doza_TQ4", "1.0.9", "stable");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->latest(), "1.0.10");
    // The archive name stayed the same for all these versions, so this one count covers them all:
    // checking alone never fetches the archive.
    EXPECT_EQ(servidor_.Pedidos(Caminho_Arquivo()), 0);
    Espera_Intacta();
}

TEST_F(ClienteAtualizacao, RefusesManifestsItCannotTrust) {
    const std::string arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6");
    struct Caso {
        const char* nome;
        std::function<void()> publica;
        Motivo_Falha motivo;
    };
    const Par_Chaves outra = Gera_Par_Chaves();
    // Publishes a manifest that fits the archive, signed with the given key, so that a case
    // differs from a good update only in what it passes.
    auto publica = [&](Publicacao p, const std::string& secreta) {
        p.arquivo = arquivo;
        Publica_Assinado(servidor_, "/Doza_Tq4/", Manifesto_De(p), arquivo, secreta);
    };
    const std::vector<Caso> casos = {
        {"another key", [&] { publica({}, outra.secreta); }, Motivo_Falha::Assinatura},
        {"another application",
         [&] {
             // The channel is still stable and the signature good, so the manifest is found and
             // verified, and the application name inside it is what fails.
             publica({"Doza_TQ9", "stable", "1.0.6", "Doza_TQ4-1.0.6.tar.gz", ""}, chaves_.secreta);
         },
         Motivo_Falha::Aplicacao},
        {"another channel",
         [&] {
             // signed for "beta", served where "stable" is looked up
             Publicacao p;
             // Published by hand, because Publica_Assinado would put a beta manifest under beta/,
             // where this client does not look.
             p.canal = "beta";
             p.arquivo = arquivo;
             const std::string texto = Escreve_Manifesto(Manifesto_De(p));
             servidor_.Publica("/Doza_Tq4/stable/manifest", texto);
             servidor_.Publica("/Doza_Tq4/stable/manifest.sig", *Assina(texto, chaves_.secreta));
         },
         Motivo_Falha::Aplicacao},
        {"manifest changed after signing",
         [&] {
             publica({}, chaves_.secreta);
             std::string texto =
                 Escreve_Manifesto(Manifesto_De({"Doza_TQ4", "stable", "1.0.6", "Doza_TQ4-1.0.6.tar.gz", arquivo}));
             // The text changes after signing, and the signature served is still that of the old
             // text. The higher version would make the update look newer if it were believed.
             texto.replace(texto.find("1.0.6"), 5, "9.0.6");
             servidor_.Publica("/Doza_Tq4/stable/manifest", texto);
         },
         Motivo_Falha::Assinatura},
        {"signature missing",
         [&] {
             publica({}, chaves_.secreta);
             // The path still answers 200, with an empty body, so this is an empty signature and
             // not a 404.
             servidor_.Publica("/Doza_Tq4/stable/manifest.sig", "");
         },
         Motivo_Falha::Assinatura},
        {"signature of garbage",
         [&] {
             publica({}, chaves_.secreta);
             servidor_.Publica("/Doza_Tq4/stable/manifest.sig", std::string(86, 'A'));
         },
         Motivo_Falha::Assinatura},
        {"signed garbage",
         [&] {
             // Signed with the right key, so the signature holds and only the form of the manifest
             // is at fault, hence the different reason expected.
             const std::string texto = "application=Doza_TQ4\nversion=99\n";
             servidor_.Publica("/Doza_Tq4/stable/manifest", texto);
             servidor_.Publica("/Doza_Tq4/stable/manifest.sig", *Assina(texto, chaves_.secreta));
         },
         Motivo_Falha::Manifesto},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.publica();
        try {
            // Each case must throw; an empty result would be taken for "no update" and hide that
            // something was refused.
            Cliente().update_check("Doza_TQ4", "1.0.5", "stable");
            ADD_FAILURE() << "accepted";
        } catch (const Erro_Atualizacao& e) {
            EXPECT_EQ(e.motivo(), c.motivo) << e.what();
        }
    }
    // No case got as far as asking for the archive: the manifest is judged before anything it
    // names is fetched.
    EXPECT_EQ(servidor_.Pedidos(Caminho_Arquivo()), 0);
    Espera_Intacta();
}

TEST_F(ClienteAtualizacao, RefusesArchivesThatDifferFromTheManifest) {
    const std::string bom = Tar_Versao("Doza_TQ4", "program 1.0.6");
    // Equal length lets the size check pass, so only the hash can tell the two apart. The
    // assertion below is needed because compressed sizes could differ even for texts of equal
    // length.
    const std::string outro = Tar_Versao("Doza_TQ4", "program 6.6.6");  // same length, other bytes
    ASSERT_EQ(bom.size(), outro.size());
    struct Caso {
        const char* nome;
        std::string servido;
    } casos[] = {
        {"other hash", outro},
        {"longer", bom + std::string(100000, 'x')},
        {"shorter", bom.substr(0, bom.size() - 10)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Publicacao p;
        p.arquivo = bom;
        Publica(p);
        // Replaces only the archive, after the manifest and signature for the good one are in
        // place.
        servidor_.Publica(Caminho_Arquivo(), c.servido);
        Cliente_Atualizacao cliente = Cliente(2, true);
        auto a = cliente.update_check("Doza_TQ4", "1.0.5", "stable");
        // The manifest is good, so the update is offered; the mismatch shows only in the download.
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->download());
        EXPECT_EQ(a->motivo(), Motivo_Falha::Download) << a->erro();
        EXPECT_FALSE(fs::exists(pasta_.caminho() / "dados" / p.nome_arquivo));
        EXPECT_FALSE(fs::exists(pasta_.caminho() / "dados" / (p.nome_arquivo + ".part")));
        // An update whose download failed cannot be extracted, even if the caller ignores the
        // result of download().
        EXPECT_THROW(a->extract(), Erro_Atualizacao);
    }
    Espera_Intacta();
}

TEST_F(ClienteAtualizacao, ABrokenDownloadIsRetriedThenGivenUp) {
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6");
    Publica(p);
    // The full length is announced and half is sent, so the client sees a connection broken in the
    // middle and not a shorter file.
    servidor_.Interrompe(Caminho_Arquivo(), p.arquivo, p.arquivo.size() / 2);
    auto a = Cliente(2, true).update_check("Doza_TQ4", "1.0.5", "stable");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->download());
    EXPECT_EQ(a->motivo(), Motivo_Falha::Rede) << a->erro();
    EXPECT_EQ(servidor_.Pedidos(Caminho_Arquivo()), 3);  // 1 + MAX_DOWNLOAD_RETRIES
    EXPECT_FALSE(fs::exists(pasta_.caminho() / "dados" / p.nome_arquivo));

    // Served whole again, the same update goes through.
    servidor_.Publica(Caminho_Arquivo(), p.arquivo);
    // The same update object can be downloaded again after a failure, with no new check.
    EXPECT_TRUE(a->download()) << a->erro();
    Espera_Intacta();
}

TEST_F(ClienteAtualizacao, ATrickleIsCutOff) {
    // A valid archive, but sent at 50 bytes per second: accepted only if the
    // client waited for all of it.
    Publicacao p;
    std::string grande;
    // The digits vary, so the archive stays above 1000 bytes when compressed; at 50 bytes per
    // second it would take over 20 seconds.
    for (int i = 0; i < 3000; ++i)
        grande += std::to_string(i * 7919);
    p.arquivo = Tar_Versao("Doza_TQ4", grande);
    ASSERT_GT(p.arquivo.size(), 1000u);
    Publica(p);
    // A piece comes every 200 ms, well within the time-out of 1 second, so a limit on the silence
    // between pieces would not stop this; the speed or the total time has to be limited.
    servidor_.Goteja(Caminho_Arquivo(), p.arquivo, 10, 200);
    auto a = Cliente(1, true).update_check("Doza_TQ4", "1.0.5", "stable");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->download());
    EXPECT_EQ(a->motivo(), Motivo_Falha::Rede) << a->erro();
    // Fewer bytes sent than the archive holds shows that the client gave up early, and did not
    // fail after receiving it all.
    EXPECT_LT(servidor_.Bytes_Enviados(Caminho_Arquivo()), p.arquivo.size());

    // A manifest that trickles is cut off too.
    const std::string texto = Escreve_Manifesto(Manifesto_De(p));
    // One byte every 100 ms, again never silent for as long as the time-out.
    servidor_.Goteja("/Doza_Tq4/stable/manifest", texto, 1, 100);
    try {
        Cliente(1).update_check("Doza_TQ4", "1.0.5", "stable");
        ADD_FAILURE() << "a trickled manifest was accepted";
    } catch (const Erro_Atualizacao& e) {
        EXPECT_EQ(e.motivo(), Motivo_Falha::Rede) << e.what();
    }
    Espera_Intacta();
}

// The sum is 5 times the time-out plus the size divided by 64 KiB, rounded down. 655360 bytes with
// 2 give 10 + 10 = 20; 1000 bytes with 1 give 5 + 0 = 5. A time-out of 0 counts as 1, so the last
// case gives 5 + 10 = 15.
TEST(PrazoDownload, FiveTimeOutsPlusTheSizeAtTheLeastAverageSpeed) {
    struct Caso {
        std::uint64_t tamanho;
        int tempo;
        long prazo;
    } casos[] = {{0, 2, 10}, {1000, 1, 5}, {64 * 1024 * 10, 2, 20}, {64 * 1024 * 10 + 1, 0, 15}};
    for (const Caso& c : casos)
        EXPECT_EQ(Prazo_Download_s(c.tamanho, c.tempo), c.prazo) << c.tamanho << " " << c.tempo;
}

TEST_F(ClienteAtualizacao, ADripAboveTheStallLimitIsBoundedByTheWholeDownloadTime) {
    // 2 KiB every 100 ms, ten times the stall limit: the whole archive would
    // take about 25 s, half as long again as the download may (17 s with the
    // programs' 2 s time-out). A limit per try that grew with the size at a
    // mere 16 KiB/s (33 s here) let it through, and each retry started anew.
    Publicacao p;
    // The fixed seed gives the same bytes, and so the same timing, in every run.
    std::mt19937 aleatorio(7);
    std::string grande(250000, ' ');
    for (char& c : grande)
        c = static_cast<char>(aleatorio());  // does not compress
    p.arquivo = Tar_Versao("Doza_TQ4", grande);
    const long prazo = Prazo_Download_s(p.arquivo.size(), 2);
    // 20480 is the sending speed in bytes per second, 2048 every 100 ms. The full transfer must
    // last at least a third longer than the limit, or the download could finish before being cut
    // off and the test would prove nothing.
    ASSERT_GT(static_cast<long>(p.arquivo.size() / 20480), prazo * 4 / 3);
    Publica(p);
    servidor_.Goteja(Caminho_Arquivo(), p.arquivo, 2048, 100);
    auto a = Cliente(2, true).update_check("Doza_TQ4", "1.0.5", "stable");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->download());
    EXPECT_EQ(a->motivo(), Motivo_Falha::Rede) << a->erro();
    EXPECT_LT(servidor_.Bytes_Enviados(Caminho_Arquivo()), p.arquivo.size());
    // The part already received is thrown away with the attempt.
    EXPECT_FALSE(fs::exists(pasta_.caminho() / "dados" / (p.nome_arquivo + ".part")));
    Espera_Intacta();
}

TEST_F(ClienteAtualizacao, ProgressIsReportedAndCancelEndsTheDownload) {
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6");
    Publica(p);
    // Whole: the progress grows up to the archive's size.
    std::vector<std::uint64_t> vistos;
    auto a = Cliente(2, true).update_check("Doza_TQ4", "1.0.5", "stable");
    ASSERT_TRUE(a);
    // The callback gets the bytes received so far and the archive's size, and returns true to go
    // on or false to cancel.
    ASSERT_TRUE(a->download([&](std::uint64_t recebidos, std::uint64_t total) {
        EXPECT_EQ(total, p.arquivo.size());
        vistos.push_back(recebidos);
        return true;
    })) << a->erro();
    ASSERT_FALSE(vistos.empty());
    EXPECT_TRUE(std::is_sorted(vistos.begin(), vistos.end()));
    // The last report is the full size, so a progress bar driven by it ends full.
    EXPECT_EQ(vistos.back(), p.arquivo.size());

    // Cancelled while a slow server sends: no retry, nothing kept.
    servidor_.Goteja(Caminho_Arquivo(), p.arquivo, 64, 100);
    // The counter already holds the first download, so the second is measured from here.
    const std::size_t enviados = servidor_.Bytes_Enviados(Caminho_Arquivo());
    // Goes on while nothing has arrived and cancels at the first report above zero, which is in
    // the middle of the body.
    EXPECT_FALSE(a->download([&](std::uint64_t recebidos, std::uint64_t) { return recebidos == 0; }));
    EXPECT_EQ(a->motivo(), Motivo_Falha::Cancelado) << a->erro();
    // One request for the whole download and one for the cancelled one; a retry after cancelling
    // would make three.
    EXPECT_EQ(servidor_.Pedidos(Caminho_Arquivo()), 2);
    EXPECT_LT(servidor_.Bytes_Enviados(Caminho_Arquivo()) - enviados, p.arquivo.size());
    // The archive kept from the first download is gone as well.
    EXPECT_FALSE(fs::exists(pasta_.caminho() / "dados" / p.nome_arquivo));
    EXPECT_FALSE(fs::exists(pasta_.caminho() / "dados" / (p.nome_arquivo + ".part")));
    Espera_Intacta();
}

TEST_F(ClienteAtualizacao, RedirectsOnlyWithinTheSameServer) {
    Servidor_Atualizacao outro;
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6");
    // The other server holds a complete and correctly signed update, so following the redirect
    // would succeed; the refusal can only come from the change of server.
    Publica_Assinado(outro, "/Doza_Tq4/", Manifesto_De(p), p.arquivo, chaves_.secreta);

    // The same server: followed.
    Publica(p);
    // Only the manifest moves; its signature is still served from the usual path.
    servidor_.Redireciona("/Doza_Tq4/stable/manifest", servidor_.url("/mirror/manifest"));
    servidor_.Publica("/mirror/manifest", Escreve_Manifesto(Manifesto_De(p)));
    EXPECT_TRUE(Cliente().update_check("Doza_TQ4", "1.0.5", "stable"));

    // Another host (and port): refused, whether for the manifest or the archive.
    for (const std::string& caminho : {std::string("/Doza_Tq4/stable/manifest"), Caminho_Arquivo()}) {
        SCOPED_TRACE(caminho);
        // Puts the ordinary routes back, so that each pass has exactly one path redirected.
        Publica(p);
        servidor_.Redireciona(caminho, "http://localhost:" + std::to_string(outro.porta()) + caminho);
        try {
            // A redirected manifest makes update_check throw, while a redirected archive lets it
            // through and fails in download(). The expected reason is the same on both ways.
            auto a = Cliente(2, true).update_check("Doza_TQ4", "1.0.5", "stable");
            ASSERT_TRUE(a);
            EXPECT_FALSE(a->download());
            EXPECT_EQ(a->motivo(), Motivo_Falha::Rede) << a->erro();
        } catch (const Erro_Atualizacao& e) {
            EXPECT_EQ(e.motivo(), Motivo_Falha::Rede) << e.what();
        }
    }
    // The other server was never contacted, so the redirect is refused before it is followed.
    EXPECT_EQ(outro.Pedidos(), 0);
    Espera_Intacta();
}

namespace {

// `n` empty files: with the program and the marker, more entries than allowed.
std::vector<Entrada_Tar> Muitas_Entradas(std::size_t n) {
    std::vector<Entrada_Tar> v;
    for (std::size_t i = 0; i < n; ++i)
        v.push_back({Entrada_Tar::Arquivo, "f" + std::to_string(i), "", 0644});
    return v;
}

}  // namespace

TEST_F(ClienteAtualizacao, RefusesArchivesThatReachOutOfTheirFolder) {
    // Where the symlink case would write: Imagem points two levels up from the version folder, to
    // inst/Doza_TQ4, so Imagem/escaped would land here. Entries that would land elsewhere, such as
    // versions/escaped, are caught by the comparison of the whole tree.
    const fs::path fora = pasta_.caminho() / "inst" / "Doza_TQ4" / "escaped";
    // The least that makes a valid package. The order counts: "no program" removes the first entry
    // and "no marker" the last.
    const std::vector<Entrada_Tar> base = {{Entrada_Tar::Arquivo, "Doza_TQ4", "program 1.0.6", 0755},
                                           {Entrada_Tar::Arquivo, "tq-pacote", "", 0644}};
    struct Caso {
        const char* nome;
        std::vector<Entrada_Tar> extra;
    };
    const std::vector<Caso> casos = {
        {"../ entry", {{Entrada_Tar::Arquivo, "../escaped", "x", 0644}}},
        {"../ deeper", {{Entrada_Tar::Arquivo, "Imagem/../../escaped", "x", 0644}}},
        {"absolute path", {{Entrada_Tar::Arquivo, fora.string(), "x", 0644}}},
        {"symlink out",
         {{Entrada_Tar::Link, "Imagem", "../..", 0777}, {Entrada_Tar::Arquivo, "Imagem/escaped", "x", 0644}}},
        {"absolute symlink", {{Entrada_Tar::Link, "cfg", "/etc", 0777}}},
        {"hard link out", {{Entrada_Tar::Link_Duro, "h", "../../Doza_TQ4/versions/1.0.5/Doza_TQ4", 0644}}},
        // Read as text, b/b/../.. stays inside; through b it is the folder's
        // parent's parent, there for the program to follow later.
        {"chained links", {{Entrada_Tar::Link, "b", ".", 0777}, {Entrada_Tar::Link, "c", "b/b/../../..", 0777}}},
        {"chained links, inside as text",
         {{Entrada_Tar::Link, "b", ".", 0777}, {Entrada_Tar::Link, "c", "b/b/../..", 0777}}},
        {"device file", {{Entrada_Tar::Dispositivo, "null", "", 0666}}},
        {"fifo", {{Entrada_Tar::Fifo, "pipe", "", 0644}}},
        {"no program", {}},
        {"no marker", {}},
        {"too many entries", Muitas_Entradas(DESEMPACOTA_MAX_ENTRADAS)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::vector<Entrada_Tar> entradas = base;
        if (std::string(c.nome) == "no program")
            entradas.erase(entradas.begin());
        else if (std::string(c.nome) == "no marker")
            entradas.pop_back();
        // The bad entry last, after good ones were already written.
        entradas.insert(entradas.end(), c.extra.begin(), c.extra.end());
        Publicacao p;
        // The manifest is made for this very archive and signed, so size, hash and signature all
        // hold and only unpacking can refuse it.
        p.arquivo = Monta_Tar_Gz(entradas);
        Publica(p);
        auto a = Cliente(2, true).update_check("Doza_TQ4", "1.0.5", "stable");
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->download()) << a->erro();
        try {
            a->extract();
            ADD_FAILURE() << "unpacked";
        } catch (const Erro_Atualizacao& e) {
            EXPECT_EQ(e.motivo(), Motivo_Falha::Arquivo) << e.what();
        }
        // symlink_status does not follow links, so even a dangling link left at that place would
        // be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(fora)));
        Espera_Intacta();  // no half-unpacked folder left under versions/
        // The archive is not kept, and not offered again.
        EXPECT_FALSE(fs::exists(pasta_.caminho() / "dados" / p.nome_arquivo));
        // This archive is not offered again, yet the next case is, with the same version and file
        // name: what was refused is told by its contents.
        EXPECT_FALSE(Cliente(2, true).update_check("Doza_TQ4", "1.0.5", "stable"));
    }
}

TEST_F(ClienteAtualizacao, ADevelopmentRunNeverInstalls) {
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6");
    Publica(p);
    // The same program file, but run from outside an installation, or from a
    // version that is not the current one, or under another name.
    const fs::path solto = pasta_.caminho() / "Doza_TQ4";
    // The bytes are those of the installed program; only the place differs.
    fs::copy_file(programa_, solto);
    Instala_Versao(pasta_.caminho() / "outra", "Doza_TQ4", "1.0.5", "x");
    fs::create_directories(pasta_.caminho() / "outra/Doza_TQ4/versions/1.0.4");
    // With the program and, below, the marker, this folder is complete; it fails only because
    // `current` points to 1.0.5.
    fs::copy_file(programa_, pasta_.caminho() / "outra/Doza_TQ4/versions/1.0.4/Doza_TQ4");
    std::ofstream(pasta_.caminho() / "outra/Doza_TQ4/versions/1.0.4/tq-pacote");
    for (const fs::path& programa :
         {solto, pasta_.caminho() / "outra/Doza_TQ4/versions/1.0.4/Doza_TQ4", fs::path("/usr/bin/Doza_TQ4")}) {
        SCOPED_TRACE(programa.string());
        Cliente_Atualizacao c = Cliente();
        c.Define_Programa(programa);
        EXPECT_FALSE(c.empacotado());
        // Checking and downloading work the same from a development run; it is extract() that
        // refuses, for want of an installation to put the version in.
        auto a = c.update_check("Doza_TQ4", "1.0.5", "stable");
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->download());
        try {
            a->extract();
            ADD_FAILURE() << "installed";
        } catch (const Erro_Atualizacao& e) {
            EXPECT_EQ(e.motivo(), Motivo_Falha::Instalacao) << e.what();
        }
    }
    Espera_Intacta();
}

TEST_F(ClienteAtualizacao, RefreshDecidesWhetherAVerifiedDownloadIsReused) {
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "program 1.0.6");
    Publica(p);
    // The first pass finds nothing kept and downloads, the second uses that copy, and the third
    // downloads again because of refresh: two requests in three passes.
    for (bool refresh : {false, false, true}) {
        auto a = Cliente(2, refresh).update_check("Doza_TQ4", "1.0.5", "stable");
        ASSERT_TRUE(a && a->download());
    }
    EXPECT_EQ(servidor_.Pedidos(Caminho_Arquivo()), 2);  // the second run reused the first download

    // A kept copy that no longer matches is downloaded again.
    std::ofstream(pasta_.caminho() / "dados" / p.nome_arquivo, std::ios::binary) << "tampered";
    // Without refresh the kept file is still checked against the manifest before use, so the wrong
    // bytes cost a third request and are not installed.
    auto a = Cliente(2, false).update_check("Doza_TQ4", "1.0.5", "stable");
    ASSERT_TRUE(a && a->download());
    EXPECT_EQ(servidor_.Pedidos(Caminho_Arquivo()), 3);
}

TEST_F(ClienteAtualizacao, UnreachableServerAndBadConfigurationThrow) {
    ClientConfig c = Config();
    c.UPDATE_URLS = {"http://127.0.0.1:1/Doza_Tq4/"};
    try {
        Cliente_Atualizacao(c, false, pasta_.caminho() / "dados").update_check("Doza_TQ4", "1.0.5", "stable");
        ADD_FAILURE();
    } catch (const Erro_Atualizacao& e) {
        // With no address answering, the check throws; a caller can thus tell "could not ask" from
        // "nothing newer".
        EXPECT_EQ(e.motivo(), Motivo_Falha::Rede);
    }
    // The first base URL unreachable, the second answers.
    Publicacao p;
    p.arquivo = Tar_Versao("Doza_TQ4", "y");
    Publica(p);
    // The dead address stays first, so this passes only if the client moves on to the next one.
    c.UPDATE_URLS.push_back(servidor_.url("/Doza_Tq4/"));
    EXPECT_TRUE(Cliente_Atualizacao(c, false, pasta_.caminho() / "dados").update_check("Doza_TQ4", "1.0.5", "stable"));

    // Each case spoils one field of a working configuration. In the last, the configuration names
    // Doza_TQ3 while the check below asks for Doza_TQ4.
    struct Caso {
        const char* nome;
        std::function<void(ClientConfig&)> muda;
    } casos[] = {
        {"short key", [](ClientConfig& k) { k.PUBLIC_KEY.pop_back(); }},
        {"padded key", [](ClientConfig& k) { k.PUBLIC_KEY += "="; }},
        {"plain http to another host", [](ClientConfig& k) { k.UPDATE_URLS = {"http://example.com/Doza_Tq4/"}; }},
        {"no URL", [](ClientConfig& k) { k.UPDATE_URLS.clear(); }},
        {"another application", [](ClientConfig& k) { k.APP_NAME = "Doza_TQ3"; }},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        // A fresh copy each time, so that no case inherits the change made by the one before.
        ClientConfig cc = Config();
        k.muda(cc);
        // The client is made inside the checked expression, so it does not matter whether its
        // constructor or the check throws.
        EXPECT_THROW(
            Cliente_Atualizacao(cc, false, pasta_.caminho() / "dados").update_check("Doza_TQ4", "1.0.5", "stable"),
            Erro_Atualizacao);
    }
}
