// The native question dialog on a virtual display (the test runs under
// xvfb-run), answered from the keyboard with xdotool: the window carries the
// title, Return takes the default answer Yes, Escape closes it and counts as
// Yes, and only the No button says No. The download's progress window is
// cancelled from the keyboard too.

#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

namespace {

const std::string TITULO = "Doza_TQ4 Updater";
const std::string TEXTO = "Você está executando a versão 1.0.5 a versão 1.0.6 está disponível. Gostaria de atualizar?";

// Runs xdotool with `args`; its output.
std::string Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ChildProcess x(args);
    EXPECT_TRUE(x.started()) << x.error();
    const int st = x.wait(20);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "xdotool " << args[1] << ": " << x.output();
    return x.output();
}

}  // namespace

// The download's progress window: Escape or its Cancel button (Return, as
// it has the focus) ends the download.
TEST(DialogoNativo, ProgressCancelledFromTheKeyboard) {
    for (const char* tecla : {"Return", "Escape"}) {
        SCOPED_TRACE(tecla);
        ChildProcess p({PERGUNTA_WX, "--progress", "Doza_TQ4 1.0.5", TITULO, "Baixando a versão 1.0.6..."});
        ASSERT_TRUE(p.started()) << p.error();
        ASSERT_TRUE(p.waitForLine("downloading", 30)) << p.output();
        const std::string janela = Xdotool({"search", "--sync", "--onlyvisible", "--name", TITULO});
        ASSERT_FALSE(janela.empty());
        Xdotool({"windowfocus", "--sync", janela.substr(0, janela.find('\n'))});
        Xdotool({"key", "--delay", "50", tecla});
        const int st = p.wait(70);
        ASSERT_TRUE(WIFEXITED(st)) << p.output();
        EXPECT_NE(p.output().find("answer: cancelled\n"), std::string::npos) << p.output();
    }
}

TEST(DialogoNativo, KeyboardAnswers) {
    struct Caso {
        const char* teclas;
        const char* resposta;
    } casos[] = {{"Return", "answer: yes"}, {"Escape", "answer: yes"}, {"shift+Tab Return", "answer: no"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.teclas);
        ChildProcess p({PERGUNTA_WX, "Doza_TQ4 1.0.5", TITULO, TEXTO});
        ASSERT_TRUE(p.started()) << p.error();
        ASSERT_TRUE(p.waitForLine("asking", 30)) << p.output();
        // The dialog's window, found by its title.
        const std::string janela = Xdotool({"search", "--sync", "--onlyvisible", "--name", TITULO});
        ASSERT_FALSE(janela.empty());
        const std::string id = janela.substr(0, janela.find('\n'));
        Xdotool({"windowfocus", "--sync", id});
        std::vector<std::string> teclas = {"key", "--delay", "50"};
        std::string t = c.teclas;
        for (std::size_t i = 0; i < t.size();) {
            const std::size_t j = std::min(t.find(' ', i), t.size());
            teclas.push_back(t.substr(i, j - i));
            i = j + 1;
        }
        Xdotool(teclas);
        const int st = p.wait(30);
        ASSERT_TRUE(WIFEXITED(st)) << p.output();
        EXPECT_NE(p.output().find(std::string(c.resposta) + "\n"), std::string::npos) << p.output();
    }
}
