// Doza_TQ4 end to end: the program with --scan against the relay emulator on a
// socat pseudo-terminal pair writes the TQ4 log lines of the emulator's
// temperatures; the same start in this process shows them on the TQ4 screen.
// Also the command line that needs no display.
#include <gtest/gtest.h>

// The entry programs are built with the widgets only (TQ_BUILD_GUI); their
// build wires DOZA_TQ4_PATH and the libraries in.
#ifndef DOZA_TQ4_PATH
TEST(Doza_TQ4_EndToEnd, NeedsTheWidgetsBuild) { GTEST_SKIP() << "built without the widgets (TQ_BUILD_GUI=OFF)"; }
#else

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>

#include "ChildProcess.h"
#include "Entrada.h"
#include "ModbusPeers.h"
#include "Produtos.h"
#include "PonteX11.h"
#include "ProgramaE2E.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "graphs/Draw_Run_Plot.h"
#include "graphs/Warning_Exit.h"
#include "registers/Mapa_RS485.h"

#include <qcustomplot.h>
#include <xcb/xcb.h>

// Qt's offscreen platform keeps a few one-time allocations to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt5Core.so\nleak:libQt5Gui.so\nleak:libqoffscreen.so\n";
}

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// The emulator's constant temperatures (--fixed), TQ4 registers 29..32.
const std::map<int, int> TEMPERATURAS_EMULADOR{{29, 250}, {30, 260}, {31, 270}, {32, 280}};

struct LinhaLog {
    int address = -1, registry = -1, value = -1;
    double t = 0;
};

// "A1  ,R29  ,V250  ,T1700000000.123456 " -> its four fields; nothing when the
// line is not of that form.
std::optional<LinhaLog> Le_Linha(const std::string& linha) {
    LinhaLog l;
    char a, r, v, t;
    std::istringstream in(linha);
    char c1, c2, c3;
    if (!(in >> a >> l.address >> c1 >> r >> l.registry >> c2 >> v >> l.value >> c3 >> t >> l.t))
        return std::nullopt;
    if (a != 'A' || r != 'R' || v != 'V' || t != 'T' || c1 != ',' || c2 != ',' || c3 != ',')
        return std::nullopt;
    return l;
}

std::vector<std::string> Linhas(const fs::path& arquivo) {
    std::vector<std::string> linhas;
    std::ifstream f(arquivo);
    for (std::string l; std::getline(f, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        linhas.push_back(l);
    }
    // A line being appended right now may be incomplete.
    if (!linhas.empty()) {
        std::ifstream g(arquivo, std::ios::binary | std::ios::ate);
        if (g.tellg() > 0) {
            g.seekg(-1, std::ios::end);
            if (g.get() != '\n')
                linhas.pop_back();
        }
    }
    return linhas;
}

// ------------------------------------------------------------------ command line

struct CasoLinhaComando {
    const char* nome;
    std::vector<std::string> args;
    int codigo;
    const char* na_saida;  // text expected in stdout+stderr
};

void PrintTo(const CasoLinhaComando& c, std::ostream* os) { *os << c.nome; }

class Doza_TQ4_LinhaComando : public ::testing::TestWithParam<CasoLinhaComando> {};

// Without any display: these must end before the program touches one.
TEST_P(Doza_TQ4_LinhaComando, EndsWithoutADisplay) {
    const CasoLinhaComando& c = GetParam();
    PastaTemporaria pasta;
    ASSERT_FALSE(pasta.caminho.empty());
    std::vector<std::string> argv{DOZA_TQ4_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess p(argv, {pasta.caminho,
                          pasta.caminho / "saida.txt",
                          {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}}});
    ASSERT_TRUE(p.started());
    const int st = p.wait(60);
    const std::string saida = p.output();
    ASSERT_TRUE(WIFEXITED(st)) << "status " << st << "\n" << saida;
    EXPECT_EQ(WEXITSTATUS(st), c.codigo) << saida;
    EXPECT_NE(saida.find(c.na_saida), std::string::npos) << saida;
    // Nothing of the working folder was made: no settings, no logs.
    EXPECT_FALSE(fs::exists(pasta.caminho / "Conf"));
}

INSTANTIATE_TEST_SUITE_P(
    Opcoes, Doza_TQ4_LinhaComando,
    ::testing::Values(CasoLinhaComando{"version", {"--version"}, 0, "Doza_TQ4 1.0.5\n"},
                      CasoLinhaComando{"version_after_other_options", {"--scan", "--version"}, 0, "Doza_TQ4 1.0.5\n"},
                      CasoLinhaComando{"help", {"--help"}, 0, "--quit-after-show"},
                      CasoLinhaComando{"help_names_scan", {"--help"}, 0, "--no-update"},
                      CasoLinhaComando{"help_names_the_log_folder", {"--help"}, 0, "../Log "},
                      CasoLinhaComando{"help_names_the_user_folder", {"--help"}, 0, "oltrix-tq/Doza_TQ4/trabalho\n"},
                      CasoLinhaComando{"unknown_option", {"--scna"}, 2, "unknown option: --scna"},
                      CasoLinhaComando{"stray_argument", {"--scan", "COM1"}, 2, "unexpected argument: COM1"},
                      CasoLinhaComando{"wrong_option_before_version", {"-x", "--version"}, 2, "unknown option: -x"}),
    [](const ::testing::TestParamInfo<CasoLinhaComando>& i) { return std::string(i.param.nome); });

TEST(Doza_TQ4_Inicio, QuitAfterShowPaintsTheScreenAndEnds) {
    PastaTemporaria base;
    ASSERT_FALSE(base.caminho.empty());
    const fs::path trabalho = base.caminho / "work";
    fs::create_directories(trabalho);
    ChildProcess p(
        {DOZA_TQ4_PATH, "--quit-after-show", "--no-update"},
        {trabalho, base.caminho / "saida.txt", {{"QT_QPA_PLATFORM", "offscreen"}, {"LSAN_OPTIONS", Env_LSan()}}});
    ASSERT_TRUE(p.started());
    const int st = p.wait(120);
    const std::string saida = p.output();
    ASSERT_TRUE(WIFEXITED(st)) << "status " << st << "\n" << saida;
    EXPECT_EQ(WEXITSTATUS(st), 0) << saida;
    EXPECT_NE(saida.find("shown\n"), std::string::npos) << saida;
    // A first start writes the settings file and the folders in its working folder.
    EXPECT_TRUE(fs::exists(trabalho / "Conf" / "Config.Conf"));
    EXPECT_TRUE(fs::is_directory(trabalho / "Log"));
}

// Started from the desktop menu (--user-dir), the program works in a folder of
// its own under the user's data folder, made on first start, whatever folder
// it was started in; its logs go beside that folder.
TEST(Doza_TQ4_Inicio, UserDirIsMadeAndWorkedIn) {
    PastaTemporaria base;
    ASSERT_FALSE(base.caminho.empty());
    const fs::path dados = base.caminho / "dados";
    const fs::path outra = base.caminho / "outra";
    fs::create_directories(outra);
    ChildProcess p({DOZA_TQ4_PATH, "--user-dir", "--quit-after-show", "--no-update"},
                   {outra,
                    base.caminho / "saida.txt",
                    {{"QT_QPA_PLATFORM", "offscreen"}, {"LSAN_OPTIONS", Env_LSan()}, {"XDG_DATA_HOME", dados.string()}}});
    ASSERT_TRUE(p.started());
    const int st = p.wait(120);
    const std::string saida = p.output();
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << saida;
    const fs::path trabalho = dados / "oltrix-tq" / "Doza_TQ4" / "trabalho";
    EXPECT_TRUE(fs::exists(trabalho / "Conf" / "Config.Conf")) << saida;
    EXPECT_FALSE(fs::exists(outra / "Conf"));

    // A data folder that cannot be made is a clear failure, not a start elsewhere.
    { std::ofstream(base.caminho / "arquivo") << "x"; }
    ChildProcess q({DOZA_TQ4_PATH, "--user-dir", "--quit-after-show", "--no-update"},
                   {outra,
                    base.caminho / "saida2.txt",
                    {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_DATA_HOME", (base.caminho / "arquivo").string()}}});
    ASSERT_TRUE(q.started());
    const int st2 = q.wait(60);
    ASSERT_TRUE(WIFEXITED(st2)) << q.output();
    EXPECT_EQ(WEXITSTATUS(st2), 1) << q.output();
    EXPECT_NE(q.output().find("cannot use the working folder"), std::string::npos) << q.output();
    EXPECT_FALSE(fs::exists(outra / "Conf"));
}

// The libraries the program loads up to its first window, linked or loaded
// later: not the HTTPS, archive and signature libraries nor wxWidgets and GTK,
// which are bound all at once when loaded and would cost a large part of the
// start; they come when an update is checked, a cloud request made or the
// question asked.
// Nor the serial port, network and D-Bus libraries: their modules come with the
// first link opened and the first desktop notice sent over the bus.
TEST(Doza_TQ4_Inicio, StartLoadsNoHttpsArchiveDialogLinkBusOrGraphLibrary) {
    PastaTemporaria base;
    ASSERT_FALSE(base.caminho.empty());
    const fs::path trabalho = base.caminho / "work";
    fs::create_directories(trabalho);
    ChildProcess p({DOZA_TQ4_PATH, "--quit-after-show", "--no-update"},
                   {trabalho,
                    base.caminho / "saida.txt",
                    {{"QT_QPA_PLATFORM", "offscreen"}, {"LSAN_OPTIONS", Env_LSan()}, {"LD_DEBUG", "files"}}});
    ASSERT_TRUE(p.started());
    const int st = p.wait(120);
    const std::string saida = p.output();
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << saida;
    ASSERT_NE(saida.find("shown\n"), std::string::npos) << saida;
    ASSERT_NE(saida.find("file=libQt5Widgets"), std::string::npos) << saida;
    for (const char* nome : {"libcurl", "libarchive", "libsodium", "libwx_", "libgtk-3", "libtq_pergunta_wx",
                             "libQt5SerialPort", "libQt5Network", "libQt5DBus", "libtq_transportes", "libtq_aviso_dbus",
                             "libQCustomPlot", "libQt5PrintSupport", "libtq_graficos"}) {
        std::istringstream linhas(saida);
        for (std::string linha; std::getline(linhas, linha);)
            EXPECT_FALSE(linha.find("file=") != std::string::npos && linha.find(nome) != std::string::npos)
                << nome << " loaded at start: " << linha;
    }
}

// A program whose transport module is missing from beside it starts, and
// says why its link does not open instead of reading anything.
TEST(Doza_TQ4_EndToEnd, WithoutItsTransportModuleTheLinkFailsClearly) {
    Linha_Emulada linha;
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    const fs::path copia = linha.base.caminho / "sem_modulo" / "Doza_TQ4";
    fs::create_directories(copia.parent_path());
    fs::copy_file(DOZA_TQ4_PATH, copia);
    ASSERT_FALSE(fs::exists(copia.parent_path() / "libtq_transportes.so"));
    ChildProcess programa({copia.string(), "--scan", "--no-update"}, linha.Opcoes_Programa());
    ASSERT_TRUE(programa.started());
    const auto limite = Relogio::now() + std::chrono::seconds(60);
    while (programa.output().find("nao aberta") == std::string::npos) {
        ASSERT_TRUE(programa.running()) << "Doza_TQ4 ended:\n" << programa.output();
        ASSERT_LT(Relogio::now(), limite) << programa.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(programa.output().find("transport module not loaded"), std::string::npos) << programa.output();
    EXPECT_FALSE(fs::exists(linha.base.caminho / "Log" / "LogAddress_1.TQ4"));
    programa.terminate();
}

// Qt's own options reach QApplication, and the program starts with them.
TEST(Doza_TQ4_Inicio, QtOptionsAreTheApplicationsOwn) {
    PastaTemporaria base;
    ASSERT_FALSE(base.caminho.empty());
    ChildProcess p(
        {DOZA_TQ4_PATH, "-style", "fusion", "--quit-after-show", "-reverse", "--no-update", "-platform", "offscreen"},
        {base.caminho, base.caminho / "saida.txt", {{"QT_QPA_PLATFORM", "xcb"}, {"LSAN_OPTIONS", Env_LSan()}}});
    ASSERT_TRUE(p.started()) << p.error();
    const int st = p.wait(120);
    const std::string saida = p.output();
    ASSERT_TRUE(WIFEXITED(st)) << "status " << st << "\n" << saida;
    EXPECT_EQ(WEXITSTATUS(st), 0) << saida;
    EXPECT_NE(saida.find("shown\n"), std::string::npos) << saida;
}

TEST(Doza_TQ4_Opcoes, QtOptionsAndTheirValuesAreLeftToQt) {
    struct Caso {
        std::vector<std::string> args;
        bool scan;
        const char* erro;
    };
    const Caso casos[] = {
        {{"-style", "fusion", "--scan"}, true, ""},
        {{"--style=fusion", "--no-update"}, false, ""},
        {{"-platform", "offscreen", "-reverse", "--scan"}, true, ""},
        {{"-stylesheet", "a.qss", "-qwindowtitle", "TQ", "-qwindowgeometry", "800x600"}, false, ""},
        {{"-styl", "fusion"}, false, "unknown option: -styl"},
        {{"--scan", "fusion"}, false, "unexpected argument: fusion"},
    };
    for (const Caso& c : casos) {
        std::vector<std::string> argv{"Doza_TQ4"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Opcoes_Entrada o = Analisa_Opcoes(argv);
        EXPECT_EQ(o.erro, c.erro) << c.args[0];
        if (o.erro.empty()) {
            EXPECT_EQ(o.scan, c.scan) << c.args[0];
        }
    }
}

// ------------------------------------------------------------------ program with --scan

TEST(Doza_TQ4_EndToEnd, ScanWritesTheEmulatorsTemperaturesToTheTQ4Log) {
    Linha_Emulada linha;
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    const fs::path& trabalho = linha.trabalho;
    const PastaTemporaria& base = linha.base;
    ChildProcess& emulador = *linha.emulador;
    const SocatPair& par = linha.par;

    const double inicio = get_Time();
    ChildProcess programa({DOZA_TQ4_PATH, "--scan", "--no-update"}, linha.Opcoes_Programa());
    ASSERT_TRUE(programa.started());

    // The serial logs live in "Log" beside the working folder.
    const fs::path log = base.caminho / "Log" / "LogAddress_1.TQ4";
    std::map<int, int> lidas;  // register -> lines with the emulator's value
    std::vector<std::string> linhas;
    const auto limite = Relogio::now() + std::chrono::seconds(90);
    while (true) {
        ASSERT_TRUE(programa.running()) << "Doza_TQ4 ended:\n" << programa.output();
        linhas = Linhas(log);
        lidas.clear();
        for (const auto& l : linhas)
            if (auto c = Le_Linha(l);
                c && TEMPERATURAS_EMULADOR.count(c->registry) && TEMPERATURAS_EMULADOR.at(c->registry) == c->value)
                ++lidas[c->registry];
        if (lidas.size() == TEMPERATURAS_EMULADOR.size() && lidas.begin()->second >= 2)
            break;
        ASSERT_LT(Relogio::now(), limite)
            << "no TQ4 log lines of the emulator's temperatures in " << log << "\nprogram output:\n"
            << programa.output() << "\nemulator output:\n"
            << emulador.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    const int st = programa.terminate();
    EXPECT_TRUE(WIFSIGNALED(st) || WIFEXITED(st)) << st;
    emulador.terminate();

    // Every line of the log is a reading of the TQ4 at unit 1, of one of its
    // four temperature registers, with the emulator's value, taken while the
    // program ran.
    const double fim = get_Time();
    for (const auto& l : linhas) {
        SCOPED_TRACE(l);
        const auto c = Le_Linha(l);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->address, 1);
        ASSERT_TRUE(TEMPERATURAS_EMULADOR.count(c->registry));
        EXPECT_EQ(c->value, TEMPERATURAS_EMULADOR.at(c->registry));
        EXPECT_GE(c->t, inicio - 1);
        EXPECT_LE(c->t, fim + 1);
    }
    // The settings file the program read is still the one prepared here.
    Supervisorio_Modbus lida(trabalho);
    EXPECT_EQ(lida.Get_SerialPort(), par.pathA());
}

// Lock files of the serial port `porta` held by the process `pid` (a lock file
// is named "LCK.." and the port's path with '_' for '/', and its first line is
// the PID of its holder). Only this port's: lock files that killed processes
// left behind for other ports may name a PID the system has since given again.
std::vector<fs::path> Travas_De(pid_t pid, std::string porta) {
    std::replace(porta.begin(), porta.end(), '/', '_');
    const std::string nome = "LCK.." + porta;
    std::vector<fs::path> travas;
    for (const char* pasta : {"/var/lock", "/run/lock", "/tmp"}) {
        std::error_code ec;
        for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
            if (it->path().filename().string() != nome)
                continue;
            std::ifstream f(it->path());
            long dono = 0;
            if (f >> dono && dono == pid)
                travas.push_back(it->path());
        }
    }
    return travas;
}

// Waits until the program polls the relay on `porta` and holds its lock file;
// returns the lock files it holds.
void Espera_Varredura(ChildProcess& programa, const std::string& porta, std::vector<fs::path>& travas) {
    const auto limite = Relogio::now() + std::chrono::seconds(60);
    travas.clear();
    while (programa.output().find("Read ") == std::string::npos || travas.empty()) {
        ASSERT_TRUE(programa.running()) << programa.output();
        ASSERT_LT(Relogio::now(), limite) << "no reading:\n" << programa.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        travas = Travas_De(programa.pid(), porta);
    }
}

TEST(Doza_TQ4_EndToEnd, SigtermAndSigintCloseTheProgramAsClosingItsWindow) {
    for (const int sinal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sinal == SIGTERM ? "SIGTERM" : "SIGINT");
        Linha_Emulada linha;
        TQ_REQUIRE_SOCAT(linha.par);
        ASSERT_NO_FATAL_FAILURE(linha.Inicia());
        ChildProcess& emulador = *linha.emulador;
        const SocatPair& par = linha.par;
        ChildProcess programa({DOZA_TQ4_PATH, "--scan", "--no-update"}, linha.Opcoes_Programa());
        ASSERT_TRUE(programa.started());

        // Polling: the port is open and locked by the program.
        std::vector<fs::path> travas;
        ASSERT_NO_FATAL_FAILURE(Espera_Varredura(programa, par.pathA(), travas));

        programa.signal(sinal);
        const int st = programa.wait(20.0);
        ASSERT_TRUE(WIFEXITED(st)) << "ended by the signal itself:\n" << programa.output();
        EXPECT_EQ(WEXITSTATUS(st), 0) << programa.output();
        for (const auto& t : travas)
            EXPECT_FALSE(fs::exists(t)) << "lock file left behind: " << t << "\n" << programa.output();
        emulador.terminate();
    }
}

// A display of its own: Xvfb takes the first free number and writes it out on
// a line of its own. Its output and its messages share one pipe: a number it
// found taken by another server gives message lines before the number.
std::string Numero_Da_Tela(const std::string& saida) {
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = saida.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
        const std::string linha = saida.substr(inicio, fim - inicio);
        if (!linha.empty() && std::all_of(linha.begin(), linha.end(),
                                          [](unsigned char c) { return std::isdigit(c) != 0; }))
            return ":" + linha;
    }
    return {};
}

std::string Inicia_Xvfb(ChildProcess& xvfb) {
    std::string tela;
    const auto limite = Relogio::now() + std::chrono::seconds(30);
    while (tela.empty()) {
        tela = Numero_Da_Tela(xvfb.output());
        if (!tela.empty())
            break;
        if (!xvfb.running() || Relogio::now() >= limite)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(tela.empty()) << "no display from Xvfb:\n" << xvfb.output();
    return tela;
}

std::vector<std::string> Argumentos_Xvfb() {
    return {XVFB_PATH, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
}

// How a program is started on `linha`, on the X display `tela`.
ChildProcess::Options Opcoes_No_Display(const Linha_Emulada& linha, const std::string& tela) {
    ChildProcess::Options opcoes = linha.Opcoes_Programa();
    opcoes.env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", tela}, {"LSAN_OPTIONS", Env_LSan()}};
    return opcoes;
}

// The visible windows whose title is `titulo` on `tela`.
std::vector<std::string> Janelas(const std::string& tela, const std::string& titulo) {
    ChildProcess busca({XDOTOOL_PATH, "search", "--onlyvisible", "--name", "^" + titulo + "$"},
                       {{}, {}, {{"DISPLAY", tela}}});
    busca.wait(20);
    std::vector<std::string> ids;
    std::istringstream linhas(busca.output());
    for (std::string id; std::getline(linhas, id);)
        if (!id.empty() && std::isdigit(static_cast<unsigned char>(id[0])))
            ids.push_back(id);
    return ids;
}

// Waits until a window with that title is shown; its id, or empty.
std::string Espera_Janela(const std::string& tela, const std::string& titulo) {
    for (const auto limite = Relogio::now() + std::chrono::seconds(60); Relogio::now() < limite;) {
        if (const auto ids = Janelas(tela, titulo); !ids.empty())
            return ids.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
}

// Keys typed into the window `janela` (given the focus first), as a keyboard
// would: the X test extension, through xdotool.
void Teclas(const std::string& tela, const std::string& janela, const std::vector<std::string>& teclas) {
    std::vector<std::string> args{XDOTOOL_PATH, "windowfocus", "--sync", janela, "key", "--delay", "150"};
    args.insert(args.end(), teclas.begin(), teclas.end());
    ChildProcess xdotool(args, {{}, {}, {{"DISPLAY", tela}}});
    const int st = xdotool.wait(30);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << xdotool.output();
}

// Qt ends a program whose X server went away with exit(1) from inside its
// event loop, so the controller is never destroyed. The scan is still ended
// and the port given back as on a normal close, and nothing aborts the program
// on its way out: whatever notices the loss first, a read of the connection's
// end or a write to it (which would raise SIGPIPE), the program ends so.
struct CasoDisplay {
    const char* nome;
    const char* caminho;  // the program, started with --scan
    const char* titulo;   // its first window's title
    bool escrita_antes;   // the program's writes fail before its reads see the end
};

void PrintTo(const CasoDisplay& c, std::ostream* os) { *os << c.nome; }

class Programa_Display : public ::testing::TestWithParam<CasoDisplay> {};

TEST_P(Programa_Display, LosingTheDisplayEndsTheScanAndGivesThePortBack) {
    const CasoDisplay& c = GetParam();
    Linha_Emulada linha;
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    ChildProcess& emulador = *linha.emulador;

    ChildProcess xvfb(Argumentos_Xvfb());
    ASSERT_TRUE(xvfb.started());
    const std::string tela = Inicia_Xvfb(xvfb);
    ASSERT_FALSE(tela.empty());
    // The program's display is the server itself, or a bridge to it that can
    // refuse the program's writes first.
    std::unique_ptr<PonteX11> ponte;
    if (c.escrita_antes) {
        ponte = std::make_unique<PonteX11>(tela);
        ASSERT_FALSE(ponte->display().empty()) << "no free display number for the bridge";
    }

    ChildProcess programa({c.caminho, "--scan", "--no-update"},
                          Opcoes_No_Display(linha, ponte ? ponte->display() : tela));
    ASSERT_TRUE(programa.started());
    std::vector<fs::path> travas;
    ASSERT_NO_FATAL_FAILURE(Espera_Varredura(programa, linha.par.pathA(), travas));

    if (ponte) {
        ASSERT_GT(ponte->conexoes(), 0);
        const std::string janela = Espera_Janela(tela, c.titulo);
        ASSERT_FALSE(janela.empty()) << programa.output();
        // The server still talks to the program: a key moves the focus to the
        // next field, and the program's drawing of it is the write that
        // notices the loss.
        ponte->Corta_Escrita();
        Teclas(tela, janela, {"Tab"});
        for (const auto ate = Relogio::now() + std::chrono::seconds(10); programa.running() && Relogio::now() < ate;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ponte->Fecha();
    }
    xvfb.terminate();
    const int st = programa.wait(30.0);
    const std::string saida = programa.output();
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << ":\n" << saida;
    EXPECT_EQ(WEXITSTATUS(st), 1) << saida;  // Qt's own status for a lost display
    EXPECT_NE(saida.find("X11 connection broke"), std::string::npos) << saida;
    for (const auto& t : travas)
        EXPECT_FALSE(fs::exists(t)) << "lock file left behind: " << t << "\n" << saida;
    EXPECT_EQ(saida.find("device not open"), std::string::npos) << "the worker still polled a closed port:\n" << saida;
    emulador.terminate();
}

INSTANTIATE_TEST_SUITE_P(Perdas, Programa_Display,
                         ::testing::Values(
                             CasoDisplay{"TheServerGoes", DOZA_TQ4_PATH, "Relé de Proteção Térmica - TQ4", false},
                             CasoDisplay{"WritesFailBeforeTheEndIsRead", DOZA_TQ4_PATH,
                                         "Relé de Proteção Térmica - TQ4", true},
                             CasoDisplay{"Doza_TQ3_WritesFailFirst", DOZA_TQ3_PATH, "Relé de Proteção Térmica - TQ3 ",
                                         true},
                             CasoDisplay{"Doza_TQ9_WritesFailFirst", DOZA_TQ9_PATH, "Relé de Proteção Térmica - TQ9",
                                         true},
                             CasoDisplay{"Software_TQ_WritesFailFirst", SOFTWARE_TQ_PATH, "Supervisório TQ", true}),
                         [](const ::testing::TestParamInfo<CasoDisplay>& i) { return std::string(i.param.nome); });

// The relay programs end when their relay screen is closed, by its close box
// or by "Arquivo" -> "Fechar", whatever other window of theirs is open: every
// window goes, the scan stops, the port is given back, the status is 0. So
// does the home screen program when its home screen is closed.
struct CasoFechar {
    const char* nome;
    const char* caminho;
    const char* titulo;  // the relay screen's window title
    // Keys that open the other windows from the relay screen, each with the
    // title of the window it opens.
    std::vector<std::pair<std::vector<std::string>, const char*>> abrir;
    std::vector<std::string> fechar;  // keys of "Arquivo" -> "Fechar"; empty: the close box
};

void PrintTo(const CasoFechar& c, std::ostream* os) { *os << c.nome; }

class Programa_Fechar : public ::testing::TestWithParam<CasoFechar> {};

// What a window manager sends when the window's close box is clicked.
void Caixa_Fechar(const std::string& tela, const std::string& janela) {
    xcb_connection_t* c = xcb_connect(tela.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    auto atomo = [c](const char* nome) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(std::stoul(janela));
    ev.type = atomo("WM_PROTOCOLS");
    ev.data.data32[0] = atomo("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // Checked: the round trip makes the server take the message before this
    // connection ends (a server may drop what a client sent just before it
    // went away).
    xcb_generic_error_t* erro = xcb_request_check(
        c, xcb_send_event_checked(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev)));
    EXPECT_EQ(erro, nullptr) << "X error " << (erro ? erro->error_code : 0);
    std::free(erro);
    xcb_disconnect(c);
}

TEST_P(Programa_Fechar, ClosingTheRelayScreenEndsTheProgramWithItsOtherWindows) {
    const CasoFechar& c = GetParam();
    Linha_Emulada linha;
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    ChildProcess xvfb(Argumentos_Xvfb());
    ASSERT_TRUE(xvfb.started());
    const std::string tela = Inicia_Xvfb(xvfb);
    ASSERT_FALSE(tela.empty());

    ChildProcess programa({c.caminho, "--scan", "--no-update"}, Opcoes_No_Display(linha, tela));
    ASSERT_TRUE(programa.started());
    std::vector<fs::path> travas;
    ASSERT_NO_FATAL_FAILURE(Espera_Varredura(programa, linha.par.pathA(), travas));
    const std::string rele = Espera_Janela(tela, c.titulo);
    ASSERT_FALSE(rele.empty()) << "no relay screen:\n" << programa.output();

    for (const auto& [teclas, titulo] : c.abrir) {
        Teclas(tela, rele, teclas);
        ASSERT_FALSE(Espera_Janela(tela, titulo).empty()) << "no window " << titulo << ":\n" << programa.output();
    }

    if (c.fechar.empty())
        ASSERT_NO_FATAL_FAILURE(Caixa_Fechar(tela, rele));
    else
        Teclas(tela, rele, c.fechar);
    const int st = programa.wait(30.0);
    const std::string saida = programa.output();
    ASSERT_TRUE(WIFEXITED(st)) << "still running, or ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0)
                               << ":\n"
                               << saida;
    EXPECT_EQ(WEXITSTATUS(st), 0) << saida;
    for (const auto& t : travas)
        EXPECT_FALSE(fs::exists(t)) << "lock file left behind: " << t << "\n" << saida;
    EXPECT_EQ(saida.find("device not open"), std::string::npos) << "the worker still polled a closed port:\n" << saida;
    xvfb.terminate();
    linha.emulador->terminate();
}

// The keyboard's way through the menu bar: Alt on its own selects "Arquivo",
// Right moves along ("Config", "Comunicação", "Visualizar"), Down opens the
// menu on its first item.
const std::vector<std::string> MONITOR{"alt", "Right", "Right", "Down", "Return"};    // "Comunicação" -> "Monitor"
// "Visualizar" -> "Gráfico" (the home screen: "Produto" -> "Doza TQ3")
const std::vector<std::string> GRAFICO{"alt", "Right", "Right", "Right", "Down", "Return"};

INSTANTIATE_TEST_SUITE_P(
    Programas, Programa_Fechar,
    ::testing::Values(CasoFechar{"Doza_TQ4",
                                 DOZA_TQ4_PATH,
                                 "Relé de Proteção Térmica - TQ4",
                                 {{MONITOR, "Monitor"}, {GRAFICO, "Gráfico Tq4"}},
                                 {"alt", "Down", "Return"}},
                      CasoFechar{"Doza_TQ3", DOZA_TQ3_PATH, "Relé de Proteção Térmica - TQ3 ", {{MONITOR, "Monitor"}}, {}},
                      CasoFechar{"Doza_TQ9", DOZA_TQ9_PATH, "Relé de Proteção Térmica - TQ9", {{MONITOR, "Monitor"}}, {}},
                      // The home screen: its relay screens (here the TQ3's, "Produto" -> "Doza TQ3") go with it.
                      CasoFechar{"Software_TQ",
                                 SOFTWARE_TQ_PATH,
                                 "Supervisório TQ",
                                 {{MONITOR, "Monitor"}, {GRAFICO, "Relé de Proteção Térmica - TQ3 "}},
                                 {}}),
    [](const ::testing::TestParamInfo<CasoFechar>& i) { return std::string(i.param.nome); });

// ------------------------------------------------------------------ same start, in this process

TEST(Doza_TQ4_EndToEnd, ScanShowsTheEmulatorsTemperaturesOnTheTQ4Screen) {
    Linha_Emulada linha;
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    const fs::path& trabalho = linha.trabalho;
    ChildProcess& emulador = *linha.emulador;

    // The program works in its working folder, with the link's pauses shortened.
    const Programa_No_Processo ambiente(trabalho);
    ASSERT_TRUE(ambiente.Na_Pasta());

    Opcoes_Entrada opcoes = Analisa_Opcoes({"Doza_TQ4", "--scan", "--no-update"});
    ASSERT_TRUE(opcoes.erro.empty()) << opcoes.erro;
    {
        std::unique_ptr<VisualizerApp> app = Inicia_Programa(Produto_Doza_TQ4(), opcoes);
        app->timer->stop();  // ticks are given by hand below

        EXPECT_TRUE(app->Tela_App_TQ4()->isVisible());
        EXPECT_TRUE(app->Set_Scan_Equipamento_TQ4());
        EXPECT_TRUE(app->Scan_Equipamento());

        const bool leu = Espera_Eventos(
            [] {
                for (const auto& [registro, valor] : TEMPERATURAS_EMULADOR)
                    if (Read_Registro_RS485[Read_TQ4_TEMP_S1 + registro - 29].Value.load() != valor)
                        return false;
                return true;
            },
            60);
        EXPECT_TRUE(leu) << "the TQ4 temperatures never reached the read table; emulator output:\n"
                         << emulador.output();
        for (int tick = 0; tick < 3; ++tick) {
            app->Manipula_Tela_Apresentacao();
            QApplication::processEvents();
        }

        const char* caixas[] = {"lineEdit_TQ4_Temp_S1", "lineEdit_TQ4_Temp_S2", "lineEdit_TQ4_Temp_S3",
                                "lineEdit_TQ4_Temp_S4"};
        const char* textos[] = {"25.0 ºC", "26.0 ºC", "27.0 ºC", "28.0 ºC"};
        for (int s = 0; s < 4; ++s) {
            auto* caixa = app->Tela_App_TQ4()->findChild<QLineEdit*>(QString::fromLatin1(caixas[s]));
            ASSERT_NE(caixa, nullptr) << caixas[s];
            EXPECT_EQ(caixa->text().toStdString(), textos[s]) << caixas[s];
        }
        EXPECT_TRUE(app->Set_Scan_Equipamento_TQ4()) << "the scan ended on its own";
    }  // the controller ends the scan and waits for its worker
    emulador.terminate();
}

// The TQ3 and TQ9 programs started as their entries start them, scanning the
// emulator: their log files get the emulator's temperatures and their screens
// show them.
struct CasoPrograma {
    const char* nome;
    const char* caminho;  // the built program
    Produto_TQ (*produto)();
    int unidade;
    const char* extensao;
    int primeiro_registro;  // relay register of sensor 1's temperature
    int primeiro_slot;      // its read slot
    int offset;
    std::vector<const char*> textos;  // temperature boxes, sensor 1 on
    const char* caixa;                // "lineEdit_TQ3_Temp_S%1"
    QMainWindow* (VisualizerApp::*tela)();
};

void PrintTo(const CasoPrograma& c, std::ostream* os) { *os << c.nome; }

class Programa_EndToEnd : public ::testing::TestWithParam<CasoPrograma> {};

TEST_P(Programa_EndToEnd, ScanLogsAndShowsTheEmulatorsTemperatures) {
    const CasoPrograma& c = GetParam();
    Linha_Emulada linha;
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    const fs::path& trabalho = linha.trabalho;
    const PastaTemporaria& base = linha.base;
    ChildProcess& emulador = *linha.emulador;

    // The program works in its working folder, with the link's pauses shortened.
    const Programa_No_Processo ambiente(trabalho);
    ASSERT_TRUE(ambiente.Na_Pasta());

    const std::size_t sensores = c.textos.size();
    const auto esperado = [&](std::size_t s) { return 250 + 10 * static_cast<int>(s) + c.offset; };
    const fs::path log = base.caminho / "Log" / ("LogAddress_" + std::to_string(c.unidade) + c.extensao);
    {
        std::unique_ptr<VisualizerApp> app =
            Inicia_Programa(c.produto(), Analisa_Opcoes({c.nome, "--scan", "--no-update"}));
        app->timer->stop();
        QMainWindow* tela = (app.get()->*c.tela)();
        EXPECT_TRUE(tela->isVisible());
        EXPECT_TRUE(app->Scan_Equipamento());

        // Every sensor logged at least once with the emulator's value.
        std::map<int, int> lidas;
        const bool logou = Espera_Eventos(
            [&] {
                lidas.clear();
                for (const auto& l : Linhas(log))
                    if (auto r = Le_Linha(l); r && r->address == c.unidade)
                        for (std::size_t s = 0; s < sensores; ++s)
                            if (r->registry == c.primeiro_registro + static_cast<int>(s) && r->value == esperado(s))
                                ++lidas[r->registry];
                return lidas.size() == sensores;
            },
            90);
        ASSERT_TRUE(logou) << "log " << log << " has " << lidas.size() << " of " << sensores
                           << " sensors; emulator output:\n"
                           << emulador.output();
        for (int tick = 0; tick < 3; ++tick) {
            app->Manipula_Tela_Apresentacao();
            QApplication::processEvents();
        }
        for (std::size_t s = 0; s < sensores; ++s) {
            EXPECT_EQ(Read_Registro_RS485[c.primeiro_slot + static_cast<int>(s)].Value.load(), esperado(s));
            auto* caixa = tela->findChild<QLineEdit*>(QString::fromLatin1(c.caixa).arg(s + 1));
            ASSERT_NE(caixa, nullptr) << s;
            EXPECT_EQ(caixa->text().toStdString(), c.textos[s]) << s;
        }
    }
    // Every line of the log is one of this relay's temperatures.
    for (const auto& l : Linhas(log)) {
        const auto r = Le_Linha(l);
        ASSERT_TRUE(r.has_value()) << l;
        EXPECT_EQ(r->address, c.unidade) << l;
        EXPECT_GE(r->registry, c.primeiro_registro) << l;
        EXPECT_LT(r->registry, c.primeiro_registro + static_cast<int>(sensores)) << l;
    }
    emulador.terminate();
}

// The built program itself, started with --scan: its log gets the emulator's
// temperatures and its version is its own.
TEST_P(Programa_EndToEnd, TheProgramScansAndLogs) {
    const CasoPrograma& c = GetParam();
    Linha_Emulada linha;
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    const PastaTemporaria& base = linha.base;
    ChildProcess& emulador = *linha.emulador;
    ChildProcess versao({c.caminho, "--version"}, {base.caminho, base.caminho / "versao.txt", {}});
    ASSERT_TRUE(versao.started());
    versao.wait(60);
    EXPECT_EQ(versao.output(), std::string(c.nome) + " " + c.produto().versao + "\n");
    ChildProcess programa({c.caminho, "--scan", "--no-update"}, linha.Opcoes_Programa());
    ASSERT_TRUE(programa.started());

    const std::size_t sensores = c.textos.size();
    const fs::path log = base.caminho / "Log" / ("LogAddress_" + std::to_string(c.unidade) + c.extensao);
    std::set<int> lidas;
    const auto limite = Relogio::now() + std::chrono::seconds(90);
    while (lidas.size() < sensores) {
        ASSERT_TRUE(programa.running()) << c.nome << " ended:\n" << programa.output();
        ASSERT_LT(Relogio::now(), limite) << "no log lines in " << log << "\n" << programa.output();
        for (const auto& l : Linhas(log))
            if (auto r = Le_Linha(l); r && r->address == c.unidade) {
                const int s = r->registry - c.primeiro_registro;
                ASSERT_TRUE(s >= 0 && s < static_cast<int>(sensores)) << l;
                EXPECT_EQ(r->value, 250 + 10 * s + c.offset) << l;
                lidas.insert(s);
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    programa.terminate();
    emulador.terminate();
}

INSTANTIATE_TEST_SUITE_P(Programas, Programa_EndToEnd,
                         ::testing::Values(CasoPrograma{"Doza_TQ3",
                                                        DOZA_TQ3_PATH,
                                                        &Produto_Doza_TQ3,
                                                        3,
                                                        ".TQ3",
                                                        29,
                                                        Read_TQ3_TEMP_S1,
                                                        0,
                                                        {"25.0 ºC", "26.0 ºC", "27.0 ºC"},
                                                        "lineEdit_TQ3_Temp_S%1",
                                                        &VisualizerApp::Tela_App_TQ3},
                                           CasoPrograma{"Doza_TQ9",
                                                        DOZA_TQ9_PATH,
                                                        &Produto_Doza_TQ9,
                                                        7,
                                                        ".TQ9",
                                                        100,
                                                        Read_TQ9_TEMP_S1,
                                                        1000,
                                                        {"25.0 ºC", "26.0 ºC", "27.0 ºC", "28.0 ºC", "29.0 ºC",
                                                         "30.0 ºC", "31.0 ºC", "32.0 ºC", "33.0 ºC"},
                                                        "lineEdit_TQ9_Temp_S%1",
                                                        &VisualizerApp::Tela_App_TQ9}),
                         [](const ::testing::TestParamInfo<CasoPrograma>& i) { return std::string(i.param.nome); });

// The graph window opened from the TQ4 screen of a scanning program draws the
// lines its poll wrote to the TQ4 log.
TEST(Doza_TQ4_EndToEnd, GraphWindowShowsTheLinesThePollWrote) {
    Linha_Emulada linha;
    TQ_REQUIRE_SOCAT(linha.par);
    ASSERT_NO_FATAL_FAILURE(linha.Inicia());
    const fs::path& trabalho = linha.trabalho;
    const PastaTemporaria& base = linha.base;
    ChildProcess& emulador = *linha.emulador;

    // The program works in its working folder, with the link's pauses shortened.
    const Programa_No_Processo ambiente(trabalho);
    ASSERT_TRUE(ambiente.Na_Pasta());

    Opcoes_Entrada opcoes = Analisa_Opcoes({"Doza_TQ4", "--scan", "--no-update"});
    ASSERT_TRUE(opcoes.erro.empty()) << opcoes.erro;
    {
        std::unique_ptr<VisualizerApp> app = Inicia_Programa(Produto_Doza_TQ4(), opcoes);
        app->timer->stop();

        // A few seconds of polling: at least three lines of every sensor.
        const fs::path log = base.caminho / "Log" / "LogAddress_1.TQ4";
        std::vector<std::string> antes;
        const bool escreveu = Espera_Eventos(
            [&] {
                antes = Linhas(log);
                std::map<int, int> n;
                for (const auto& l : antes)
                    if (auto c = Le_Linha(l))
                        ++n[c->registry];
                return n.size() == 4 && std::all_of(n.begin(), n.end(), [](auto& p) { return p.second >= 3; });
            },
            60);
        ASSERT_TRUE(escreveu) << "no TQ4 log lines; emulator output:\n" << emulador.output();

        app->Tela_App_TQ4()->findChild<QAction*>(QStringLiteral("action_Grafico_TQ4"))->trigger();
        QWidget* janela = app->Tela_Draw_TQ4();
        EXPECT_TRUE(janela->isVisible());
        const Draw_Run_Plot& grafico = *app->Draw_Run(EQ_TQ4);

        // Every line written before the opening is a point of its sensor's curve.
        for (const auto& l : antes) {
            SCOPED_TRACE(l);
            const auto c = Le_Linha(l);
            ASSERT_TRUE(c.has_value());
            QCPGraph* curva = grafico.timestamp_Log(c->registry - 28);
            bool achou = false;
            for (auto it = curva->data()->constBegin(); it != curva->data()->constEnd() && !achou; ++it)
                achou = std::abs(it->key - c->t) < 1e-6 && it->value == c->value / 10.0;
            EXPECT_TRUE(achou);
        }
        for (int s = 1; s <= 4; ++s)
            EXPECT_GE(grafico.timestamp_Log(s)->data()->size(), 3) << "sensor " << s;
        EXPECT_EQ(grafico.timestamp_Log(1)->data()->constBegin()->value, 25.0);

        // The live tab samples the read table the poll fills.
        app->Draw_Run(EQ_TQ4)->plot_updater();
        EXPECT_EQ(grafico.timestamp_Sensor(4)->data()->constBegin()->value, 28.0);
        EXPECT_TRUE(app->Set_Scan_Equipamento_TQ4()) << "the scan ended on its own";
    }
    emulador.terminate();
}

}  // namespace

#endif  // DOZA_TQ4_PATH
