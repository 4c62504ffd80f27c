// Qt's own dialogs and buttons under the programs' application object: in
// Portuguese, while every text of the programs' forms stays as written; and
// the export dialogs (a graph window's "Exportar CSV", the Modbus monitor's
// "Salvar") open in the Log folder, then in the folder of the last file saved.

#include "GuiTestSupport.h"

#include "Aplicacao_TQ.h"
#include "VisualizerApp.h"
#include "dialogs/Monitor_Modbus.h"
#include "graphs/Janelas_Grafico.h"
#include "records/LogArquivos.h"
#include "ui_Menssagem_error.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <filesystem>
#include <functional>
#include <memory>

using guitest::Widget;

namespace {

// What a file dialog showed, and the file typed into it.
struct Dialogo_Visto {
    QString pasta;
    QStringList textos;  // labels and buttons
};

// Answers the next file dialog by typing `arquivo` into it.
void Responde_Dialogo(const QString& arquivo, Dialogo_Visto& visto) {
    auto* tentativa = new QTimer;
    tentativa->setInterval(20);
    QObject::connect(tentativa, &QTimer::timeout, [tentativa, arquivo, &visto] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialogo = qobject_cast<QFileDialog*>(w);
            if (!dialogo || !dialogo->isVisible())
                continue;
            tentativa->stop();
            tentativa->deleteLater();
            visto.pasta = QDir(dialogo->directory().absolutePath()).canonicalPath();
            for (const char* nome : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                visto.textos << Widget<QLabel>(dialogo, nome)->text();
            for (QAbstractButton* b : Widget<QDialogButtonBox>(dialogo, "buttonBox")->buttons())
                visto.textos << b->text();
            Widget<QLineEdit>(dialogo, "fileNameEdit")->setText(arquivo);
            static_cast<QDialog*>(dialogo)->accept();
            return;
        }
    });
    tentativa->start();
}

}  // namespace

class TestDialogosQt : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::filesystem::path base;

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        base = std::filesystem::path(ambiente->path().toStdString()) / "base";
        tq::records::Set_Diretorio_Registros(base);
    }
    void cleanupTestCase() {
        tq::records::Set_Diretorio_Registros({});
        ambiente.reset();
    }

    void qt_buttons_speak_portuguese() {
        QMessageBox pergunta(QMessageBox::Question, QStringLiteral("Warning..."), QStringLiteral("Fechar o gráfico?"),
                             QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(pergunta.button(QMessageBox::Yes)->text(), QStringLiteral("&Sim"));
        QCOMPARE(pergunta.button(QMessageBox::No)->text(), QString::fromUtf8("&Não"));
        QDialogButtonBox botoes(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        QCOMPARE(botoes.button(QDialogButtonBox::Save)->text(), QStringLiteral("Salvar"));
        QCOMPARE(botoes.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
    }

    // Every text of every form is looked up in its form's context, as the
    // generated code does: none of them is translated.
    void the_forms_keep_their_texts() {
        int textos = 0;
        QStringList traduzidos;
        QDirIterator formularios(QStringLiteral(TQ_FORMS_DIR), {QStringLiteral("*.ui")});
        while (formularios.hasNext()) {
            QFile arquivo(formularios.next());
            QVERIFY(arquivo.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&arquivo);
            QString classe;
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("class") && classe.isEmpty()) {
                    classe = xml.readElementText();
                } else if (xml.name() == QLatin1String("string")) {
                    const QString texto = xml.readElementText();
                    if (texto.isEmpty())
                        continue;
                    ++textos;
                    const QByteArray fonte = texto.toUtf8();
                    const QString dito = QCoreApplication::translate(classe.toUtf8().constData(), fonte.constData());
                    if (dito != texto)
                        traduzidos << classe + QStringLiteral(": ") + texto + QStringLiteral(" -> ") + dito;
                }
            }
            QVERIFY2(!xml.hasError(), qPrintable(arquivo.fileName()));
        }
        QVERIFY(textos > 500);
        QVERIFY2(traduzidos.isEmpty(), qPrintable(traduzidos.join(QLatin1Char('\n'))));

        // The communication error window's own buttons among them.
        guitest::Estado_Inicial();
        VisualizerApp app;
        app.timer->stop();
        app.Show_Tela_Error_Comunicacao(EQ_TQ4);
        QCOMPARE(Widget<QPushButton>(app.Tela_Error(), "pushButton_Error_Yes")->text(), QStringLiteral("Yes"));
        QCOMPARE(Widget<QPushButton>(app.Tela_Error(), "pushButton_Error_No")->text(), QStringLiteral("No"));
        app.Exit_Tela_Error();
    }

    void export_dialogs_open_in_the_log_folder_then_in_the_last_one_used() {
        guitest::Estado_Inicial();
        supervisorio_Modbus().Set_SerialEnable(COM_RS485);
        VisualizerApp app;
        app.timer->stop();
        const QString log = QString::fromStdString((base / "Log").u8string());
        const QString outra = ambiente->path() + QStringLiteral("/relatorios");
        QVERIFY(QDir().mkpath(outra));

        app.Scan_Equipamento(true);
        app.Abre_Grafico_TQ(EQ_TQ4);
        QAction* csv = Widget<QAction>(app.Grafico(EQ_TQ4)->Janela(), "actionExportar_CSV");
        Dialogo_Visto primeiro;
        Responde_Dialogo(outra + QStringLiteral("/grafico.csv"), primeiro);
        csv->trigger();
        QCOMPARE(primeiro.pasta, QDir(log).canonicalPath());
        for (const char* texto : {"Procurar em:", "&Nome do arquivo:", "Arquivos do tipo:", "&Salvar", "Cancelar"})
            QVERIFY2(primeiro.textos.contains(QString::fromUtf8(texto)), qPrintable(primeiro.textos.join('|')));
        QVERIFY(QFileInfo::exists(outra + QStringLiteral("/grafico.csv")));

        // The monitor's save opens where the graph's export went.
        app.Show_Monitor();
        Dialogo_Visto segundo;
        Responde_Dialogo(outra + QStringLiteral("/monitor.txt"), segundo);
        Widget<QPushButton>(app.Monitor().Janela(), "pushButton_Salvar")->click();
        QCOMPARE(segundo.pasta, QDir(outra).canonicalPath());
        QVERIFY(QFileInfo::exists(outra + QStringLiteral("/monitor.txt")));
        app.Scan_Equipamento(false);
    }
};

// The application object the programs make, not QTest's plain one.
int main(int argc, char** argv) {
    Aplicacao_TQ app(argc, argv);
    TestDialogosQt teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_dialogos_qt.moc"
