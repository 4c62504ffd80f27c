// The communication settings window as each program opens it, against a real
// Config.Conf: every field shows the saved value and an opening saved without
// a change rewrites the file byte for byte, for every program and mode; and
// "Yes" on the error window of a link that really failed (a serial port that
// is not there, a TCP port nobody listens on) opens the settings of the relay
// whose scan it was, with its address editable.

#include "GuiTestSupport.h"

#include "ModbusPeers.h"
#include "Modelos_GUI.h"
#include "VisualizerApp.h"

#include "ui_Configuration.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using guitest::Widget;

namespace {

QByteArray Junta(const std::vector<std::string>& linhas) {
    QByteArray texto;
    for (const std::string& l : linhas)
        texto += QByteArray::fromStdString(l) + CONF_LINE_END;
    return texto;
}

// A site's Config.Conf, far from every default and from the form's texts.
// `fora_das_listas`: a baud rate the list lacks, a retry count and a unit
// address outside the fields' ranges (a hand-edited file).
QByteArray Arquivo_Do_Site(const char* modo, bool fora_das_listas) {
    return Junta({"-> Serial",
                  "/dev/ttyTQ7",
                  fora_das_listas ? "115200" : "9600",
                  "1",
                  "0",
                  "8",
                  "0.25",
                  "5",
                  fora_das_listas ? "255" : "6",
                  "8",
                  "",
                  "-> Firebase",
                  "AIzaSyB-site_0123456789abcdefghij",
                  "0C:B8:15:AA:BB:CC",
                  "subestacao-sul",
                  "2",
                  "",
                  "-> TCP IP",
                  "10.20.30.40",
                  "1502",
                  "4",
                  "",
                  "-> Comunicacao",
                  modo,
                  "750",
                  "45",
                  "7",
                  fora_das_listas ? "0" : "4"});
}

}  // namespace

class TestConfiguracao : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;

    Supervisorio_Modbus& link() { return supervisorio_Modbus(); }
    QMainWindow* janela() { return app->Tela_App_Config(); }
    Ui_Configuration& ui() { return *app->App_Config(); }
    QString caminho_conf() { return QString::fromStdString(link().Get_Path_Conf_Full().u8string()); }
    QByteArray arquivo() {
        QFile f(caminho_conf());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Grava_Arquivo(const QByteArray& texto) {
        QFile f(caminho_conf());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(texto), texto.size());
    }
    void Salvar() { QTest::mouseClick(ui().pushButton_Salvar, Qt::LeftButton); }
    void Espera_Fim_Do_Worker() { QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000); }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        Set_Escala_Pausas(0.01);
    }
    void cleanupTestCase() { ambiente.reset(); }

    void init() {
        guitest::Estado_Inicial();
        link().viewError(0);
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
    }
    void cleanup() {
        if (app) {
            app->Set_Scan_Stop();
            Espera_Fim_Do_Worker();
        }
        app.reset();
    }

    // Each program opens the window from its own menu; the home screen from
    // its button, without a relay.
    void saving_an_unchanged_window_rewrites_config_conf_byte_for_byte() {
        struct Programa {
            const char* nome;
            int device;
            std::function<void()> abre;
        };
        const Programa programas[] = {
            {"Doza_TQ3", EQ_TQ3, [this] { Widget<QAction>(app->Tela_App_TQ3(), "action_Comunicacao")->trigger(); }},
            {"Doza_TQ4", EQ_TQ4, [this] { Widget<QAction>(app->Tela_App_TQ4(), "actionComunicao_TQ4")->trigger(); }},
            {"Doza_TQ9", EQ_TQ9, [this] { Widget<QAction>(app->Tela_App_TQ9(), "actionComunicao_TQ9")->trigger(); }},
            {"Software_TQ", 0, [this] { Widget<QPushButton>(app->tela_escolha(), "Button_Start_Config")->click(); }},
        };
        const char* modos[] = {COM_RS485, COM_TCP, COM_FIREBASE, "None"};
        for (const bool fora_das_listas : {false, true}) {
            for (const char* modo : modos) {
                for (const Programa& p : programas) {
                    const QString caso = QString("%1, %2%3").arg(p.nome, modo, fora_das_listas ? ", out of lists" : "");
                    const QByteArray salvo = Arquivo_Do_Site(modo, fora_das_listas);
                    Grava_Arquivo(salvo);
                    QVERIFY2(link().Aplica_Config(link().Read_Conf_Salva()) == 0, qPrintable(caso));

                    p.abre();
                    QVERIFY2(janela()->isVisible(), qPrintable(caso));
                    Ui_Configuration& f = ui();
                    // Every field shows the saved value.
                    QCOMPARE(f.comboBoxComPort->currentText(), QString("/dev/ttyTQ7"));
                    QCOMPARE(f.comboBoxBaudRate->currentText(), fora_das_listas ? QString("115200") : QString("9600"));
                    QCOMPARE(f.comboBoxParity->currentText(), QString("Impar"));
                    QCOMPARE(f.comboBoxStopBits->currentText(), QString("1"));
                    QCOMPARE(f.lineEditPollTime->text(), QString("0.25"));
                    QCOMPARE(f.lineEdit_Pulling_RS485->text(), QString("750"));
                    QCOMPARE(f.lineEdit_IP_Address->text(), QString("10.20.30.40"));
                    QCOMPARE(f.lineEdit_Port->text(), QString("1502"));
                    QCOMPARE(f.lineEdit_Pulling_TCP->text(), QString("7"));
                    QCOMPARE(f.spinBoxAddress_IP->value(), 4);
                    QCOMPARE(f.lineEdit_ApiKey->text(), QString("AIzaSyB-site_0123456789abcdefghij"));
                    QCOMPARE(f.lineEdit_Mac_ID->text(), QString("0C:B8:15:AA:BB:CC"));
                    QCOMPARE(f.lineEdit_ProjectId->text(), QString("subestacao-sul"));
                    QCOMPARE(f.spinBoxAddress_Firebase->value(), 2);
                    QCOMPARE(f.lineEdit_Pulling_Firebase->text(), QString("45"));
                    // A mode that is none of the three leaves the form's serial group checked.
                    const bool serial = std::string(modo) == COM_RS485 || std::string(modo) == "None";
                    if (p.device != 0) {
                        QVERIFY2(f.spinBoxAddress->isEnabled() == serial, qPrintable(caso));
                        const int endereco = (link().*Modelo_GUI_Do(p.device)->Get_Address)();
                        QCOMPARE(f.spinBoxAddress->value(), std::min(endereco, 254));
                    }
                    QVERIFY2(f.groupBox_RS485->isChecked() == serial, qPrintable(caso));
                    QVERIFY2(f.groupBox_TCP_IP->isChecked() == (std::string(modo) == COM_TCP), qPrintable(caso));
                    QVERIFY2(f.groupBox_Firebase->isChecked() == (std::string(modo) == COM_FIREBASE), qPrintable(caso));

                    Salvar();
                    QVERIFY2(!janela()->isVisible(), qPrintable(caso + ": " + f.label_Mensagem->text()));
                    QVERIFY2(arquivo() == salvo, qPrintable(caso + ":\n" + QString::fromUtf8(arquivo())));
                }
            }
        }
    }

    // What the operator does change is saved, and only that.
    void a_changed_field_is_saved_and_the_others_stay() {
        const QByteArray salvo = Arquivo_Do_Site(COM_RS485, false);
        Grava_Arquivo(salvo);
        QCOMPARE(link().Aplica_Config(link().Read_Conf_Salva()), 0);
        app->Show_Tela_Configuracao(EQ_TQ9);
        ui().lineEdit_Pulling_RS485->setText("900");
        ui().spinBoxAddress->setValue(9);
        Salvar();
        QVERIFY(!janela()->isVisible());
        QList<QByteArray> linhas = salvo.split('\n');
        QCOMPARE(linhas[9].trimmed(), QByteArray("8"));  // Address-TQ9
        linhas[9].replace("8", "9");
        linhas[24].replace("750", "900");  // PollRS485
        QCOMPARE(arquivo(), linhas.join('\n'));
        QCOMPARE(link().Get_Address_TQ9(), 9);
        QCOMPARE(link().FirebaseAddress.load(), 2);
        QCOMPARE(link().TCPAddress, 4);

        // In the cloud mode the cloud address field carries the relay's address.
        app->Show_Tela_Configuracao(EQ_TQ9);
        QTest::mouseClick(ui().groupBox_Firebase, Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(ui().groupBox_Firebase->isChecked());
        ui().spinBoxAddress_Firebase->setValue(12);
        Salvar();
        QVERIFY(!janela()->isVisible());
        QCOMPARE(link().Get_SerialEnable(), std::string(COM_FIREBASE));
        QCOMPARE(link().FirebaseAddress.load(), 12);
        QCOMPARE(link().Get_Address_TQ9(), 12);
        QCOMPARE(link().TCPAddress, 4);
        QCOMPARE(link().Get_Address_TQ3(), 5);
    }

    // The relay screen's start control scans its relay over a link that
    // cannot be made; the error window's "Yes" opens that relay's settings.
    void yes_on_a_failed_links_error_window_opens_the_settings_of_its_relay() {
        int porta_fechada = 0;
        {
            ModbusTcpPeer fechado;  // a free port with nobody listening once it is gone
            porta_fechada = fechado.port();
        }
        const std::string sem_porta = QDir::current().filePath("sem_porta_serial").toStdString();
        struct Enlace {
            const char* nome;
            const char* modo;
            const char* campo;  // the address field of the mode
        };
        const Enlace enlaces[] = {
            {"serial port that is not there", COM_RS485, "spinBoxAddress"},
            {"TCP port nobody listens on", COM_TCP, "spinBoxAddress_IP"},
        };
        for (const Enlace& e : enlaces) {
            for (const Modelo_GUI& m : Modelos_GUI()) {
                const int Device = m.Device;
                const QString caso = QString("%1, model %2").arg(e.nome).arg(Device);
                // A fresh program per relay: one relay program scans its one relay.
                cleanup();
                init();
                Grava_Arquivo(Arquivo_Do_Site(e.modo, false));
                QCOMPARE(link().Aplica_Config(link().Read_Conf_Salva()), 0);
                link().Set_SerialPort(sem_porta);
                link().Set_TCP_IP("127.0.0.1");
                link().Set_PORT_TCP_IP(porta_fechada);
                QVERIFY(link().Write_Config_Comunicacao());
                const int endereco = (link().*m.Get_Address)();

                app->Start_Stop_Device(Device);
                QTRY_VERIFY2_WITH_TIMEOUT(app->Tela_Error()->isVisible(), qPrintable(caso), 60000);
                Espera_Fim_Do_Worker();
                QTest::mouseClick(Widget<QPushButton>(app->Tela_Error(), "pushButton_Error_Yes"), Qt::LeftButton);
                QVERIFY2(janela()->isVisible(), qPrintable(caso));
                QVERIFY2(ui().spinBoxAddress->isEnabled() == (std::string(e.modo) == COM_RS485), qPrintable(caso));
                QCOMPARE(ui().spinBoxAddress->value(), endereco);

                // The address is corrected from there.
                Widget<QSpinBox>(janela(), e.campo)->setValue(endereco + 10);
                Salvar();
                QVERIFY2(!janela()->isVisible(), qPrintable(caso + ": " + ui().label_Mensagem->text()));
                QVERIFY2((link().*m.Get_Address)() == endereco + 10, qPrintable(caso));
                const int linha_conf = 7 + m.indice;  // Address-TQ3, -TQ4, -TQ9
                QVERIFY2(link().Read_Conf_Salva().at(linha_conf) == std::to_string(endereco + 10), qPrintable(caso));
                // The failed scan left no relay in the scan.
                QVERIFY2(!app->Scan_Equipamento() && !app->Varrendo(Device), qPrintable(caso));
            }
        }
    }
};

QTEST_MAIN(TestConfiguracao)
#include "test_configuracao.moc"
