// A program whose graph code is the module beside it (as the desktop programs
// take it) and finds no module there: the graph menu items say so, naming the
// module, and the rest of the program goes on.

#include "GuiTestSupport.h"

#include "Graficos.h"
#include "VisualizerApp.h"
#include "screens/Historico_TQ4.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using guitest::Widget;

namespace {

// The visible message box of the graph code's failure, or nullptr.
QMessageBox* Aviso_Graficos() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* caixa = qobject_cast<QMessageBox*>(w))
            if (caixa->objectName() == QLatin1String("Mensagem_Graficos") && caixa->isVisible())
                return caixa;
    return nullptr;
}

}  // namespace

class TestGraphModuleMissing : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;

private slots:
    void initTestCase() { ambiente = std::make_unique<guitest::AmbienteTemporario>(); }
    void cleanupTestCase() { ambiente.reset(); }

    void init() {
        guitest::Estado_Inicial();
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
    }
    void cleanup() {
        if (QMessageBox* caixa = Aviso_Graficos())
            delete caixa;
        app.reset();
    }

    void graph_menu_items_name_the_missing_module_data() {
        QTest::addColumn<int>("modelo");
        QTest::addColumn<QString>("acao");
        QTest::newRow("TQ3") << 3 << "actionGrafico_TQ3";
        QTest::newRow("TQ4") << 4 << "action_Grafico_TQ4";
        QTest::newRow("TQ9") << 9 << "actionGrafico_TQ9";
    }
    void graph_menu_items_name_the_missing_module() {
        QFETCH(int, modelo);
        QFETCH(QString, acao);
        QMainWindow* tela = modelo == 3 ? app->Tela_App_TQ3() : modelo == 4 ? app->Tela_App_TQ4() : app->Tela_App_TQ9();
        QVERIFY(Aviso_Graficos() == nullptr);
        Widget<QAction>(tela, acao.toLatin1().constData())->trigger();
        QMessageBox* caixa = Aviso_Graficos();
        QVERIFY2(caixa, "no message box for the graph menu item");
        QVERIFY2(caixa->text().contains(QLatin1String(NOME_MODULO_GRAFICOS)), qPrintable(caixa->text()));
        QVERIFY(!caixa->isModal());
        QCOMPARE(app->Graficos_Carregados(), nullptr);
    }

    // The TQ4 history opens with its table; the band graph's place names the module.
    void history_opens_without_its_band_graph() {
        Widget<QAction>(app->Tela_App_TQ4(), "action_Historico_TQ4")->trigger();
        QMainWindow* janela = app->Tela_TQ4_Historico();
        QVERIFY(janela->isVisible());
        QVERIFY(app->Historico().Grafico() == nullptr);
        auto* falta = Widget<QLabel>(janela, "Falta_Grafico_Faixas");
        QVERIFY2(falta->text().contains(QLatin1String(NOME_MODULO_GRAFICOS)), qPrintable(falta->text()));
        QVERIFY(Widget<QTableWidget>(janela, "Relatorio_Temeperatura_X_Tempo")->rowCount() > 0);
        // Opened again: still the one notice, no second one.
        janela->close();
        Widget<QAction>(app->Tela_App_TQ4(), "action_Historico_TQ4")->trigger();
        QCOMPARE(janela->findChildren<QLabel*>(QStringLiteral("Falta_Grafico_Faixas")).size(), 1);
    }
};

QTEST_MAIN(TestGraphModuleMissing)
#include "test_graph_module_missing.moc"
