// The variable map windows offscreen: their rows and bit rows against the relay
// register maps, the value formats, the "Enable" boxes and the map flags, the
// address column after scans in the TCP mode (the relay emulator as gateway)
// and in the serial mode, and the windows reached from the screens' "Mapa".

#include "GuiTestSupport.h"

#include "ChildProcess.h"
#include "VisualizerApp.h"
#include "poll/PollEngine.h"
#include "registers/Descricoes.h"
#include "screens/Mapas.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QMainWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#ifndef RELAY_EMULATOR_PATH
#error "RELAY_EMULATOR_PATH must name the relay_emulator program"
#endif

using guitest::Widget;

namespace {

std::vector<int> De_Ate(int primeiro, int ultimo) {
    std::vector<int> v;
    for (int n = primeiro; n <= ultimo; ++n)
        v.push_back(n);
    return v;
}

std::vector<int> Junta(std::initializer_list<std::vector<int>> partes) {
    std::vector<int> v;
    for (const auto& p : partes)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// The relay manuals' register numbers, row by row.
const std::map<int, std::vector<int>>& Registros_Esperados() {
    static const std::map<int, std::vector<int>> r = {
        {EQ_TQ3, {1, 2, 3, 9, 10, 11, 12, 18, 29, 30, 31, 42, 45, 46, 47, 49}},
        {EQ_TQ4, Junta({De_Ate(1, 4),
                        {9},
                        De_Ate(10, 13),
                        {18},
                        De_Ate(19, 22),
                        {27, 28},
                        De_Ate(29, 32),
                        {42, 45, 46, 47, 48, 49}})},
        {EQ_TQ9, Junta({De_Ate(0, 8),
                        {9},
                        De_Ate(10, 18),
                        {19},
                        De_Ate(20, 28),
                        De_Ate(30, 38),
                        {39, 40, 70},
                        De_Ate(100, 108),
                        {120, 122, 121, 123, 124, 125}})},
    };
    return r;
}

// Bit rows by register number.
const std::map<int, std::map<int, std::vector<int>>>& Bits_Esperados() {
    static const std::map<int, std::map<int, std::vector<int>>> b = {
        {EQ_TQ3, {{42, {0, 1, 2}}, {45, {0, 1, 2, 8}}, {46, {0, 1, 2, 8}}, {47, {0, 1, 2, 8}}, {49, {0, 1, 2, 8}}}},
        {EQ_TQ4,
         {{42, {0, 1, 2, 3}},
          {45, {0, 1, 2, 3, 8}},
          {46, {0, 1, 2, 3, 8}},
          {47, {0, 1, 2, 3, 8}},
          {48, {0, 1, 2, 3, 4, 5, 8}},
          {49, {0, 1, 2, 3, 8}}}},
        {EQ_TQ9,
         {{40, {0, 1}},
          {70, De_Ate(0, 8)},
          {120, Junta({De_Ate(0, 8), {15}})},
          {121, Junta({De_Ate(0, 8), {15}})},
          {122, Junta({De_Ate(0, 8), {15}})},
          {123, Junta({De_Ate(0, 8), {15}})},
          {124, Junta({De_Ate(0, 8), {15}})},
          {125, Junta({De_Ate(0, 8), {15}})}}},
    };
    return b;
}

// Read slot of a model's register (the TQ9 register 125 is ST_FALHA's row).
int Slot_Do_Registro(int Device, int registro) {
    for (int s = 0; s < DEFAULT_MAX_REGISTRE; ++s)
        if (Modelo_Do_Slot(s) == Device && Read_Registro_RS485[s].Registry == registro)
            return s;
    return -1;
}

const char* Nome(int Device) { return Device == EQ_TQ3 ? "TQ3" : Device == EQ_TQ4 ? "TQ4" : "TQ9"; }

}  // namespace

class TestMaps : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;

    QMainWindow* janela(int Device) { return app->Mapa(Device)->Janela(); }
    QTreeWidget* arvore(int Device, int janela_de = -1) {
        return Widget<QTreeWidget>(janela(janela_de < 0 ? Device : janela_de),
                                   QStringLiteral("treeWidget_%1_Mapa").arg(Nome(Device)).toLatin1().constData());
    }
    QCheckBox* enable(int Device, int janela_de = -1) {
        return Widget<QCheckBox>(janela(janela_de < 0 ? Device : janela_de),
                                 QStringLiteral("checkBox_%1_Enable").arg(Nome(Device)).toLatin1().constData());
    }
    // Top-level row of a register.
    QTreeWidgetItem* linha(int Device, int registro, int janela_de = -1) {
        const auto& regs = Registros_Esperados().at(Device);
        for (std::size_t i = 0; i < regs.size(); ++i)
            if (regs[i] == registro)
                return arvore(Device, janela_de)->topLevelItem(static_cast<int>(i));
        return nullptr;
    }
    QString valor(int Device, int registro, int janela_de = -1) { return linha(Device, registro, janela_de)->text(2); }
    // The relay answered v for the register.
    void Valor_Tabela(int Device, int registro, int v) { Registra_Leitura(Slot_Do_Registro(Device, registro), v); }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        Set_Escala_Pausas(0.01);
    }
    void cleanupTestCase() {
        Set_Escala_Pausas(1.0);
        ambiente.reset();
    }

    void init() {
        guitest::Estado_Inicial();
        supervisorio_Modbus().Set_SerialEnable("None");
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();  // the tests give the ticks
    }
    void cleanup() {
        if (app) {
            app->Set_Scan_Stop();
            QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000);
        }
        app.reset();
    }

    // The rows, bit rows, register numbers (two digits before any refresh) and
    // descriptions of the three models, in the model windows and on the
    // general window's tabs.
    void rows_and_bit_rows_follow_the_register_maps() {
        for (int Device : {EQ_TQ3, EQ_TQ4, EQ_TQ9}) {
            const auto& regs = Registros_Esperados().at(Device);
            const auto& bits = Bits_Esperados().at(Device);
            for (int janela_de : {Device, 0}) {
                QTreeWidget* t = arvore(Device, janela_de);
                const QString onde = QStringLiteral("%1 in window %2").arg(Nome(Device)).arg(janela_de);
                QCOMPARE(t->columnCount(), 3);
                QCOMPARE(t->headerItem()->text(0), QString("Endereço"));
                QCOMPARE(t->headerItem()->text(1), QString("Descrição"));
                QCOMPARE(t->headerItem()->text(2), QString("Valor"));
                QVERIFY2(t->topLevelItemCount() == static_cast<int>(regs.size()), qPrintable(onde));
                int filhos = 0;
                for (std::size_t i = 0; i < regs.size(); ++i) {
                    QTreeWidgetItem* item = t->topLevelItem(static_cast<int>(i));
                    const int slot = Slot_Do_Registro(Device, regs[i]);
                    QCOMPARE(item->text(0), QStringLiteral("%1").arg(regs[i], 2, 10, QLatin1Char('0')));
                    QCOMPARE(item->text(1), QString::fromStdString(Descricao_Registro(slot)));
                    QCOMPARE(item->text(2), QString("0"));
                    const auto b = bits.find(regs[i]);
                    const std::vector<int> esperados = b == bits.end() ? std::vector<int>{} : b->second;
                    QVERIFY2(item->childCount() == static_cast<int>(esperados.size()),
                             qPrintable(onde + " register " + QString::number(regs[i])));
                    for (std::size_t k = 0; k < esperados.size(); ++k) {
                        QTreeWidgetItem* filho = item->child(static_cast<int>(k));
                        QCOMPARE(filho->text(0), QStringLiteral("Bit %1").arg(esperados[k]));
                        QCOMPARE(filho->text(1), QString::fromStdString(Descricao_Bit(slot, esperados[k])));
                        QVERIFY(!filho->text(1).isEmpty());
                        ++filhos;
                    }
                }
                const int filhos_esperados = Device == EQ_TQ3 ? 19 : Device == EQ_TQ4 ? 31 : 71;
                QCOMPARE(filhos, filhos_esperados);
            }
        }
        // A few texts as the relay manuals write them.
        QCOMPARE(linha(EQ_TQ4, 28)->text(1), QString("Registro - Ventilação forçada"));
        QCOMPARE(linha(EQ_TQ4, 48)->child(4)->text(1), QString("Refrigerador acionado pela ventilação forçada"));
        QCOMPARE(linha(EQ_TQ9, 125)->child(9)->text(1), QString("Relé de Falha Acionado"));
        QCOMPARE(linha(EQ_TQ9, 122)->text(1), QString("Status de Contagem para Desligamento"));
        QCOMPARE(linha(EQ_TQ9, 20)->text(1), QString());  // fan-group temperatures have no text
    }

    void opening_sets_the_window_and_its_columns() {
        struct Caso {
            int Device;
            void (VisualizerApp::*mostra)();
            const char* titulo;
            QSize tamanho;
        };
        const Caso casos[] = {
            {EQ_TQ3, &VisualizerApp::Show_Mapa_TQ3, "Mapa TQ3", {650, 760}},
            {EQ_TQ4, &VisualizerApp::Show_Mapa_TQ4, "Mapa TQ4", {653, 760}},
            {EQ_TQ9, &VisualizerApp::Show_Mapa_TQ9, "Mapa TQ9", {653, 760}},
            {0, &VisualizerApp::Show_Mapa_Device, "Mapa Device", {653, 760}},
        };
        for (const Caso& c : casos) {
            (app.get()->*c.mostra)();
            QMainWindow* w = janela(c.Device);
            QVERIFY(w->isVisible());
            QCOMPARE(w->windowTitle(), QString(c.titulo));
            QCOMPARE(w->size(), c.tamanho);
            QVERIFY(!w->windowIcon().isNull());
            for (int Device : {EQ_TQ3, EQ_TQ4, EQ_TQ9}) {
                if (c.Device != 0 && c.Device != Device)
                    continue;
                QTreeWidget* t = arvore(Device, c.Device);
                // At least 80, 380, 80; wide enough for the header texts.
                const int larguras[] = {80, 380, 80};
                for (int coluna = 0; coluna < 3; ++coluna) {
                    QVERIFY(t->columnWidth(coluna) >= larguras[coluna]);
                    QVERIFY(t->columnWidth(coluna) <= std::max(larguras[coluna], 120));
                    QVERIFY(t->columnWidth(coluna) >= t->header()->sectionSizeHint(coluna));
                }
                for (int i = 0; i < t->topLevelItemCount(); ++i)
                    QCOMPARE(t->topLevelItem(i)->textAlignment(2), int(Qt::AlignCenter));
                QVERIFY(!enable(Device, c.Device)->isChecked());
                // The tree is inside the window, whole, and takes its width.
                const QRect r(t->mapTo(w, QPoint(0, 0)), t->size());
                if (t->isVisible()) {  // the general window shows one tab at a time
                    QVERIFY2(w->rect().contains(r), c.titulo);
                    QVERIFY2(t->width() >= 80 + 380 + 80, c.titulo);
                }
            }
            const char* fechar = c.Device == EQ_TQ3 ? "actionFechar" : c.Device == 0 ? "actionExit" : "action_Fechar";
            Widget<QAction>(w, fechar)->trigger();
            QVERIFY2(!w->isVisible(), fechar);
            QVERIFY(app->Mapa(c.Device)->Janela_Se_Construida() != nullptr);  // hidden, kept
        }
        // On the general window, the TQ4 and TQ9 trees scroll.
        app->Show_Mapa_Device();
        auto* abas = Widget<QTabWidget>(janela(0), "tabWidget_Mapa");
        QCOMPARE(abas->currentIndex(), 0);
        QCOMPARE(abas->tabText(2), QString("Relé de Proteção Térmica TQ9"));
        QCOMPARE(abas->tabToolTip(2), QString("Relé de Proteção Térmica TQ9"));
        // The three tabs are seen side by side, each showing its model.
        QTabBar* barra = abas->tabBar();
        QVERIFY(barra->tabRect(2).right() <= abas->width());
        QCOMPARE(abas->elideMode(), Qt::ElideMiddle);
        abas->setCurrentIndex(2);
        QTest::qWait(10);
        QVERIFY(arvore(EQ_TQ9, 0)->verticalScrollBar()->maximum() > 0);
    }

    // The value column by kind of register, written only while "Enable" is on.
    void values_follow_the_register_kinds() {
        app->Show_Mapa_TQ4();
        app->Show_Mapa_TQ9();
        app->Show_Mapa_TQ3();
        for (int Device : {EQ_TQ3, EQ_TQ4, EQ_TQ9})
            enable(Device)->setChecked(true);
        QVERIFY(app->Set_Mapa_TQ3() && app->Set_Mapa_TQ4() && app->Set_Mapa_TQ9());

        struct Caso {
            int Device, registro, raw;
            const char* texto;
            std::vector<int> bits_on;  // of the bit rows, the ones "On"
        };
        const Caso casos[] = {
            {EQ_TQ4, 1, 253, "25.3", {}},
            {EQ_TQ4, 29, 250, "25.0", {}},
            {EQ_TQ4, 9, 100, "10.0", {}},
            {EQ_TQ4, 27, 55, "5.5", {}},
            {EQ_TQ4, 18, 2, "2", {}},
            {EQ_TQ4, 28, 1, "On", {}},
            {EQ_TQ4, 45, 257, "257", {0, 8}},
            {EQ_TQ4, 48, 48, "48", {4, 5}},
            {EQ_TQ4, 42, 15, "15", {0, 1, 2, 3}},
            {EQ_TQ3, 10, 1500, "150.0", {}},
            {EQ_TQ3, 31, 65535, "6553.5", {}},
            {EQ_TQ3, 49, 260, "260", {2, 8}},
            {EQ_TQ9, 100, 0, "-100.0", {}},
            {EQ_TQ9, 0, 2400, "140.0", {}},
            {EQ_TQ9, 30, 1950, "95.0", {}},
            {EQ_TQ9, 9, 100, "10.0", {}},
            {EQ_TQ9, 39, 50, "5.0", {}},
            {EQ_TQ9, 40, 3, "3", {0, 1}},
            {EQ_TQ9, 121, 32768, "32768", {15}},
            {EQ_TQ9, 70, 511, "511", De_Ate(0, 8)},
        };
        // Before any reading: no value, no bits.
        app->Atualiza_Mapa_Variaveis();
        QCOMPARE(valor(EQ_TQ9, 40), QString("---"));
        QCOMPARE(linha(EQ_TQ9, 40)->child(0)->text(2), QString());
        for (const Caso& c : casos)
            Valor_Tabela(c.Device, c.registro, c.raw);
        app->Manipula_Tela_Apresentacao();
        for (const Caso& c : casos) {
            const QString onde = QStringLiteral("%1 register %2").arg(Nome(c.Device)).arg(c.registro);
            QTreeWidgetItem* item = linha(c.Device, c.registro);
            QVERIFY2(item->text(2) == QString(c.texto), qPrintable(onde + ": " + item->text(2)));
            const auto& bits = Bits_Esperados().at(c.Device);
            const auto b = bits.find(c.registro);
            if (b == bits.end())
                continue;
            for (std::size_t k = 0; k < b->second.size(); ++k) {
                const bool on = std::find(c.bits_on.begin(), c.bits_on.end(), b->second[k]) != c.bits_on.end();
                QVERIFY2(item->child(static_cast<int>(k))->text(2) == QString(on ? "On" : "Off"),
                         qPrintable(onde + " bit " + QString::number(b->second[k])));
            }
        }
        // The TQ4 forced ventilation off.
        Valor_Tabela(EQ_TQ4, 28, 2);
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(valor(EQ_TQ4, 28), QString("Off"));
    }

    // "Enable" off: values stay as shown last, register numbers still follow.
    void values_freeze_while_enable_is_off() {
        app->Show_Mapa_TQ4();
        Valor_Tabela(EQ_TQ4, 29, 312);
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(valor(EQ_TQ4, 29), QString("0"));
        QCOMPARE(linha(EQ_TQ4, 1)->text(0), QString("1"));  // refreshed: plain integer now

        enable(EQ_TQ4)->setChecked(true);
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(valor(EQ_TQ4, 29), QString("31.2"));

        enable(EQ_TQ4)->setChecked(false);
        QVERIFY(!app->Set_Mapa_TQ4());
        Valor_Tabela(EQ_TQ4, 29, 400);
        Valor_Tabela(EQ_TQ4, 45, 1);
        for (int tick = 0; tick < 3; ++tick)
            app->Manipula_Tela_Apresentacao();
        QCOMPARE(valor(EQ_TQ4, 29), QString("31.2"));
        QCOMPARE(linha(EQ_TQ4, 45)->child(0)->text(2), QString("Off"));
        // The other models' maps never had their box checked.
        app->Show_Mapa_TQ9();
        Valor_Tabela(EQ_TQ9, 100, 1255);
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(valor(EQ_TQ9, 100), QString("0"));
        QCOMPARE(linha(EQ_TQ9, 0)->text(0), QString("0"));
        QCOMPARE(linha(EQ_TQ9, 1)->text(0), QString("1"));
        QCOMPARE(linha(EQ_TQ9, 2)->text(0), QString("2"));
    }

    // The general window's boxes and the model windows' boxes write the same
    // flags; the last one changed counts, and the boxes do not follow each other.
    void general_and_model_boxes_share_the_flags() {
        app->Show_Mapa_TQ9();
        app->Show_Mapa_Device();
        Valor_Tabela(EQ_TQ9, 100, 1255);
        enable(EQ_TQ9, 0)->setChecked(true);
        QVERIFY(app->Set_Mapa_TQ9());
        QVERIFY(!app->Set_Mapa_TQ3() && !app->Set_Mapa_TQ4());
        app->Manipula_Tela_Apresentacao();
        QVERIFY(!enable(EQ_TQ9)->isChecked());
        QCOMPARE(valor(EQ_TQ9, 100), QString("25.5"));
        QCOMPARE(valor(EQ_TQ9, 100, 0), QString("25.5"));  // the general window shows the same

        // Checked and unchecked again on the TQ9 window: the flag drops although
        // the general window's box stays checked.
        enable(EQ_TQ9)->setChecked(true);
        enable(EQ_TQ9)->setChecked(false);
        QVERIFY(!app->Set_Mapa_TQ9());
        QVERIFY(enable(EQ_TQ9, 0)->isChecked());
        Valor_Tabela(EQ_TQ9, 100, 1300);
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(valor(EQ_TQ9, 100), QString("25.5"));

        // Codes that are neither a model nor a map window change nothing.
        enable(EQ_TQ4, 0)->blockSignals(true);
        enable(EQ_TQ4, 0)->setChecked(true);
        enable(EQ_TQ4, 0)->blockSignals(false);
        for (int codigo : {0, 9, 13, 99})
            app->Habilita_Desabilita_Mapa_Variaveis(codigo);
        QVERIFY(!app->Set_Mapa_TQ4());
        app->Habilita_Desabilita_Mapa_Variaveis(EQ_TQ4);
        QVERIFY(app->Set_Mapa_TQ4());
    }

    // A map window never opened is not built by the tick; opened later, it
    // shows the values of a flag set on the general window.
    void the_tick_builds_no_window() {
        for (int tick = 0; tick < 3; ++tick)
            app->Manipula_Tela_Apresentacao();
        for (int Device : {0, EQ_TQ3, EQ_TQ4, EQ_TQ9})
            QVERIFY(app->Mapa(Device)->Janela_Se_Construida() == nullptr);
        app->Show_Mapa_Device();
        enable(EQ_TQ3, 0)->setChecked(true);
        Valor_Tabela(EQ_TQ3, 29, 271);
        QVERIFY(app->Mapa(EQ_TQ3)->Janela_Se_Construida() == nullptr);
        app->Show_Mapa_TQ3();
        QCOMPARE(valor(EQ_TQ3, 29), QString("27.1"));
    }

    // Each screen's "Mapa" reaches its window; opened twice it is still one
    // window with one binding of its box.
    void the_screens_and_the_home_screen_open_the_maps() {
        struct Caso {
            QMainWindow* (VisualizerApp::*tela)();
            const char* acao;
            int Device;
        };
        const Caso casos[] = {
            {&VisualizerApp::Tela_App_TQ3, "actionMapa", EQ_TQ3},
            {&VisualizerApp::Tela_App_TQ4, "action_Mapa", EQ_TQ4},
            {&VisualizerApp::Tela_App_TQ9, "action_Mapa", EQ_TQ9},
            {&VisualizerApp::tela_escolha, "actionMapa", 0},
        };
        for (const Caso& c : casos) {
            QAction* acao = Widget<QAction>((app.get()->*c.tela)(), c.acao);
            acao->trigger();
            acao->trigger();
            QVERIFY2(janela(c.Device)->isVisible(), qPrintable(QStringLiteral("%1 of %2").arg(c.acao).arg(c.Device)));
        }
        QCOMPARE(app->tela_escolha()->findChildren<QAction*>(QStringLiteral("actionMapa")).size(), 1);
        // One binding: a box checked once toggles the flag once.
        QSignalSpy mudou(enable(EQ_TQ4), &QCheckBox::stateChanged);
        enable(EQ_TQ4)->click();
        QCOMPARE(mudou.count(), 1);
        QVERIFY(app->Set_Mapa_TQ4());
    }

    // After a scan started in the TCP mode the address column holds slot
    // indexes (the gateway's addressing) and the values come from the gateway;
    // after a scan started in the serial mode, register numbers again.
    void address_column_follows_the_mode_of_the_last_scan() {
        ChildProcess emulador({RELAY_EMULATOR_PATH, "--tcp", "0", "--fixed"});
        QVERIFY(emulador.started());
        std::string pronto;
        QVERIFY2(emulador.waitForLine("relay emulator ready: tcp 127.0.0.1:", 20, &pronto), emulador.output().c_str());
        const auto pos = pronto.find("127.0.0.1:");
        const int porta = std::stoi(pronto.substr(pos + 10));

        Supervisorio_Modbus& link = supervisorio_Modbus();
        link.Set_SerialEnable(COM_TCP);
        link.Set_TCP_IP("127.0.0.1");
        link.Set_PORT_TCP_IP(porta);
        link.Set_Pulling_TCP(0);

        app->Show_Mapa_TQ4();
        app->Show_Mapa_TQ9();
        enable(EQ_TQ4)->setChecked(true);
        QCOMPARE(linha(EQ_TQ4, 1)->text(0), QString("1"));

        app->Start_Stop_Device(EQ_TQ4);
        QTRY_VERIFY_WITH_TIMEOUT(Read_Registro_RS485[Read_TQ4_TEMP_S1].Value.load() == 250, 30000);
        QCOMPARE(app->Set_Scan_Equipamento_Serial(), std::string(COM_TCP));
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(arvore(EQ_TQ4)->topLevelItem(0)->text(0), QString("17"));  // ATA_S1's slot
        QCOMPARE(linha(EQ_TQ4, 29)->text(0), QString::number(Read_TQ4_TEMP_S1));
        QCOMPARE(linha(EQ_TQ4, 28)->text(0), QString("28"));  // RESF keeps its form text
        QCOMPARE(arvore(EQ_TQ9)->topLevelItem(0)->text(0), QString::number(Read_TQ9_ATA_S1));
        QCOMPARE(linha(EQ_TQ4, 29)->text(2), QString("25.0"));
        QCOMPARE(linha(EQ_TQ4, 32)->text(2), QString("28.0"));

        app->Set_Scan_Stop();
        QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000);
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(arvore(EQ_TQ4)->topLevelItem(0)->text(0), QString("17"));  // the last scan's mode still

        // A serial scan on a port that cannot open: its mode counts all the same.
        link.Set_SerialEnable(COM_RS485);
        link.Set_SerialPort(QDir(ambiente->path()).filePath("no-such-port").toStdString());
        app->Start_Stop_Device(EQ_TQ4);
        QTRY_VERIFY_WITH_TIMEOUT(app->Set_Scan_Equipamento_Serial() == std::string(COM_RS485), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000);
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(arvore(EQ_TQ4)->topLevelItem(0)->text(0), QString("1"));
        QCOMPARE(arvore(EQ_TQ9)->topLevelItem(0)->text(0), QString("0"));
        QCOMPARE(linha(EQ_TQ4, 28)->text(0), QString("28"));
        link.Set_SerialEnable("None");
        emulador.terminate();
    }
};

QTEST_MAIN(TestMaps)
#include "test_maps.moc"
