// The relay screens' status bars offscreen, on the three models' real screens:
// an unacknowledged alarm shows its field without making the window any wider,
// the message counter keeps room for six digits, nothing of the bar falls out of
// it, and the central area's lowest panel is not covered by the bar.

#include "GuiTestSupport.h"

#include "Indicadores.h"
#include "Modelos_GUI.h"
#include "Supervisao_Alarmes.h"
#include "VisualizerApp.h"
#include "registers/Equipamentos.h"
#include "relay/Transicoes_Alarme.h"
#include "screens/Tela_Rele.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The width a line edit has for its text, as it lays the text out when painting.
int Largura_Texto(QLineEdit* campo) {
    QStyleOptionFrame opcao;
    opcao.initFrom(campo);
    opcao.rect = campo->contentsRect();
    opcao.lineWidth = campo->hasFrame() ? campo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opcao, campo) : 0;
    const QRect area = campo->style()->subElementRect(QStyle::SE_LineEditContents, &opcao, campo);
    const QMargins m = campo->textMargins();
    return area.width() - m.left() - m.right() - 2 * 2;
}

// The failure register of the model.
int Slot_Falha(int device) {
    const tq::alarmes::Modelo_Alarmes* m = tq::alarmes::Modelo_Alarmes_De(device);
    for (int r = 0; r < m->n_registros; ++r)
        if (m->registros[static_cast<std::size_t>(r)].tipo == tq::alarmes::Tipo_Evento::Falha)
            return m->registros[static_cast<std::size_t>(r)].slot;
    return -1;
}

// Lets the window take the size its layout asks for.
void Assenta(QMainWindow* janela) {
    QApplication::processEvents();
    janela->layout()->activate();
    QApplication::processEvents();
}

}  // namespace

class TestStatusBar : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        supervisorio_Modbus().Set_SerialEnable("None");
    }
    void cleanupTestCase() { ambiente.reset(); }

    void alarme_nao_alarga_a_janela_data() {
        QTest::addColumn<int>("device");
        QTest::newRow("TQ3") << int(EQ_TQ3);
        QTest::newRow("TQ4") << int(EQ_TQ4);
        QTest::newRow("TQ9") << int(EQ_TQ9);
    }
    void alarme_nao_alarga_a_janela() {
        QFETCH(int, device);
        guitest::Estado_Inicial();
        for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n)
            Registra_Falha_Leitura(n);
        VisualizerApp app;
        app.timer->stop();
        const Modelo_GUI& m = *Modelo_GUI_Do(device);
        QMainWindow* janela = app.Tela(m).Janela();
        janela->show();
        QVERIFY(QTest::qWaitForWindowExposed(janela));
        Assenta(janela);
        const int largura = janela->width();
        const QString nome = QString::fromLatin1(m.nome);

        // 999999 answers on the counter ("Msg. Rx"), and a failed sensor: one alarm.
        auto* contador = guitest::Widget<QLineEdit>(janela, qPrintable(QStringLiteral("lineEdit_Status_") + nome));
        guitest::Widget<QComboBox>(janela, qPrintable(QStringLiteral("comboBox_StatSuper") + nome))
            ->setCurrentIndex(SEL_MSG_RX);
        m.Msg_RX->store(999999);
        app.Scan_Equipamento(true);
        app.Em_Scan(m, true);
        app.Atualiza_Estatistica(device);
        Registra_Leitura(Slot_Falha(device), 0b1);
        app.Alarmes().Passo(1765800000.0);
        Assenta(janela);

        auto* alarmes = guitest::Widget<QLabel>(janela, qPrintable(QStringLiteral("label_Alarmes_") + nome));
        QCOMPARE(alarmes->text(), QStringLiteral("1 alarme ativo não reconhecido"));
        QCOMPARE(alarmes->toolTip(), alarmes->text());
        QVERIFY(alarmes->isVisible());
        QCOMPARE(janela->width(), largura);

        // The counter's six digits are all in sight.
        QCOMPARE(contador->text(), QStringLiteral("999999"));
        QVERIFY2(Largura_Texto(contador) >= contador->fontMetrics().horizontalAdvance(contador->text()),
                 qPrintable(QStringLiteral("counter %1 px wide").arg(contador->width())));

        // Every field of the bar lies in it, the alarm's with room for its count at least.
        QStatusBar* barra = janela->statusBar();
        for (QWidget* w : barra->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isVisible() && !w->geometry().isEmpty())
                QVERIFY2(barra->rect().contains(w->geometry()), qPrintable(w->objectName()));
        }
        QVERIFY(alarmes->width() >= alarmes->fontMetrics().horizontalAdvance(QStringLiteral("1 alarme")));

        // The central area shows all it holds above the bar (the TQ4's form fixes its window's least size).
        QWidget* central = janela->centralWidget();
        for (QWidget* w : central->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isVisible() && device != EQ_TQ4)
                QVERIFY2(central->rect().contains(w->geometry()), qPrintable(w->objectName()));
        }
        if (device != EQ_TQ4)
            QVERIFY(central->geometry().bottom() < barra->geometry().top());

        // Acknowledged: the field empties, the window stays as it was.
        app.Alarmes().Lista().Reconhece_Todas();
        app.Alarmes().Atualiza_Barras();
        QApplication::processEvents();
        QCOMPARE(alarmes->text(), QString());
        QCOMPARE(janela->width(), largura);
        app.Scan_Equipamento(false);
    }
};

QTEST_MAIN(TestStatusBar)
#include "test_status_bar.moc"
