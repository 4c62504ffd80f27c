// The TQ4 screen offscreen: the front-panel display and its sensor cycling, the
// LEDs, the set-point edit protocol, the sensor enables, the indicators, the
// simulator dialog and the tick's relay simulation.

#include "GuiTestSupport.h"

#include "Imagem.h"
#include "VisualizerApp.h"
#include "poll/PollEngine.h"
#include "records/Estatisticas.h"
#include "relay/Altera_Valor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QIcon>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBox>

#include <memory>
#include <vector>

using guitest::Widget;

namespace {

// Style sheets are compared as whole strings with QCOMPARE, so the line break and the spacing here
// must match the text set on the boxes to the letter.
const QString BRANCO_NO_PRETO = QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(0, 0, 0);");
const QString BRANCO_NO_VERMELHO = QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0);");

// The relay answered v for the slot.
void Valor(int slot, int v) { Registra_Leitura(slot, v); }
// Reads back from the read table, the same place the setter above fills, so a test can see both
// what it put there and what the screen wrote over it.
int Valor(int slot) { return Read_Registro_RS485[slot].Value.load(); }
// Looks at the write table: true while a value for the slot waits to be sent to the relay.
bool Pendente(int slot) { return Write_Registro_RS485[slot].Pendente(); }

// Raw temperatures of the four sensors and the whole degrees the display shows.
const int TEMPERATURAS[4] = {253, 355, -5, 1999};
// The display drops the tenths by rounding down, not to the nearest and not towards zero: 355 is
// 35.5 and shows 35, 1999 is 199.9 and shows 199, and -5 is -0.5 and shows -1.
const int GRAUS[4] = {25, 35, -1, 199};

}  // namespace

// Each test gets a fresh VisualizerApp with its timer stopped and plays the relay itself: it puts
// answers in the read table, asks for a redraw with Atualiza_tela_TQ4, and then looks at the
// widgets and at the write table. No redraw comes from the timer, so the number of redraws in a
// test is exact, which matters because each one can move the sensor display on. The register
// tables and counters are global and outlive the app, so init has to bring them back to a known
// state.
class TestTq4Screen : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    // Declared after ambiente, so that on destruction of the test object the app goes first and
    // the temporary environment is still there while it shuts down.
    std::unique_ptr<VisualizerApp> app;
    QImage led_on, led_of;

    // The windows and widgets are looked up again on each call instead of being kept, because init
    // replaces the app and with it every pointer into the old windows.
    QMainWindow* tela() { return app->Tela_App_TQ4(); }
    QDialog* simulador() { return app->Tela_TQ4_Simula(); }
    QLCDNumber* display() { return Widget<QLCDNumber>(tela(), "Display_TQ4"); }
    QLabel* led(const QString& nome) { return Widget<QLabel>(tela(), nome.toLatin1().constData()); }
    QLineEdit* campo(QWidget* janela, const QString& nome) {
        return Widget<QLineEdit>(janela, nome.toLatin1().constData());
    }
    QDoubleSpinBox* spin(const char* nome) { return Widget<QDoubleSpinBox>(tela(), nome); }
    QCheckBox* habilita(int n) {
        return Widget<QCheckBox>(tela(), QStringLiteral("checkBox_TQ4_Enable_S%1").arg(n).toLatin1().constData());
    }
    QCheckBox* sim_caixa(int n) {
        return Widget<QCheckBox>(simulador(), QStringLiteral("checkBox_TQ4_S%1").arg(n).toLatin1().constData());
    }
    QSlider* slider(int n) {
        return Widget<QSlider>(simulador(), QStringLiteral("verticalSlider_TQ4_S%1").arg(n).toLatin1().constData());
    }

    // LED state from its picture; a LED showing neither picture fails the test.
    bool aceso(const QString& nome) {
        // Held in a local copy, because ReturnByValue gives a temporary and the pointer below must
        // stay valid to the end of the function.
        const QPixmap pixmap = led(nome)->pixmap(Qt::ReturnByValue);
        const QPixmap* p = &pixmap;
        if (p->isNull()) {
            // qFail records the failure but does not leave the function or the test, hence the
            // explicit return.
            QTest::qFail(qPrintable(nome + " has no picture"), __FILE__, __LINE__);
            return false;
        }
        const QImage img = p->toImage();
        if (img == led_on)
            return true;
        // An unknown picture also returns false, so the caller goes on as if the LED were dark,
        // but the test is already marked as failed.
        if (img != led_of)
            QTest::qFail(qPrintable(nome + " shows neither LED picture"), __FILE__, __LINE__);
        return false;
    }

    // What the LCD shows, checked by drawing the expected text on a twin display.
    bool display_mostra(const QString& texto) {
        // The LCD cannot be asked for its text when that is not a number, such as "FAL" or "---",
        // so two drawings are compared instead. The twin needs every property that changes the
        // drawing: with another size, frame or style sheet the images differ even for the same
        // text.
        QLCDNumber* lcd = display();
        QLCDNumber gemeo;
        gemeo.setDigitCount(lcd->digitCount());
        gemeo.setMode(lcd->mode());
        gemeo.setSegmentStyle(lcd->segmentStyle());
        gemeo.setSmallDecimalPoint(lcd->smallDecimalPoint());
        gemeo.setFrameShape(lcd->frameShape());
        gemeo.setStyleSheet(lcd->styleSheet());
        gemeo.resize(lcd->size());
        gemeo.display(texto);
        // Both grabs go to the same pixel format, so that a difference in format or alpha channel
        // does not count as a difference in what is drawn.
        const auto imagem = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        return imagem(&gemeo) == imagem(lcd);
    }

    // The sensor whose LED is lit (1..4), 0 for none, -1 for more than one.
    int led_sensor() {
        // A second lit LED turns the result into -1, and as -1 is not zero, further ones keep it
        // there. With S1 and S3 lit it goes 0, 1, 1, -1 and ends at -1.
        int aceso_n = 0;
        for (int n = 1; n <= 4; ++n)
            if (aceso(QStringLiteral("Imagem_Led_TQ4_S%1").arg(n)))
                aceso_n = aceso_n ? -1 : n;
        return aceso_n;
    }

    // The TQ4 in a running scan, answering (no worker: the tests play the
    // relay's answers).
    void escaneia() {
        // Selecting the TQ4 and starting the scan are separate steps. Respondeu_TQ4 is then set by
        // hand, since no worker is there to note an answer, and the screen would have no answered
        // relay to show.
        app->Set_Scan_Equipamento_TQ4(true);
        app->Scan_Equipamento(true);
        app->Poll().Respondeu_TQ4 = true;
    }
    // The answers of the relay to the four temperature registers.
    void temperaturas_lidas() {
        // Relies on the four temperature registers having consecutive slots, in sensor order from
        // S1.
        for (int s = 0; s < 4; ++s)
            Valor(Read_TQ4_TEMP_S1 + s, TEMPERATURAS[s]);
    }

    // Enables as the relay reports them; the screen takes them at its next redraw.
    void sensores(int mascara) {
        // STATUS_SENSOR_TQ4 holds the sensor's bit value and not just 1: mask 13 gives 1, 0, 4, 8.
        // Both places are set, so the mask and the per-sensor state agree before the next redraw.
        Valor(Read_TQ4_ST_SEN, mascara);
        for (int s = 0; s < 4; ++s)
            STATUS_SENSOR_TQ4[s] = mascara & (1 << s);
    }

    // Types as the operator would, over the selected old text. The point is swapped for the
    // locale's decimal sign, which the spin box would otherwise refuse. It does not press Return,
    // so the edit stays uncommitted until the test does so.
    void digita(QDoubleSpinBox* caixa, const QString& texto) {
        caixa->selectAll();
        QString t = texto;
        t.replace(QLatin1Char('.'), caixa->locale().decimalPoint());
        QTest::keyClicks(caixa, t);
    }

private slots:
    // Runs once before all tests. The two LED pictures are kept as images, since aceso compares
    // against them for each LED it looks at.
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        supervisorio_Modbus().Set_SerialEnable("None");
        led_on = Pixmap_Imagem(Imagem_Led_ON).toImage();
        led_of = Pixmap_Imagem(Imagem_Led_OF).toImage();
        // If both pictures were equal, aceso would report every LED as lit and the LED checks
        // would mean nothing.
        QVERIFY(led_on != led_of);
    }
    // Runs after the last test, when cleanup has already destroyed the last app.
    void cleanupTestCase() { ambiente.reset(); }

    // Runs before each test and each data row. The global state is reset before the app is built,
    // so the new app starts from it.
    void init() {
        guitest::Estado_Inicial();
        // All four sensors start as enabled. Any value other than zero will do for that; sensores
        // puts the bit values here when a test needs them.
        for (auto& s : STATUS_SENSOR_TQ4)
            s = 1;
        // Edit marks and their times sit in the global table. One left by an earlier test would
        // make the next redraw treat the field as being edited and leave it alone.
        for (int slot = Read_TQ4; slot <= Read_TQ4_FIRMWARE; ++slot) {
            Read_Registro_RS485[slot].Write = false;
            Read_Registro_RS485[slot].Time = 0.0;
        }
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();  // the tests drive the tick themselves
        // The screen is opened before the temperatures are put in and with no scan running. Tests
        // that need readings on view therefore call escaneia and then ask for a redraw or open the
        // screen again.
        app->show_Tela_Scan_TQ4();
        temperaturas_lidas();
    }
    // Destroying the app after each test takes its windows and signal connections along, so none
    // of them reacts to the next test's changes.
    void cleanup() { app.reset(); }

    // ------------------------------------------------------------------- form

    void form_overlay_geometry_and_texts() {
        QCOMPARE(tela()->windowTitle(), QString("Relé de Proteção Térmica - TQ4"));
        QCOMPARE(tela()->minimumSize(), QSize(920, 620));
        QVERIFY(!tela()->windowIcon().isNull());
        struct Geo {
            const char* nome;
            QRect r;
        };
        const Geo geos[] = {
            {"Imagem_TQ4", {10, 10, 490, 460}},          {"Display_TQ4", {209, 130, 195, 91}},
            {"Imagem_Led_TQ4_S1", {62, 127, 20, 20}},    {"Imagem_Led_TQ4_S2", {111, 127, 19, 19}},
            {"Imagem_Led_TQ4_S3", {162, 127, 20, 20}},   {"Imagem_Led_TQ4_S4", {62, 92, 20, 20}},
            {"Imagem_Led_TQ4_Scan", {273, 92, 20, 20}},  {"Imagem_Led_TQ4_ATA", {207, 263, 20, 20}},
            {"Imagem_Led_TQ4_DTA", {270, 263, 20, 20}},  {"Imagem_Led_TQ4_TAR", {338, 264, 20, 20}},
            {"Imagem_Led_TQ4_Fail", {403, 263, 20, 20}}, {"Button_TQ4_SET", {63, 340, 71, 51}},
            {"Button_TQ4_Down", {170, 340, 71, 51}},     {"Button_TQ4_Up", {277, 347, 71, 41}},
            {"Button_TQ4_ESC", {384, 340, 71, 51}},
        };
        // The parent is checked along with the rectangle, because a geometry is relative to the
        // parent: the same numbers under another widget would put the control elsewhere on the
        // panel.
        QWidget* frame = Widget<QWidget>(tela(), "frame");
        for (const Geo& g : geos) {
            QWidget* w = Widget<QWidget>(tela(), g.nome);
            QCOMPARE(w->parentWidget(), frame);
            QCOMPARE(w->geometry(), g.r);
        }
        QCOMPARE(Widget<QLabel>(tela(), "Imagem_TQ4")->pixmap(Qt::ReturnByValue).size(), QSize(490, 460));
        QCOMPARE(display()->digitCount(), 3);
        QVERIFY(!aceso("Imagem_Led_TQ4_Scan"));  // no scan runs

        auto* abas = Widget<QTabWidget>(tela(), "tabWidget_TQ4");
        QCOMPARE(abas->currentIndex(), 0);
        const char* titulos[] = {"Temp. Atual", "Alarme", "Desligamento", "Ventilação"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(abas->tabText(i), QString(titulos[i]));

        struct Faixa {
            const char* nome;
            double min, max, inicial;
        };
        const Faixa faixas[] = {{"doubleSpinBox_TQ4_ATA_S3", 1.0, 200.0, 140.0},
                                {"doubleSpinBox_TQ4_HDA", 1.0, 10.0, 10.0},
                                {"doubleSpinBox_TQ4_DTA_S2", 1.0, 200.0, 150.0},
                                {"doubleSpinBox_TQ4_TAR_S4", 1.0, 200.0, 90.0},
                                {"doubleSpinBox_TQ4_HDR", 1.0, 30.0, 5.0}};
        // The fields work in degrees with one decimal, while the registers hold tenths: 140.0 here
        // is 1400 in the table. The decimals are part of the check, because with none the field
        // could not take a value such as 120.5.
        for (const Faixa& f : faixas) {
            QDoubleSpinBox* c = spin(f.nome);
            QCOMPARE(c->minimum(), f.min);
            QCOMPARE(c->maximum(), f.max);
            QCOMPARE(c->value(), f.inicial);
            QCOMPARE(c->decimals(), 1);
        }
        auto* trd = Widget<QSpinBox>(tela(), "spinBox_TQ4_TRD");
        QCOMPARE(trd->maximum(), 20);
        QCOMPARE(trd->value(), 2);

        auto* pagina = Widget<QToolBox>(tela(), "toolBox");
        QCOMPARE(pagina->count(), 5);
        QCOMPARE(pagina->itemText(2), QString("Contagem de Desligamento"));
        for (const char* nome : {"Imagem_Led_TQ4_TAR_RESF", "Imagem_Led_TQ4_TAR_ERC", "Imagem_Led_TQ4_TRD_S4"})
            QVERIFY(!aceso(nome));

        // Checkable actions change their picture with the checked state.
        for (const char* nome : {"action_Play_TQ4", "action_Ventilacao_TQ4"}) {
            auto* acao = Widget<QAction>(tela(), nome);
            QVERIFY(acao->isCheckable());
            QVERIFY(!acao->isChecked());
            // Asking the icon for its Off and On pictures directly avoids triggering the actions,
            // which would start a scan or queue a write.
            const QIcon icone = acao->icon();
            QVERIFY(icone.pixmap(35, QIcon::Normal, QIcon::Off).toImage() !=
                    icone.pixmap(35, QIcon::Normal, QIcon::On).toImage());
        }

        QCOMPARE(simulador()->windowTitle(), QString("Simulador de Temperatura"));
        QCOMPARE(simulador()->size(), QSize(340, 280));
        for (int n = 1; n <= 4; ++n) {
            QVERIFY(!slider(n)->isEnabled());
            // The sliders carry raw register values, in tenths of a degree: 10 to 2000 stands for
            // 1.0 to 200.0 ºC, the same range as the set-point fields.
            QCOMPARE(slider(n)->minimum(), 10);
            QCOMPARE(slider(n)->maximum(), 2000);
            QVERIFY(!sim_caixa(n)->isChecked());
            QCOMPARE(sim_caixa(n)->text(), QStringLiteral("Enable S%1").arg(n));
        }
        QVERIFY(!Widget<QLabel>(simulador(), "label_Imagem_Warning")->pixmap(Qt::ReturnByValue).isNull());
    }

    // The screen the program starts on is painted before its set-point tabs
    // and its LED pages not on view are filled in; they are filled in right
    // after the paint, from the relay while it is scanned, or at once when the
    // operator turns to one of them.
    void hidden_tabs_and_pages_follow_the_first_paint_data() {
        // One row for each way the late widgets can come to exist. The test body below runs once
        // per row, with a fresh init each time.
        QTest::addColumn<int>("como");
        QTest::newRow("after the paint") << 0;
        QTest::newRow("set-point tab clicked first") << 1;
        QTest::newRow("LED page turned to first") << 2;
    }
    void hidden_tabs_and_pages_follow_the_first_paint() {
        QFETCH(int, como);
        // The app from init goes first, so that two controllers do not exist together on the same
        // global tables: assigning directly would build the new one before destroying the old. The
        // new window also starts with nothing filled in yet.
        app.reset();
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
        app->show_Tela_Scan_TQ4();
        // The window as the operator has it, not through the controller's accessor.
        QMainWindow* janela = nullptr;
        // Searches all top-level windows by object name and takes the visible one; janela stays
        // null if the screen was not opened, which the check below catches.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Show_TQ4") && w->isVisible())
                janela = qobject_cast<QMainWindow*>(w);
        QVERIFY(janela);
        // Matches both kinds of set-point field. The search uses their common base
        // QAbstractSpinBox, so one call finds the QSpinBox of TRD together with the QDoubleSpinBox
        // ones.
        const QRegularExpression setpoints(QStringLiteral("^(doubleSpinBox|spinBox)_TQ4_"));
        // The underscore after the group leaves out the general LEDs on the panel, such as
        // Imagem_Led_TQ4_DTA, which exist from the start. ATA is not in the group because its page
        // is the one on view.
        const QRegularExpression leds_ocultos(QStringLiteral("^Imagem_Led_TQ4_(TAR|TRD|DTA|Fail)_"));
        QCOMPARE(janela->findChildren<QAbstractSpinBox*>(setpoints).size(), 0);
        QCOMPARE(janela->findChildren<QLabel*>(leds_ocultos).size(), 0);

        // The scan and the answers are in place before anything fills the fields in, so the values
        // checked further down can come from the relay and not from the form's defaults.
        escaneia();
        Valor(Read_TQ4_ATA_S2, 1234);
        Valor(Read_TQ4_TRD, 7);
        Valor(Read_TQ4_ST_FALHA, 0b0100);  // sensor 3 failed
        auto* abas = Widget<QTabWidget>(janela, "tabWidget_TQ4");
        auto* paginas = Widget<QToolBox>(janela, "toolBox");
        if (como == 1) {
            // A real click on the tab bar, not setCurrentIndex, so the whole path of the
            // operator's click is covered.
            QTest::mouseClick(abas->tabBar(), Qt::LeftButton, {}, abas->tabBar()->tabRect(1).center());
            QCOMPARE(abas->currentIndex(), 1);
        } else if (como == 2) {
            paginas->setCurrentIndex(4);  // "Falha"
        } else {
            // Nothing is turned to here: the test lets the event loop run until the first paint is
            // done and the late fill has happened.
            QVERIFY(QTest::qWaitForWindowExposed(janela));
            QTRY_COMPARE(janela->findChildren<QAbstractSpinBox*>(setpoints).size(), 15);
        }
        // Whichever way was taken, all late widgets are there, not just those of the tab or page
        // turned to.
        QCOMPARE(janela->findChildren<QAbstractSpinBox*>(setpoints).size(), 15);
        // Four rows of four sensor LEDs, TAR, TRD, DTA and Fail, make 16; with TAR_RESF and
        // TAR_ERC that is 18.
        QCOMPARE(janela->findChildren<QLabel*>(leds_ocultos).size(), 18);
        auto* alarme = Widget<QDoubleSpinBox>(janela, "doubleSpinBox_TQ4_ATA_S2");
        // Read from the register in tenths: 1234 shows as 123.4. TRD has no tenths, so its 7 stays
        // 7.
        QCOMPARE(alarme->value(), 123.4);
        QCOMPARE(Widget<QSpinBox>(janela, "spinBox_TQ4_TRD")->value(), 7);
        // Being filled in is not the same as being on view: the field shows in the row that
        // clicked its tab, and the failure LED in the row that turned to its page.
        QCOMPARE(alarme->isVisible(), como == 1);
        QCOMPARE(led("Imagem_Led_TQ4_Fail_S3")->isVisible(), como == 2);
        // Mask 0b0100 has bit 2 set, and bit n - 1 belongs to sensor n, so S3 is lit and S1 is
        // dark.
        QVERIFY(aceso("Imagem_Led_TQ4_Fail_S3"));
        QVERIFY(!aceso("Imagem_Led_TQ4_Fail_S1"));
        QVERIFY(!aceso("Imagem_Led_TQ4_TAR_RESF"));
        // Guarded as every set-point field: its range on the tool tip.
        QCOMPARE(alarme->toolTip(), QString("Faixa: 1.0 a 200.0"));
        // Filling the fields in from the relay writes nothing to it.
        for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n)
            QVERIFY2(!Read_Registro_RS485[n].Write.load(), qPrintable(QString("slot %1 marked for a write").arg(n)));
        // Connected once: an edit marks its register.
        digita(alarme, "120.5");
        QVERIFY(Read_Registro_RS485[Read_TQ4_ATA_S2].Write.load());
    }

    // Opened while nothing is scanned there is no reading to show; opened
    // during a scan, the boxes show what the relay answered.
    void opening_writes_the_temperature_boxes() {
        QCOMPARE(campo(tela(), "lineEdit_TQ4_Temp_S1")->text(), QString("Sem leitura"));
        QVERIFY(tela()->isVisible());
        QVERIFY(!app->Set_Scan_Equipamento_TQ4());
        QCOMPARE(campo(tela(), "lineEdit_St_NetWork_TQ4")->text(), QString("Off Line"));

        // Opening the screen again writes the boxes, so no call to Atualiza_tela_TQ4 is needed
        // here. The negative value checks that the sign survives when the whole part is zero: -5
        // is -0.5.
        escaneia();
        temperaturas_lidas();
        app->show_Tela_Scan_TQ4();
        QCOMPARE(campo(tela(), "lineEdit_TQ4_Temp_S1")->text(), QString("25.3 ºC"));
        QCOMPARE(campo(tela(), "lineEdit_TQ4_Temp_S3")->text(), QString("-0.5 ºC"));
        // After a failed read the box must not go on showing the last good value, here -0.5 ºC.
        Registra_Falha_Leitura(Read_TQ4_TEMP_S3);
        app->show_Tela_Scan_TQ4();
        QCOMPARE(campo(tela(), "lineEdit_TQ4_Temp_S3")->text(), QString("Sem leitura"));
    }

    // ------------------------------------------------------------------- display

    void sensor_cycling_data() {
        // Each row gives the enable mask and the sensor expected after each redraw. Disabled
        // sensors before the next enabled one are skipped within a redraw. When none is left up to
        // sensor 4, that redraw changes nothing and the next one starts again from sensor 1. Mask
        // 4 therefore gives 3, 0, 3, 0, while mask 13 goes straight from 1 to 3.
        QTest::addColumn<int>("mascara");
        QTest::addColumn<std::vector<int>>("mostrados");  // 0: the redraw leaves the display as it was
        QTest::newRow("all enabled") << 15 << std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 1};
        QTest::newRow("sensor 2 disabled") << 13 << std::vector<int>{1, 3, 4, 1, 3, 4, 1};
        QTest::newRow("sensor 4 disabled") << 7 << std::vector<int>{1, 2, 3, 0, 1, 2, 3, 0, 1};
        QTest::newRow("only sensor 3") << 4 << std::vector<int>{3, 0, 3, 0};
    }
    void sensor_cycling() {
        QFETCH(int, mascara);
        QFETCH(std::vector<int>, mostrados);
        escaneia();
        sensores(mascara);
        int anterior = 0;
        for (std::size_t i = 0; i < mostrados.size(); ++i) {
            app->Atualiza_tela_TQ4();
            // A 0 in the list means that the previous sensor must still be on view, so its number
            // and LED are checked again instead of being skipped.
            const int n = mostrados[i] ? mostrados[i] : anterior;
            // Keeps a wrongly written data row from reading GRAUS at index -1.
            QVERIFY2(n != 0, "case starts with a redraw that shows nothing");
            QVERIFY2(display_mostra(QString::number(GRAUS[n - 1])), qPrintable(QString("step %1").arg(i)));
            QCOMPARE(led_sensor(), n);
            anterior = n;
        }
    }

    void all_sensors_disabled_show_zero_and_dark_leds() {
        escaneia();
        Valor(Read_TQ4_ST_ATA, 15);
        Valor(Read_TQ4_ST_FALHA, 15);
        // The alarm LED is seen lit first; otherwise the dark LEDs checked below could simply
        // never have been lit.
        app->Atualiza_tela_TQ4();  // all enabled: sensor 1, general LEDs lit
        QVERIFY(aceso("Imagem_Led_TQ4_ATA"));
        // The alarm and failure masks stay at 15, so the LEDs have to go dark because no sensor is
        // enabled, not because the faults went away.
        sensores(0);
        app->Atualiza_tela_TQ4();
        QVERIFY(display_mostra("0"));
        QCOMPARE(led_sensor(), 0);
        for (const char* nome :
             {"Imagem_Led_TQ4_ATA", "Imagem_Led_TQ4_DTA", "Imagem_Led_TQ4_TAR", "Imagem_Led_TQ4_Fail"})
            QVERIFY2(!aceso(nome), nome);
        // The scan itself still runs, so its LED stays on while the others go dark.
        QVERIFY(aceso("Imagem_Led_TQ4_Scan"));
        // The cycling position is back at the start, so the display begins with sensor 1 once
        // sensors are enabled again.
        QCOMPARE(app->cont_Scan_TQ4, 0);
        for (int n = 1; n <= 4; ++n) {
            QLineEdit* caixa = campo(tela(), QStringLiteral("lineEdit_TQ4_Temp_S%1").arg(n));
            QCOMPARE(caixa->text(), QString("---"));
            QCOMPARE(caixa->styleSheet(), BRANCO_NO_PRETO);
            QVERIFY(!habilita(n)->isChecked());
        }
    }

    void up_and_down_keys_step_the_display() {
        app->show_Tela_Scan_TQ4();  // opened twice: still one connection per key
        escaneia();
        // Both keys step forwards: Up brings sensor 1 and Down then sensor 2, not back to 4. Were
        // a key connected twice, one click would make two steps and the first check would find
        // sensor 2. SET leaves the sensor as it is.
        QTest::mouseClick(Widget<QPushButton>(tela(), "Button_TQ4_Up"), Qt::LeftButton);
        QCOMPARE(led_sensor(), 1);
        QTest::mouseClick(Widget<QPushButton>(tela(), "Button_TQ4_Down"), Qt::LeftButton);
        QCOMPARE(led_sensor(), 2);
        QTest::mouseClick(Widget<QPushButton>(tela(), "Button_TQ4_SET"), Qt::LeftButton);
        QCOMPARE(led_sensor(), 2);
    }

    void failed_sensor_shows_FAL() {
        escaneia();
        // Mask 2 is bit 1, sensor 2. The first redraw shows sensor 1 as usual; the failure appears
        // when the cycle reaches sensor 2.
        Valor(Read_TQ4_ST_FALHA, 2);
        app->Atualiza_tela_TQ4();
        QVERIFY(display_mostra("25"));
        app->Atualiza_tela_TQ4();
        QVERIFY(display_mostra("FAL"));
        QCOMPARE(led_sensor(), 2);
        QVERIFY(aceso("Imagem_Led_TQ4_Fail"));
        QVERIFY(aceso("Imagem_Led_TQ4_Fail_S2"));
        QVERIFY(!aceso("Imagem_Led_TQ4_Fail_S1"));
        // The failure replaces the number on the panel display, while the box keeps the
        // temperature that was read and does not turn red, as that colour belongs to alarm and
        // trip.
        QLineEdit* caixa = campo(tela(), "lineEdit_TQ4_Temp_S2");
        QCOMPARE(caixa->text(), QString("35.5 ºC"));
        QCOMPARE(caixa->styleSheet(), BRANCO_NO_PRETO);
        // A failed sensor does not stop the cycle: sensor 3 comes next, with -5 shown as -1.
        app->Atualiza_tela_TQ4();
        QVERIFY(display_mostra("-1"));
    }

    // Out of the scan nothing of the relay is shown as a reading; what the
    // simulator gives a relay that is not scanned is shown as its temperature.
    void not_scanning_shows_no_reading_of_the_relay() {
        escaneia();
        Valor(Read_TQ4_ST_ATA, 1);
        app->Atualiza_tela_TQ4();
        QVERIFY(aceso("Imagem_Led_TQ4_ATA"));
        QCOMPARE(campo(tela(), "lineEdit_TQ4_Temp_S1")->text(), QString("25.3 ºC"));
        // The call toggles, and as the scan runs here it stops it. The check below confirms the
        // direction.
        app->Start_Stop_Device(EQ_TQ4);  // Stop
        QVERIFY(!app->Set_Scan_Equipamento_TQ4());
        app->Atualiza_tela_TQ4();
        QVERIFY(display_mostra("---"));
        QCOMPARE(led_sensor(), 0);
        for (const char* nome : {"Imagem_Led_TQ4_ATA", "Imagem_Led_TQ4_ATA_S1", "Imagem_Led_TQ4_Fail"})
            QVERIFY2(!aceso(nome), nome);
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(campo(tela(), QStringLiteral("lineEdit_TQ4_Temp_S%1").arg(n))->text(), QString("Sem leitura"));
        // A simulated 777 reaches the box of sensor 1 as 77.7 ºC, but the panel display keeps its
        // dashes, since it shows readings of a scanned relay.
        Simula_Temperatura_Sensor(EQ_TQ4, SENSOR1, 777, false);
        app->Atualiza_tela_TQ4();
        QVERIFY(display_mostra("---"));
        QCOMPARE(campo(tela(), "lineEdit_TQ4_Temp_S1")->text(), QString("77.7 ºC"));
    }

    // ------------------------------------------------------------------- LEDs

    void general_and_row_leds() {
        struct Caso {
            int ata, pre, dta, tar, falha;
        };
        // The first case sets bit 4 of the fan register, which lights the general fan LED but no
        // sensor LED. The second gives each row its own pattern, so a row wired to the wrong
        // register is noticed. The third sets bits above the four sensors, which must light
        // nothing. The last checks that lit LEDs go out again.
        const Caso casos[] = {{0, 0, 0, 16, 0}, {5, 2, 8, 3, 4}, {16, 0, 32, 0, 64}, {0, 0, 0, 0, 0}};
        escaneia();
        for (const Caso& c : casos) {
            Valor(Read_TQ4_ST_ATA, c.ata);
            Valor(Read_TQ4_ST_PRE_DES, c.pre);
            Valor(Read_TQ4_ST_DTA, c.dta);
            Valor(Read_TQ4_ST_TAR, c.tar);
            Valor(Read_TQ4_ST_FALHA, c.falha);
            app->Atualiza_tela_TQ4();
            // General LEDs: the four sensor bits, any bit for the fans.
            QCOMPARE(aceso("Imagem_Led_TQ4_ATA"), (c.ata & 15) != 0);
            QCOMPARE(aceso("Imagem_Led_TQ4_DTA"), (c.dta & 15) != 0);
            QCOMPARE(aceso("Imagem_Led_TQ4_TAR"), c.tar != 0);
            QCOMPARE(aceso("Imagem_Led_TQ4_Fail"), (c.falha & 15) != 0);
            // The row named TRD shows the register ST_PRE_DES, and it has no general LED, so c.pre
            // appears here and not in the checks above.
            const struct {
                const char* linha;
                int valor;
            } linhas[] = {{"ATA", c.ata}, {"TRD", c.pre}, {"DTA", c.dta}, {"TAR", c.tar}, {"Fail", c.falha}};
            for (const auto& l : linhas)
                for (int n = 1; n <= 4; ++n)
                    QCOMPARE(aceso(QStringLiteral("Imagem_Led_TQ4_%1_S%2").arg(l.linha).arg(n)),
                             (l.valor & (1 << (n - 1))) != 0);
            for (int n = 1; n <= 4; ++n) {
                // Red for alarm or trip of that sensor. In the second case 5 | 8 is 13, so boxes
                // 1, 3 and 4 are red and box 2 stays black; its pre-trip and fan bits do not
                // count.
                const bool vermelho = ((c.ata | c.dta) & (1 << (n - 1))) != 0;
                QCOMPARE(campo(tela(), QStringLiteral("lineEdit_TQ4_Temp_S%1").arg(n))->styleSheet(),
                         vermelho ? BRANCO_NO_VERMELHO : BRANCO_NO_PRETO);
            }
        }
    }

    void history_window_values() {
        escaneia();
        Read_Registro& r = Read_Registro_RS485[Read_TQ4_TEMP_S2];
        // The values need not make sense as a minimum and a maximum; they differ so that swapped
        // fields would show, and the negative one checks the sign.
        r.Minima = 315;
        r.Maxima = -5;
        // A timestamp of 0.0 stands for no time recorded and must appear as dashes, not as a date.
        r.Timestamp_Min = 0.0;
        tq::records::TIMER_TQ4_RESF.Dia = 1;
        tq::records::TIMER_TQ4_RESF.Horas = 2;
        tq::records::TIMER_TQ4_RESF.Minuto = 3;
        tq::records::TIMER_TQ4_RESF.Segundos = 4;
        // The key "20-30" belongs to table row 3, whose label reads 21 a 30 ºC. 5400 seconds
        // appear as hours, 5400 / 3600 = 1.50, in column 3 for sensor 3, while column 2 stays at
        // 0.00.
        tq::records::TEMPERATURA_TQ4_S3["20-30"] = 5400;
        app->Atualiza_tela_TQ4();
        QWidget* h = app->Tela_TQ4_Historico();
        QCOMPARE(campo(h, "lineEdit_TQ4_T_Min_S2")->text(), QString("31.5 ºC"));
        QCOMPARE(campo(h, "lineEdit_TQ4_T_Max_S2")->text(), QString("-0.5 ºC"));
        QCOMPARE(campo(h, "lineEdit_TQ4_Timerstamp_Min_S2")->text(), QString("--:-- - --/--/----"));
        QCOMPARE(campo(h, "lineEdit_TQ4_Time_RESF")->text(), QString("1 dia - 2 horas - 3 minutos - 4 seg"));
        auto* tabela = Widget<QTableWidget>(h, "Relatorio_Temeperatura_X_Tempo");
        QCOMPARE(tabela->rowCount(), 17);
        QCOMPARE(tabela->item(3, 0)->text(), QString("21 a 30 ºC"));
        QCOMPARE(tabela->item(3, 3)->text(), QString("1.50"));
        QCOMPARE(tabela->item(3, 2)->text(), QString("0.00"));
        // These timers and the temperature table are global and outlive the app, so the test puts
        // them back to zero itself.
        for (auto* f : {&tq::records::TIMER_TQ4_RESF.Dia, &tq::records::TIMER_TQ4_RESF.Horas,
                        &tq::records::TIMER_TQ4_RESF.Minuto, &tq::records::TIMER_TQ4_RESF.Segundos})
            f->store(0);
        tq::records::TEMPERATURA_TQ4_S3.Zera();
    }

    // ------------------------------------------------------------------- set-point edits

    void edit_committed_within_two_seconds() {
        escaneia();
        app->Atualiza_tela_TQ4();
        QDoubleSpinBox* caixa = spin("doubleSpinBox_TQ4_ATA_S1");
        QCOMPARE(caixa->value(), 140.0);
        QVERIFY(!Read_Registro_RS485[Read_TQ4_ATA_S1].Write.load());
        // Cleared by hand, so that finding it set further down shows that the commit did it.
        Atualiza_Equipamento[2] = false;

        // Typing marks the read register as being edited. While that mark is fresh the redraw
        // leaves the field alone; otherwise the old 140.0 from the table would overwrite what the
        // operator types.
        digita(caixa, "120.5");
        QVERIFY(Read_Registro_RS485[Read_TQ4_ATA_S1].Write.load());
        QVERIFY(!Pendente(Write_TQ4_ATA_S1));  // a change alone queues nothing
        app->Atualiza_tela_TQ4();              // within 2 s: the field is left alone
        QCOMPARE(caixa->value(), 120.5);
        QTest::keyClick(caixa, Qt::Key_Return);

        QVERIFY(Pendente(Write_TQ4_ATA_S1));
        // The field's 120.5 goes out in tenths as 1205, with three tries to deliver it.
        QCOMPARE(Write_Registro_RS485[Write_TQ4_ATA_S1].Value.load(), 1205);
        QCOMPARE(Write_Registro_RS485[Write_TQ4_ATA_S1].Retry.load(), 3);
        QVERIFY(Atualiza_Equipamento[2].load());
        // The read table takes the new value at once. The mark is gone by then, so without this
        // the next redraw would put the old 140.0 back until the relay answers.
        QCOMPARE(Valor(Read_TQ4_ATA_S1), 1205);
        QVERIFY(!Read_Registro_RS485[Read_TQ4_ATA_S1].Write.load());
        app->Atualiza_tela_TQ4();
        QCOMPARE(caixa->value(), 120.5);
        // Goes over all TQ4 write slots, so an edit that also queued a neighbouring register would
        // be found.
        for (int slot = Write_TQ4; slot <= Write_TQ4_FIRMWARE; ++slot)
            QCOMPARE(Pendente(slot), slot == Write_TQ4_ATA_S1);
    }

    void edit_abandoned_after_two_seconds() {
        escaneia();
        app->Atualiza_tela_TQ4();
        QDoubleSpinBox* caixa = spin("doubleSpinBox_TQ4_ATA_S1");
        digita(caixa, "120.5");
        // Moves the time of the edit three seconds back instead of waiting, which puts it past the
        // two-second limit.
        Read_Registro_RS485[Read_TQ4_ATA_S1].Time = get_Time() - 3.0;
        app->Atualiza_tela_TQ4();
        QCOMPARE(caixa->value(), 140.0);
        // The redraw has dropped the edit and restored 140.0, so Return finds nothing to commit,
        // and the register keeps its 1400.
        QTest::keyClick(caixa, Qt::Key_Return);
        QVERIFY(!Pendente(Write_TQ4_ATA_S1));
        QCOMPARE(Valor(Read_TQ4_ATA_S1), 1400);
    }

    void every_field_commits_its_register_data() {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("valor");
        // Temperatures and hystereses are expected in tenths, 99.9 as 999 and 160 as 1600. The
        // trip delay is sent as it is, 5 as 5. A factor applied to the wrong kind of field fails
        // its row.
        QTest::newRow("alarm S4") << "doubleSpinBox_TQ4_ATA_S4"
                                  << "99.9" << Write_TQ4_ATA_S4 << 999;
        QTest::newRow("alarm hysteresis") << "doubleSpinBox_TQ4_HDA"
                                          << "5.5" << Write_TQ4_HDA << 55;
        QTest::newRow("trip S2") << "doubleSpinBox_TQ4_DTA_S2"
                                 << "160" << Write_TQ4_DTA_S2 << 1600;
        QTest::newRow("fan S3") << "doubleSpinBox_TQ4_TAR_S3"
                                << "85.5" << Write_TQ4_TAR_S3 << 855;
        QTest::newRow("fan hysteresis") << "doubleSpinBox_TQ4_HDR"
                                        << "30" << Write_TQ4_HDR << 300;
        QTest::newRow("trip delay") << "spinBox_TQ4_TRD"
                                    << "5" << Write_TQ4_TRD << 5;
    }
    void every_field_commits_its_register() {
        QFETCH(QString, nome);
        QFETCH(QString, texto);
        QFETCH(int, slot);
        QFETCH(int, valor);
        escaneia();
        app->Atualiza_tela_TQ4();
        // The common base class serves both the decimal fields and the whole-number trip delay.
        // This test commits with the keypad's Enter, where others use Return.
        auto* caixa = Widget<QAbstractSpinBox>(tela(), nome.toLatin1().constData());
        caixa->selectAll();
        QTest::keyClicks(caixa, QString(texto).replace(QLatin1Char('.'), caixa->locale().decimalPoint()));
        QTest::keyClick(caixa, Qt::Key_Enter);
        QVERIFY(Pendente(slot));
        QCOMPARE(Write_Registro_RS485[slot].Value.load(), valor);
        // A register has the same index in the write and the read table, so the write slot can be
        // used to look up the value just stored for reading.
        QCOMPARE(Valor(slot), valor);
    }

    void focus_passing_without_change_queues_nothing() {
        escaneia();
        app->Atualiza_tela_TQ4();
        for (const char* nome : {"doubleSpinBox_TQ4_ATA_S2", "doubleSpinBox_TQ4_HDR", "spinBox_TQ4_TRD"}) {
            auto* caixa = Widget<QAbstractSpinBox>(tela(), nome);
            // The focus events are sent straight to the field, so the test does not depend on
            // which window is active on an offscreen platform.
            QFocusEvent entra(QEvent::FocusIn, Qt::TabFocusReason);
            QCoreApplication::sendEvent(caixa, &entra);
            QFocusEvent sai(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(caixa, &sai);
            QTest::keyClick(caixa, Qt::Key_Return);  // Return on an unchanged field: no change either
        }
        for (int slot = Write_TQ4; slot <= Write_TQ4_FIRMWARE; ++slot)
            QVERIFY2(!Pendente(slot), qPrintable(QString::number(slot)));
    }

    void redraw_follows_the_relay_and_leaves_no_mark() {
        escaneia();
        // The redraw sets the fields from code, which also emits their change signals. That must
        // not count as an edit, or each value the relay reports would be queued back to it at the
        // next Return.
        Valor(Read_TQ4_DTA_S3, 1234);
        Valor(Read_TQ4_TRD, 7);
        app->Atualiza_tela_TQ4();
        QCOMPARE(spin("doubleSpinBox_TQ4_DTA_S3")->value(), 123.4);
        QCOMPARE(Widget<QSpinBox>(tela(), "spinBox_TQ4_TRD")->value(), 7);
        QTest::keyClick(spin("doubleSpinBox_TQ4_DTA_S3"), Qt::Key_Return);
        QVERIFY(!Pendente(Write_TQ4_DTA_S3));
    }

    void forced_ventilation_follows_the_action() {
        auto* acao = Widget<QAction>(tela(), "action_Ventilacao_TQ4");
        // trigger both flips the checked state and runs the action, so the first call asks for 1
        // and the second for 0. No scan runs here: the command is queued all the same, unlike a
        // simulated temperature.
        acao->trigger();
        QVERIFY(acao->isChecked());
        QVERIFY(Pendente(Write_TQ4_RESF));
        QCOMPARE(Write_Registro_RS485[Write_TQ4_RESF].Value.load(), 1);
        acao->trigger();
        // The second value replaces the first in the same slot, and the read table follows it.
        QCOMPARE(Write_Registro_RS485[Write_TQ4_RESF].Value.load(), 0);
        QCOMPARE(Valor(Read_TQ4_RESF), 0);
    }

    void other_models_without_their_fields_do_nothing() {
        app->Selec_Config_Alarme(EQ_TQ9, SENSOR7);
        // The TQ9 register can be marked for an edit, but there is no field on a screen to take a
        // value from, so the commit below must queue nothing.
        QVERIFY(Read_Registro_RS485[Read_TQ9_ATA_S1 + SENSOR7].Write.load());
        app->Grava_Alteracao_Alarme(EQ_TQ9, SENSOR7);
        QVERIFY(!Pendente(Read_TQ9_ATA_S1 + SENSOR7));
        app->Selec_Config_Alarme(EQ_TQ4, SENSOR9);  // beyond the TQ4's sensors
        app->Grava_Alteracao_Alarme(EQ_TQ4, SENSOR9);
        app->Selec_Config_Ventilacao(EQ_TQ3, SENSOR1);
        app->Grava_Alteracao_Ventilacao(EQ_TQ3, SENSOR1);
        app->Set_Ventilacao_Forcada(EQ_TQ3);
        // Goes over the whole table and not just the TQ4 part, because a wrong equipment or sensor
        // number could land in the slot of another model.
        for (int slot = 0; slot < DEFAULT_MAX_REGISTRE; ++slot)
            QVERIFY2(!Pendente(slot), qPrintable(QString::number(slot)));
        // The 2 already in the register must be kept when forced ventilation is asked for: 2
        // together with 1 gives 3, not 1.
        Valor(Read_TQ9_RESF, 2);
        app->Set_Ventilacao_Forcada(EQ_TQ9, 1);
        QCOMPARE(Write_Registro_RS485[Read_TQ9_RESF].Value.load(), 3);
    }

    // ------------------------------------------------------------------- sensor enables

    void enable_boxes_follow_the_relay_without_writing_back() {
        escaneia();
        sensores(15);
        // The relay goes from 15 to 14, so the redraw clears box 1. Changing a box from code must
        // not act like a click, or the screen would send the relay its own answer back.
        Valor(Read_TQ4_ST_SEN, 14);
        app->Atualiza_tela_TQ4();
        QVERIFY(!habilita(1)->isChecked());
        for (int n = 2; n <= 4; ++n)
            QVERIFY(habilita(n)->isChecked());
        QCOMPARE(STATUS_SENSOR_TQ4[0].load(), 0);
        // The bit value of sensor 4 is 8, not 1.
        QCOMPARE(STATUS_SENSOR_TQ4[3].load(), 8);
        QVERIFY(!Pendente(Write_TQ4_ST_SEN));
    }

    void clearing_every_enable_box_queues_all_sensors() {
        escaneia();
        Valor(Read_TQ4_ST_SEN, 14);
        app->Atualiza_tela_TQ4();
        // From 14, clearing S2 leaves 12 and clearing S3 leaves 8. Clearing S4 would leave 0,
        // which is not sent: 15, all sensors, goes out instead.
        const int mascaras[] = {12, 8, 15};  // after clearing S2, S3, then S4
        for (int n = 2; n <= 4; ++n) {
            QTest::mouseClick(habilita(n), Qt::LeftButton);
            QVERIFY(!habilita(n)->isChecked());
            QVERIFY(!campo(tela(), QStringLiteral("lineEdit_TQ4_Temp_S%1").arg(n))->isEnabled());
            QVERIFY(Pendente(Write_TQ4_ST_SEN));
            QCOMPARE(Write_Registro_RS485[Write_TQ4_ST_SEN].Value.load(), mascaras[n - 2]);
        }
        // The table already holds 15 while the boxes and the sensor states still say disabled.
        // They agree again at the next redraw, which this test does not ask for.
        QCOMPARE(Valor(Read_TQ4_ST_SEN), 15);
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(STATUS_SENSOR_TQ4[n - 1].load(), 0);
            QVERIFY(!sim_caixa(n)->isEnabled());
        }
    }

    void enable_mask_the_relay_reports_queues_nothing() {
        app->Show_Tela_Simulacao(EQ_TQ4);
        escaneia();
        app->Atualiza_tela_TQ4();    // relay reports 15: all boxes checked
        // The boxes still show all sensors enabled. Clearing S2 gives 15 - 2 = 13, the mask the
        // table already holds, so there is nothing to send, although the temperature box is
        // disabled at once. Checking S2 again gives 15, which differs from 13 and is queued.
        Valor(Read_TQ4_ST_SEN, 13);  // the relay changed meanwhile
        habilita(2)->click();
        QVERIFY(!Pendente(Write_TQ4_ST_SEN));
        QVERIFY(!campo(tela(), "lineEdit_TQ4_Temp_S2")->isEnabled());
        habilita(2)->click();
        QVERIFY(Pendente(Write_TQ4_ST_SEN));
        QCOMPARE(Write_Registro_RS485[Write_TQ4_ST_SEN].Value.load(), 15);
        QVERIFY(campo(tela(), "lineEdit_TQ4_Temp_S2")->isEnabled());
        QVERIFY(sim_caixa(2)->isEnabled());
        // Enabling the sensor gives its simulator box back, but does not start a simulation by
        // itself.
        QVERIFY(!sim_caixa(2)->isChecked());
    }

    void disabling_a_simulated_sensor_sends_zero() {
        escaneia();
        // With the relay scanned, the simulator boxes are open to use only under a firmware value
        // that allows it; 1536 is one that does.
        Valor(Read_TQ4_FIRMWARE, 1536);
        app->Atualiza_tela_TQ4();
        sim_caixa(2)->click();
        QVERIFY(slider(2)->isEnabled());
        // Checking the box queued a temperature of its own. It is taken back here, so that the
        // write found below can come from disabling the sensor alone.
        Cancel_Write(Write_TQ4_TEMP_S2);
        habilita(2)->click();
        QVERIFY(!sim_caixa(2)->isChecked());
        QVERIFY(!slider(2)->isEnabled());
        QVERIFY(Pendente(Write_TQ4_TEMP_S2));
        // Zero tells the relay to end the simulated temperature, the same value that clearing the
        // simulator box sends.
        QCOMPARE(Write_Registro_RS485[Write_TQ4_TEMP_S2].Value.load(), 0);
        habilita(3)->click();  // its simulator box is clear: no temperature write
        QVERIFY(!Pendente(Write_TQ4_TEMP_S3));
    }

    // ------------------------------------------------------------------- indicators

    void equipment_indicator_after_unanswered_requests() {
        escaneia();
        QLineEdit* equipamento = campo(tela(), "lineEdit_St_Equipamento_TQ4");
        app->counterMsgTx(0);
        struct Caso {
            long long tx;
            int ultimo_bom;
            const char* texto;
        };
        // The indicator depends on the requests sent since the last good one, and goes off when
        // there are more than ten: 10 - 0 is still on, 11 - 0 is off, 12 - 12 is on again, and 23
        // - 12 = 11 is off. The last case shows that the count starts from the last good request
        // and not from zero.
        const Caso casos[] = {{10, 0, "On Line"}, {11, 0, "Off Line"}, {12, 12, "On Line"}, {23, 12, "Off Line"}};
        for (const Caso& c : casos) {
            Msg_TQ4_TX = c.tx;
            app->counterMsgTx(c.ultimo_bom);
            app->Atualiza_tela_TQ4();
            QCOMPARE(equipamento->text(), QString(c.texto));
        }
    }

    // ------------------------------------------------------------------- simulator

    void simulator_gate_follows_the_firmware() {
        escaneia();
        Valor(Read_TQ4_FIRMWARE, 1536);
        app->Atualiza_tela_TQ4();
        for (int n = 1; n <= 4; ++n)
            QVERIFY(sim_caixa(n)->isEnabled());
        sim_caixa(1)->click();
        QVERIFY(slider(1)->isEnabled());
        // Each of these values closes the simulator. Slider 1 must be disabled too, although its
        // box stays checked. The gate is opened again at the end of each round, so every value is
        // tried from an open state.
        for (int firmware : {1280, 0, 65535}) {
            Valor(Read_TQ4_FIRMWARE, firmware);
            app->Atualiza_tela_TQ4();
            for (int n = 1; n <= 4; ++n) {
                QVERIFY(!sim_caixa(n)->isEnabled());
                QVERIFY(!slider(n)->isEnabled());
            }
            Valor(Read_TQ4_FIRMWARE, 1536);
            app->Atualiza_tela_TQ4();
            QVERIFY(sim_caixa(1)->isEnabled());
        }
    }

    void simulator_slider_queues_unscaled_values() {
        escaneia();
        Valor(Read_TQ4_FIRMWARE, 1536);
        app->Atualiza_tela_TQ4();
        Widget<QAction>(tela(), "action_Simulador_TQ4")->trigger();
        QVERIFY(simulador()->isVisible());
        sim_caixa(1)->click();
        QVERIFY(slider(1)->isEnabled());
        QCOMPARE(slider(1)->value(), 253);  // moved to the sensor's temperature
        QVERIFY(Pendente(Write_TQ4_TEMP_S1));
        QCOMPARE(Write_Registro_RS485[Write_TQ4_TEMP_S1].Value.load(), 253);
        // Seven moves go to the same slot and each replaces the one before, so a single write
        // waits with the last value, 260, and not a queue of old positions.
        for (int v = 254; v <= 260; ++v)
            slider(1)->setValue(v);
        QCOMPARE(Write_Registro_RS485[Write_TQ4_TEMP_S1].Value.load(), 260);
        QCOMPARE(Write_Registro_RS485[Write_TQ4_TEMP_S1].Retry.load(), 3);
        QCOMPARE(Valor(Read_TQ4_TEMP_S1), 260);
        // Clearing the box ends the simulation by sending 0 and locks the slider.
        sim_caixa(1)->click();
        QVERIFY(!slider(1)->isEnabled());
        QCOMPARE(Write_Registro_RS485[Write_TQ4_TEMP_S1].Value.load(), 0);
        QVERIFY(!Pendente(Write_TQ4_TEMP_S2));

        app->Show_Tela_Simulacao(EQ_TQ3);  // only the TQ4 has this dialog
        // The dialog is closed first, so that the call for the TQ9 would have to open it to be
        // noticed.
        simulador()->close();
        app->Show_Tela_Simulacao(EQ_TQ9);
        QVERIFY(!simulador()->isVisible());
    }

    // A relay out of the scan is simulated offline: its sliders drive the read
    // table only, and nothing meant for the simulation waits for the next Play.
    void simulated_temperatures_out_of_the_scan_are_never_queued() {
        app->Show_Tela_Simulacao(EQ_TQ4);
        // With no scan running, the firmware does not hold the simulator back, so the box can be
        // used without setting a firmware value.
        sim_caixa(2)->click();
        QVERIFY(slider(2)->isEnabled());
        for (int v : {400, 990, 998})
            slider(2)->setValue(v);
        QCOMPARE(Valor(Read_TQ4_TEMP_S2), 998);  // the simulation sees it
        sim_caixa(2)->click();                   // cleared: the value stays, nothing is sent
        QCOMPARE(Valor(Read_TQ4_TEMP_S2), 998);
        habilita(2)->click();  // disabling the sensor queues its enable mask only
        for (int n = 1; n <= 4; ++n)
            QVERIFY2(!Pendente(Write_TQ4_TEMP_S1 + n - 1), qPrintable(QString::number(n)));
        QVERIFY(Pendente(Write_TQ4_ST_SEN));

        // A set-point edited while stopped still waits for the scan.
        Cancel_Write(Write_TQ4_ST_SEN);
        // The contrast to the simulated temperatures above: this edit is a setting for the real
        // relay, so it is queued even though no scan runs.
        auto* ata = spin("doubleSpinBox_TQ4_ATA_S1");
        digita(ata, "99.5");
        QTest::keyClick(ata, Qt::Key_Return);
        QVERIFY(Pendente(Write_TQ4_ATA_S1));
    }

    // The firmware gate opening gives back the boxes of enabled sensors only,
    // and a checked box gets its slider back with it.
    void simulator_gate_follows_the_sensor_enables_and_the_check_state() {
        Valor(Read_TQ4_TEMP_S1, 253);
        app->Show_Tela_Simulacao(EQ_TQ4);
        sim_caixa(1)->click();  // checked while the relay was out of the scan
        QVERIFY(slider(1)->isEnabled());
        escaneia();
        sensores(0b1101);  // the relay reports sensor 2 disabled
        // Under a scan the gate applies, and firmware 0 closes it even for the box that was
        // checked while the relay was out of the scan.
        Valor(Read_TQ4_FIRMWARE, 0);
        app->Atualiza_tela_TQ4();
        QVERIFY(!sim_caixa(1)->isEnabled());
        QVERIFY(!slider(1)->isEnabled());
        Valor(Read_TQ4_FIRMWARE, 1536);
        app->Atualiza_tela_TQ4();
        // Sensor 2 is missing from mask 0b1101, so its simulator box stays disabled when the gate
        // opens for the others.
        const bool caixa[] = {true, false, true, true};
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(sim_caixa(n)->isEnabled(), caixa[n - 1]);
            QCOMPARE(slider(n)->isEnabled(), n == 1);  // only the checked box has its slider
        }
    }

    // The relay never takes all four sensors disabled: the redraw checks the
    // "Enable" boxes again, and their temperature boxes come back with them.
    void all_enables_cleared_come_back_with_their_temperature_boxes() {
        escaneia();
        app->Atualiza_tela_TQ4();
        // The last of the four clicks leaves no sensor enabled, the case in which the mask sent is
        // 15.
        for (int n = 1; n <= 4; ++n)
            habilita(n)->click();
        for (int n = 1; n <= 4; ++n)
            QVERIFY(!campo(tela(), QStringLiteral("lineEdit_TQ4_Temp_S%1").arg(n))->isEnabled());
        Valor(Read_TQ4_ST_SEN, 15);  // what the relay answers
        app->Atualiza_tela_TQ4();
        for (int n = 1; n <= 4; ++n) {
            QVERIFY(habilita(n)->isChecked());
            QVERIFY(campo(tela(), QStringLiteral("lineEdit_TQ4_Temp_S%1").arg(n))->isEnabled());
        }
    }

    void tick_runs_the_relay_logic_on_alternate_ticks() {
        // The alarm limit is 1400, so 1450 raises it. The hysteresis of 100 holds it until the
        // temperature is down to 1400 - 100 = 1300, the value used below to clear it.
        Valor(Read_TQ4_TEMP_S1, 1450);
        Valor(Read_TQ4_ATA_S1, 1400);
        Valor(Read_TQ4_HDA, 100);
        Valor(Read_TQ4_ST_ATA, 0);
        app->Manipula_Tela_Apresentacao();  // flag found set: cleared, no simulation
        QCOMPARE(Valor(Read_TQ4_ST_ATA), 0);
        QVERIFY(display_mostra("---"));
        app->Manipula_Tela_Apresentacao();  // not scanned: the relay logic runs
        QCOMPARE(Valor(Read_TQ4_ST_ATA) & 1, 1);
        QVERIFY(Atualiza_Equipamento[2].load());
        // The first tick after this change still shows the alarm, because it only clears the flag.
        // The one after it runs the logic and drops the alarm.
        Valor(Read_TQ4_TEMP_S1, 1300);
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(Valor(Read_TQ4_ST_ATA) & 1, 1);
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(Valor(Read_TQ4_ST_ATA) & 1, 0);

        escaneia();  // a scanned relay is never simulated
        Valor(Read_TQ4_TEMP_S1, 1450);
        // With the flag clear, the next tick would be one that simulates, so the alarm stays off
        // for the 1450 above because the relay is in the scan.
        Atualiza_Equipamento[2] = false;
        app->Manipula_Tela_Apresentacao();
        QCOMPARE(Valor(Read_TQ4_ST_ATA) & 1, 0);
    }
};

// Builds the QApplication that the widgets need and runs the test slots. The moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTq4Screen)
#include "test_tq4_screen.moc"
