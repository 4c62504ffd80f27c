#pragma once
// Start-up shared by the entry programs (Doza_TQ4, Doza_TQ3, Doza_TQ9,
// Software_TQ). Each entry names its product and the screen it opens; the rest
// is here:
//
//   Entrada_Programa   options, the update check, then main_Programa
//   main_Programa      the Qt application, the controller, the flavour's screen,
//                      the event loop
//
// The update check runs on the main thread before any Qt object exists; it can
// never keep the program from starting.

#include <functional>
#include <iosfwd>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

class QWidget;
class VisualizerApp;
class Dialogo_Atualizacao;

// What an entry program is.
struct Produto_TQ {
    std::string nome;  // product name, also the name the update server knows
    std::string versao;
    std::string canal;                 // update channel
    bool verifica_atualizacao = true;  // false: the home-screen flavour never updates itself
    // Opens the flavour's first screen (show_Tela_Scan_TQ4, show_tela_escolha, ...).
    std::function<void(VisualizerApp&)> mostra_tela;
    // Starts polling this flavour's relay as its screen's own start control does
    // (Start_Stop_Device(EQ_TQ4); on the home screen Set_Scan_Play).
    std::function<void(VisualizerApp&)> inicia_scan;
    // The program's main window: closing it ends the program, its other
    // windows (graphs, "Alarmes", "Monitor", ...) with it. The relay programs'
    // screen and the home screen; on the home screen the relay screens only
    // hide. Called once the first screen is shown.
    std::function<QWidget*(VisualizerApp&)> janela_principal;
    // The first screen's pictures, decoded on a thread of their own while the
    // application starts.
    std::vector<std::string> imagens_iniciais;
    // Test programs only (empty in the shipped ones): the update question's
    // answer in place of the wxWidgets dialog, and their own compiled-in public
    // key in place of the release key.
    std::function<std::unique_ptr<Dialogo_Atualizacao>()> dialogo_atualizacao;
    std::string chave_publica_atualizacao;
};

struct Opcoes_Entrada {
    bool scan = false;
    bool sem_atualizacao = false;
    bool versao = false;
    bool ajuda = false;
    bool sair_apos_mostrar = false;
    bool pasta_usuario = false;  // work in the user's own folder (Pasta_Trabalho_Usuario)
    std::string erro;  // non-empty: the command line is wrong (this text says why)
};

// Parses the options (argv[0] is the program). The Qt application's own
// options (-style, -platform, -reverse, ...; see QApplication) are let through
// with their values for QApplication to take; anything else unknown is wrong.
Opcoes_Entrada Analisa_Opcoes(const std::vector<std::string>& argumentos);

// The working folder of a program started from the desktop menu:
// <user data>/oltrix-tq/<program>/trabalho, its Log and Event folders beside it
// in <user data>/oltrix-tq/<program>. <user data> is XDG_DATA_HOME, or
// ~/.local/share without it.
std::filesystem::path Pasta_Trabalho_Usuario(const std::string& programa);

// Makes that folder (with Conf/) when missing and works in it; false, with the
// reason in `erro`, when it cannot be made or entered.
bool Entra_Pasta_Usuario(const std::string& programa, std::string& erro);

// Usage text of the product.
std::string Texto_Ajuda(const Produto_TQ& produto);

// The update check of a flavour (none for a product without an update
// configuration). Runs before any Qt object exists; returns when the program
// should go on starting (nothing found, declined, download failed), throws on
// any other failure, and does not return when the new version was installed
// and started in place of this process.
void Verifica_Atualizacao(const Produto_TQ& produto);

// Program start without the event loop: register table, communication object
// in the current directory, the controller, the flavour's screen and, with
// --scan, the flavour's relay in the scan. A QApplication must exist.
std::unique_ptr<VisualizerApp> Inicia_Programa(const Produto_TQ& produto, const Opcoes_Entrada& opcoes);

// The Qt part of the start: creates the application, runs Inicia_Programa and
// the event loop; returns the loop's code. `ao_mostrar`, when given, runs once
// the first window has been painted.
int main_Programa(const Produto_TQ& produto, const Opcoes_Entrada& opcoes, int& argc, char** argv,
                  std::function<void()> ao_mostrar = {});

// Whole start of an entry program: options (--version, --help and a wrong
// option end here, without a display), the update check unless --no-update,
// then main_Programa. Returns the process exit code.
int Entrada_Programa(const Produto_TQ& produto, int argc, char** argv);
