// The install step of the package: each program in its version folder with
// the marker, the current link, the link in bin/, its images, desktop entry
// and icon; an installed program is a packaged run, the build tree's is not.

#include "Apoio_Atualizacao.h"
#include "ChildProcess.h"
#include "Instalacao.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TEST(Pacote, InstallsEachProgramAsAPackagedVersion) {
    Pasta_Temporaria pasta;
    const fs::path raiz = pasta.caminho() / "prefix";
    {
        ChildProcess install({CMAKE_PATH, "--install", BUILD_DIR, "--prefix", raiz.string()});
        ASSERT_TRUE(install.started()) << install.error();
        const int st = install.wait(120);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << install.output();
    }
    const struct {
        const char *programa, *versao;
    } programas[] = {{"Doza_TQ4", "1.0.5"}, {"Doza_TQ3", "1.0.3"}, {"Doza_TQ9", "1.0.0"}, {"Software_TQ", "1.0.0"}};
    for (const auto& p : programas) {
        SCOPED_TRACE(p.programa);
        const fs::path app = raiz / "lib/oltrix-tq" / p.programa;
        const fs::path versao = app / "versions" / p.versao;
        EXPECT_EQ(fs::read_symlink(app / "current"), fs::path("versions") / p.versao);
        EXPECT_TRUE(fs::is_regular_file(versao / MARCADOR_PACOTE));
        EXPECT_TRUE(fs::is_regular_file(versao / "Imagem" / "TQ4.png"));
        const fs::path bin = raiz / "bin" / p.programa;
        ASSERT_TRUE(fs::is_symlink(bin));
        EXPECT_EQ(fs::canonical(bin), fs::canonical(versao / p.programa));

        // The version folder is the one the program itself names.
        ChildProcess v({bin.string(), "--version"});
        ASSERT_TRUE(v.started());
        v.wait(60);
        EXPECT_EQ(v.output(), std::string(p.programa) + " " + p.versao + "\n");

        const auto inst = Detecta_Instalacao(fs::canonical(bin), p.programa);
        ASSERT_TRUE(inst) << "an installed program is a packaged run";
        EXPECT_EQ(inst->pasta_app, app);

        std::string id = std::string("oltrix-") + p.programa;
        for (char& c : id)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::ifstream d(raiz / "share/applications" / (id + ".desktop"));
        const std::string desktop((std::istreambuf_iterator<char>(d)), std::istreambuf_iterator<char>());
        EXPECT_NE(desktop.find("\nExec=" + std::string(p.programa) + " --user-dir\n"), std::string::npos) << desktop;
        EXPECT_NE(desktop.find("\nIcon=" + id + "\n"), std::string::npos) << desktop;
        EXPECT_TRUE(fs::is_regular_file(raiz / "share/icons/hicolor/128x128/apps" / (id + ".png")));
    }
    // The program of the build tree is a development run.
    EXPECT_FALSE(Detecta_Instalacao(fs::canonical(DOZA_TQ4_PATH), "Doza_TQ4"));
}
