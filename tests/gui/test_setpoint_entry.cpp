// Keyboard entry of the set-point fields of the TQ3, TQ4 and TQ9 screens, typed
// into the real widgets offscreen. A number within the field's range is queued
// exactly as typed; one outside it, or text that is no number of the field's
// form, is refused with a message naming the range, the field shows the
// relay's value again and nothing is queued.

#include "GuiTestSupport.h"

#include "Modelos_GUI.h"
#include "VisualizerApp.h"
#include "poll/PollEngine.h"
#include "screens/Entrada_Setpoint.h"
#include "screens/Tela_Rele.h"

#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QSpinBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <memory>

using guitest::Widget;

namespace {

// How an edit is finished.
constexpr int RETURN = 0, ENTER = 1, PERDE_FOCO = 2;

// "slot=value" of every pending write, empty when none is.
QString Pendentes() {
    // Gathers text for the whole table instead of a count, so that when a check for emptiness
    // fails, QVERIFY2 prints which slot was queued and with what raw value, such as "12=3000".
    QStringList lista;
    for (int slot = 0; slot < DEFAULT_MAX_REGISTRE; ++slot)
        if (Write_Registro_RS485[slot].Pendente())
            lista << QStringLiteral("%1=%2").arg(slot).arg(Write_Registro_RS485[slot].Value.load());
    return lista.join(QLatin1Char(' '));
}

// Decimal numbers in the test tables are written with '.'; the fields take the
// locale's decimal point.
QString No_Locale(QString texto, const QWidget* campo) {
    // replace() edits in place, hence the parameter taken by value. It swaps each '.' in the text,
    // so the helper also serves whole messages: with a comma locale "1.0 a 200.0" becomes "1,0 a
    // 200,0". The locale is the field's own, which may differ from the application default.
    return texto.replace(QLatin1Char('.'), campo->locale().decimalPoint());
}

// Reads either kind of field as a double, so one rele_campo column serves temperatures and
// whole-number delays alike. The widget must be one of the two types handled here; the second cast
// is not checked for null.
double Valor_Campo(QAbstractSpinBox* campo) {
    if (auto* d = qobject_cast<QDoubleSpinBox*>(campo))
        return d->value();
    return qobject_cast<QSpinBox*>(campo)->value();
}

}  // namespace

// Each test, and each row of typed_entry, gets its own application from init() and loses it in
// cleanup(), so a queued write or an open message cannot pass from one case to the next. The
// temporary environment alone spans the whole run. The helpers find windows and messages through
// the current application, so they are only valid between init() and cleanup().
class TestSetpointEntry : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;

    // Any device other than EQ_TQ3 and EQ_TQ4 falls through to the TQ9 window, so a wrong device
    // in a row shows up as a field looked for on the wrong screen.
    QMainWindow* janela(int Device) {
        return Device == EQ_TQ3 ? app->Tela_App_TQ3() : Device == EQ_TQ4 ? app->Tela_App_TQ4() : app->Tela_App_TQ9();
    }

    void digita(QAbstractSpinBox* campo, const QString& texto) {
        // Selecting everything first makes the first key replace the shown value. Without it
        // "120.5" would be inserted into the text already there.
        campo->selectAll();
        // Keys are sent one by one, so the field's validation sees each partial text as it would
        // with a real user. setValue() or setText() would bypass what is being tested.
        QTest::keyClicks(campo, No_Locale(texto, campo));
    }

    // Ends the edit in one of the three ways. Anything that is neither PERDE_FOCO nor ENTER is
    // sent as Return.
    void termina(QAbstractSpinBox* campo, int fim) {
        if (fim == PERDE_FOCO) {
            // The focus event is sent straight to the field, so the test does not depend on the
            // offscreen window being active or on the field really holding the focus. sendEvent()
            // delivers it before returning, which is why the event can live on the stack.
            QFocusEvent sai(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(campo, &sai);
        } else {
            // Key_Return is the main key and Key_Enter the keypad one. Qt reports them as
            // different keys, so both are tried.
            QTest::keyClick(campo, fim == ENTER ? Qt::Key_Enter : Qt::Key_Return);
        }
    }

    bool mensagem_visivel(int Device) {
        // The pointer may be null or belong to a message that is hidden, and both count as no
        // message.
        QMessageBox* m = tela::Mensagem_Entrada(janela(Device));
        return m && m->isVisible();
    }

private slots:
    void initTestCase() {
        // Created before anything else so that it is in place when the first application is built,
        // and kept until the last one has been destroyed by cleanup().
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        supervisorio_Modbus().Set_SerialEnable("None");
    }
    void cleanupTestCase() { ambiente.reset(); }

    void init() {
        // The shared state is put back before the application is built, so the new screens start
        // from it and not from registers left by the previous row.
        guitest::Estado_Inicial();
        app = std::make_unique<VisualizerApp>();
        // With this timer stopped, nothing it would trigger can come between the typing and the
        // checks. Redraws happen only where a test asks for them.
        app->timer->stop();
        // All three screens are opened whatever the row needs, so janela() can serve any device
        // without further setup.
        app->show_Tela_Scan_TQ3();
        app->show_Tela_Scan_TQ4();
        app->show_Tela_Scan_TQ9();
    }
    void cleanup() { app.reset(); }

    // Each kind of field of each model. `rele` is the relay's raw value of the
    // field's register, `rele_campo` that value as the field shows it; `escrito`
    // the raw value queued, or -1 when the entry is refused with `mensagem`
    // (decimal points written as '.').
    void typed_entry_data() {
        // The values streamed into each row must follow this column order, and the types here must
        // match those in QFETCH exactly, or QtTest aborts the test.
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("rele");
        QTest::addColumn<double>("rele_campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("fim");
        QTest::addColumn<int>("escrito");
        QTest::addColumn<QString>("mensagem");

        // Messages shared by many rows, kept with '.' and converted to the field's locale only
        // when compared.
        const QString fora_200 = QStringLiteral("Valor fora da faixa: 1.0 a 200.0");
        const QString fora_9 = QStringLiteral("Valor fora da faixa: -50.0 a 250.0");
        const QString fora_trd = QStringLiteral("Valor fora da faixa: 0 a 20");
        // Fills the message column of accepted rows. typed_entry() returns before comparing it, so
        // it is never matched against a text.
        const QString ok;

        // TQ4: the fields of the review (alarm), and every other kind.
        const int a4 = Read_TQ4_ATA_S1;
        // Temperatures of the TQ4 are queued in tenths: 120.5 becomes 1205. The relay's 1234,
        // shown as 123.4, differs from what is typed in these rows, so a restored field cannot be
        // mistaken for an accepted entry.
        QTest::newRow("TQ4 alarm 120.5") << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S1" << a4 << 1234 << 123.4 << "120.5"
                                         << RETURN << 1205 << ok;
        // The limit itself is accepted, and the decimal part may be left out: "200" is queued as
        // 2000.
        QTest::newRow("TQ4 alarm 200 (top)")
            << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S1" << a4 << 1234 << 123.4 << "200" << ENTER << 2000 << ok;
        QTest::newRow("TQ4 alarm 1 (bottom)")
            << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S1" << a4 << 1234 << 123.4 << "1" << PERDE_FOCO << 10 << ok;
        // An ordinary spin box can drop a key that would take the text past its maximum, turning
        // 999 into 99, which is in range. The row demands that the whole text is kept and then
        // refused.
        QTest::newRow("TQ4 alarm 999") << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S1" << a4 << 1234 << 123.4 << "999" << RETURN
                                       << -1 << fora_200;
        QTest::newRow("TQ4 alarm 300") << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S1" << a4 << 1234 << 123.4 << "300" << RETURN
                                       << -1 << fora_200;
        // The minus sign has to reach the field although the range has no negative values. If it
        // were swallowed, 60 would be queued as 600.
        QTest::newRow("TQ4 alarm -60") << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S1" << a4 << 1234 << 123.4 << "-60" << RETURN
                                       << -1 << fora_200;
        QTest::newRow("TQ4 alarm 0.5") << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S1" << a4 << 1234 << 123.4 << "0.5" << ENTER
                                       << -1 << fora_200;
        // Leaving the field is held to the same rule as Return: no silent clamp to 200.0, and the
        // message still appears.
        QTest::newRow("TQ4 alarm 300, focus lost")
            << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S1" << a4 << 1234 << 123.4 << "300" << PERDE_FOCO << -1 << fora_200;
        // 120.55 lies inside the range but has two decimals, so the message is about the form of
        // the number. Rounding it to 1205 or 1206 would queue something the user did not type.
        QTest::newRow("TQ4 alarm 120.55")
            << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S1" << a4 << 1234 << 123.4 << "120.55" << RETURN << -1
            << "Valor inválido: digite um número de 1.0 a 200.0 com até 1 casa decimal";
        // The last character is the letter O. Dropping it would leave 12, a valid alarm far from
        // the 120 probably meant, so the entry is refused as a whole.
        QTest::newRow("TQ4 alarm 12O (letter)")
            << EQ_TQ4 << "doubleSpinBox_TQ4_ATA_S3" << Read_TQ4_ATA_S3 << 1234 << 123.4 << "12O" << RETURN << -1
            << "Valor inválido: digite um número de 1.0 a 200.0 com até 1 casa decimal";
        QTest::newRow("TQ4 trip 160") << EQ_TQ4 << "doubleSpinBox_TQ4_DTA_S2" << Read_TQ4_DTA_S2 << 1555 << 155.5
                                      << "160" << RETURN << 1600 << ok;
        // One step of 0.1 above the top, which catches a limit compared in whole degrees.
        QTest::newRow("TQ4 trip 200.1") << EQ_TQ4 << "doubleSpinBox_TQ4_DTA_S2" << Read_TQ4_DTA_S2 << 1555 << 155.5
                                        << "200.1" << RETURN << -1 << fora_200;
        QTest::newRow("TQ4 fan 85.5") << EQ_TQ4 << "doubleSpinBox_TQ4_TAR_S4" << Read_TQ4_TAR_S4 << 777 << 77.7
                                      << "85.5" << RETURN << 855 << ok;
        QTest::newRow("TQ4 fan 999") << EQ_TQ4 << "doubleSpinBox_TQ4_TAR_S4" << Read_TQ4_TAR_S4 << 777 << 77.7 << "999"
                                     << RETURN << -1 << fora_200;
        QTest::newRow("TQ4 alarm hysteresis 5.5")
            << EQ_TQ4 << "doubleSpinBox_TQ4_HDA" << Read_TQ4_HDA << 33 << 3.3 << "5.5" << RETURN << 55 << ok;
        // Hysteresis fields have limits of their own: 10.5 would be a good alarm temperature, yet
        // here it is past the top of 10.0.
        QTest::newRow("TQ4 alarm hysteresis 10.5") << EQ_TQ4 << "doubleSpinBox_TQ4_HDA" << Read_TQ4_HDA << 33 << 3.3
                                                   << "10.5" << RETURN << -1 << "Valor fora da faixa: 1.0 a 10.0";
        QTest::newRow("TQ4 alarm hysteresis 0.9") << EQ_TQ4 << "doubleSpinBox_TQ4_HDA" << Read_TQ4_HDA << 33 << 3.3
                                                  << "0.9" << RETURN << -1 << "Valor fora da faixa: 1.0 a 10.0";
        // 30 is the top of this field, while the alarm hysteresis of the same relay stops at 10.0,
        // so the two must not share a range.
        QTest::newRow("TQ4 fan hysteresis 30")
            << EQ_TQ4 << "doubleSpinBox_TQ4_HDR" << Read_TQ4_HDR << 44 << 4.4 << "30" << RETURN << 300 << ok;
        QTest::newRow("TQ4 fan hysteresis 31") << EQ_TQ4 << "doubleSpinBox_TQ4_HDR" << Read_TQ4_HDR << 44 << 4.4 << "31"
                                               << RETURN << -1 << "Valor fora da faixa: 1.0 a 30.0";
        // Delays are not scaled: 20 is queued as 20, not 200.
        QTest::newRow("TQ4 delay 20") << EQ_TQ4 << "spinBox_TQ4_TRD" << Read_TQ4_TRD << 7 << 7.0 << "20" << RETURN << 20
                                      << ok;
        // Zero is a valid delay and a valid queued value, which is why refusal is marked by -1 in
        // the table.
        QTest::newRow("TQ4 delay 0") << EQ_TQ4 << "spinBox_TQ4_TRD" << Read_TQ4_TRD << 7 << 7.0 << "0" << RETURN << 0
                                     << ok;
        QTest::newRow("TQ4 delay 25") << EQ_TQ4 << "spinBox_TQ4_TRD" << Read_TQ4_TRD << 7 << 7.0 << "25" << RETURN << -1
                                      << fora_trd;
        // "-1" is a well-formed whole number, so it gets the range message and not the one about
        // form.
        QTest::newRow("TQ4 delay -1") << EQ_TQ4 << "spinBox_TQ4_TRD" << Read_TQ4_TRD << 7 << 7.0 << "-1" << RETURN << -1
                                      << fora_trd;
        // A decimal in a whole-number field is an error of form, although 2.5 lies between 0 and
        // 20.
        QTest::newRow("TQ4 delay 2.5") << EQ_TQ4 << "spinBox_TQ4_TRD" << Read_TQ4_TRD << 7 << 7.0 << "2.5" << RETURN
                                       << -1 << "Valor inválido: digite um número inteiro de 0 a 20";

        // TQ3: alarm, trip, hysteresis, delay.
        QTest::newRow("TQ3 alarm 111.1") << EQ_TQ3 << "doubleSpinBox_TQ3_ATA_S2" << Read_TQ3_ATA_S2 << 1300 << 130.0
                                         << "111.1" << RETURN << 1111 << ok;
        QTest::newRow("TQ3 alarm 999") << EQ_TQ3 << "doubleSpinBox_TQ3_ATA_S2" << Read_TQ3_ATA_S2 << 1300 << 130.0
                                       << "999" << RETURN << -1 << fora_200;
        QTest::newRow("TQ3 trip 150") << EQ_TQ3 << "doubleSpinBox_TQ3_DTA_S3" << Read_TQ3_DTA_S3 << 1600 << 160.0
                                      << "150" << ENTER << 1500 << ok;
        QTest::newRow("TQ3 trip -60") << EQ_TQ3 << "doubleSpinBox_TQ3_DTA_S3" << Read_TQ3_DTA_S3 << 1600 << 160.0
                                      << "-60" << ENTER << -1 << fora_200;
        // Refusal on lost focus is tried on this model too, since each screen has its own fields.
        QTest::newRow("TQ3 trip 300, focus lost") << EQ_TQ3 << "doubleSpinBox_TQ3_DTA_S1" << Read_TQ3_DTA_S1 << 1600
                                                  << 160.0 << "300" << PERDE_FOCO << -1 << fora_200;
        QTest::newRow("TQ3 alarm hysteresis 2")
            << EQ_TQ3 << "doubleSpinBox_TQ3_HDA" << Read_TQ3_HDA << 50 << 5.0 << "2" << RETURN << 20 << ok;
        QTest::newRow("TQ3 alarm hysteresis 11") << EQ_TQ3 << "doubleSpinBox_TQ3_HDA" << Read_TQ3_HDA << 50 << 5.0
                                                 << "11" << RETURN << -1 << "Valor fora da faixa: 1.0 a 10.0";
        QTest::newRow("TQ3 delay 5") << EQ_TQ3 << "spinBox_TQ3_TRD" << Read_TQ3_TRD << 3 << 3.0 << "5" << RETURN << 5
                                     << ok;
        QTest::newRow("TQ3 delay 99") << EQ_TQ3 << "spinBox_TQ3_TRD" << Read_TQ3_TRD << 3 << 3.0 << "99" << RETURN << -1
                                      << fora_trd;

        // TQ9: offset 1000 on temperatures, negative degrees allowed down to -50.
        QTest::newRow("TQ9 alarm -40") << EQ_TQ9 << "doubleSpinBox_TQ9_ATA_S7" << Read_TQ9_ATA_S7 << 1734 << 73.4
                                       << "-40" << RETURN << 600 << ok;
        // The raw value is degrees times 10 plus 1000: 250 gives 2500 + 1000 = 3500.
        QTest::newRow("TQ9 alarm 250 (top)")
            << EQ_TQ9 << "doubleSpinBox_TQ9_ATA_S7" << Read_TQ9_ATA_S7 << 1734 << 73.4 << "250" << RETURN << 3500 << ok;
        // -60 would encode as 400, a perfectly positive raw value, so the refusal has to come from
        // the limit in degrees and not from the sign of the result.
        QTest::newRow("TQ9 alarm -60") << EQ_TQ9 << "doubleSpinBox_TQ9_ATA_S7" << Read_TQ9_ATA_S7 << 1734 << 73.4
                                       << "-60" << RETURN << -1 << fora_9;
        QTest::newRow("TQ9 alarm 999") << EQ_TQ9 << "doubleSpinBox_TQ9_ATA_S7" << Read_TQ9_ATA_S7 << 1734 << 73.4
                                       << "999" << RETURN << -1 << fora_9;
        // The bottom limit is accepted: -50 gives -500 + 1000 = 500.
        QTest::newRow("TQ9 trip -50 (bottom)")
            << EQ_TQ9 << "doubleSpinBox_TQ9_DTA_S9" << Read_TQ9_DTA_S9 << 2500 << 150.0 << "-50" << ENTER << 500 << ok;
        QTest::newRow("TQ9 trip 251") << EQ_TQ9 << "doubleSpinBox_TQ9_DTA_S9" << Read_TQ9_DTA_S9 << 2500 << 150.0
                                      << "251" << ENTER << -1 << fora_9;
        // Fan temperatures carry the offset as well: 95.5 gives 955 + 1000 = 1955.
        QTest::newRow("TQ9 fan group 1 95.5") << EQ_TQ9 << "doubleSpinBox_TQ9_TAR1_S1" << Read_TQ9_TAR1_S1 << 1900
                                              << 90.0 << "95.5" << RETURN << 1955 << ok;
        QTest::newRow("TQ9 fan group 1 300") << EQ_TQ9 << "doubleSpinBox_TQ9_TAR1_S1" << Read_TQ9_TAR1_S1 << 1900
                                             << 90.0 << "300" << PERDE_FOCO << -1 << fora_9;
        // One step below the bottom. It would encode as 499, next to the accepted 500.
        QTest::newRow("TQ9 fan group 2 -50.1") << EQ_TQ9 << "doubleSpinBox_TQ9_TAR2_S5" << Read_TQ9_TAR2_S5 << 1900
                                               << 90.0 << "-50.1" << RETURN << -1 << fora_9;
        QTest::newRow("TQ9 fan group 2 60") << EQ_TQ9 << "doubleSpinBox_TQ9_TAR2_S5" << Read_TQ9_TAR2_S5 << 1900 << 90.0
                                            << "60" << RETURN << 1600 << ok;
        // A hysteresis is a difference of temperatures and takes no offset: 0.1 is queued as 1,
        // not 1001.
        QTest::newRow("TQ9 alarm hysteresis 0.1")
            << EQ_TQ9 << "doubleSpinBox_TQ9_HDA" << Read_TQ9_HDA << 50 << 5.0 << "0.1" << RETURN << 1 << ok;
        // Zero is just under the 0.1 minimum of this model, whereas the other two start at 1.0.
        QTest::newRow("TQ9 alarm hysteresis 0") << EQ_TQ9 << "doubleSpinBox_TQ9_HDA" << Read_TQ9_HDA << 50 << 5.0 << "0"
                                                << RETURN << -1 << "Valor fora da faixa: 0.1 a 10.0";
        QTest::newRow("TQ9 alarm hysteresis -1") << EQ_TQ9 << "doubleSpinBox_TQ9_HDA" << Read_TQ9_HDA << 50 << 5.0
                                                 << "-1" << RETURN << -1 << "Valor fora da faixa: 0.1 a 10.0";
        QTest::newRow("TQ9 fan hysteresis 12.5")
            << EQ_TQ9 << "doubleSpinBox_TQ9_HDR" << Read_TQ9_HDR << 50 << 5.0 << "12.5" << RETURN << 125 << ok;
        QTest::newRow("TQ9 fan hysteresis 260")
            << EQ_TQ9 << "doubleSpinBox_TQ9_HDR" << Read_TQ9_HDR << 50 << 5.0 << "260" << RETURN << -1 << fora_9;
        QTest::newRow("TQ9 delay 12") << EQ_TQ9 << "spinBox_TQ9_TRD" << Read_TQ9_TRD << 3 << 3.0 << "12" << RETURN << 12
                                      << ok;
        QTest::newRow("TQ9 delay 21") << EQ_TQ9 << "spinBox_TQ9_TRD" << Read_TQ9_TRD << 3 << 3.0 << "21" << RETURN << -1
                                      << fora_trd;
    }
    void typed_entry() {
        QFETCH(int, device);
        QFETCH(QString, campo);
        QFETCH(int, slot);
        QFETCH(int, rele);
        QFETCH(double, rele_campo);
        QFETCH(QString, texto);
        QFETCH(int, fim);
        QFETCH(int, escrito);
        QFETCH(QString, mensagem);

        // The register is changed after the screens were drawn and no redraw follows. A refused
        // field can therefore show rele_campo only by reading the register again, not by going
        // back to the text it had before.
        Read_Registro_RS485[slot].Value = rele;
        // The base class is asked for because a row may name either kind of spin box. The
        // temporary byte array lives until the end of the statement, so the pointer stays valid
        // during the lookup.
        auto* caixa = Widget<QAbstractSpinBox>(janela(device), campo.toLatin1().constData());
        digita(caixa, texto);
        termina(caixa, fim);

        if (escrito >= 0) {
            // The read and write tables are indexed by the same slot, so one column is enough to
            // find both the relay's value and the pending write.
            QVERIFY(Write_Registro_RS485[slot].Pendente());
            QCOMPARE(Write_Registro_RS485[slot].Value.load(), escrito);
            // The read table takes the new value at once, before any relay has answered, so a
            // redraw from it shows the accepted entry and not the old one.
            QCOMPARE(Read_Registro_RS485[slot].Value.load(), escrito);
            QVERIFY(!mensagem_visivel(device));
            return;
        }
        // The whole write table is checked, not just this slot, so a refused entry that landed in
        // another register is caught as well.
        QVERIFY2(Pendentes().isEmpty(), qPrintable(Pendentes()));
        QVERIFY(mensagem_visivel(device));
        // Safe to dereference only because the check above has shown that the message exists.
        QCOMPARE(tela::Mensagem_Entrada(janela(device))->text(), No_Locale(mensagem, caixa));
        // QCOMPARE compares doubles with a relative tolerance, so 1234 / 10 matches 123.4 despite
        // binary rounding.
        QCOMPARE(Valor_Campo(caixa), rele_campo);  // the relay's value again
        QCOMPARE(Read_Registro_RS485[slot].Value.load(), rele);
        // The read entry has its own write flag, separate from the pending state of the write
        // table, and a refusal must leave it clear too.
        QVERIFY(!Read_Registro_RS485[slot].Write.load());
        termina(caixa, RETURN);  // finishing again sends nothing either
        QVERIFY2(Pendentes().isEmpty(), qPrintable(Pendentes()));
    }

    // Every set-point field of the three screens shows its range.
    void every_field_shows_its_range() {
        // When campos is above 1, prefixo is completed with 1 to campos; when it is 1, prefixo is
        // already the full widget name. texto is the range with '.' as decimal point.
        struct Faixa {
            int device;
            const char* prefixo;
            const char* texto;
            int campos;
        };
        const Faixa faixas[] = {
            {EQ_TQ3, "doubleSpinBox_TQ3_ATA_S", "1.0 a 200.0", 3},
            {EQ_TQ3, "doubleSpinBox_TQ3_DTA_S", "1.0 a 200.0", 3},
            {EQ_TQ3, "doubleSpinBox_TQ3_HDA", "1.0 a 10.0", 1},
            {EQ_TQ3, "spinBox_TQ3_TRD", "0 a 20", 1},
            {EQ_TQ4, "doubleSpinBox_TQ4_ATA_S", "1.0 a 200.0", 4},
            {EQ_TQ4, "doubleSpinBox_TQ4_DTA_S", "1.0 a 200.0", 4},
            {EQ_TQ4, "doubleSpinBox_TQ4_TAR_S", "1.0 a 200.0", 4},
            {EQ_TQ4, "doubleSpinBox_TQ4_HDA", "1.0 a 10.0", 1},
            {EQ_TQ4, "doubleSpinBox_TQ4_HDR", "1.0 a 30.0", 1},
            {EQ_TQ4, "spinBox_TQ4_TRD", "0 a 20", 1},
            {EQ_TQ9, "doubleSpinBox_TQ9_ATA_S", "-50.0 a 250.0", 9},
            {EQ_TQ9, "doubleSpinBox_TQ9_DTA_S", "-50.0 a 250.0", 9},
            {EQ_TQ9, "doubleSpinBox_TQ9_TAR1_S", "-50.0 a 250.0", 9},
            {EQ_TQ9, "doubleSpinBox_TQ9_TAR2_S", "-50.0 a 250.0", 9},
            {EQ_TQ9, "doubleSpinBox_TQ9_HDA", "0.1 a 10.0", 1},
            {EQ_TQ9, "doubleSpinBox_TQ9_HDR", "-50.0 a 250.0", 1},
            {EQ_TQ9, "spinBox_TQ9_TRD", "0 a 20", 1},
        };
        // Fields checked per screen, in the order TQ3, TQ4, TQ9. The table adds up to 8, 15 and
        // 39.
        int vistos[3] = {0, 0, 0};
        for (const Faixa& f : faixas) {
            for (int n = 1; n <= f.campos; ++n) {
                // "doubleSpinBox_TQ3_ATA_S" with campos 3 gives the names ending in S1, S2 and S3,
                // while "spinBox_TQ3_TRD" is used as it stands.
                const QString nome = QString::fromLatin1(f.prefixo) + (f.campos > 1 ? QString::number(n) : QString());
                auto* caixa = Widget<QAbstractSpinBox>(janela(f.device), nome.toLatin1().constData());
                const QString esperado = No_Locale(QStringLiteral("Faixa: ") + QLatin1String(f.texto), caixa);
                QCOMPARE(caixa->toolTip(), esperado);
                ++vistos[f.device == EQ_TQ3 ? 0 : f.device == EQ_TQ4 ? 1 : 2];
            }
        }
        // ... and the table above is every spin box of the screens.
        QCOMPARE(janela(EQ_TQ3)->findChildren<QAbstractSpinBox*>().size(), vistos[0]);
        // findChildren() searches the whole widget tree, so a spin box added to a screen without a
        // row in the table makes the count differ and the test fail.
        QCOMPARE(janela(EQ_TQ4)->findChildren<QAbstractSpinBox*>().size(), vistos[1]);
        QCOMPARE(janela(EQ_TQ9)->findChildren<QAbstractSpinBox*>().size(), vistos[2]);
    }

    // A refused entry leaves the field working: the next good one is queued,
    // also on the TQ3, whose redraw keeps an editing mark set.
    void refused_entry_then_good_one() {
        // The relay is made to look scanned and answering before the redraw, so that
        // Atualiza_tela_TQ3() fills the fields from the registers.
        app->Set_Scan_Equipamento_TQ3(true);
        app->Poll().Respondeu_TQ3 = true;  // it answers, and its indicator says so
        app->Tela(*Modelo_GUI_Do(EQ_TQ3)).Mostra_Online(true);
        Read_Registro_RS485[Read_TQ3_ST_SEN].Value = 7;
        Read_Registro_RS485[Read_TQ3_ATA_S1].Value = 1300;
        app->Atualiza_tela_TQ3();
        auto* caixa = Widget<QDoubleSpinBox>(janela(EQ_TQ3), "doubleSpinBox_TQ3_ATA_S1");
        // Confirms that the redraw really loads this field, 1300 being shown as 130.0. Otherwise
        // the later redraw would prove nothing.
        QCOMPARE(caixa->value(), 130.0);

        digita(caixa, "999");
        termina(caixa, RETURN);
        QVERIFY(mensagem_visivel(EQ_TQ3));
        // A redraw between the refusal and a second Return: neither may bring 999 back or queue
        // the value being shown.
        app->Atualiza_tela_TQ3();
        termina(caixa, RETURN);
        QVERIFY2(Pendentes().isEmpty(), qPrintable(Pendentes()));

        // The first message is closed by hand so that the last check of the test can only see one
        // raised by the good entry.
        tela::Mensagem_Entrada(janela(EQ_TQ3))->close();
        // 99 is also what 999 would become if its last digit were lost, so the check for no
        // pending write just before this matters: the 990 found below comes from this entry alone.
        digita(caixa, "99");
        termina(caixa, RETURN);
        QVERIFY(Write_Registro_RS485[Write_TQ3_ATA_S1].Pendente());
        QCOMPARE(Write_Registro_RS485[Write_TQ3_ATA_S1].Value.load(), 990);
        QVERIFY(!mensagem_visivel(EQ_TQ3));
    }

    // Closing the screen with a refused text in a field: nothing is queued and
    // no message appears once the window is gone.
    void window_closed_with_refused_text() {
        auto* caixa = Widget<QDoubleSpinBox>(janela(EQ_TQ4), "doubleSpinBox_TQ4_DTA_S1");
        // Set without a redraw, so the 150.0 expected at the end has to be read from the register
        // when the edit is dropped.
        Read_Registro_RS485[Read_TQ4_DTA_S1].Value = 1500;
        digita(caixa, "999");
        // The window is closed with the text still unfinished, and the focus loss is delivered
        // only afterwards. The field is used after the close, so closing must hide the window and
        // not delete its widgets.
        janela(EQ_TQ4)->close();
        termina(caixa, PERDE_FOCO);
        QVERIFY2(Pendentes().isEmpty(), qPrintable(Pendentes()));
        QVERIFY(!mensagem_visivel(EQ_TQ4));
        // The refused text is discarded even with the window closed, so 999 is not waiting in the
        // field when the screen is opened again.
        QCOMPARE(caixa->value(), 150.0);
    }
};

// Supplies a main() with a QApplication, which the widgets need. As the class with Q_OBJECT is
// defined in a .cpp, its moc output has to be included after it.
QTEST_MAIN(TestSetpointEntry)
#include "test_setpoint_entry.moc"
