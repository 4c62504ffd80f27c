// The TQ3 and TQ9 screens offscreen, by widget name: what differs from the TQ4
// screen (the TQ3's firmware gate, failure texts and status boxes, its
// all-disabled rule; the TQ9's offset, three displays, fan groups, visible-tab
// redraw and ungated simulator), and set-point edits on both.

#include "GuiTestSupport.h"

#include "Imagem.h"
#include "Modelos_GUI.h"
#include "VisualizerApp.h"
#include "graphs/Warning_Exit.h"
#include "poll/PollEngine.h"
#include "registers/Equipamentos.h"
#include "screens/Tela_Rele.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using guitest::Widget;

namespace {

// The relay answered v for the slot.
void Valor(int slot, int v) { Registra_Leitura(slot, v); }
// Reads back what the overload above, or a simulator slider, put in the table of read registers.
int Valor(int slot) { return Read_Registro_RS485[slot].Value.load(); }
// True while a write is queued for the slot. No worker runs in most of these tests, so the queue
// is where they see what a click or an edit would send.
bool Pendente(int slot) { return Write_Registro_RS485[slot].Pendente(); }
// Fills in the number of a widget name: N("lineEdit_TQ3_Temp_S%1", 2) gives
// "lineEdit_TQ3_Temp_S2".
QString N(const char* formato, int n) { return QString::fromLatin1(formato).arg(n); }

}  // namespace

// The tests take the relay's part: they put register values in with Valor, redraw a screen by
// hand, and check its widgets and the queued writes. One redraw moves the sensor cycle by one
// step, so the number and order of the redraws matter in the cycling tests.
class TestTq3Tq9Screens : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;
    // The two LED pictures as images, loaded once in initTestCase; aceso compares a label's
    // picture with them.
    QImage led_on, led_of;

    QMainWindow* tq3() { return app->Tela_App_TQ3(); }
    QMainWindow* tq9() { return app->Tela_App_TQ9(); }
    // These two return plain QWidget pointers, so both have one signature and fit the
    // member-function pointers in the case tables further down.
    QWidget* janela_tq3() { return tq3(); }
    QWidget* janela_tq9() { return tq9(); }
    template <class T>
    T* w(QWidget* janela, const QString& nome) {
        // The temporary byte array lives until the call has returned, so the pointer into it stays
        // valid for the lookup.
        return Widget<T>(janela, nome.toLatin1().constData());
    }

    bool aceso(QWidget* janela, const QString& nome) {
        const QImage img = w<QLabel>(janela, nome)->pixmap(Qt::ReturnByValue).toImage();
        // A label that shows some other picture, or none, fails the test here instead of passing
        // as a dark LED.
        if (img != led_on && img != led_of)
            QTest::qFail(qPrintable(nome + " shows neither LED picture"), __FILE__, __LINE__);
        return img == led_on;
    }

    // What an LCD shows, checked by drawing the expected text on a twin display.
    bool mostra(QLCDNumber* lcd, const QString& texto) {
        // A QLCDNumber given text has no way to return it, so the comparison is by pixels.
        // Whatever affects the drawing has to be copied to the twin first, or equal texts would
        // look different.
        QLCDNumber gemeo;
        gemeo.setDigitCount(lcd->digitCount());
        gemeo.setMode(lcd->mode());
        gemeo.setSegmentStyle(lcd->segmentStyle());
        gemeo.setSmallDecimalPoint(lcd->smallDecimalPoint());
        gemeo.setFrameShape(lcd->frameShape());
        gemeo.setStyleSheet(lcd->styleSheet());
        gemeo.resize(lcd->size());
        gemeo.display(texto);
        // Both pictures are brought to one pixel format, so the comparison depends on the visible
        // colours alone.
        const auto imagem = [](QWidget* x) { return x->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        return imagem(&gemeo) == imagem(lcd);
    }

    // The TQ3's lit sensor LED (1..3), 0 for none.
    int led_tq3() {
        // Two or three LEDs lit at once give -1, which matches no expected sensor number, so a LED
        // left on by mistake is noticed.
        int n = 0;
        for (int s = 1; s <= 3; ++s)
            if (aceso(tq3(), N("Imagem_TQ3_Led_S%1", s)))
                n = n ? -1 : s;
        return n;
    }

    // The sensor number on the TQ9's display, 0 when it shows none of 1..9.
    int sensor_tq9() {
        // Tries the nine digits in turn against the display; each try draws a twin.
        for (int k = 1; k <= 9; ++k)
            if (mostra(w<QLCDNumber>(tq9(), "Display_TQ9_Sen"), QString::number(k)))
                return k;
        return 0;
    }

    // Sensor enables as the relay reports them, taken at once.
    template <std::size_t N>
    void sensores(std::atomic<int> (&status)[N], int slot, int mascara) {
        // On their own, the enables in the register reach the status array at a redraw, too late
        // for that redraw's cycle step. Setting both here makes the first redraw skip the disabled
        // sensors. A mask of 6 stores 0, 2 and 4: anything but 0 means enabled.
        Valor(slot, mascara);
        for (std::size_t s = 0; s < N; ++s)
            status[s] = mascara & (1 << s);
    }

    void digita(QDoubleSpinBox* caixa, const QString& texto) {
        // With the old text selected, the typed keys replace it instead of being added to it.
        caixa->selectAll();
        QString t = texto;
        // The spin box reads numbers in its own locale, so "111.1" is typed as "111,1" where the
        // decimal sign is a comma. Return is not pressed: the edit stays open until the test
        // commits it.
        t.replace(QLatin1Char('.'), caixa->locale().decimalPoint());
        QTest::keyClicks(caixa, t);
    }

    // The relay in a running scan, answering, its indicator on line (no
    // worker: the tests play the relay's answers).
    void varre(int device) {
        if (device == EQ_TQ3) {
            app->Set_Scan_Equipamento_TQ3(true);
            app->Poll().Respondeu_TQ3 = true;
        } else {
            app->Set_Scan_Equipamento_TQ9(true);
            app->Poll().Respondeu_TQ9 = true;
        }
        app->Tela(*Modelo_GUI_Do(device)).Mostra_Online(true);
    }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        // With no serial or TCP link chosen, nothing answers but the values the tests put in.
        supervisorio_Modbus().Set_SerialEnable("None");
        led_on = Pixmap_Imagem(Imagem_Led_ON).toImage();
        led_of = Pixmap_Imagem(Imagem_Led_OF).toImage();
    }
    void cleanupTestCase() { ambiente.reset(); }

    void init() {
        guitest::Estado_Inicial();
        // The status arrays are global and some tests change them, so each test starts with all
        // sensors enabled, set before the app is built.
        for (auto& s : STATUS_SENSOR_TQ3)
            s = 1;
        for (auto& s : STATUS_SENSOR_TQ9)
            s = 1;
        app = std::make_unique<VisualizerApp>();
        // With the timer stopped, the screens redraw when a test asks for it, and the cycle does
        // not advance in between.
        app->timer->stop();
        app->show_Tela_Scan_TQ3();
        app->show_Tela_Scan_TQ9();
    }
    void cleanup() { app.reset(); }

    // ------------------------------------------------------------------- TQ3

    void tq3_cycles_three_sensors_skipping_a_disabled_one() {
        varre(EQ_TQ3);
        Valor(Read_TQ3_ST_SEN, 0b011);  // sensor 3 disabled
        // Tenths of a degree. The display shows whole degrees with the rest cut off, so 253 shows
        // 25 and 199 shows 19, not 20.
        const int temperaturas[] = {253, 199, 300};
        for (int s = 0; s < 3; ++s)
            Valor(Read_TQ3_TEMP_S1 + s, temperaturas[s]);
        app->Atualiza_tela_TQ3();  // takes the enables; shows sensor 1
        QCOMPARE(led_tq3(), 1);
        QVERIFY(mostra(w<QLCDNumber>(tq3(), "Display_TQ3"), "25"));
        app->Atualiza_tela_TQ3();
        QCOMPARE(led_tq3(), 2);
        QVERIFY(mostra(w<QLCDNumber>(tq3(), "Display_TQ3"), "19"));
        app->Atualiza_tela_TQ3();  // sensor 3's turn: nothing changes
        QCOMPARE(led_tq3(), 2);
        app->Atualiza_tela_TQ3();
        QCOMPARE(led_tq3(), 1);
        QCOMPARE(w<QLineEdit>(tq3(), "lineEdit_TQ3_Temp_S3")->text(), QString("---"));
        QVERIFY(!w<QCheckBox>(tq3(), "checkBox_TQ3_Enable_S3")->isChecked());
    }

    // Which sensors the display shows on successive redraws; 0: the redraw
    // leaves the display as it was.
    void tq3_cycling_skips_disabled_sensors_data() {
        QTest::addColumn<int>("mascara");
        QTest::addColumn<QVector<int>>("mostrados");
        // Bit s - 1 of the mask enables sensor s, so 7 is all three and 6, binary 110, leaves out
        // sensor 1.
        QTest::newRow("all enabled") << 7 << QVector<int>{1, 2, 3, 1, 2, 3};
        QTest::newRow("sensor 1 disabled") << 6 << QVector<int>{2, 3, 2, 3};
        QTest::newRow("sensor 2 disabled") << 5 << QVector<int>{1, 3, 1, 3};
        // The last sensor is the special one: its turn is spent on a redraw that changes nothing,
        // hence the 0. A disabled sensor 1 or 2 is passed over within the same redraw.
        QTest::newRow("sensor 3 disabled") << 3 << QVector<int>{1, 2, 0, 1, 2};
    }
    void tq3_cycling_skips_disabled_sensors() {
        QFETCH(int, mascara);
        QFETCH(QVector<int>, mostrados);
        varre(EQ_TQ3);
        sensores(STATUS_SENSOR_TQ3, Read_TQ3_ST_SEN, mascara);
        const int temperaturas[] = {111, 222, 333};
        for (int s = 0; s < 3; ++s)
            Valor(Read_TQ3_TEMP_S1 + s, temperaturas[s]);
        int anterior = 0;
        for (int i = 0; i < mostrados.size(); ++i) {
            app->Atualiza_tela_TQ3();
            // A 0 repeats the sensor of the step before. No row of the data begins with 0, so n is
            // at least 1 and the index n - 1 below is valid.
            const int n = mostrados[i] ? mostrados[i] : anterior;
            QVERIFY2(led_tq3() == n, qPrintable(QString("step %1").arg(i)));
            QVERIFY(mostra(w<QLCDNumber>(tq3(), "Display_TQ3"), QString::number(temperaturas[n - 1] / 10)));
            anterior = n;
        }
    }

    void tq3_all_sensors_disabled_show_zero_and_dark_leds() {
        varre(EQ_TQ3);
        // First all sensors are on with alarm, shutdown and failure bits set, so that LEDs are lit
        // and the dark ones checked later prove a change.
        sensores(STATUS_SENSOR_TQ3, Read_TQ3_ST_SEN, 7);
        Valor(Read_TQ3_ST_ATA, 7);
        Valor(Read_TQ3_ST_DTA, 7);
        Valor(Read_TQ3_ST_FALHA, 1);
        app->Atualiza_tela_TQ3();
        QVERIFY(aceso(tq3(), "Imagem_TQ3_Led_Alarm"));
        // The alarm, shutdown and failure registers keep their bits; the LEDs must go dark because
        // no sensor is enabled.
        sensores(STATUS_SENSOR_TQ3, Read_TQ3_ST_SEN, 0);
        app->Atualiza_tela_TQ3();
        QVERIFY(mostra(w<QLCDNumber>(tq3(), "Display_TQ3"), "0"));
        QCOMPARE(led_tq3(), 0);
        // The cycle starts over as well, so sensor 1 is next once sensors are enabled again.
        QCOMPARE(app->cont_Scan_TQ3, 0);
        for (const char* led : {"Imagem_TQ3_Led_Alarm", "Imagem_TQ3_Led_Desl", "Imagem_TQ3_Led_Fail"})
            QVERIFY2(!aceso(tq3(), led), led);
        for (int s = 1; s <= 3; ++s)
            QCOMPARE(w<QLineEdit>(tq3(), N("lineEdit_TQ3_Temp_S%1", s))->text(), QString("---"));
    }

    void tq3_failure_alarm_and_status_boxes() {
        varre(EQ_TQ3);
        Valor(Read_TQ3_ST_SEN, 7);
        Valor(Read_TQ3_ST_FALHA, 2);
        Valor(Read_TQ3_ST_ATA, 5);  // sensors 1 and 3
        // 12 is binary 1100, and its bit 3 belongs to no sensor of the TQ3. The screen keeps the
        // low three bits, 12 & 7 = 4, which is sensor 3.
        Valor(Read_TQ3_ST_DTA, 12);
        Valor(Read_TQ3_ST_PRE_DES, 0);
        Valor(Read_TQ3_TEMP_S1, 1455);
        app->Atualiza_tela_TQ3();
        // The failed sensor has to have its turn before the main display can show the failure
        // text.
        app->Atualiza_tela_TQ3();  // sensor 2's turn
        QVERIFY(mostra(w<QLCDNumber>(tq3(), "Display_TQ3"), "FAL"));
        auto* s2 = w<QLineEdit>(tq3(), "lineEdit_TQ3_Temp_S2");
        QCOMPARE(s2->text(), QString("Falha"));
        // On the TQ3 a failed sensor and one in alarm, such as S1 below, have the same white on
        // red; the TQ9 gives a failure its own colours.
        QCOMPARE(s2->styleSheet(), QString("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0);"));
        auto* s1 = w<QLineEdit>(tq3(), "lineEdit_TQ3_Temp_S1");
        QCOMPARE(s1->text(), QString("145.5 ºC"));
        QCOMPARE(s1->styleSheet(), QString("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0);"));
        QCOMPARE(w<QLineEdit>(tq3(), "lineEdit_TQ3_Status_ATA")->text(), QString("5"));
        QCOMPARE(w<QLineEdit>(tq3(), "lineEdit_TQ3_Status_DTA")->text(), QString("4"));  // 12 & 7
        QCOMPARE(w<QLineEdit>(tq3(), "lineEdit_TQ3_Status_Falha")->text(), QString("2"));
        // The LED rows and the general LEDs, as a table.
        struct Caso {
            const char* led;
            bool aceso;
        };
        // Worked out from the registers above: 5 lights the ATA LEDs of sensors 1 and 3, 4 the DTA
        // LED of sensor 3, 2 the failure LED of sensor 2, and 0 no TRD LED.
        const Caso casos[] = {
            {"Imagem_TQ3_Led_Alarm", true},    {"Imagem_TQ3_Led_Desl", true},    {"Imagem_TQ3_Led_Fail", true},
            {"Imagem_Led_TQ3_ATA_S1", true},   {"Imagem_Led_TQ3_ATA_S2", false}, {"Imagem_Led_TQ3_ATA_S3", true},
            {"Imagem_Led_TQ3_DTA_S3", true},   {"Imagem_Led_TQ3_DTA_S1", false}, {"Imagem_Led_TQ3_Fail_S2", true},
            {"Imagem_Led_TQ3_Fail_S1", false}, {"Imagem_Led_TQ3_TRD_S1", false},
        };
        for (const Caso& c : casos)
            QVERIFY2(aceso(tq3(), c.led) == c.aceso, c.led);
    }

    void tq3_firmware_gate_and_its_sliders() {
        varre(EQ_TQ3);
        Valor(Read_TQ3_ST_SEN, 7);
        // The simulator's check boxes are disabled for 1280 and enabled for 1536, and a redraw is
        // needed for a new firmware value to take effect.
        Valor(Read_TQ3_FIRMWARE, 1280);
        app->Atualiza_tela_TQ3();
        QVERIFY(!w<QCheckBox>(tq3(), "checkBox_TQ3_S1")->isEnabled());
        Valor(Read_TQ3_FIRMWARE, 1536);
        Valor(Read_TQ3_TEMP_S1, 333);
        app->Atualiza_tela_TQ3();
        auto* caixa = w<QCheckBox>(tq3(), "checkBox_TQ3_S1");
        QVERIFY(caixa->isEnabled());
        caixa->click();
        auto* slider = w<QSlider>(tq3(), "verticalSlider_TQ3_S1");
        QVERIFY(slider->isEnabled());
        // The slider starts at the temperature last read, in raw tenths: 333 for 33.3 degrees.
        QCOMPARE(slider->value(), 333);
        slider->setValue(900);  // in the scan: queued unscaled
        QVERIFY(Pendente(Write_TQ3_TEMP_S1));
        QCOMPARE(Write_Registro_RS485[Write_TQ3_TEMP_S1].Value.load(), 900);
        caixa->click();  // cleared: 0 is sent
        QVERIFY(!slider->isEnabled());
        QCOMPARE(Write_Registro_RS485[Write_TQ3_TEMP_S1].Value.load(), 0);
    }

    void tq3_all_enables_cleared_come_back_and_queue_all_sensors() {
        varre(EQ_TQ3);
        Valor(Read_TQ3_ST_SEN, 3);  // the relay reports sensor 3 off
        app->Atualiza_tela_TQ3();
        w<QCheckBox>(tq3(), "checkBox_TQ3_Enable_S1")->click();
        QVERIFY(Pendente(Write_TQ3_ST_SEN));
        // Clearing sensor 1 takes bit 0 out of the reported 3, which leaves 2.
        QCOMPARE(Write_Registro_RS485[Write_TQ3_ST_SEN].Value.load(), 2);
        // This would leave a mask of 0. Instead the screen turns all three sensors on again and
        // queues 7, including sensor 3, which the relay had reported off.
        w<QCheckBox>(tq3(), "checkBox_TQ3_Enable_S2")->click();  // the last one
        for (int s = 1; s <= 3; ++s) {
            QVERIFY(w<QCheckBox>(tq3(), N("checkBox_TQ3_Enable_S%1", s))->isChecked());
            QVERIFY(w<QLineEdit>(tq3(), N("lineEdit_TQ3_Temp_S%1", s))->isEnabled());
            QCOMPARE(STATUS_SENSOR_TQ3[s - 1].load(), 2);
        }
        QCOMPARE(Write_Registro_RS485[Write_TQ3_ST_SEN].Value.load(), 7);
    }

    // The TQ3 keeps its mark: an edit finished later sends what the field shows.
    void tq3_edits_committed_and_abandoned() {
        varre(EQ_TQ3);
        Valor(Read_TQ3_ST_SEN, 7);
        Valor(Read_TQ3_ATA_S2, 1300);
        app->Atualiza_tela_TQ3();
        auto* caixa = w<QDoubleSpinBox>(tq3(), "doubleSpinBox_TQ3_ATA_S2");
        QCOMPARE(caixa->value(), 130.0);
        digita(caixa, "111.1");
        app->Atualiza_tela_TQ3();  // within 2 s: left alone
        QCOMPARE(caixa->value(), 111.1);
        QTest::keyClick(caixa, Qt::Key_Return);
        QVERIFY(Pendente(Write_TQ3_ATA_S2));
        // The field's 111.1 degrees go out in tenths, as 1111; the TQ3 has no offset.
        QCOMPARE(Write_Registro_RS485[Write_TQ3_ATA_S2].Value.load(), 1111);
        // Takes the write out of the queue, so the Pendente check further down can be met by a new
        // write alone.
        Cancel_Write(Write_TQ3_ATA_S2);

        digita(caixa, "99.0");
        // Moves the time of the edit 3 s back, past the 2 s an open edit is left alone, so the
        // test does not have to wait.
        Read_Registro_RS485[Read_TQ3_ATA_S2].Time = get_Time() - 3.0;
        Valor(Read_TQ3_ATA_S2, 1200);
        app->Atualiza_tela_TQ3();  // abandoned: the relay's value is back
        QCOMPARE(caixa->value(), 120.0);
        QTest::keyClick(caixa, Qt::Key_Return);
        QVERIFY(Pendente(Write_TQ3_ATA_S2));
        // Return after the abandoned edit sends the relay's own 1200 that came back to the field,
        // not the 99.0 typed before.
        QCOMPARE(Write_Registro_RS485[Write_TQ3_ATA_S2].Value.load(), 1200);
    }

    // ------------------------------------------------------------------- TQ9

    void tq9_offset_scaling_on_displays_and_boxes_data() {
        // A raw value is tenths of a degree plus 1000. The whole degrees, the tenth digit and the
        // text of the box are checked apart, since the first two go to separate displays.
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("inteiro");
        QTest::addColumn<QString>("decimo");
        QTest::addColumn<QString>("texto");
        // 1255 - 1000 = 255 tenths, so the displays show 25 and 5.
        QTest::newRow("25.5") << 1255 << "25"
                              << "5"
                              << "25.5 ºC";
        QTest::newRow("zero") << 1000 << "0"
                              << "0"
                              << "0.0 ºC";
        // Below zero the whole degrees are truncated toward zero and the tenth
        // digit is the absolute one, as the box reads.
        QTest::newRow("-0.5") << 995 << "-0"
                              << "5"
                              << "-0.5 ºC";
        QTest::newRow("-0.1") << 999 << "-0"
                              << "1"
                              << "-0.1 ºC";
        // 877 - 1000 = -123 tenths: the whole part is -12, not -13, and the digit 3 carries no
        // sign.
        QTest::newRow("-12.3") << 877 << "-12"
                               << "3"
                               << "-12.3 ºC";
        // A raw 0 is a real reading at the bottom of the scale, not a sign of no value.
        QTest::newRow("-100.0 (raw 0)") << 0 << "-100"
                                        << "0"
                                        << "-100.0 ºC";
    }
    void tq9_offset_scaling_on_displays_and_boxes() {
        QFETCH(int, raw);
        QFETCH(QString, inteiro);
        QFETCH(QString, decimo);
        QFETCH(QString, texto);
        varre(EQ_TQ9);
        // 511 has nine bits set, one for each of the TQ9's sensors.
        Valor(Read_TQ9_ST_SEN, 511);
        Valor(Read_TQ9_TEMP_S1, raw);
        app->Atualiza_tela_TQ9();
        QVERIFY(mostra(w<QLCDNumber>(tq9(), "Display_TQ9"), inteiro));
        QVERIFY(mostra(w<QLCDNumber>(tq9(), "Display_TQ9_Dec"), decimo));
        QVERIFY(mostra(w<QLCDNumber>(tq9(), "Display_TQ9_Sen"), "1"));
        QCOMPARE(w<QLineEdit>(tq9(), "lineEdit_TQ9_Temp_S1")->text(), texto);
    }

    void tq9_cycles_nine_sensors_skipping_a_disabled_one() {
        varre(EQ_TQ9);
        Valor(Read_TQ9_ST_SEN, 511);
        app->Atualiza_tela_TQ9();     // the Temp. Atual tab takes the enables: all on
        // Changed after the first redraw has shown sensor 1, so the next redraw takes the new
        // enables and shows sensor 2.
        Valor(Read_TQ9_ST_SEN, 255);  // sensor 9 off
        app->Atualiza_tela_TQ9();
        QVERIFY(!w<QCheckBox>(tq9(), "checkBox_TQ9_Enable_S9")->isChecked());
        auto* sensor = w<QLCDNumber>(tq9(), "Display_TQ9_Sen");
        QVERIFY(mostra(sensor, "2"));
        for (int k = 3; k <= 8; ++k) {
            app->Atualiza_tela_TQ9();
            QVERIFY2(mostra(sensor, QString::number(k)), qPrintable(QString::number(k)));
        }
        app->Atualiza_tela_TQ9();  // sensor 9's turn: unchanged
        QVERIFY(mostra(sensor, "8"));
        // The unchanged turn of sensor 9 is used up, so the cycle begins again at sensor 1.
        app->Atualiza_tela_TQ9();
        QVERIFY(mostra(sensor, "1"));
    }

    void tq9_cycling_skips_disabled_sensors_data() {
        QTest::addColumn<int>("mascara");
        QTest::addColumn<QVector<int>>("mostrados");
        // Sensor s has bit s - 1: 510 is 511 - 1, without sensor 1; 495 is 511 - 16, without
        // sensor 5; 255 is 511 - 256, without sensor 9. As on the TQ3, just the last sensor costs
        // a redraw that changes nothing.
        QTest::newRow("all enabled") << 511 << QVector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1};
        QTest::newRow("sensor 1 disabled") << 510 << QVector<int>{2, 3, 4, 5, 6, 7, 8, 9, 2};
        QTest::newRow("sensor 5 disabled") << 495 << QVector<int>{1, 2, 3, 4, 6, 7, 8, 9, 1};
        QTest::newRow("sensor 9 disabled") << 255 << QVector<int>{1, 2, 3, 4, 5, 6, 7, 8, 0, 1};
    }
    void tq9_cycling_skips_disabled_sensors() {
        QFETCH(int, mascara);
        QFETCH(QVector<int>, mostrados);
        varre(EQ_TQ9);
        sensores(STATUS_SENSOR_TQ9, Read_TQ9_ST_SEN, mascara);
        // Sensor k reads 1000 + 10 * k, so the temperature display must show the sensor's own
        // number, and a value taken from the wrong sensor is seen at once.
        for (int s = 0; s < 9; ++s)
            Valor(Read_TQ9_TEMP_S1 + s, 1010 + 10 * s);  // sensor k reads k.0 ºC
        int anterior = 0;
        for (int i = 0; i < mostrados.size(); ++i) {
            app->Atualiza_tela_TQ9();
            // As in the TQ3's test, 0 stands for the sensor shown before, and no row begins with
            // it.
            const int n = mostrados[i] ? mostrados[i] : anterior;
            QVERIFY2(sensor_tq9() == n, qPrintable(QString("step %1").arg(i)));
            QVERIFY(mostra(w<QLCDNumber>(tq9(), "Display_TQ9"), QString::number(n)));
            anterior = n;
        }
    }

    // Nothing to cycle: the displays stay as they were and the cycle does not move.
    void tq9_all_sensors_disabled_leave_the_displays() {
        varre(EQ_TQ9);
        sensores(STATUS_SENSOR_TQ9, Read_TQ9_ST_SEN, 511);
        Valor(Read_TQ9_TEMP_S1, 1234);
        app->Atualiza_tela_TQ9();
        QVERIFY(mostra(w<QLCDNumber>(tq9(), "Display_TQ9"), "23"));
        sensores(STATUS_SENSOR_TQ9, Read_TQ9_ST_SEN, 0);
        // Puts the cycle at sensor 1 so the loop can check that it stays there. The TQ3 differs:
        // with no sensor enabled it shows 0.
        app->cont_Scan_TQ9 = 0;
        for (int i = 0; i < 3; ++i) {
            app->Atualiza_tela_TQ9();
            QCOMPARE(app->cont_Scan_TQ9, 0);
            QVERIFY(mostra(w<QLCDNumber>(tq9(), "Display_TQ9"), "23"));
            QVERIFY(mostra(w<QLCDNumber>(tq9(), "Display_TQ9_Sen"), "1"));
        }
    }

    // Each status register lights its own LEDs and fills its own box: one
    // register at a time holds sensors 1 and 3, the others nothing.
    void tq9_status_registers_reach_their_own_leds_and_boxes() {
        varre(EQ_TQ9);
        Valor(Read_TQ9_ST_SEN, 511);
        // One status register and the places it has to reach. Separate slots, pages and widgets
        // are listed so that a mix-up between two registers shows.
        struct Registro {
            int slot;
            int pagina;         // LED page, index of tabWidget_Sinalizador
            const char* leds;   // that page's LEDs
            const char* geral;  // front-panel LED, or nullptr
            const char* caixa;  // status bar box
        };
        const Registro registros[] = {
            {Read_TQ9_ST_ATA, 0, "Imagem_Led_TQ9_ATA_S%1", "Imagem_Led_TQ9_ATA", "lineEdit_TQ9_Status_ATA"},
            {Read_TQ9_ST_PRE_DES, 1, "Imagem_Led_TQ9_TRD_S%1", nullptr, "lineEdit_TQ9_Status_Pre_DTA"},
            {Read_TQ9_ST_DTA, 2, "Imagem_Led_TQ9_DTA_S%1", "Imagem_Led_TQ9_DTA", "lineEdit_TQ9_Status_DTA"},
            {Read_TQ9_ST_FALHA, 3, "Imagem_Led_TQ9_Fail_S%1", "Imagem_Led_TQ9_Fail", "lineEdit_TQ9_Status_Falha"},
            {Read_TQ9_ST_TAR1, 4, "Imagem_Led_TQ9_TAR1_S%1", "Imagem_Led_TQ9_TAR1", "lineEdit_TQ9_Status_TAR1"},
            {Read_TQ9_ST_TAR2, 5, "Imagem_Led_TQ9_TAR2_S%1", "Imagem_Led_TQ9_TAR2", "lineEdit_TQ9_Status_TAR2"},
        };
        auto* paginas = w<QTabWidget>(tq9(), "tabWidget_Sinalizador");
        // Each of the six registers is set in turn and all six pages are checked against it, 36
        // combinations, so a page that follows a neighbour's register fails.
        for (const Registro& ativo : registros) {
            for (const Registro& r : registros)
                Valor(r.slot, r.slot == ativo.slot ? 0b101 : 0);
            for (const Registro& r : registros) {
                // The page has to be chosen before the redraw, because LEDs on a hidden page are
                // not updated.
                paginas->setCurrentIndex(r.pagina);
                app->Atualiza_tela_TQ9();
                const QString quem =
                    QString("slot %1 set, box ").arg(ativo.slot) + QString::fromLatin1(r.caixa);
                for (int s = 1; s <= 9; ++s) {
                    // The value 0b101 has bits 0 and 2 set, which are sensors 1 and 3; the box
                    // shows the same value as "5".
                    const bool esperado = r.slot == ativo.slot && (s == 1 || s == 3);
                    QVERIFY2(aceso(tq9(), N(r.leds, s)) == esperado, qPrintable(quem + N(" S%1", s)));
                }
                if (r.geral)
                    QVERIFY2(aceso(tq9(), r.geral) == (r.slot == ativo.slot), qPrintable(quem));
                QCOMPARE(w<QLineEdit>(tq9(), r.caixa)->text(), QString(r.slot == ativo.slot ? "5" : "0"));
            }
        }
    }

    void tq9_fan_groups_buttons_and_forced_ventilation_bits() {
        varre(EQ_TQ9);
        Valor(Read_TQ9_ST_SEN, 511);
        auto* gr1 = w<QPushButton>(tq9(), "pushButton_TQ9_RESF_GR1");
        auto* gr2 = w<QPushButton>(tq9(), "pushButton_TQ9_RESF_GR2");
        struct Caso {
            int resf;
            const char* gr1;
            const char* gr2;
        };
        // Bit 0 is group 1 and bit 1 is group 2; a clear bit reads "On" and a set bit "Off". The
        // order counts: 7 comes right after 3 and must leave the texts of 3 in place.
        const Caso casos[] = {{0, "Ventilação GR1 - On ", "Ventilação GR2 - On "},
                              {1, "Ventilação GR1 - Off", "Ventilação GR2 - On "},
                              {2, "Ventilação GR1 - On ", "Ventilação GR2 - Off"},
                              {3, "Ventilação GR1 - Off", "Ventilação GR2 - Off"},
                              {7, "Ventilação GR1 - Off", "Ventilação GR2 - Off"}};  // other: unchanged
        for (const Caso& c : casos) {
            Valor(Read_TQ9_RESF, c.resf);
            app->Atualiza_tela_TQ9();
            QCOMPARE(gr1->text(), QString::fromUtf8(c.gr1));
            QCOMPARE(gr2->text(), QString::fromUtf8(c.gr2));
        }
        // No redraw follows, so the click must work from the register itself: 1 with bit 1 flipped
        // is 3.
        Valor(Read_TQ9_RESF, 1);
        gr2->click();  // group 2's bit flips
        QVERIFY(Pendente(Write_TQ9_RESF));
        QCOMPARE(Write_Registro_RS485[Write_TQ9_RESF].Value.load(), 3);
        // Starting from 3, group 1's click flips bit 0 and leaves group 2 as it is, which gives 2.
        Valor(Read_TQ9_RESF, 3);
        gr1->click();
        QCOMPARE(Write_Registro_RS485[Write_TQ9_RESF].Value.load(), 2);

        // 4 is bit 2, so the first fan group was set off by sensor 3; its temperature box turns
        // red below.
        Valor(Read_TQ9_ST_TAR1, 4);
        Valor(Read_TQ9_ST_TAR2, 0);
        app->Atualiza_tela_TQ9();
        QVERIFY(aceso(tq9(), "Imagem_Led_TQ9_TAR1"));
        QVERIFY(!aceso(tq9(), "Imagem_Led_TQ9_TAR2"));
        QCOMPARE(w<QLineEdit>(tq9(), "lineEdit_TQ9_Status_TAR1")->text(), QString("4"));
        QCOMPARE(w<QLineEdit>(tq9(), "lineEdit_TQ9_Status_TAR2")->text(), QString("0"));
        QCOMPARE(w<QLineEdit>(tq9(), "lineEdit_TQ9_Temp_S3")->styleSheet(),
                 QString("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0);"));
        // The sensors' own LEDs for this register are on page 4 and are redrawn when that page is
        // on show.
        w<QTabWidget>(tq9(), "tabWidget_Sinalizador")->setCurrentIndex(4);
        app->Atualiza_tela_TQ9();
        QVERIFY(aceso(tq9(), "Imagem_Led_TQ9_TAR1_S3"));
        QVERIFY(!aceso(tq9(), "Imagem_Led_TQ9_TAR1_S1"));
    }

    void tq9_failed_sensor_is_yellow_even_in_alarm() {
        varre(EQ_TQ9);
        Valor(Read_TQ9_ST_SEN, 511);
        // 8 is bit 3, sensor 4, set in the failure and the alarm register alike, so one of the two
        // colours has to win.
        Valor(Read_TQ9_ST_FALHA, 8);
        Valor(Read_TQ9_ST_ATA, 8);
        app->Atualiza_tela_TQ9();
        auto* s4 = w<QLineEdit>(tq9(), "lineEdit_TQ9_Temp_S4");
        QCOMPARE(s4->text(), QString("Falha"));
        QCOMPARE(s4->styleSheet(), QString("color: rgb(255, 255, 0);\nbackground-color: rgb(0, 0, 0);"));
    }

    // Only the tab on show follows the relay; its edits follow the TQ4's rule.
    void tq9_set_points_follow_on_their_tab_only_and_edits_commit() {
        varre(EQ_TQ9);
        Valor(Read_TQ9_ST_SEN, 511);
        Valor(Read_TQ9_ATA_S5, 1855);  // 85.5 ºC
        auto* campo = w<QDoubleSpinBox>(tq9(), "doubleSpinBox_TQ9_ATA_S5");
        app->Atualiza_tela_TQ9();
        // 140.0 is what the field held before any redraw reached it; the relay's 85.5 must not
        // appear while the tab is hidden.
        QCOMPARE(campo->value(), 140.0);  // "Alarme" not shown: not updated
        w<QTabWidget>(tq9(), "tabWidget_TQ9_Indicao")->setCurrentIndex(1);
        app->Atualiza_tela_TQ9();
        QCOMPARE(campo->value(), 85.5);
        // Taking the relay's value must not count as an edit by the user, or the field would stop
        // following.
        QVERIFY(!Read_Registro_RS485[Read_TQ9_ATA_S5].Write.load());

        digita(campo, "-12.5");
        app->Atualiza_tela_TQ9();
        // The redraw found an edit in progress and kept the typed value instead of going back to
        // 85.5.
        QCOMPARE(campo->value(), -12.5);
        QTest::keyClick(campo, Qt::Key_Return);
        QVERIFY(Pendente(Write_TQ9_ATA_S5));
        QCOMPARE(Write_Registro_RS485[Write_TQ9_ATA_S5].Value.load(), 875);  // 1000 - 125

        auto* tar2 = w<QDoubleSpinBox>(tq9(), "doubleSpinBox_TQ9_TAR2_S9");
        w<QTabWidget>(tq9(), "tabWidget_TQ9_Indicao")->setCurrentIndex(3);
        app->Atualiza_tela_TQ9();
        digita(tar2, "70");
        // As on the TQ3, the edit is made 3 s old so that the next redraw gives it up.
        Read_Registro_RS485[Read_TQ9_TAR2_S9].Time = get_Time() - 3.0;
        app->Atualiza_tela_TQ9();  // abandoned
        QTest::keyClick(tar2, Qt::Key_Return);
        // Here the two models differ: Return after an abandoned edit queues nothing on the TQ9,
        // while the TQ3 sends what the field shows.
        QVERIFY(!Pendente(Write_TQ9_TAR2_S9));
    }

    // No firmware gate; the slider goes through the offset, and only to a
    // relay in the scan.
    void tq9_simulator_has_no_gate_and_adds_the_offset() {
        // varre has not been called yet, so the first half of the test runs with the relay outside
        // the scan.
        Valor(Read_TQ9_TEMP_S2, 1250);
        auto* caixa = w<QCheckBox>(tq9(), "checkBox_TQ9_S2");
        auto* slider = w<QSlider>(tq9(), "verticalSlider_TQ9_S2");
        caixa->click();  // out of the scan: the simulation only
        QVERIFY(slider->isEnabled());
        // The slider works without the offset: 1250 - 1000 = 250.
        QCOMPARE(slider->value(), 250);
        slider->setValue(400);
        // Outside the scan the slider writes straight to the read table, offset added, 400 + 1000,
        // and no write is queued.
        QCOMPARE(Valor(Read_TQ9_TEMP_S2), 1400);
        QVERIFY(!Pendente(Write_TQ9_TEMP_S2));

        varre(EQ_TQ9);
        Valor(Read_TQ9_ST_SEN, 511);
        // A firmware value of 0 must not disable the controls, unlike on the TQ3.
        Valor(Read_TQ9_FIRMWARE, 0);
        app->Atualiza_tela_TQ9();
        QVERIFY(caixa->isEnabled());
        QVERIFY(slider->isEnabled());
        slider->setValue(500);
        QVERIFY(Pendente(Write_TQ9_TEMP_S2));
        // In the scan the same slider queues its value for the relay: 500 + 1000.
        QCOMPARE(Write_Registro_RS485[Write_TQ9_TEMP_S2].Value.load(), 1500);
        caixa->click();
        // Clearing the box sends a plain 0, without the offset that the slider values get.
        QCOMPARE(Write_Registro_RS485[Write_TQ9_TEMP_S2].Value.load(), 0);
        QCOMPARE(Valor(Read_TQ9_TEMP_S2), 1500);  // cleared: the read value stays
    }

    // ------------------------------------------------------------------- readings

    // Scanned, with nothing read from the relays yet: the table's initial
    // values are not readings. A reading shows; a failed read hides it again.
    void registers_not_read_are_not_shown_as_readings() {
        // Both relays count as scanned and answering, so the missing values must come from the
        // registers and not from an off-line state.
        varre(EQ_TQ3);
        varre(EQ_TQ9);
        app->Atualiza_tela_TQ3();
        app->Atualiza_tela_TQ9();
        QVERIFY(mostra(w<QLCDNumber>(tq3(), "Display_TQ3"), "---"));
        QVERIFY(mostra(w<QLCDNumber>(tq9(), "Display_TQ9"), "---"));
        QVERIFY(mostra(w<QLCDNumber>(tq9(), "Display_TQ9_Dec"), "-"));
        for (int s = 1; s <= 3; ++s)
            QCOMPARE(w<QLineEdit>(tq3(), N("lineEdit_TQ3_Temp_S%1", s))->text(), QString("Sem leitura"));
        for (int s = 1; s <= 9; ++s)
            QCOMPARE(w<QLineEdit>(tq9(), N("lineEdit_TQ9_Temp_S%1", s))->text(), QString("Sem leitura"));
        // A status box with no reading stays empty; a "0" would claim that the relay had reported
        // no alarm.
        for (const char* caixa : {"lineEdit_TQ3_Status_ATA", "lineEdit_TQ3_Status_Pre_DTA", "lineEdit_TQ3_Status_DTA",
                                  "lineEdit_TQ3_Status_Falha"})
            QVERIFY2(w<QLineEdit>(tq3(), caixa)->text().isEmpty(), caixa);
        for (const char* caixa : {"lineEdit_TQ9_Status_ATA", "lineEdit_TQ9_Status_Pre_DTA", "lineEdit_TQ9_Status_DTA",
                                  "lineEdit_TQ9_Status_Falha", "lineEdit_TQ9_Status_TAR1", "lineEdit_TQ9_Status_TAR2"})
            QVERIFY2(w<QLineEdit>(tq9(), caixa)->text().isEmpty(), caixa);

        // What differs between the models is held in pointers to members, so one loop body serves
        // both. ciclo points at the app's cycle counter, which the loop sets to 0 to get sensor
        // 1's turn.
        struct Caso {
            QWidget* (TestTq3Tq9Screens::*janela)();
            void (VisualizerApp::*redesenha)();
            int* ciclo;
            int slot;
            int raw;
            const char* caixa;
            const char* display;
            const char* texto;
        };
        // 253 on the TQ3 and 1255 on the TQ9, which has the offset, both show 25 on the main
        // display, but different text in the box.
        const Caso casos[] = {
            {&TestTq3Tq9Screens::janela_tq3, &VisualizerApp::Atualiza_tela_TQ3, &app->cont_Scan_TQ3, Read_TQ3_TEMP_S1,
             253, "lineEdit_TQ3_Temp_S1", "Display_TQ3", "25.3 ºC"},
            {&TestTq3Tq9Screens::janela_tq9, &VisualizerApp::Atualiza_tela_TQ9, &app->cont_Scan_TQ9, Read_TQ9_TEMP_S1,
             1255, "lineEdit_TQ9_Temp_S1", "Display_TQ9", "25.5 ºC"},
        };
        for (const Caso& c : casos) {
            QWidget* janela = (this->*c.janela)();
            Valor(c.slot, c.raw);
            *c.ciclo = 0;  // sensor 1's turn
            (app.get()->*c.redesenha)();
            QCOMPARE(w<QLineEdit>(janela, c.caixa)->text(), QString::fromUtf8(c.texto));
            QVERIFY(mostra(w<QLCDNumber>(janela, c.display), "25"));
            // The slot still had a good value a moment ago; the failure must hide it. The cycle
            // goes back to 0 so that the redraw lands on the same sensor.
            Registra_Falha_Leitura(c.slot);
            *c.ciclo = 0;
            (app.get()->*c.redesenha)();
            QCOMPARE(w<QLineEdit>(janela, c.caixa)->text(), QString("Sem leitura"));
            QVERIFY(mostra(w<QLCDNumber>(janela, c.display), "---"));
        }
    }

    // The on-line indicator and the failure LED follow the relay's answers
    // (more requests than the retry count since its last answer: off line);
    // the SCAN LED follows the running scan.
    void indicators_follow_the_answers_and_the_scan() {
        // The limit is taken from the link's settings, so the steps below hold for whatever retry
        // count is set.
        const long long r = supervisorio_Modbus().Get_Retries_Comunicacao();
        struct Caso {
            QWidget* (TestTq3Tq9Screens::*janela)();
            // Holds the number of requests sent when the relay last answered; the gap between it
            // and the tx counter decides between on line and off line.
            std::atomic<int> PollEngine::*ultima_resposta;
            std::atomic<long long>* tx;
            const char* online;
            const char* falha;
            const char* scan;
        };
        const Caso casos[] = {
            {&TestTq3Tq9Screens::janela_tq3, &PollEngine::counterMsgTx_TQ3, &Msg_TQ3_TX, "lineEdit_Online_TQ3",
             "Imagem_TQ3_Led_Fail", "Imagem_TQ3_Led_Scan"},
            {&TestTq3Tq9Screens::janela_tq9, &PollEngine::counterMsgTx_TQ9, &Msg_TQ9_TX, "lineEdit_Online_TQ9",
             "Imagem_Led_TQ9_Fail", "Imagem_Led_TQ9_Scan"},
        };
        for (const Caso& c : casos)
            QVERIFY2(!aceso((this->*c.janela)(), c.scan), c.scan);

        varre(EQ_TQ3);
        varre(EQ_TQ9);
        Valor(Read_TQ3_ST_SEN, 7);
        // A read value of 0 means no failed sensor, so the failure LED can light for the lost
        // connection alone.
        Valor(Read_TQ3_ST_FALHA, 0);
        Valor(Read_TQ9_ST_SEN, 511);
        Valor(Read_TQ9_ST_FALHA, 0);
        app->Scan_Equipamento(true);
        struct Passo {
            long long depois_da_resposta;  // requests since the last answer
            const char* texto;
        };
        // Tries both sides of the limit and then a recovery. With a retry count of 3, 43 requests
        // against a last answer at 40 is still on line, and 44 is off line.
        for (const Passo& p : {Passo{r, "On Line"}, Passo{r + 1, "Off Line"}, Passo{0, "On Line"}}) {
            for (const Caso& c : casos) {
                (app->Poll().*c.ultima_resposta) = 40;
                *c.tx = 40 + p.depois_da_resposta;
            }
            for (int tique = 0; tique < 3; ++tique) {
                // The flags are raised again before each call, so a tick does not depend on what
                // the one before left in them.
                Atualiza_Equipamento[1] = true;
                Atualiza_Equipamento[3] = true;
                app->Manipula_Tela_Apresentacao();
            }
            for (const Caso& c : casos) {
                QWidget* janela = (this->*c.janela)();
                QCOMPARE(w<QLineEdit>(janela, c.online)->text(), QString(p.texto));
                QVERIFY2(aceso(janela, c.falha) == (QString(p.texto) == "Off Line"), c.falha);
                // The SCAN LED stays lit in the off-line step too: it tells of the scan, not of
                // the answers.
                QVERIFY2(aceso(janela, c.scan), c.scan);
            }
        }
        // Stopping the scan turns the LED off and shows "Off Line", although the last step had
        // left both relays on line.
        app->Set_Scan_Stop();
        for (const Caso& c : casos) {
            QWidget* janela = (this->*c.janela)();
            QVERIFY2(!aceso(janela, c.scan), c.scan);
            QCOMPARE(w<QLineEdit>(janela, c.online)->text(), QString("Off Line"));
        }
    }

    // The menus reach the graph window and the communication settings of the model.
    void menus_open_the_graph_and_the_settings() {
        varre(EQ_TQ3);  // the graph windows open for a relay in the scan
        varre(EQ_TQ9);
        app->Scan_Equipamento(true);
        w<QAction>(tq3(), "actionGrafico_TQ3")->trigger();
        QVERIFY(app->Tela_Draw_TQ3()->isVisible());
        w<QAction>(tq9(), "actionGrafico_TQ9")->trigger();
        QVERIFY(app->Tela_Draw_TQ9()->isVisible());
        w<QAction>(tq9(), "actionComunicao_TQ9")->trigger();
        QVERIFY(app->Tela_App_Config()->isVisible());
        QVERIFY(!app->Scan_Equipamento());  // opening the settings stops the scan
        // Closed before the TQ3's menu is tried, so the next visibility check proves that the
        // second action opened the window.
        app->Tela_App_Config()->close();
        w<QAction>(tq3(), "action_Comunicacao")->trigger();
        QVERIFY(app->Tela_App_Config()->isVisible());
        app->Tela_App_Config()->close();
    }

    void windows_open_with_their_start_controls() {
        QCOMPARE(tq3()->windowTitle(), QString("Relé de Proteção Térmica - TQ3 "));
        QCOMPARE(tq9()->windowTitle(), QString("Relé de Proteção Térmica - TQ9"));
        QVERIFY(tq3()->isVisible());
        QVERIFY(tq9()->isVisible());
        QCOMPARE(w<QLabel>(tq9(), "Imagem_TQ9")->size(), QSize(491, 461));
        QCOMPARE(w<QLabel>(tq3(), "Imagem_TQ3")->size(), QSize(491, 461));
        w<QPushButton>(tq9(), "pushButtonStart_TQ9")->click();  // mode "None": polls nothing
        QVERIFY(app->Set_Scan_Equipamento_TQ9());
        QCOMPARE(w<QPushButton>(tq9(), "pushButtonStart_TQ9")->text(), QString("Stop"));
        // With no link the worker ends by itself, and the button must return to "Start" without a
        // second click.
        QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 30000);
        QCOMPARE(w<QPushButton>(tq9(), "pushButtonStart_TQ9")->text(), QString("Start"));
    }
};

QTEST_MAIN(TestTq3Tq9Screens)
#include "test_tq3_tq9_screens.moc"
