// The controller offscreen: construction, the screen tick, the indicators, relay
// selection through the status table, statistics and the message windows.

#include "GuiTestSupport.h"

#include "Imagem.h"
#include "Indicadores.h"
#include "VisualizerApp.h"
#include "graphs/Warning_Exit.h"
#include "poll/PollEngine.h"

#include "ui_Statistica_Lista.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <limits>
#include <memory>

using guitest::Widget;

// Drives one controller without a running timer: a test sets the global counters, slots and flags,
// calls a controller method or triggers a widget, then reads the widgets back by object name. Qt
// Test calls init and cleanup around every private slot, so each test has its own VisualizerApp.
// The Msg_ counters, Read_Registro_RS485 and Atualiza_Equipamento live outside the controller and
// outlast it, which is why init resets the shared state as well as building a new object.
class TestVisualizer : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    // Rebuilt for each test. Widget pointers taken from it are kept in locals, so none is carried
    // over into the next test's controller.
    std::unique_ptr<VisualizerApp> app;

    // The model status windows hold a tree with this same object name, so the lookup has to start
    // from the general status window to reach the right table.
    QTreeWidget* tabela() { return Widget<QTreeWidget>(app->Tela_Status(), "Tabela_RX_TX"); }
    // Rows count from zero, and the LINHA_ constants are used as this index. QTreeWidget gives a
    // null item for an index outside the table.
    QTreeWidgetItem* linha(int n) { return tabela()->topLevelItem(n); }
    // The window argument limits the search: each relay screen has its own set of indicators, told
    // apart by name.
    QLineEdit* campo(QWidget* janela, const char* nome) { return Widget<QLineEdit>(janela, nome); }

    // Counts the read slots of a model whose Enable is set.
    static int Slots_Habilitados(int modelo) {
        // Walks the whole slot table and asks Modelo_Do_Slot about each entry, so the count does
        // not depend on where a model's slots sit. Enable is read with load() because it is an
        // atomic.
        int n = 0;
        for (int s = 0; s < DEFAULT_MAX_REGISTRE; ++s)
            if (Modelo_Do_Slot(s) == modelo && Read_Registro_RS485[s].Enable.load())
                ++n;
        return n;
    }

private slots:
    // Qt Test runs this once, before the first init, so the temporary environment and the "None"
    // serial setting are already in place when the first controller is constructed.
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        supervisorio_Modbus().Set_SerialEnable("None");
    }
    // Runs after the last test's cleanup, so the environment outlives every controller built by
    // init.
    void cleanupTestCase() { ambiente.reset(); }

    // The order matters: the shared state is reset and a pending error cleared before the
    // controller is constructed. An error left over from an earlier test would otherwise make
    // Show_Msg_Erro_ok open its window and stop the scan in a test that expects neither.
    void init() {
        guitest::Estado_Inicial();
        supervisorio_Modbus().viewError(0);
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();  // the tests drive the tick themselves
    }
    // Qt Test calls this even when a check has failed and returned early, so a failing test does
    // not hand its controller to the next one.
    void cleanup() { app.reset(); }

    // ---------------------------------------------------------------- construction

    void construction_builds_every_window_from_its_form() {
        // classe is the expected object name and also the failure message, so a broken row of the
        // table names its own window.
        struct Esperado {
            QWidget* janela;
            const char* classe;
            const char* titulo;
        };
        // Titles are compared character for character, so the blank at the end of the TQ3 title is
        // part of the expected value.
        const Esperado janelas[] = {
            {app->Tela_App_TQ3(), "Show_TQ3", "Relé de Proteção Térmica - TQ3 "},
            {app->Tela_App_TQ4(), "Show_TQ4", "Relé de Proteção Térmica - TQ4"},
            {app->Tela_App_TQ9(), "Show_TQ9", "Relé de Proteção Térmica - TQ9"},
            {app->Tela_Sobre(), "Tela_Sobre", "Sobre"},
            {app->Tela_Device_Mapa(), "Mapa_Device", "Mapa Device"},
            {app->Tela_TQ3_Mapa(), "Mapa_TQ3", "Mapa TQ3"},
            {app->Tela_TQ4_Mapa(), "Mapa_TQ4", "Mapa TQ4"},
            {app->Tela_TQ9_Mapa(), "Mapa_TQ9", "Mapa TQ9"},
            {app->Tela_TQ4_Simula(), "Simulador_TQ4", "Simulador de Temperatura"},
            {app->Tela_TQ4_Historico(), "Show_Historico", "Histórico TQ4"},
            {app->Tela_Status(), "Estatistica", "Status"},
            {app->Tela_TQ3_Status(), "Estatistica_TQ3", "Status"},
            {app->Tela_TQ4_Status(), "Estatistica_TQ4", "Status"},
            {app->Tela_TQ9_Status(), "Estatistica_TQ9", "Status"},
            {app->Config_Time(), "Config_Time", "Conf Time"},
            {app->Tela_Error(), "Messagem_error", "Error!!"},
            {app->Tela_Msg_Erro_ok(), "Mesg_erro_ok", "Error"},
            {app->tela_escolha(), "Maim_Mala_TQ", "Supervisório TQ"},
            {app->Tela_Draw_TQ3(), "Grafico_TQ3", "Gráfico Tq3"},
            {app->Tela_Draw_TQ4(), "Grafico_TQ4", "Gráfico Tq4"},
            {app->Tela_Draw_TQ9(), "Grafico_TQ9", "Gráfico Tq9"},
        };
        for (const Esperado& e : janelas) {
            // QVERIFY2 returns from the test on failure, so a null window is reported here before
            // the next line dereferences it.
            QVERIFY2(e.janela, e.classe);
            QCOMPARE(e.janela->objectName(), QString::fromLatin1(e.classe));
            // Titles contain accents and are stored as UTF-8; reading them as Latin-1 would turn
            // each accented letter into two characters. The object names are plain ASCII, so
            // Latin-1 is enough for them.
            QCOMPARE(e.janela->windowTitle(), QString::fromUtf8(e.titulo));
            QVERIFY2(!e.janela->isVisible(), e.classe);
        }
        QVERIFY(app->Tela_App_Config());
        QCOMPARE(app->Tela_App_TQ4()->size(), QSize(920, 626));
        QCOMPARE(app->Tela_Status()->size(), QSize(859, 128));
        // Equal minimum and maximum sizes mean the user cannot resize this message window.
        QCOMPARE(app->Tela_Msg_Erro_ok()->minimumSize(), QSize(290, 140));
        QCOMPARE(app->Tela_Msg_Erro_ok()->maximumSize(), QSize(290, 140));

        // Start controls of the three relay screens and the graph areas.
        QCOMPARE(Widget<QPushButton>(app->Tela_App_TQ3(), "pushButtonStart_TQ3")->text(), QString("Start"));
        QCOMPARE(Widget<QPushButton>(app->Tela_App_TQ9(), "pushButtonStart_TQ9")->text(), QString("Start"));
        auto* play = Widget<QAction>(app->Tela_App_TQ4(), "action_Play_TQ4");
        QVERIFY(play->isCheckable());
        QVERIFY(!play->isChecked());
        // The returned pointers are not used; these two lines are here for the lookup by name.
        Widget<QWidget>(app->Tela_Draw_TQ4(), "Area_Online_TQ4");
        Widget<QWidget>(app->Tela_Draw_TQ9(), "Area_Log_TQ9");

        // Home screen actions: idle state.
        QVERIFY(Widget<QAction>(app->tela_escolha(), "action_Play")->isEnabled());
        // Idle means Play can be pressed while Pause and Stop cannot. The home screen has to
        // return to this when the last relay leaves a scan, which the unchecking test checks again
        // for Play and Stop.
        QVERIFY(!Widget<QAction>(app->tela_escolha(), "action_Pause")->isEnabled());
        QVERIFY(!Widget<QAction>(app->tela_escolha(), "action_Stop")->isEnabled());
    }

    void construction_deselects_every_relay_and_starts_the_timer() {
        // The form itself checks the three boxes; construction clears them.
        QMainWindow janela;
        // This bare copy of the form is the control case: it proves that the boxes start checked.
        // Without it, the Unchecked comparison further down would also pass if construction did
        // nothing to the rows.
        Ui_Estatistica form;
        form.setupUi(&janela);
        QCOMPARE(form.Tabela_RX_TX->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(form.Tabela_RX_TX->topLevelItem(i)->checkState(0), Qt::Checked);

        QTreeWidget* t = tabela();
        QCOMPARE(t->columnCount(), 8);
        const char* cabecalhos[] = {"Enable",  "Endereço",  "Equipamento",   "Msg. Tx",
                                    "Msg. Rx", "Msg. Erro", "Percentual Rx", "Percentual Error"};
        for (int c = 0; c < 8; ++c)
            QCOMPARE(t->headerItem()->text(c), QString::fromUtf8(cabecalhos[c]));
        const char* textos[] = {"01", "02", "03"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(linha(i)->text(0), QString::fromLatin1(textos[i]));
            QCOMPARE(linha(i)->checkState(0), Qt::Unchecked);
        }
        // The check boxes and the read slots are separate state. After construction both must say
        // that nothing is selected.
        for (int modelo : {EQ_TQ3, EQ_TQ4, EQ_TQ9})
            QCOMPARE(Slots_Habilitados(modelo), 0);
        // Called without an argument, Scan_Equipamento and the Set_Scan_Equipamento_ methods
        // return the current flag; with a bool they store it. The prefix Set does not mean that
        // the call writes.
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(!app->Set_Scan_Equipamento_TQ3());
        QVERIFY(!app->Set_Scan_Equipamento_TQ4());
        QVERIFY(!app->Set_Scan_Equipamento_TQ9());

        // Stopping a QTimer keeps its interval, so the value can still be read on the fixture's
        // controller. Whether construction starts the timer can't be seen there, because init has
        // stopped it.
        QVERIFY(app->timer->interval() == 2500);
        VisualizerApp outro;  // a fresh controller's timer runs
        QVERIFY(outro.timer->isActive());
        QCOMPARE(outro.timer->interval(), 2500);
        QVERIFY(outro.threadpool);
    }

    void status_bars_hold_indicators_selectors_and_labels() {
        // Ties one window to the name of its status bar and to the widgets that must sit inside
        // that bar.
        struct Barra {
            QMainWindow* janela;
            const char* barra;
            std::vector<const char*> widgets;
        };
        const Barra barras[] = {
            {app->Tela_App_TQ3(),
             "statusBar",
             {"lineEdit_Online_TQ3", "lineEdit_TQ3_Status_ATA", "lineEdit_TQ3_Status_Pre_DTA",
              "lineEdit_TQ3_Status_DTA", "lineEdit_TQ3_Status_Falha", "comboBox_StatSuperTQ3", "lineEdit_Status_TQ3"}},
            {app->Tela_App_TQ4(),
             "statusBar_TQ4",
             {"lineEdit_St_NetWork_TQ4", "lineEdit_St_Gateway_TQ4", "lineEdit_St_Equipamento_TQ4",
              "comboBox_StatSuperTQ4", "lineEdit_Status_TQ4"}},
            {app->Tela_App_TQ9(),
             "statusBar_TQ9",
             {"lineEdit_Online_TQ9", "lineEdit_TQ9_Status_ATA", "lineEdit_TQ9_Status_Pre_DTA",
              "lineEdit_TQ9_Status_DTA", "lineEdit_TQ9_Status_Falha", "lineEdit_TQ9_Status_TAR1",
              "lineEdit_TQ9_Status_TAR2", "comboBox_StatSuperTQ9", "lineEdit_Status_TQ9"}},
        };
        for (const Barra& b : barras) {
            auto* barra = Widget<QStatusBar>(b.janela, b.barra);
            for (const char* nome : b.widgets) {
                QWidget* w = Widget<QWidget>(barra, nome);
                // The parent check shows that the widget is a direct child of the bar, not just
                // somewhere below the window. The cast is needed because QCOMPARE wants both sides
                // to have the same type.
                QCOMPARE(w->parentWidget(), static_cast<QWidget*>(barra));
            }
            // All three bars contain a label with this object name, so the search starts from the
            // bar and not from the controller.
            QCOMPARE(Widget<QLabel>(barra, "label_St_NetWork")->text(), QString("NetWork: "));
        }
        auto* indicador = campo(app->Tela_App_TQ4(), "lineEdit_St_Gateway_TQ4");
        QCOMPARE(indicador->text(), QString("Off Line"));
        // This is the sheet set at construction, with a semicolon after the last colour. The sheet
        // that Indicador_Online sets has none there, and the strings are compared exactly, so one
        // can't stand in for the other.
        QCOMPARE(indicador->styleSheet(), QString("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0);"));
        QVERIFY(indicador->font().bold());
        QCOMPARE(indicador->font().pointSize(), 10);
        QCOMPARE(indicador->alignment(), Qt::AlignCenter);

        auto* seletor = Widget<QComboBox>(app->Tela_App_TQ9(), "comboBox_StatSuperTQ9");
        QCOMPARE(seletor->count(), 5);
        // The order is significant: the selected index decides which figure the status field next
        // to the selector shows. Index 0 is the sent count and index 3 the percentage received.
        const char* itens[] = {"Msg. Tx", "Msg. Rx", "Msg Erro", "% Rx", "% Erro"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(seletor->itemText(i), QString::fromLatin1(itens[i]));
        // Tests that read a status field without touching the selector rely on this default: they
        // expect the sent count, such as "30" for Msg_TQ3_TX = 30.
        QCOMPARE(seletor->currentIndex(), 0);

        // The home screen's widgets exist, unplaced, with an empty chooser.
        Widget<QLineEdit>(app->tela_escolha(), "lineEdit_Online_Super");
        // The chooser gets its five entries when show_tela_escolha runs. While it is empty, the
        // home screen's statistics fields are left as they are.
        QCOMPARE(Widget<QComboBox>(app->tela_escolha(), "comboBox_StatSuper")->count(), 0);
    }

    void text_helpers() {
        // The second argument is a bit mask. 5 is binary 101: mask 4 (100) hits a set bit and
        // gives "On", mask 2 (010) misses and gives "Off". The 0x8000 case covers the top bit of a
        // 16-bit register.
        QCOMPARE(VisualizerApp::True_Or_Faise(5, 4), QString("On"));
        QCOMPARE(VisualizerApp::True_Or_Faise(5, 2), QString("Off"));
        QCOMPARE(VisualizerApp::True_Or_Faise(0x8000, 0x8000), QString("On"));

        // Each of these values must give the placeholder. Converting NaN, infinity or 1e300 to a
        // 64-bit integer is undefined in C++, so they have to be recognised while still a double.
        // The last one, read as seconds since 1970 in UTC, is the first second of the year 10000,
        // which no longer fits a four-digit year.
        const QString sem_data = QStringLiteral("--:-- - --/--/----");
        for (double t : {0.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 253402300800.0})
            QCOMPARE(VisualizerApp::Convert_Timestemp_Data_Hora(t), sem_data);

        const qint64 t = 1612361100;  // an ordinary moment, shown in local time
        const QString esperado = QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("hh:mm - dd/MM/yyyy"));
        // The expected text is built through QDateTime so that the test holds in any time zone.
        // The moment is a whole minute (26872685 times 60), so the extra 0.75 s cannot move the
        // displayed hh:mm.
        QCOMPARE(VisualizerApp::Convert_Timestemp_Data_Hora(static_cast<double>(t) + 0.75), esperado);
    }

    // The indicator helpers work on any QLineEdit, so a loose one is enough. Going on and then off
    // with the same widget shows that the second call replaces the first sheet. The spacing inside
    // rgb(...) differs between the two states and is part of the comparison.
    void indicator_states_have_exact_style_sheets() {
        QLineEdit indicador;
        Prepara_Indicador(&indicador);
        Indicador_Online(&indicador, true);
        QCOMPARE(indicador.text(), QString("On Line"));
        QCOMPARE(indicador.styleSheet(), QString("color: rgb(255, 255, 255);\nbackground-color: rgb(0,0,0)"));
        Indicador_Online(&indicador, false);
        QCOMPARE(indicador.text(), QString("Off Line"));
        QCOMPARE(indicador.styleSheet(), QString("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0)"));
    }

    void tq4_network_indicator_drives_the_other_two() {
        auto* rede = campo(app->Tela_App_TQ4(), "lineEdit_St_NetWork_TQ4");
        auto* gateway = campo(app->Tela_App_TQ4(), "lineEdit_St_Gateway_TQ4");
        auto* equipamento = campo(app->Tela_App_TQ4(), "lineEdit_St_Equipamento_TQ4");
        app->Poll().Respondeu_TQ4 = true;  // the relay answered
        // The two setters take opposite arguments for the same result: false puts the gateway "On
        // Line", while true does so for the equipment. Swapping them while editing reverses the
        // gateway display.
        app->St_Gateway_TQ4(false);
        app->St_Equipamento_TQ4(true);
        QCOMPARE(gateway->text(), QString("On Line"));
        QCOMPARE(equipamento->text(), QString("On Line"));

        app->St_NetWork_TQ4(true);  // leaves the other two alone
        QCOMPARE(rede->text(), QString("On Line"));
        QCOMPARE(equipamento->text(), QString("On Line"));

        // The influence goes one way: a lost network takes the gateway and the equipment off line
        // with it, while a network that is up says nothing about either.
        app->St_NetWork_TQ4(false);
        QCOMPARE(rede->text(), QString("Off Line"));
        QCOMPARE(gateway->text(), QString("Off Line"));
        QCOMPARE(equipamento->text(), QString("Off Line"));
    }

    void tq4_equipment_indicator_goes_off_after_more_than_retries_unanswered() {
        auto* equipamento = campo(app->Tela_App_TQ4(), "lineEdit_St_Equipamento_TQ4");
        // Read from the settings so that the cases below follow the configured limit instead of a
        // fixed number.
        const int r = supervisorio_Modbus().Get_Retries_Comunicacao();
        // With an argument, counterMsgTx stores the sent count at the last good answer; without
        // one it returns it. The equipment indicator measures the requests sent since that mark.
        app->counterMsgTx(4);
        app->Poll().Respondeu_TQ4 = true;  // its last good answer at 4 requests
        struct Caso {
            long long tx;
            const char* texto;
        };
        // With r = 3, for example: 7 sent is 3 past the mark and still "On Line", 8 sent is 4 past
        // and "Off Line". The third case goes back to the mark and shows that the off state is not
        // held once the gap closes.
        for (const Caso& c : {Caso{4 + r, "On Line"}, Caso{4 + r + 1, "Off Line"}, Caso{4, "On Line"}}) {
            Msg_TQ4_TX = c.tx;
            app->St_Equipamento_TQ4(true);
            QCOMPARE(equipamento->text(), QString::fromLatin1(c.texto));
        }
    }

    void images_come_from_the_working_folder_first() {
        // With no local copy, the path inside the compiled resources is returned. The second call
        // shows that a leading "../Imagem/" gives the same resource path as the bare file name
        // would.
        QCOMPARE(Caminho_Imagem("led_on.png"), QString(":/Imagem/led_on.png"));
        QCOMPARE(Caminho_Imagem("../Imagem/warning.png"), QString(":/Imagem/warning.png"));
        QVERIFY(!Pixmap_Imagem(Imagem_Led_ON).isNull());
        QVERIFY(!Pixmap_Imagem("TQ4.png").isNull());

        QDir().mkpath("Imagem");
        QPixmap local(4, 4);
        local.fill(Qt::blue);
        QVERIFY(local.save("Imagem/led_on.png"));
        QCOMPARE(Caminho_Imagem(Imagem_Led_ON), QDir::current().filePath("Imagem/led_on.png"));
        // The same picture was loaded from the resources a few lines up, where it is not this 4 by
        // 4 square. The size therefore also shows that the earlier load does not hide a file that
        // appears later.
        QCOMPARE(Pixmap_Imagem(Imagem_Led_ON).size(), QSize(4, 4));
        // Removing the file proves the fallback to the resource, and keeps the blue square out of
        // the tests that follow.
        QVERIFY(QFile::remove("Imagem/led_on.png"));
        QCOMPARE(Caminho_Imagem(Imagem_Led_ON), QString(":/Imagem/led_on.png"));
    }

    void pictures_decoded_ahead_are_the_pictures_loaded_directly() {
        // PNG content behind a .gif name: the ahead decoding (by suffix) fails
        // and the ordinary load, which looks at the content, must still find it.
        QDir().mkpath("Imagem");
        QPixmap disfarcada(3, 5);
        disfarcada.fill(Qt::red);
        QVERIFY(disfarcada.save("Imagem/disfarcada.gif", "PNG"));
        // Loaded by Qt without going through Pixmap_Imagem, as the independent reference for the
        // comparison below.
        QPixmap direta;
        QVERIFY(direta.load(":/Imagem/TQ4.png"));

        // Earlier loads in this process may have left pictures in Qt's global cache. Emptying it
        // keeps the lookups below from being answered from there.
        QPixmapCache::clear();
        {
            // The four names are four different cases: an ordinary picture, one whose suffix does
            // not match its content, one that does not exist, and one that is never collected. The
            // object lives until the end of the inner block, so the lookups happen while it still
            // exists.
            const Pre_Carga_Imagens pre_carga({"TQ4.png", "disfarcada.gif", "nao_existe.png", "led_of.png"});
            // QPixmap has no equality operator, so both sides are turned into QImage, which
            // compares the pixels.
            QCOMPARE(Pixmap_Imagem("TQ4.png").toImage(), direta.toImage());
            QCOMPARE(Pixmap_Imagem("disfarcada.gif").size(), QSize(3, 5));
            QVERIFY(Pixmap_Imagem("nao_existe.png").isNull());
            // led_of.png never asked for: dropped when the decoding ends.
        }
        // A picture that was decoded ahead but never collected must still load normally after the
        // preload object has gone.
        QVERIFY(!Pixmap_Imagem("led_of.png").isNull());
        QVERIFY(QFile::remove("Imagem/disfarcada.gif"));
    }

    void other_screens_pictures_arrive_when_they_are_first_shown() {
        auto* painel = app->Tela_App_TQ3()->findChild<QLabel*>("Imagem_TQ3");
        auto* botao = app->tela_escolha()->findChild<QPushButton*>("Button_Start_TQ9");
        QVERIFY(painel && botao);
        // ReturnByValue gives a null pixmap when the label has no picture, so isNull can be called
        // without a pointer check. Code that reads these pictures before the screen has been shown
        // gets an empty result.
        QVERIFY(painel->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(botao->icon().isNull());

        app->Tela_App_TQ3()->show();
        app->tela_escolha()->show();
        QCOMPARE(painel->pixmap(Qt::ReturnByValue).size(), QSize(491, 461));
        QVERIFY(!botao->icon().isNull());
        app->Tela_App_TQ3()->close();
        app->tela_escolha()->close();
    }

    // ---------------------------------------------------------------- screen tick

    void first_tick_clears_flags_second_runs_the_simulations() {
        auto* status_tq3 = campo(app->Tela_App_TQ3(), "lineEdit_Status_TQ3");
        auto* status_tq4 = campo(app->Tela_App_TQ4(), "lineEdit_Status_TQ4");
        auto* status_tq9 = campo(app->Tela_App_TQ9(), "lineEdit_Status_TQ9");
        // The counts are not zero, so an empty status field after the first tick means a blanked
        // display and not a count that happened to be missing.
        Msg_TQ3_TX = 3;
        Msg_TQ4_TX = 4;
        Msg_TQ9_TX = 9;

        app->Manipula_Tela_Apresentacao();  // tick 1: every flag found set
        QCOMPARE(app->counter, 1);
        for (int i : {1, 2, 3})
            QVERIFY(!Atualiza_Equipamento[i].load());
        // Not scanned: the redraws only blank the displays.
        for (QLineEdit* status : {status_tq3, status_tq4, status_tq9})
            QCOMPARE(status->text(), QString());

        // New values before the next ticks, so that "30" and "90" at the end can only come from
        // the third tick's redraw.
        Msg_TQ3_TX = 30;
        Msg_TQ4_TX = 40;
        Msg_TQ9_TX = 90;
        app->Manipula_Tela_Apresentacao();  // tick 2: nobody scanned -> simulated
        for (int i : {1, 2, 3})
            QVERIFY(Atualiza_Equipamento[i].load());

        // The relays join after tick 2 on purpose. Had they been scanned earlier, that tick would
        // have left their flags clear, and tick 3 would have had nothing to redraw.
        app->Set_Scan_Equipamento_TQ3(true);  // scanned now, flags still set from the simulation
        app->Set_Scan_Equipamento_TQ9(true);
        app->Manipula_Tela_Apresentacao();  // tick 3: flags found set, screens redrawn
        QCOMPARE(status_tq3->text(), QString("30"));
        QCOMPARE(status_tq9->text(), QString("90"));
        for (int i : {1, 2, 3})
            QVERIFY(!Atualiza_Equipamento[i].load());
    }

    void scanned_relay_without_news_is_neither_redrawn_nor_simulated() {
        app->Set_Scan_Equipamento_TQ3(true);
        // The flag is cleared by hand because the initial state leaves it set, and a set flag
        // would cause a redraw whether or not there was news.
        Atualiza_Equipamento[1] = false;
        auto* status_tq3 = campo(app->Tela_App_TQ3(), "lineEdit_Status_TQ3");
        // A text no redraw would write: if the screen were refreshed, the sent count would replace
        // it.
        status_tq3->setText("antes");
        app->Manipula_Tela_Apresentacao();
        QVERIFY(!Atualiza_Equipamento[1].load());
        QCOMPARE(status_tq3->text(), QString("antes"));
    }

    void indicators_change_only_every_third_tick() {
        auto* start_tq3 = Widget<QPushButton>(app->Tela_App_TQ3(), "pushButtonStart_TQ3");
        auto* start_tq9 = Widget<QPushButton>(app->Tela_App_TQ9(), "pushButtonStart_TQ9");
        auto* play_tq4 = Widget<QAction>(app->Tela_App_TQ4(), "action_Play_TQ4");
        auto* online_tq3 = campo(app->Tela_App_TQ3(), "lineEdit_Online_TQ3");
        auto* online_tq9 = campo(app->Tela_App_TQ9(), "lineEdit_Online_TQ9");
        auto* rede_tq4 = campo(app->Tela_App_TQ4(), "lineEdit_St_NetWork_TQ4");

        // Collects the six visible signs of a running scan into one list, so a single comparison
        // per tick covers all three relays and a failure shows which tick it was.
        auto estado = [&] {
            return QStringList{start_tq3->text(),  start_tq9->text(),  play_tq4->isChecked() ? "checked" : "unchecked",
                               online_tq3->text(), online_tq9->text(), rede_tq4->text()};
        };
        const QStringList parado{"Start", "Start", "unchecked", "Off Line", "Off Line", "Off Line"};
        const QStringList varrendo{"Stop", "Stop", "checked", "On Line", "On Line", "On Line"};

        app->Set_Scan_Equipamento_TQ3(true);
        app->Set_Scan_Equipamento_TQ4(true);
        app->Set_Scan_Equipamento_TQ9(true);
        // The loop goes over pointers so that the assignment reaches the engine's own members and
        // not copies. The TQ4 is left out because its network indicator, the one read here, goes
        // on line in this test without it.
        for (auto* respondeu : {&app->Poll().Respondeu_TQ3, &app->Poll().Respondeu_TQ9})
            *respondeu = true;  // the relays answered
        // The scan flags are on from tick 1, but the widgets follow at tick 3. They are switched
        // off before tick 4, yet ticks 4 and 5 still show the running state, and tick 6 shows the
        // stop. Ticks 7 to 9 confirm that it then stays put.
        for (int tick = 1; tick <= 9; ++tick) {
            if (tick == 4) {
                app->Set_Scan_Equipamento_TQ3(false);
                app->Set_Scan_Equipamento_TQ4(false);
                app->Set_Scan_Equipamento_TQ9(false);
            }
            app->Manipula_Tela_Apresentacao();
            const QStringList esperado = tick < 3 ? parado : tick < 6 ? varrendo : parado;
            QCOMPARE(estado(), esperado);
        }
        QCOMPARE(online_tq3->styleSheet(), ESTILO_INDICADOR_OFF);
    }

    // ---------------------------------------------------------------- relay selection

    // The home screen selects the three relays and places its status bar.
    void home_screen_selects_all_relays_and_fills_its_status_bar() {
        app->show_tela_escolha();
        QMainWindow* home = app->tela_escolha();
        QVERIFY(home->isVisible());
        QCOMPARE(home->windowTitle(), QString("Supervisório TQ"));
        QVERIFY(app->Set_Scan_Equipamento_TQ3() && app->Set_Scan_Equipamento_TQ4() && app->Set_Scan_Equipamento_TQ9());
        // The status window has not been opened in this test, so Linha_Marcada answers from the
        // remembered selection.
        for (int l : {LINHA_TQ3, LINHA_TQ4, LINHA_TQ9})
            QVERIFY(app->Linha_Marcada(l));
        auto* barra = Widget<QStatusBar>(home, "statusbar");
        for (const char* nome : {"lineEdit_Online_Super", "lineEdit_StatSuperTQ3", "lineEdit_StatSuperTQ4",
                                 "lineEdit_StatSuperTQ9", "comboBox_StatSuper"}) {
            QWidget* w = Widget<QWidget>(barra, nome);
            // isVisible is true only if the parents are visible too, so this proves that the
            // widgets have been placed in the shown status bar and are no longer loose.
            QVERIFY2(w->isVisible(), nome);
        }
        QCOMPARE(campo(home, "lineEdit_Online_Super")->text(), QString("Off Line"));
        auto* seletor = Widget<QComboBox>(home, "comboBox_StatSuper");
        QCOMPARE(seletor->count(), 5);
        // The freshly filled chooser stands on its first entry, the sent count, so the home
        // screen's field must show this number.
        Msg_TQ9_TX = 12;
        app->Atualiza_Estatistica(EQ_TQ9);
        QCOMPARE(campo(home, "lineEdit_StatSuperTQ9")->text(), QString("12"));
        app->show_tela_escolha();  // shown again: one status bar still
        QCOMPARE(barra->findChildren<QLineEdit*>(QStringLiteral("lineEdit_StatSuperTQ3")).size(), 1);
    }

    // The home screen reaches the relay screens and the settings, statistics and
    // timing windows.
    void home_screen_opens_the_windows() {
        QWidget* home = app->tela_escolha();
        struct Caso {
            const char* fonte;
            // A lambda that captures nothing converts to a plain function pointer. Each one
            // returns QWidget*, so getters with different window types fit in one table.
            QWidget* (*janela)(VisualizerApp&);
        };
        const Caso casos[] = {
            {"actionTime", [](VisualizerApp& a) -> QWidget* { return a.Config_Time(); }},
            {"action_Config", [](VisualizerApp& a) -> QWidget* { return a.Tela_App_Config(); }},
            {"actionStatus", [](VisualizerApp& a) -> QWidget* { return a.Tela_Status(); }},
            {"action_Doza_TQ3", [](VisualizerApp& a) -> QWidget* { return a.Tela_App_TQ3(); }},
            {"action_Doza_TQ9", [](VisualizerApp& a) -> QWidget* { return a.Tela_App_TQ9(); }},
            {"actionSobre", [](VisualizerApp& a) -> QWidget* { return a.Tela_Sobre(); }},
        };
        for (const Caso& c : casos) {
            // The home screen itself is not shown in this test; triggering an action works on a
            // hidden window as well.
            Widget<QAction>(home, c.fonte)->trigger();
            // The window is asked for after the trigger, so the check does not depend on it having
            // been built beforehand.
            QWidget* janela = c.janela(*app);
            QVERIFY2(janela->isVisible(), c.fonte);
            janela->close();
        }
        Widget<QPushButton>(home, "Button_Start_TQ4")->click();
        QVERIFY(app->Tela_App_TQ4()->isVisible());
        app->Tela_App_TQ4()->close();
    }

    // The general status window is built when first opened: until then the
    // selection is remembered, and no handler runs for it.
    void selection_before_the_status_window_opens_is_remembered() {
        // Captures the console because the row handler announces itself there. With the window
        // open, checking the TQ4 row prints "Item 2 Checked", so a count of zero proves that the
        // handler did not run.
        guitest::CapturaConsole console;
        app->Start_Stop_Device(EQ_TQ9);  // in: its row is checked
        app->Start_Stop_Device(EQ_TQ9);  // out again
        app->Start_Stop_Device(EQ_TQ4);
        // The selection has to survive a pause: the TQ4 is still marked afterwards.
        app->Set_Scan_Pause();
        QCOMPARE(console.conta("Item 2 Checked"), 0);
        QVERIFY(app->Linha_Marcada(LINHA_TQ4));
        QVERIFY(!app->Linha_Marcada(LINHA_TQ9));
        app->Show_Tela_Status();
        QCOMPARE(linha(LINHA_TQ4)->checkState(0), Qt::Checked);
        QCOMPARE(linha(LINHA_TQ9)->checkState(0), Qt::Unchecked);
        QCOMPARE(linha(LINHA_TQ3)->checkState(0), Qt::Unchecked);
        // Opening the window copies the remembered selection into the rows, and that copying must
        // not count as the user checking a box.
        QCOMPARE(console.conta("Item 2 Checked"), 0);
    }

    void checking_a_row_while_idle_enables_slots_without_touching_the_screen() {
        app->Show_Tela_Status();
        app->Show_Tela_Status();  // reopening adds no second binding
        QVERIFY(app->Tela_Status()->isVisible());
        QCOMPARE(tabela()->columnWidth(2), 275);

        auto* rede_tq4 = campo(app->Tela_App_TQ4(), "lineEdit_St_NetWork_TQ4");
        auto* play_tq4 = Widget<QAction>(app->Tela_App_TQ4(), "action_Play_TQ4");
        auto* start_tq3 = Widget<QPushButton>(app->Tela_App_TQ3(), "pushButtonStart_TQ3");
        const QString estilo_antes = rede_tq4->styleSheet();

        guitest::CapturaConsole console;
        // Changing the check state makes the tree emit itemChanged, the same route as a click by
        // the user. The count of one on the next line also proves that opening the window twice
        // left a single connection.
        linha(LINHA_TQ4)->setCheckState(0, Qt::Checked);
        QCOMPARE(console.conta("Item 2 Checked"), 1);
        QVERIFY(app->Set_Scan_Equipamento_TQ4());
        // The TQ4 slots run from Read_TQ4 to Read_TQ4_FIRMWARE with both ends included, hence the
        // plus one. Equality with that count means the whole range is enabled.
        QCOMPARE(Slots_Habilitados(EQ_TQ4), Read_TQ4_FIRMWARE - Read_TQ4 + 1);
        QVERIFY(Read_Registro_RS485[Read_TQ4_TEMP_S1].Enable.load());
        QVERIFY(!play_tq4->isChecked());
        QCOMPARE(rede_tq4->styleSheet(), estilo_antes);
        // Selecting a relay prepares its slots but does not start a scan.
        QVERIFY(!app->Scan_Equipamento());

        linha(LINHA_TQ3)->setCheckState(0, Qt::Checked);
        QCOMPARE(console.conta("Item 1 Checked"), 1);
        QCOMPARE(Slots_Habilitados(EQ_TQ3), 17);
        QCOMPARE(start_tq3->text(), QString("Start"));
    }

    void unchecking_during_a_scan_takes_the_relay_off_line_and_the_last_one_stops() {
        app->Show_Tela_Status();
        // The TQ3 is checked while idle and the TQ4 after the scan flag is set, so that the TQ4
        // goes through the path for a relay joining a running scan.
        linha(LINHA_TQ3)->setCheckState(0, Qt::Checked);
        app->Scan_Equipamento(true);  // a scan is running (no worker needed here)
        linha(LINHA_TQ4)->setCheckState(0, Qt::Checked);

        auto* rede_tq4 = campo(app->Tela_App_TQ4(), "lineEdit_St_NetWork_TQ4");
        auto* play_tq4 = Widget<QAction>(app->Tela_App_TQ4(), "action_Play_TQ4");
        auto* start_tq3 = Widget<QPushButton>(app->Tela_App_TQ3(), "pushButtonStart_TQ3");
        QVERIFY(play_tq4->isChecked());  // enabled while scanning: shown running
        QCOMPARE(rede_tq4->text(), QString("On Line"));

        // Created after the rows have been checked, so its text holds just what the unchecking
        // prints.
        guitest::CapturaConsole console;
        linha(LINHA_TQ4)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(console.conta("Item 2 Unchecked"), 1);
        QVERIFY(!app->Set_Scan_Equipamento_TQ4());
        QCOMPARE(Slots_Habilitados(EQ_TQ4), 0);
        QVERIFY(!play_tq4->isChecked());
        QCOMPARE(rede_tq4->text(), QString("Off Line"));
        QCOMPARE(rede_tq4->styleSheet(), ESTILO_INDICADOR_OFF);
        QVERIFY(app->Scan_Equipamento());  // the TQ3 is still in
        QCOMPARE(start_tq3->text(), QString("Stop"));

        // A marker value: once the TQ3 has left and the scan has ended, the slot must be back at
        // its initial value, so the screen can't go on showing an old reading.
        Read_Registro_RS485[Read_TQ3_TEMP_S1].Value = 777;
        linha(LINHA_TQ3)->setCheckState(0, Qt::Unchecked);
        QVERIFY(!app->Scan_Equipamento());
        QCOMPARE(start_tq3->text(), QString("Start"));
        QCOMPARE(Read_Registro_RS485[Read_TQ3_TEMP_S1].Value.load(), Valor_Inicial(Read_TQ3_TEMP_S1));
        QCOMPARE(Widget<QAction>(app->tela_escolha(), "action_Play")->isEnabled(), true);
        QCOMPARE(Widget<QAction>(app->tela_escolha(), "action_Stop")->isEnabled(), false);
    }

    void a_change_in_another_column_is_ignored() {
        app->Show_Tela_Status();
        linha(LINHA_TQ9)->setCheckState(0, Qt::Checked);
        guitest::CapturaConsole console;
        // Sets the flag against the checked box on purpose. If the handler acted on the change in
        // column 3, it would find the row checked and turn the relay on again, so a flag that
        // stays off proves that the column was ignored.
        app->Set_Scan_Equipamento_TQ9(false);
        linha(LINHA_TQ9)->setText(3, "123");
        // The same case once more by a direct call, so the check holds even if the signal from
        // setText did not reach the handler.
        app->Habilita_Desabilita_Eqipamento(linha(LINHA_TQ9), 3);
        QVERIFY(!app->Set_Scan_Equipamento_TQ9());
        QVERIFY(console.texto().empty());
    }

    // ---------------------------------------------------------------- statistics

    void statistics_refresh_formats_each_place() {
        // Round figures to make the percentages easy to follow: 190 of 200 received is 95 %, and
        // 10 of 200 in error is 5 %. The TQ9 gets the same values, so any difference between the
        // two rows is one of format.
        Msg_TQ4_TX = 200;
        Msg_TQ4_RX = 190;
        Msg_TQ4_Error = 10;
        Msg_TQ9_TX = 200;
        Msg_TQ9_RX = 190;
        Msg_TQ9_Error = 10;
        app->Set_Scan_Equipamento_TQ4(true);  // the TQ4 statistics are redrawn while it is scanned
        app->Atualiza_tela_TQ4();
        app->Atualiza_tela_TQ9();
        app->Atualiza_tela_TQ3();

        QCOMPARE(linha(LINHA_TQ4)->text(1), QString::number(supervisorio_Modbus().Get_Address_TQ4()));
        // Counts are padded on the left to ten characters: seven blanks before 200, eight before
        // 10.
        QCOMPARE(linha(LINHA_TQ4)->text(3), QString("       200"));
        QCOMPARE(linha(LINHA_TQ4)->text(5), QString("        10"));
        QCOMPARE(linha(LINHA_TQ4)->text(6), QString("95.0%"));
        QCOMPARE(linha(LINHA_TQ4)->text(7), QString("5.0%"));
        // The TQ9 row uses two decimals where the TQ4 row uses one. Its row is also filled without
        // the relay being scanned.
        QCOMPARE(linha(LINHA_TQ9)->text(6), QString("95.00%"));
        QCOMPARE(linha(LINHA_TQ9)->text(7), QString("5.00%"));
        QCOMPARE(linha(LINHA_TQ3)->text(6), QString("0.0%"));  // nothing sent: no division by zero

        auto* janela_tq4 = Widget<QTreeWidget>(app->Tela_TQ4_Status(), "Tabela_RX_TX");
        const char* valores[] = {"200", "190", "10", "95.00%", "5.00%"};
        // Row 0 of a model window is skipped: the five figures are in rows 1 to 5, with the label
        // in column 1 and the value in column 2.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(janela_tq4->topLevelItem(i + 1)->text(2), QString::fromLatin1(valores[i]));
        QCOMPARE(janela_tq4->topLevelItem(1)->text(1), QString("Mensagem Transmitida"));

        auto* seletor = Widget<QComboBox>(app->Tela_App_TQ4(), "comboBox_StatSuperTQ4");
        auto* campo_tq4 = campo(app->Tela_App_TQ4(), "lineEdit_Status_TQ4");
        const char* por_item[] = {"200", "190", "10", "95.0%", "5.0%"};
        for (int i = 0; i < 5; ++i) {
            seletor->setCurrentIndex(i);
            // The field is read after an explicit redraw, because this test does not count on a
            // change of selection to refresh it. The percentages here have one decimal, against
            // two in the model window.
            app->Atualiza_tela_TQ4();
            QCOMPARE(campo_tq4->text(), QString::fromLatin1(por_item[i]));
        }
        // The home screen's field stays as it is while its chooser is empty.
        QCOMPARE(campo(app->tela_escolha(), "lineEdit_StatSuperTQ4")->text(), QString());
    }

    void resets_from_the_general_and_the_model_windows() {
        app->Show_Tela_Status();
        Msg_TQ4_TX = 50;
        Msg_TQ4_RX = 40;
        Msg_TQ4_Error = 10;
        // The mark of the last answer belongs to the TQ4 counters and has to go back to zero with
        // them. If it stayed at 50 while the sent count restarted, the equipment indicator would
        // measure its gap from the wrong place.
        app->counterMsgTx(50);
        // A count for another relay, checked below to show that the TQ4 reset leaves it alone.
        Msg_TQ3_TX = 7;
        app->Atualiza_tela_TQ4();
        Widget<QAction>(app->Tela_Status(), "actionReset_TQ4")->trigger();
        QCOMPARE(Msg_TQ4_TX.load(), 0LL);
        QCOMPARE(Msg_TQ4_RX.load(), 0LL);
        QCOMPARE(Msg_TQ4_Error.load(), 0LL);
        QCOMPARE(app->counterMsgTx(), 0);
        QCOMPARE(Msg_TQ3_TX.load(), 7LL);
        // A reset writes "0.0 %" with a blank before the sign, while a refresh writes "0.0%"
        // without one. The exact text tells which of the two last wrote the cell.
        QCOMPARE(linha(LINHA_TQ4)->text(6), QString("0.0 %"));
        QCOMPARE(linha(LINHA_TQ4)->text(7), QString("0.0 %"));
        QCOMPARE(linha(LINHA_TQ4)->text(3), QString("         0"));

        Msg_TQ9_TX = 20;
        Msg_TQ9_Error = 20;
        app->Atualiza_tela_TQ9();
        app->Show_Tela_TQ9_Status();
        Widget<QAction>(app->Tela_TQ9_Status(), "actionReset_TQ9")->trigger();
        auto* janela_tq9 = Widget<QTreeWidget>(app->Tela_TQ9_Status(), "Tabela_RX_TX");
        const char* zerados[] = {"0", "0", "0", "0.00%", "0.00%"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(janela_tq9->topLevelItem(i + 1)->text(2), QString::fromLatin1(zerados[i]));
        QCOMPARE(Msg_TQ9_TX.load(), 0LL);

        Msg_TQ3_TX = 9;
        Msg_TQ9_RX = 9;
        app->counterMsgTx(3);
        Widget<QAction>(app->Tela_Status(), "actionReset_All")->trigger();
        // The counters are atomics, which cannot be copied, so the list holds their addresses.
        for (auto* c : {&Msg_TQ3_TX, &Msg_TQ3_RX, &Msg_TQ3_Error, &Msg_TQ4_TX, &Msg_TQ9_TX, &Msg_TQ9_RX})
            QCOMPARE(c->load(), 0LL);
        QCOMPARE(app->counterMsgTx(), 0);
        for (int l : {LINHA_TQ3, LINHA_TQ4, LINHA_TQ9})
            QCOMPARE(linha(l)->text(7), QString("0.0 %"));
    }

    // ---------------------------------------------------------------- messages

    void error_message_window_acts_only_on_a_pending_error() {
        // The scan is switched on first, so that the test can tell a call that did nothing from
        // one that paused it.
        app->Scan_Equipamento(true);
        app->Show_Msg_Erro_ok();
        QVERIFY(!app->Tela_Msg_Erro_ok()->isVisible());
        QVERIFY(app->Scan_Equipamento());

        // With an argument viewError records an error, without one it returns the pending value.
        // Showing the window uses it up: the scan flag goes off and the value returns to 0.
        supervisorio_Modbus().viewError(1);
        guitest::CapturaConsole console;
        app->Show_Msg_Erro_ok();
        QVERIFY(app->Tela_Msg_Erro_ok()->isVisible());
        QVERIFY(!app->Scan_Equipamento());
        QCOMPARE(supervisorio_Modbus().viewError(), 0);
        QCOMPARE(console.conta("Pause Error!"), 1);
        QTest::mouseClick(Widget<QPushButton>(app->Tela_Msg_Erro_ok(), "pushButton_ok"), Qt::LeftButton);
        QVERIFY(!app->Tela_Msg_Erro_ok()->isVisible());
    }

    // The home screen's "Fechar" settles a pending error first, and otherwise
    // closes the program's window; the TQ3's "Time" opens the poll timing.
    void home_close_and_tq3_time_menu_items_act() {
        app->show_tela_escolha();
        QMainWindow* home = app->tela_escolha();
        supervisorio_Modbus().viewError(1);
        Widget<QAction>(home, "actionExit")->trigger();
        QVERIFY(app->Tela_Msg_Erro_ok()->isVisible());
        QVERIFY(home->isVisible());
        app->Tela_Msg_Erro_ok()->close();
        // The same action now takes the other path, because showing the message window has already
        // cleared the error.
        Widget<QAction>(home, "actionExit")->trigger();
        QVERIFY(!home->isVisible());

        app->show_Tela_Scan_TQ3();
        Widget<QAction>(app->Tela_App_TQ3(), "actionTime")->trigger();
        QVERIFY(app->Config_Time()->isVisible());
        app->Config_Time()->close();
        app->Tela_App_TQ3()->close();
    }

    void communication_error_window_yes_and_no() {
        // The spy records each emission with its arguments; at(n).at(0) below is the model code
        // carried by the n-th request, counted from zero.
        QSignalSpy pedido(app.get(), &VisualizerApp::configuracaoSolicitada);
        app->Show_Tela_Error_Comunicacao(EQ_TQ3);
        app->Show_Tela_Error_Comunicacao(EQ_TQ4);  // latest showing wins, bound once
        QVERIFY(app->Tela_Error()->isVisible());
        QTest::mouseClick(Widget<QPushButton>(app->Tela_Error(), "pushButton_Error_Yes"), Qt::LeftButton);
        // One click must give one signal although the window was shown twice. A connection added
        // at each showing would make this 2.
        QCOMPARE(pedido.count(), 1);
        QCOMPARE(pedido.at(0).at(0).toInt(), EQ_TQ4);

        app->Show_Tela_Error_Comunicacao(42);  // not a model code: without one
        QTest::mouseClick(Widget<QPushButton>(app->Tela_Error(), "pushButton_Error_Yes"), Qt::LeftButton);
        QCOMPARE(pedido.count(), 2);
        // The unknown code 42 is passed on as 0, so a receiver gets either a model code or 0.
        QCOMPARE(pedido.at(1).at(0).toInt(), 0);

        app->Show_Tela_Error_Comunicacao(EQ_TQ9);
        QTest::mouseClick(Widget<QPushButton>(app->Tela_Error(), "pushButton_Error_No"), Qt::LeftButton);
        QVERIFY(!app->Tela_Error()->isVisible());
        // The count stays at 2: answering No closes the window without asking for the
        // configuration.
        QCOMPARE(pedido.count(), 2);
    }

    void about_dialog_shows_the_version_of_the_screen() {
        struct Caso {
            int device;
            const char* versao;
        };
        // Each model has its own version text, and 0, which stands for no model, gives the general
        // one.
        for (const Caso& c :
             {Caso{EQ_TQ9, "1.0.0"}, Caso{EQ_TQ4, "1.0.5"}, Caso{EQ_TQ3, "1.0.3"}, Caso{0, "1.0.0"}}) {
            app->Sobre_Equipamento(c.device);
            QVERIFY(app->Tela_Sobre()->isVisible());
            QCOMPARE(Widget<QLabel>(app->Tela_Sobre(), "label_Versao_edit")->text(), QString::fromLatin1(c.versao));
        }
        // One colon between the label and the version.
        const QString linha = Widget<QLabel>(app->Tela_Sobre(), "label_Versao")->text() +
                              Widget<QLabel>(app->Tela_Sobre(), "label_Versao_edit")->text();
        QCOMPARE(linha, QString::fromUtf8("Versão: 1.0.0"));
        // The running program shows the version it runs as (after an update,
        // the new one), the same that its --version prints.
        const QString nome = QCoreApplication::applicationName(), versao = QCoreApplication::applicationVersion();
        // With this name the process counts as the TQ4 program, so the TQ4 dialog shows 1.0.6 in
        // place of 1.0.5. The TQ3 is not the running program and keeps its own 1.0.3.
        QCoreApplication::setApplicationName("Doza_TQ4");
        QCoreApplication::setApplicationVersion("1.0.6");
        app->Sobre_Equipamento(EQ_TQ4);
        QCOMPARE(Widget<QLabel>(app->Tela_Sobre(), "label_Versao_edit")->text(), QString("1.0.6"));
        app->Sobre_Equipamento(EQ_TQ3);
        QCOMPARE(Widget<QLabel>(app->Tela_Sobre(), "label_Versao_edit")->text(), QString("1.0.3"));
        QCoreApplication::setApplicationName(nome);
        QCoreApplication::setApplicationVersion(versao);
        auto* web = Widget<QLabel>(app->Tela_Sobre(), "label_Web");
        QVERIFY(web->text().contains(QString::fromLatin1(SITE_FABRICANTE)));
        QCOMPARE(Widget<QLabel>(app->Tela_Sobre(), "label_email")->text(), QString::fromLatin1(EMAIL_FABRICANTE));
        QCOMPARE(web->styleSheet(), QString("color: rgb(0, 0, 255);"));
        QTest::mouseClick(Widget<QPushButton>(app->Tela_Sobre(), "pushButton_ok"), Qt::LeftButton);
        QVERIFY(!app->Tela_Sobre()->isVisible());
    }
};

QTEST_MAIN(TestVisualizer)
#include "test_visualizer.moc"
