// Start-up shared by the entry programs.

#include "Entrada.h"

#include "Aplicacao_TQ.h"
#include "Dialogo_Modulo.h"
#include "Imagem.h"
#include "Memoria_Inicial.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "registers/Mapa_RS485.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <functional>
#include <optional>
#include <thread>

#ifdef TQ_COM_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#ifndef _WIN32
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

#ifndef _WIN32
// SIGTERM and SIGINT end the program as closing its window does: the event loop
// ends, the controller stops the scan and waits for the worker, and the link is
// closed (no serial lock file left behind). The handler only writes a byte to a
// pipe; the notifier turns it into quit() on the GUI thread. A second signal
// during the wind-down ends the program at once.
int g_pipe_sinal[2] = {-1, -1};

void Ao_Sinal_Encerrar(int sinal) {
    const int salvo = errno;
    const char b = static_cast<char>(sinal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe_sinal[1], &b, 1);
    ::signal(sinal, SIG_DFL);
    errno = salvo;
}

// A write to a peer that went away (the X server's socket, a session bus, a
// child's pipe) fails with EPIPE instead of ending the program by SIGPIPE: the
// program then ends as that loss calls for (a lost display: Qt's exit, with the
// scan stopped and the port given back). A handler that does nothing, not
// SIG_IGN: the programs this one starts get the default back at exec.
void Ao_Sigpipe(int) {}

void Escritas_Sem_Sigpipe() {
    struct sigaction sa {};
    sa.sa_handler = Ao_Sigpipe;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &sa, nullptr);
}

void Encerra_Por_Sinal(QApplication& app) {
    if (g_pipe_sinal[0] < 0 && ::pipe2(g_pipe_sinal, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pipe");
        return;
    }
    auto* aviso = new QSocketNotifier(g_pipe_sinal[0], QSocketNotifier::Read, &app);
    QObject::connect(aviso, &QSocketNotifier::activated, &app, [aviso] {
        char b = 0;
        while (::read(g_pipe_sinal[0], &b, 1) > 0) {
        }
        aviso->setEnabled(false);
        std::cout << "signal " << static_cast<int>(b) << ": closing" << std::endl;
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = Ao_Sinal_Encerrar;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT})
        ::sigaction(s, &sa, nullptr);
}
#endif

// Runs its actions once, on the first paint of any top-level window of the
// program: the new version's confirmation and the diagnostic option
// --quit-after-show (print "shown", end the event loop). They are queued so
// the paint that triggered them completes first.
class Na_Primeira_Pintura : public QObject {
public:
    Na_Primeira_Pintura(QObject* parent, std::vector<std::function<void()>> acoes)
        : QObject(parent), acoes_(std::move(acoes)) {}

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override {
        if (!pintou_ && evento->type() == QEvent::Paint && alvo->isWidgetType() &&
            static_cast<QWidget*>(alvo)->isWindow()) {
            pintou_ = true;
            for (const auto& acao : acoes_)
                QMetaObject::invokeMethod(qApp, acao, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::vector<std::function<void()>> acoes_;
    bool pintou_ = false;
};

// Closing the main window ends the program, whatever other window is open:
// they are hidden at once, then the event loop ends and the wind-down (scan
// stopped, worker waited for, link closed) follows as on any close. A close
// the window refused, or the close of a window not shown (a screen closes
// itself before it is shown again), ends nothing.
class Fim_Com_A_Janela : public QObject {
public:
    Fim_Com_A_Janela(QWidget& janela, QObject* parent) : QObject(parent), janela_(&janela) {
        janela.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override {
        if (alvo == janela_ && evento->type() == QEvent::Close && janela_->isVisible())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!janela_ || janela_->isVisible())
                        return;
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (w->isVisible())
                            w->hide();
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> janela_;
};

// Qt ends the program with exit() from the event loop when the X server goes
// away. The controller is then never destroyed: without this the worker would
// still be polling while exit() destroys the link under it. So the scan is
// ended and the link closed as on a normal close.
VisualizerApp* g_controlador_no_laco = nullptr;

void Encerra_Sem_Deixar_O_Laco() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!g_controlador_no_laco || !app || QThread::currentThread() != app->thread())
        return;
    g_controlador_no_laco->Encerra_Varredura();
    Encerra_Supervisorio_Modbus();
}

// A window that never paints would leave a start-up measurement hanging.
constexpr int LIMITE_SEM_PINTURA_MS = 30000;
constexpr int SAIDA_SEM_PINTURA = 3;

// How many arguments, from `a` on, are an option of the Qt application itself
// ("-style fusion", "--platform offscreen", "-style=fusion", "-reverse"); 0 for
// anything else. QApplication takes these from the command line.
std::size_t Opcao_Do_Qt(const std::vector<std::string>& argumentos, std::size_t i) {
    static const char* const com_valor[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "qwindowicon", "qwindowtitle",
        "style",    "stylesheet",         "session",       "display", "geometry",        "title",       "name",
        "visual",   "qmljsdebugger"};
    static const char* const sem_valor[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};
    std::string a = argumentos[i];
    if (a.rfind("--", 0) == 0)
        a.erase(0, 2);
    else if (a.rfind("-", 0) == 0)
        a.erase(0, 1);
    else
        return 0;
    for (const char* nome : sem_valor)
        if (a == nome)
            return 1;
    for (const char* nome : com_valor) {
        if (a == nome)
            return i + 1 < argumentos.size() ? 2 : 1;
        if (a.rfind(std::string(nome) + "=", 0) == 0)
            return 1;
    }
    return 0;
}

}  // namespace

Opcoes_Entrada Analisa_Opcoes(const std::vector<std::string>& argumentos) {
    Opcoes_Entrada o;
    for (std::size_t i = 1; i < argumentos.size(); ++i) {
        const std::string& a = argumentos[i];
        if (const std::size_t qt = Opcao_Do_Qt(argumentos, i)) {
            i += qt - 1;  // left for the Qt application
            continue;
        }
        if (a == "--scan")
            o.scan = true;
        else if (a == "--no-update")
            o.sem_atualizacao = true;
        else if (a == "--version")
            o.versao = true;
        else if (a == "--help" || a == "-h")
            o.ajuda = true;
        else if (a == "--quit-after-show")
            o.sair_apos_mostrar = true;
        else if (a == "--user-dir")
            o.pasta_usuario = true;
        else {
            o.erro = (a.rfind("-", 0) == 0 ? "unknown option: " : "unexpected argument: ") + a;
            break;
        }
    }
    return o;
}

std::filesystem::path Pasta_Trabalho_Usuario(const std::string& programa) {
    namespace fs = std::filesystem;
    fs::path dados;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        dados = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dados = fs::path(home) / ".local" / "share";
    else
        dados = fs::temp_directory_path();
    return dados / "oltrix-tq" / programa / "trabalho";
}

bool Entra_Pasta_Usuario(const std::string& programa, std::string& erro) {
    namespace fs = std::filesystem;
    const fs::path pasta = Pasta_Trabalho_Usuario(programa);
    std::error_code ec;
    fs::create_directories(pasta / "Conf", ec);
    if (!ec)
        fs::current_path(pasta, ec);
    if (ec) {
        erro = pasta.string() + ": " + ec.message();
        return false;
    }
    return true;
}

std::string Texto_Ajuda(const Produto_TQ& produto) {
    const std::string usuario = Pasta_Trabalho_Usuario(produto.nome).string();
    std::string t;
    t += "usage: " + produto.nome + " [options]\n";
    t += "  --scan             start polling the relay at launch, as the screen's start control does\n";
    t += "  --no-update        skip the update check at start\n";
    t += "  --user-dir         work in " + usuario + "\n";
    t += "                     (made on first start; the desktop menu entry starts the program so)\n";
    t += "  --version          print the product name and version, then exit\n";
    t += "  --help             print this text, then exit\n";
    t += "diagnostic options:\n";
    t += "  --quit-after-show  print \"shown\" and end once the first screen has been shown and painted\n";
    t += "Folders: the program works in the current folder (or the --user-dir one):\n";
    t += "  Conf/Config.Conf   the communication settings, in the working folder\n";
    t += "  Log/               the cloud gateway's downloaded log, in the working folder\n";
    t += "  ../Log             temperature logs and statistics of the serial and TCP scans,\n";
    t += "                     beside the working folder\n";
    t += "  ../Event           events, beside the working folder\n";
    return t;
}

std::optional<Perfil_Atualizacao> Perfil_Atualizacao_Do(const Produto_TQ& produto) {
    std::optional<Perfil_Atualizacao> perfil = Perfil_Do_Produto(produto.nome, produto.versao);
    if (perfil && !produto.chave_publica_atualizacao.empty())
        perfil->config.PUBLIC_KEY = produto.chave_publica_atualizacao;
    return perfil;
}

void Verifica_Atualizacao(const Produto_TQ& produto) {
    std::optional<Perfil_Atualizacao> perfil = Perfil_Atualizacao_Do(produto);
    if (!perfil)
        return;
    Cliente_Atualizacao cliente(perfil->config, perfil->refresh);
    std::unique_ptr<Dialogo_Atualizacao> dialogo;
    if (produto.dialogo_atualizacao)
        dialogo = produto.dialogo_atualizacao();
    else
        dialogo = std::make_unique<Dialogo_Modulo>();
    Verifica_Atualizacao_Inicio(*perfil, cliente, produto.nome, produto.versao, produto.canal, *dialogo, std::cout);
}

std::unique_ptr<VisualizerApp> Inicia_Programa(const Produto_TQ& produto, const Opcoes_Entrada& opcoes) {
    Inicializa_Mapa_Registros();
    Inicia_Supervisorio_Modbus();
    auto controlador = std::make_unique<VisualizerApp>();
    if (produto.mostra_tela)
        produto.mostra_tela(*controlador);
    if (opcoes.scan && produto.inicia_scan)
        produto.inicia_scan(*controlador);
    return controlador;
}

namespace {

// Reading the system's font configuration is about a quarter of the work
// before the first window, and Qt does it when the first widget is made.
// Started on a thread of its own before the application, it runs while the
// application loads its platform; Qt then finds the configuration loaded.
// Espera() is called before the first widget: a Qt that came to the fonts
// while the thread still read them would read them all over again itself.
class Leitura_Fontes {
public:
    Leitura_Fontes() {
#ifdef TQ_COM_FONTCONFIG
        thread_ = std::thread([] { FcInit(); });
#endif
    }
    ~Leitura_Fontes() { Espera(); }
    void Espera() {
        if (thread_.joinable())
            thread_.join();
    }
    Leitura_Fontes(const Leitura_Fontes&) = delete;
    Leitura_Fontes& operator=(const Leitura_Fontes&) = delete;

private:
    std::thread thread_;
};

}  // namespace

int main_Programa(const Produto_TQ& produto, const Opcoes_Entrada& opcoes, int& argc, char** argv,
                  std::function<void()> ao_mostrar) {
    // Both first: their threads work while the application loads its platform.
    Memoria_Inicial memoria;
    Leitura_Fontes fontes;
    // No exception from a slot or an event handler ends the program.
    Aplicacao_TQ app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(produto.nome));
    QApplication::setApplicationVersion(QString::fromStdString(produto.versao));
    QStringList imagens;
    for (const std::string& nome : produto.imagens_iniciais)
        imagens << QString::fromStdString(nome);
    const Pre_Carga_Imagens pre_carga(imagens);

    std::vector<std::function<void()>> na_primeira_pintura{[&memoria] { memoria.Restaura(); }};
    if (ao_mostrar)
        na_primeira_pintura.push_back(std::move(ao_mostrar));
    if (opcoes.sair_apos_mostrar) {
        na_primeira_pintura.push_back([] {
            std::cout << "shown" << std::endl;
            QCoreApplication::exit(0);
        });
        QTimer::singleShot(LIMITE_SEM_PINTURA_MS, &app, [] {
            std::cerr << "no window was painted within " << LIMITE_SEM_PINTURA_MS / 1000 << " s\n";
            QCoreApplication::exit(SAIDA_SEM_PINTURA);
        });
    }
    if (!na_primeira_pintura.empty())
        app.installEventFilter(new Na_Primeira_Pintura(&app, std::move(na_primeira_pintura)));

#ifndef _WIN32
    Encerra_Por_Sinal(app);
#endif

    fontes.Espera();
    int codigo = 0;
    {
        std::unique_ptr<VisualizerApp> controlador = Inicia_Programa(produto, opcoes);
        if (produto.janela_principal)
            if (QWidget* principal = produto.janela_principal(*controlador))
                new Fim_Com_A_Janela(*principal, &app);
        // Registered after the link was made, so it runs before the link's
        // own static storage goes.
        static const bool registrado = std::atexit(Encerra_Sem_Deixar_O_Laco) == 0;
        (void)registrado;
        g_controlador_no_laco = controlador.get();
        codigo = app.exec();
        g_controlador_no_laco = nullptr;
    }
    Encerra_Supervisorio_Modbus();
    return codigo;
}

int Entrada_Programa(const Produto_TQ& produto, int argc, char** argv) {
#ifndef _WIN32
    // Before any thread: the update check and the start's own threads write too.
    Escritas_Sem_Sigpipe();
#endif
    const Opcoes_Entrada opcoes = Analisa_Opcoes(std::vector<std::string>(argv, argv + argc));
    if (!opcoes.erro.empty()) {
        std::cerr << produto.nome << ": " << opcoes.erro << "\n"
                  << "Try '" << produto.nome << " --help'.\n";
        return 2;
    }
    if (opcoes.ajuda) {
        std::cout << Texto_Ajuda(produto);
        return 0;
    }
    if (opcoes.versao) {
        std::cout << produto.nome << " " << produto.versao << "\n";
        return 0;
    }

    if (opcoes.pasta_usuario) {
        std::string erro;
        if (!Entra_Pasta_Usuario(produto.nome, erro)) {
            std::cerr << produto.nome << ": cannot use the working folder " << erro << "\n";
            return 1;
        }
    }

    // A new version on trial confirms itself once its first window is shown;
    // the previous version, started again, puts aside a trial that never did.
    // No failure here or in the check may keep the program from starting, and
    // their console lines are their only trace.
    Inicio_Versao inicio = Inicio_Versao::Normal;
    std::function<void()> ao_mostrar;
    if (produto.verifica_atualizacao) {
        try {
            if (std::optional<Perfil_Atualizacao> perfil = Perfil_Atualizacao_Do(produto)) {
                Cliente_Atualizacao cliente(perfil->config, perfil->refresh);
                inicio = cliente.Prepara_Inicio(std::cout);
                if (inicio == Inicio_Versao::Em_Teste)
                    ao_mostrar = [config = perfil->config, refresh = perfil->refresh] {
                        try {
                            Cliente_Atualizacao(config, refresh).Confirma_Inicio();
                        } catch (const std::exception& e) {
                            std::cout << "update not confirmed: " << e.what() << std::endl;
                        }
                    };
            }
        } catch (...) {
        }
    }

    if (produto.verifica_atualizacao && !opcoes.sem_atualizacao && inicio == Inicio_Versao::Normal) {
        try {
            Verifica_Atualizacao(produto);
        } catch (...) {
        }
    }

    return main_Programa(produto, opcoes, argc, argv, std::move(ao_mostrar));
}
