// The communication settings window and the poll-timing window offscreen,
// driven through their widgets: opening stops a scan against a real TCP server,
// the port list, "Salvar" and the exact Config.Conf it writes, refused input,
// failed saves, and the timing cells reaching the register table.

#include "GuiTestSupport.h"

#include "ModbusPeers.h"
#include "VisualizerApp.h"

#include "ui_Configuration.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using guitest::Widget;
namespace fs = std::filesystem;

namespace {

// The settings a first run has, in memory and in the file.
void Configuracao_Padrao(Supervisorio_Modbus& l) {
    l.Set_SerialPort("COM1");
    l.Set_BaudRate(57600);
    l.Set_Parity(2);
    l.Set_StopBits(1);
    l.Set_DataBits(8);
    l.Set_TimeOut(DEFAULT_TIMEOUT);
    l.Set_Address_TQ3(3);
    l.Set_Address_TQ4(1);
    l.Set_Address_TQ9(7);
    l.FirebaseApiKey = DEFAULT_FIREBASE_API_KEY;
    l.FirebaseMac_ID = DEFAULT_FIREBASE_MAC_ID;
    l.FirebaseProjectId = DEFAULT_FIREBASE_PROJECT_ID;
    l.FirebaseAddress = 1;
    l.Set_TCP_IP(DEFAULT_ADDRESS_TCP);
    l.Set_PORT_TCP_IP(DEFAULT_PORT_TCP);
    l.TCPAddress = 1;
    l.Set_SerialEnable(COM_RS485);
    l.Set_Pulling_RS485("600");
    l.Set_Pulling_Firebaise(60);
    l.Set_Pulling_TCP(10);
    l.Set_Retries_Comunicacao(10);
    l.TimeStamp_Firebase_ESP = 0;
    l.TimeStamp_Firebase_Device = 0;
}

QByteArray Le_Arquivo(const fs::path& caminho) {
    QFile f(QString::fromStdString(caminho.u8string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Junta(const std::vector<std::string>& linhas) {
    QByteArray texto;
    for (const std::string& l : linhas)
        texto += QByteArray::fromStdString(l) + CONF_LINE_END;
    return texto;
}

}  // namespace

// Stands in for the desktop's browser: records the addresses it is asked to open.
class Navegador : public QObject {
    Q_OBJECT
public:
    QList<QUrl> abertos;
public slots:
    void abre(const QUrl& url) { abertos << url; }
};

class TestDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;

    Supervisorio_Modbus& link() { return supervisorio_Modbus(); }
    QMainWindow* janela() { return app->Tela_App_Config(); }
    Ui_Configuration& ui() { return *app->App_Config(); }
    QByteArray arquivo() { return Le_Arquivo(link().Get_Path_Conf_Full()); }
    void Salvar() { QTest::mouseClick(ui().pushButton_Salvar, Qt::LeftButton); }
    // A click on a group box's check, where the operator clicks it.
    void Clica_Grupo(QGroupBox* grupo) { QTest::mouseClick(grupo, Qt::LeftButton, {}, QPoint(8, 8)); }
    static void Digita(QLineEdit* campo, const QString& texto) {
        campo->clear();
        QTest::keyClicks(campo, texto);
    }

    QTableWidget* tabela_tempo() { return Widget<QTableWidget>(app->Config_Time(), "Tabela_Time"); }
    void Celula(int linha, int coluna, const QString& texto) { tabela_tempo()->item(linha, coluna)->setText(texto); }
    QString Texto_Celula(int linha, int coluna) { return tabela_tempo()->item(linha, coluna)->text(); }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        Set_Escala_Pausas(0.01);
    }
    void cleanupTestCase() { ambiente.reset(); }

    void init() {
        Configuracao_Padrao(link());
        QVERIFY(link().Write_Config_Comunicacao());
        guitest::Estado_Inicial();
        link().viewError(0);
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
    }
    void cleanup() {
        if (app) {
            app->Set_Scan_Stop();
            QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000);
        }
        app.reset();
    }

    // ---------------------------------------------------------------- opening

    void opening_from_the_tq4_screen_stops_a_running_scan() {
        ModbusTcpPeer servidor;
        link().Set_SerialEnable(COM_TCP);
        link().Set_TCP_IP("127.0.0.1");
        link().Set_PORT_TCP_IP(servidor.port());
        link().Set_Pulling_TCP(0);
        app->Start_Stop_Device(EQ_TQ4);
        QVERIFY(app->Scan_Equipamento());
        QVERIFY(servidor.waitForRequests(2, 30.0));
        link().TimeStamp_Firebase_ESP = 1700000000000LL;
        link().TimeStamp_Firebase_Device = 1700000000001LL;

        guitest::CapturaConsole console;
        Widget<QAction>(app->Tela_App_TQ4(), "actionComunicao_TQ4")->trigger();
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(janela()->isVisible());
        QCOMPARE(janela()->windowTitle(), QString("Port Comm"));
        QCOMPARE(link().TimeStamp_Firebase_ESP.load(), 0LL);
        QCOMPARE(link().TimeStamp_Firebase_Device.load(), 0LL);
        QCOMPARE(console.conta("Status da Porta Com:"), 1);
        // The TCP group is the mode in force; the address fields show the TQ4's.
        QVERIFY(ui().groupBox_TCP_IP->isChecked());
        QVERIFY(!ui().groupBox_RS485->isChecked());
        QVERIFY(!ui().lineEditPollTime->isEnabled());
        QCOMPARE(ui().spinBoxAddress_IP->value(), 1);

        // The worker winds down and the server hears nothing more.
        QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000);
        const std::size_t ouvidos = servidor.requestCount();
        QTest::qWait(300);
        QCOMPARE(servidor.requestCount(), ouvidos);

        ui().lineEdit_IP_Address->setText("127.0.0.1");
        Salvar();
        QVERIFY(!janela()->isVisible());
        QVERIFY(!app->Scan_Equipamento());
        QVERIFY(!app->Worker_Ativo());
        QCOMPARE(app->Workers_Iniciados(), 1);
    }

    void every_opening_builds_a_fresh_form() {
        app->Show_Tela_Configuracao(EQ_TQ4);
        QPointer<QLineEdit> antigo = ui().lineEdit_IP_Address;
        antigo->setText("10.1.1.1");  // discarded by closing without "Salvar"
        janela()->close();
        app->Show_Tela_Configuracao(EQ_TQ4);
        QVERIFY(antigo.isNull());
        QCOMPARE(janela()->findChildren<QLineEdit*>("lineEdit_IP_Address").size(), 1);
        QCOMPARE(ui().lineEdit_IP_Address->text(), QString(DEFAULT_ADDRESS_TCP));
        // One binding of "Salvar": one save, one line with the cloud address.
        guitest::CapturaConsole console;
        Salvar();
        QCOMPARE(console.conta("1"), 1);
    }

    void port_list_keeps_a_saved_port_that_is_absent() {
        link().Set_SerialPort("COM77");
        QVERIFY(link().Write_Config_Comunicacao());
        link().Set_SerialPort("COM1");  // the list shows what the file says
        app->Show_Tela_Configuracao(EQ_TQ4);
        QComboBox* portas = ui().comboBoxComPort;
        QVERIFY(portas->count() >= 2);
        QCOMPARE(portas->itemText(0), QString("None"));
        QCOMPARE(portas->itemText(1), QString("COM77"));
        QCOMPARE(portas->currentText(), QString("COM77"));
        // Only ports the system lists follow.
        QStringList sistema;
        for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
            sistema << p.portName();
        for (int i = 2; i < portas->count(); ++i)
            QVERIFY2(sistema.contains(portas->itemText(i)), qPrintable(portas->itemText(i)));

        Salvar();
        QCOMPARE(link().Get_SerialPort(), std::string("COM77"));
    }

    void a_short_file_is_rewritten_from_the_settings_on_opening() {
        {
            QFile f(QString::fromStdString(link().Get_Path_Conf_Full().u8string()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("-> Serial\nCOM9\n57600\n");
        }
        app->Show_Tela_Configuracao(EQ_TQ4);
        QCOMPARE(link().Read_Conf_Salva().size(), std::size_t(25));
        QCOMPARE(ui().comboBoxComPort->currentText(), QString("COM1"));
        QCOMPARE(ui().lineEdit_Mac_ID->text(), QString(DEFAULT_FIREBASE_MAC_ID));
        QCOMPARE(ui().lineEdit_ApiKey->echoMode(), QLineEdit::Password);
    }

    // ---------------------------------------------------------------- saving

    void salvar_writes_the_exact_file_and_the_address_reaches_the_register_table() {
        app->Show_Tela_Configuracao(EQ_TQ4);
        Ui_Configuration& f = ui();
        QCOMPARE(f.lineEdit_Pulling_RS485->text(), QString("600"));
        QCOMPARE(f.lineEdit_Pulling_TCP->text(), QString("10"));
        QCOMPARE(f.lineEdit_Pulling_Firebase->text(), QString("60"));

        f.comboBoxBaudRate->setCurrentText("9600");
        f.comboBoxParity->setCurrentText("Impar");
        f.comboBoxStopBits->setCurrentText("1");
        Digita(f.lineEditPollTime, "0.5");
        Digita(f.lineEdit_Pulling_RS485, "750");
        f.spinBoxAddress->setValue(12);
        Clica_Grupo(f.groupBox_TCP_IP);  // the TCP fields become editable
        Digita(f.lineEdit_IP_Address, "10.0.0.5");
        Digita(f.lineEdit_Port, "1502");
        Digita(f.lineEdit_Pulling_TCP, "5");
        f.spinBoxAddress_IP->setValue(13);
        Clica_Grupo(f.groupBox_Firebase);
        Digita(f.lineEdit_ApiKey, "AIzaSyA1b2C3d4E5f6G7h8I9j0KlMnOpQrStUvW");
        Digita(f.lineEdit_Mac_ID, "AA:BB:CC:DD:EE:FF");
        Digita(f.lineEdit_ProjectId, "subestacao-norte");
        f.spinBoxAddress_Firebase->setValue(14);
        Digita(f.lineEdit_Pulling_Firebase, "30");
        f.spinBox_Error_Retries->setValue(5);
        Clica_Grupo(f.groupBox_RS485);  // back to the serial mode
        QCOMPARE(link().Get_SerialEnable(), std::string(COM_RS485));

        guitest::CapturaConsole console;
        Salvar();
        QVERIFY(!janela()->isVisible());
        QCOMPARE(console.conta("14"), 1);

        const QByteArray esperado = Junta({"-> Serial",
                                           "COM1",
                                           "9600",
                                           "1",
                                           "0",
                                           "8",
                                           "0.5",
                                           "3",
                                           "12",
                                           "7",
                                           "",
                                           "-> Firebase",
                                           "AIzaSyA1b2C3d4E5f6G7h8I9j0KlMnOpQrStUvW",
                                           "AA:BB:CC:DD:EE:FF",
                                           "subestacao-norte",
                                           "14",
                                           "",
                                           "-> TCP IP",
                                           "10.0.0.5",
                                           "1502",
                                           "13",
                                           "",
                                           "-> Comunicacao",
                                           "COM_RS485",
                                           "750",
                                           "30",
                                           "5",
                                           "5"});
        QCOMPARE(arquivo(), esperado);

        QCOMPARE(link().Get_Address_TQ4(), 12);
        QCOMPARE(link().viewAddress.load(), 12);
        for (int n = Read_TQ4; n <= Read_TQ4_FIRMWARE; ++n)
            QCOMPARE(Read_Registro_RS485[n].Address.load(), 12);
        for (int n = Write_TQ4; n <= Write_TQ4_FIRMWARE; ++n)
            QCOMPARE(Write_Registro_RS485[n].Address.load(), 12);
        QCOMPARE(Read_Registro_RS485[Read_TQ3].Address.load(), 3);  // the other models keep theirs

        // The next start of the program takes the same settings from the file.
        Supervisorio_Modbus reiniciado(fs::path(ambiente->path().toStdString()));
        QCOMPARE(Junta({}) + QByteArray::fromStdString([&] {
                     std::string t;
                     for (const auto& l : reiniciado.List_Setup_Comunicacion())
                         t += l;
                     return t;
                 }()),
                 esperado);
        QCOMPARE(reiniciado.Get_TimeOut(), 0.5);
        QCOMPARE(reiniciado.Get_Address_TQ4(), 12);
    }

    void the_model_address_comes_from_the_field_of_the_mode_in_force() {
        struct Caso {
            int device;
            const char* grupo;  // group box clicked after opening (nullptr: none)
            int cliques;
            const char* modo;
            int endereco;
        };
        const Caso casos[] = {
            {EQ_TQ3, nullptr, 0, COM_RS485, 21},
            {EQ_TQ9, "groupBox_TCP_IP", 1, COM_TCP, 22},
            {EQ_TQ4, "groupBox_Firebase", 1, COM_FIREBASE, 23},
            // The group already checked: no mode; the serial field, changed, still
            // carries the model's unit address.
            {EQ_TQ9, "groupBox_RS485", 1, "None", 21},
            {EQ_TQ4, "groupBox_RS485", 1, "None", 21},
            {EQ_TQ3, "groupBox_TCP_IP", 2, "None", 21},
        };
        for (const Caso& c : casos) {
            Configuracao_Padrao(link());
            app->Show_Tela_Configuracao(c.device);
            Ui_Configuration& f = ui();
            for (int i = 0; i < c.cliques; ++i)
                Clica_Grupo(Widget<QGroupBox>(janela(), c.grupo));
            // The click chooses; the mode in force changes at "Salvar" only.
            QCOMPARE(link().Get_SerialEnable(), std::string(COM_RS485));
            int checados = 0;
            for (QGroupBox* g : {f.groupBox_RS485, f.groupBox_TCP_IP, f.groupBox_Firebase})
                checados += g->isChecked();
            QCOMPARE(checados, std::string(c.modo) == "None" ? 0 : 1);
            f.spinBoxAddress->setValue(21);
            f.spinBoxAddress_IP->setValue(22);
            f.spinBoxAddress_Firebase->setValue(23);
            Salvar();
            QVERIFY(!janela()->isVisible());
            QCOMPARE(link().Get_SerialEnable(), std::string(c.modo));
            const Modelo_GUI& m = *Modelo_GUI_Do(c.device);
            QCOMPARE((link().*m.Get_Address)(), c.endereco);
            QCOMPARE(link().TCPAddress, 22);
            QCOMPARE(link().FirebaseAddress.load(), 23);
            const auto linhas = link().Read_Conf_Salva();
            QCOMPARE(linhas.at(20), std::string(c.modo));
            // Every window shows and keeps the poll periods in force.
            QCOMPARE(linhas.at(21), std::string("600"));
            QCOMPARE(linhas.at(22), std::string("60"));
            QCOMPARE(linhas.at(23), std::string("10"));
        }
    }

    void closing_without_salvar_leaves_the_mode_and_the_file() {
        struct Caso {
            int device;
            const char* grupo;
            int cliques;
        };
        const Caso casos[] = {
            {EQ_TQ9, "groupBox_TCP_IP", 1},
            {EQ_TQ4, "groupBox_Firebase", 1},
            {EQ_TQ3, "groupBox_RS485", 1},  // the mode in force unchecked: no mode
            {EQ_TQ9, "groupBox_TCP_IP", 2},
            {0, "groupBox_TCP_IP", 1},
        };
        const QByteArray antes = arquivo();
        for (const Caso& c : casos) {
            app->Show_Tela_Configuracao(c.device);
            for (int i = 0; i < c.cliques; ++i)
                Clica_Grupo(Widget<QGroupBox>(janela(), c.grupo));
            QVERIFY(!ui().groupBox_RS485->isChecked());
            janela()->close();
            QCOMPARE(link().Get_SerialEnable(), std::string(COM_RS485));
            QCOMPARE(arquivo(), antes);
            // The next opening shows the mode in force, and saving keeps it.
            app->Show_Tela_Configuracao(c.device);
            QVERIFY(ui().groupBox_RS485->isChecked());
            QVERIFY(!ui().groupBox_TCP_IP->isChecked());
            QVERIFY(!ui().groupBox_Firebase->isChecked());
            janela()->close();
        }
        app->Show_Tela_Configuracao(EQ_TQ4);
        Salvar();
        QCOMPARE(link().Get_SerialEnable(), std::string(COM_RS485));
        QCOMPARE(link().Read_Conf_Salva().at(20), std::string(COM_RS485));
    }

    void a_poll_period_that_is_empty_or_no_number_keeps_the_period_in_force() {
        struct Caso {
            const char* grupo;  // checked: the field's own group
            const char* campo;
            const char* texto;
        };
        const Caso casos[] = {
            {"groupBox_RS485", "lineEdit_Pulling_RS485", ""},
            {"groupBox_RS485", "lineEdit_Pulling_RS485", "rapido"},
            {"groupBox_RS485", "lineEdit_Pulling_RS485", "6 00"},
            {"groupBox_TCP_IP", "lineEdit_Pulling_TCP", ""},
            {"groupBox_TCP_IP", "lineEdit_Pulling_TCP", "dez"},
            {"groupBox_TCP_IP", "lineEdit_Pulling_TCP", "1.5"},
            {"groupBox_Firebase", "lineEdit_Pulling_Firebase", ""},
            {"groupBox_Firebase", "lineEdit_Pulling_Firebase", "sessenta"},
        };
        // Each period: the line of Config.Conf and the value in force before the
        // opening, which the TQ3 window shows and keeps.
        const struct {
            const char* campo;
            int linha;
            std::function<std::string()> valor;
            const char* anterior;
        } periodos[] = {
            {"lineEdit_Pulling_RS485", 21, [this] { return link().Get_Pulling_RS485(); }, "650"},
            {"lineEdit_Pulling_Firebase", 22, [this] { return std::to_string(link().Get_Pulling_Firebaise()); }, "45"},
            {"lineEdit_Pulling_TCP", 23, [this] { return std::to_string(link().Get_Pulling_TCP()); }, "7"},
        };
        for (const Caso& c : casos) {
            Configuracao_Padrao(link());
            link().Set_Pulling_RS485("650");
            link().Set_Pulling_Firebaise(45);
            link().Set_Pulling_TCP(7);
            app->Show_Tela_Configuracao(EQ_TQ3);  // no validators
            auto* grupo = Widget<QGroupBox>(janela(), c.grupo);
            if (!grupo->isChecked())
                Clica_Grupo(grupo);
            Widget<QLineEdit>(janela(), c.campo)->setText(QString::fromUtf8(c.texto));
            Salvar();
            const QString caso = QString("%1 = \"%2\"").arg(c.campo, c.texto);
            QVERIFY2(!janela()->isVisible(), qPrintable(caso + ": " + ui().label_Mensagem->text()));
            const auto linhas = link().Read_Conf_Salva();
            QCOMPARE(linhas.size(), std::size_t(25));
            for (const auto& p : periodos) {
                const std::string esperado = p.anterior;
                QVERIFY2(p.valor() == esperado, qPrintable(caso + " -> " + p.campo));
                QVERIFY2(linhas.at(p.linha) == esperado, qPrintable(caso + " -> line " + QString::number(p.linha)));
            }
        }
    }

    void without_a_model_no_relay_address_is_written() {
        link().TCPAddress = 4;
        link().FirebaseAddress = 5;
        app->Show_Tela_Error_Comunicacao(0);
        auto* pergunta = Widget<QLabel>(app->Tela_Error(), "label_Texto");
        // The question is read whole.
        QVERIFY(pergunta->wordWrap() ? pergunta->heightForWidth(pergunta->width()) <= pergunta->height()
                                     : pergunta->sizeHint().width() <= pergunta->width());
        QTest::mouseClick(Widget<QPushButton>(app->Tela_Error(), "pushButton_Error_Yes"), Qt::LeftButton);
        QVERIFY(janela()->isVisible());
        QVERIFY(!app->Tela_Error()->isVisible());
        QVERIFY(!ui().spinBoxAddress->isEnabled());
        QCOMPARE(ui().spinBoxAddress_IP->value(), 4);
        QCOMPARE(ui().spinBoxAddress_Firebase->value(), 5);
        QCOMPARE(ui().lineEdit_Pulling_RS485->text(), QString("600"));
        Salvar();
        QVERIFY(!janela()->isVisible());
        QCOMPARE(link().Get_Address_TQ3(), 3);
        QCOMPARE(link().Get_Address_TQ4(), 1);
        QCOMPARE(link().Get_Address_TQ9(), 7);
        QCOMPARE(link().TCPAddress, 4);
        QCOMPARE(link().FirebaseAddress.load(), 5);

        // From the error window with a model: that model's address is shown.
        app->Show_Tela_Error_Comunicacao(EQ_TQ9);
        QTest::mouseClick(Widget<QPushButton>(app->Tela_Error(), "pushButton_Error_Yes"), Qt::LeftButton);
        QVERIFY(ui().spinBoxAddress->isEnabled());
        QCOMPARE(ui().spinBoxAddress->value(), 7);
    }

    void what_the_part_lets_through_is_saved_with_its_fallbacks() {
        link().Set_Pulling_RS485("650");
        link().Set_BaudRate(115200);  // not in the list: shown and kept as it is
        app->Show_Tela_Configuracao(EQ_TQ4);
        Ui_Configuration& f = ui();
        QCOMPARE(f.comboBoxBaudRate->currentText(), QString("115200"));
        f.lineEdit_Port->setText("porta");         // not a number: 502
        f.lineEdit_Pulling_RS485->clear();         // empty: the serial period stays
        f.lineEdit_ApiKey->clear();                // empty cloud identity: the placeholder
        f.lineEdit_ProjectId->setText(" Sub 1 ");  // blanks around stay
        Salvar();
        QVERIFY2(!janela()->isVisible(), qPrintable(app->App_Config()->label_Mensagem->text()));
        QCOMPARE(link().Get_PORT_TCP_IP(), 502);
        QCOMPARE(link().Get_BaudRate_Valor(), 115200);
        QCOMPARE(link().Get_Pulling_RS485(), std::string("650"));
        QCOMPARE(link().FirebaseApiKey.get(), std::string(DEFAULT_FIREBASE_API_KEY));
        const auto linhas = link().Read_Conf_Salva();
        QCOMPARE(linhas.size(), std::size_t(25));  // nothing shifted
        QCOMPARE(linhas[11], std::string(DEFAULT_FIREBASE_API_KEY));
        QCOMPARE(linhas[13], std::string(" Sub 1 "));
        QCOMPARE(linhas[17], std::string("502"));
        QCOMPARE(linhas[21], std::string("650"));

        // The TQ4's poll fields take digits only.
        app->Show_Tela_Configuracao(EQ_TQ4);
        Digita(ui().lineEdit_Pulling_RS485, "-7.5a");
        QCOMPARE(ui().lineEdit_Pulling_RS485->text(), QString("75"));
    }

    void bad_input_in_the_checked_group_is_refused_with_a_message_and_nothing_changes() {
        struct Caso {
            const char* grupo;  // checked before saving: the field's own group
            const char* campo;
            const char* texto;
            const char* mensagem;  // part of the message shown
        };
        const Caso casos[] = {
            {"groupBox_TCP_IP", "lineEdit_IP_Address", "192.168.1", "não é um endereço IP"},
            {"groupBox_TCP_IP", "lineEdit_IP_Address", "192.168.1.256", "não é um endereço IP"},
            {"groupBox_TCP_IP", "lineEdit_IP_Address", "servidor", "não é um endereço IP"},
            {"groupBox_TCP_IP", "lineEdit_IP_Address", "", "não é um endereço IP"},
            {"groupBox_TCP_IP", "lineEdit_IP_Address", " 10.0.0.1", "não é um endereço IP"},
            {"groupBox_TCP_IP", "lineEdit_IP_Address", "010.0.0.1", "não é um endereço IP"},
            {"groupBox_TCP_IP", "lineEdit_Port", "0", "de 1 a 65535"},
            {"groupBox_TCP_IP", "lineEdit_Port", "65536", "de 1 a 65535"},
            {"groupBox_TCP_IP", "lineEdit_Port", "-502", "de 1 a 65535"},
            {"groupBox_RS485", "lineEdit_Pulling_RS485", "-600", "Polling (ms)"},
            {"groupBox_TCP_IP", "lineEdit_Pulling_TCP", "-10", "Polling (Seg.) TCP/IP"},
            {"groupBox_Firebase", "lineEdit_Pulling_Firebase", "-60", "Polling (Seg.) Firebase"},
            {"groupBox_RS485", "lineEditPollTime", "rapido", "Time Out (s)"},
            {"groupBox_RS485", "lineEditPollTime", "0,5", "Time Out (s)"},
            {"groupBox_RS485", "lineEditPollTime", "", "Time Out (s)"},
            {"groupBox_RS485", "lineEditPollTime", "0", "Time Out (s)"},
            {"groupBox_RS485", "lineEditPollTime", "-1", "Time Out (s)"},
            {"groupBox_RS485", "lineEditPollTime", "3600", "Time Out (s)"},
            {"groupBox_Firebase", "lineEdit_ApiKey", "AIzaSy\nA1b2", "quebra de linha"},
            {"groupBox_Firebase", "lineEdit_Mac_ID", "AA:BB:CC:DD:EE:FF\r", "quebra de linha"},
            {"groupBox_Firebase", "lineEdit_ProjectId", "sub\nestacao", "quebra de linha"},
        };
        const QByteArray antes = arquivo();
        const auto configuracao = link().List_Setup_Comunicacion();
        for (const Caso& c : casos) {
            // The TQ3 window has no validators: what is typed reaches the check.
            app->Show_Tela_Configuracao(EQ_TQ3);
            auto* grupo = Widget<QGroupBox>(janela(), c.grupo);
            if (!grupo->isChecked())
                Clica_Grupo(grupo);
            auto* campo = Widget<QLineEdit>(janela(), c.campo);
            QVERIFY(campo->isEnabled());
            campo->setText(QString::fromUtf8(c.texto));
            for (QSpinBox* endereco : {ui().spinBoxAddress, ui().spinBoxAddress_IP, ui().spinBoxAddress_Firebase})
                endereco->setValue(99);
            Salvar();
            const QString caso = QString("%1 = \"%2\"").arg(c.campo, c.texto);
            QVERIFY2(janela()->isVisible(), qPrintable(caso));
            QVERIFY2(ui().label_Mensagem->isVisibleTo(janela()), qPrintable(caso));
            QVERIFY2(ui().label_Mensagem->text().contains(QString::fromUtf8(c.mensagem)),
                     qPrintable(caso + ": " + ui().label_Mensagem->text()));
            QCOMPARE(arquivo(), antes);
            // Nothing handed over, the mode chosen with the group included.
            QVERIFY2(link().List_Setup_Comunicacion() == configuracao, qPrintable(caso));
            QCOMPARE(link().Get_Address_TQ3(), 3);
            QCOMPARE(Read_Registro_RS485[Read_TQ3].Address.load(), 3);
        }

        // Corrected, the same window saves and the message goes.
        ui().lineEdit_ProjectId->setText("subestacao");
        Salvar();
        QVERIFY(!janela()->isVisible());
        QVERIFY(!ui().label_Mensagem->isVisibleTo(janela()));
        QCOMPARE(link().Get_Address_TQ3(), 99);
        QCOMPARE(link().Get_SerialEnable(), std::string(COM_FIREBASE));
    }

    void a_field_of_an_unchecked_group_holds_no_save_back() {
        struct Caso {
            const char* nome;
            const char* modo;               // in force: its group is checked
            std::function<void()> salvo;    // a setting in force before the opening
            const char* campo;              // a field of another group (nullptr: none)
            const char* texto;              // ... as the operator left it
            std::function<bool()> mantido;  // the setting in force stays
        };
        const Caso casos[] = {
            {"saved host name", COM_RS485, [this] { link().Set_TCP_IP("plc-norte.local"); }, nullptr, nullptr,
             [this] { return link().Get_TCP_IP() == "plc-norte.local"; }},
            {"saved time-out out of range", COM_TCP, [this] { link().Set_TimeOut(120.0); }, nullptr, nullptr,
             [this] { return link().Get_TimeOut() == 120.0; }},
            {"time-out no number", COM_FIREBASE, {}, "lineEditPollTime", "abc",
             [this] { return link().Get_TimeOut() == DEFAULT_TIMEOUT; }},
            {"TCP port out of range", COM_RS485, {}, "lineEdit_Port", "65536",
             [this] { return link().Get_PORT_TCP_IP() == DEFAULT_PORT_TCP; }},
            {"IP address empty", COM_FIREBASE, {}, "lineEdit_IP_Address", "",
             [this] { return link().Get_TCP_IP() == DEFAULT_ADDRESS_TCP; }},
            {"negative TCP period", COM_RS485, {}, "lineEdit_Pulling_TCP", "-5",
             [this] { return link().Get_Pulling_TCP() == 10; }},
            {"negative serial period", COM_TCP, {}, "lineEdit_Pulling_RS485", "-600",
             [this] { return link().Get_Pulling_RS485() == "600"; }},
            {"line break in the gateway identifier", COM_TCP, {}, "lineEdit_Mac_ID", "AA:BB\nCC",
             [this] { return link().FirebaseMac_ID == DEFAULT_FIREBASE_MAC_ID; }},
        };
        for (const Caso& c : casos) {
            Configuracao_Padrao(link());
            link().Set_SerialEnable(c.modo);
            if (c.salvo)
                c.salvo();
            QVERIFY2(link().Write_Config_Comunicacao(), c.nome);
            app->Show_Tela_Configuracao(EQ_TQ3);
            if (c.campo) {
                auto* campo = Widget<QLineEdit>(janela(), c.campo);
                QVERIFY2(!campo->isEnabled(), c.nome);  // greyed out
                campo->setText(QString::fromUtf8(c.texto));
            }
            for (QSpinBox* endereco : {ui().spinBoxAddress, ui().spinBoxAddress_IP, ui().spinBoxAddress_Firebase})
                endereco->setValue(99);
            const QByteArray antes = arquivo();
            Salvar();
            if (c.campo) {
                // First the window says, under the field's group, what will not
                // be saved, and saves nothing; a second "Salvar" saves the rest.
                auto* campo = Widget<QLineEdit>(janela(), c.campo);
                QLabel* aviso = nullptr;
                for (const auto& [grupo, linha] : {std::pair{ui().groupBox_RS485, ui().label_Aviso_RS485},
                                                   std::pair{ui().groupBox_TCP_IP, ui().label_Aviso_TCP_IP},
                                                   std::pair{ui().groupBox_Firebase, ui().label_Aviso_Firebase}}) {
                    if (grupo->isAncestorOf(campo))
                        aviso = linha;
                    else
                        QVERIFY2(!linha->isVisibleTo(janela()), c.nome);
                }
                QVERIFY2(aviso && janela()->isVisible() && aviso->isVisibleTo(janela()), c.nome);
                QVERIFY2(aviso->text().contains(QString::fromUtf8("Não será gravado")), qPrintable(aviso->text()));
                QTRY_VERIFY2(aviso->geometry().top() > campo->parentWidget()->geometry().bottom(), c.nome);
                QVERIFY2(ui().label_Mensagem->text().contains(QString::fromUtf8("Salvar\" de novo")),
                         qPrintable(ui().label_Mensagem->text()));
                QCOMPARE(arquivo(), antes);
                QCOMPARE(link().Get_Address_TQ3(), 3);
                Salvar();
            }
            QVERIFY2(!janela()->isVisible(), qPrintable(QString(c.nome) + ": " + ui().label_Mensagem->text()));
            QVERIFY2(c.mantido(), c.nome);
            QCOMPARE(link().Get_SerialEnable(), std::string(c.modo));
            QCOMPARE(link().Get_Address_TQ3(), 99);
            const auto linhas = link().Read_Conf_Salva();
            QCOMPARE(linhas.size(), std::size_t(25));
            QCOMPARE(linhas.at(7), std::string("99"));
        }
    }

    void a_failed_save_tells_the_operator_and_keeps_the_old_file() {
        const fs::path pasta = link().Get_Path_Conf();
        const fs::path temporario = fs::path(link().Get_Path_Conf_Full()) += ".tmp";
        const QByteArray antes = arquivo();

        struct Falha {
            const char* nome;
            std::function<void()> prepara;
            std::function<void()> desfaz;
        };
        const Falha falhas[] = {
            {"read-only folder",
             [&] {
                 ::chmod(pasta.c_str(), 0555);
                 // root writes into any folder: the file the writer makes is
                 // then taken by a folder of the same name.
                 if (::access(pasta.c_str(), W_OK) == 0)
                     fs::create_directory(temporario);
             },
             [&] {
                 ::chmod(pasta.c_str(), 0755);
                 std::error_code ec;
                 fs::remove(temporario, ec);
             }},
            {"disk full",
             [&] {
                 if (::access("/dev/full", W_OK) != 0)
                     QSKIP("/dev/full is not available");
                 fs::create_symlink("/dev/full", temporario);
             },
             [&] {
                 std::error_code ec;
                 fs::remove(temporario, ec);
             }},
        };
        for (const Falha& falha : falhas) {
            app->Show_Tela_Configuracao(EQ_TQ4);
            ui().spinBoxAddress->setValue(42);
            falha.prepara();
            Salvar();
            falha.desfaz();
            QVERIFY2(janela()->isVisible(), falha.nome);
            QVERIFY2(ui().label_Mensagem->text().contains(QString("Não foi possível gravar")), falha.nome);
            QVERIFY2(
                ui().label_Mensagem->text().contains(QString::fromStdString(link().Get_Path_Conf_Full().u8string())),
                falha.nome);
            QCOMPARE(arquivo(), antes);
            QVERIFY2(!fs::exists(fs::symlink_status(temporario)), falha.nome);
        }

        // The operator can save again once the folder takes the file.
        Salvar();
        QVERIFY(!janela()->isVisible());
        QCOMPARE(link().Read_Conf_Salva().at(8), std::string("42"));
    }

    // ---------------------------------------------------------------- web site

    void web_site_opens_in_the_browser_or_says_it_could_not() {
        Navegador navegador;
        QDesktopServices::setUrlHandler("https", &navegador, "abre");
        app->Abre_Web_site();
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(navegador.abertos, QList<QUrl>{QUrl(QString::fromLatin1(SITE_FABRICANTE))});
        // The About dialog's site label opens the same address.
        app->Sobre_Equipamento(EQ_TQ4);
        QVERIFY(Widget<QLabel>(app->Tela_Sobre(), "label_Web")->openExternalLinks());

        // This offscreen platform has no browser: the operator is told.
        if (!QStandardPaths::findExecutable("xdg-open").isEmpty())
            QSKIP("a desktop URL opener is installed; the no-browser case cannot be shown here");
        QString titulo, texto;
        QTimer::singleShot(0, this, [&] {
            if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                titulo = caixa->windowTitle();
                texto = caixa->text();
                caixa->accept();
            }
        });
        app->Abre_Web_site();
        QCOMPARE(titulo, QString("Open Url"));
        QCOMPARE(texto, QString("Could not open url"));
    }

    // ---------------------------------------------------------------- poll timing

    void poll_timing_shows_the_slots_and_applies_what_is_typed() {
        app->Show_Config_Time();
        QVERIFY(app->Config_Time()->isVisible());
        QTableWidget* t = tabela_tempo();
        const char* cabecalhos[] = {"Endereço", "Equipamento", "TimeOut\n(ms)", "Inter Msg\n(ms)",
                                    "Inter Device\n (ms)"};
        const int larguras[] = {65, 260, 70, 70, 90};
        const QFontMetrics fonte(t->horizontalHeader()->font());
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(t->horizontalHeaderItem(c)->text(), QString::fromUtf8(cabecalhos[c]));
            QCOMPARE(t->columnWidth(c), larguras[c]);
            // The fixed widths hold every header line.
            for (const QString& parte : t->horizontalHeaderItem(c)->text().split('\n'))
                QVERIFY2(fonte.horizontalAdvance(parte.trimmed()) + 6 <= larguras[c], qPrintable(parte));
        }
        for (int l = 0; l < 3; ++l)
            QVERIFY(!t->isRowHidden(l) && t->rowViewportPosition(l) + t->rowHeight(l) <= t->viewport()->height());
        const char* nomes[] = {"Relé de Proteção Térmica TQ3", "Relé de Proteção Térmica TQ4",
                               "Relé de Proteção Térmica TQ9"};
        for (int l = 0; l < 3; ++l) {
            QCOMPARE(Texto_Celula(l, 0), QString("0%1").arg(l + 3));
            QCOMPARE(Texto_Celula(l, 1), QString::fromUtf8(nomes[l]));
            QVERIFY(!(t->item(l, 1)->flags() & Qt::ItemIsEditable));
            QVERIFY(t->item(l, 3)->flags() & Qt::ItemIsEditable);
            QCOMPARE(Texto_Celula(l, 2), QString("1000"));
            QCOMPARE(Texto_Celula(l, 3), QString("2"));  // template 0.002 s
            QCOMPARE(Texto_Celula(l, 4), QString("500"));
        }

        auto todos = [](int de, int ate, std::atomic<double> Read_Registro::*campo, double valor) {
            for (int n = de; n <= ate; ++n)
                if ((Read_Registro_RS485[n].*campo).load() != valor)
                    return false;
            return true;
        };

        guitest::CapturaConsole console;
        Celula(1, 3, "25");
        QVERIFY(todos(Read_TQ4, Read_TQ4_FIRMWARE, &Read_Registro::Sleep, 0.025));
        QVERIFY(todos(Read_TQ3, Read_TQ3_FIRMWARE, &Read_Registro::Sleep, 0.002));
        QCOMPARE(Texto_Celula(1, 3), QString("25"));
        QCOMPARE(console.conta("linha: 1, Coluna: 3, Valor: 0.025"), 1);

        Celula(1, 3, "20.7");  // the cell shows whole milliseconds, the fraction is applied
        QCOMPARE(Texto_Celula(1, 3), QString("20"));
        QVERIFY(std::fabs(Read_Registro_RS485[Read_TQ4].Sleep.load() - 0.0207) < 1e-12);
        QCOMPARE(console.conta("linha: 1, Coluna: 3, Valor: 0.0207"), 1);

        Celula(2, 4, "750");
        QVERIFY(todos(Read_TQ9, Read_TQ9_ST_FALHA, &Read_Registro::Inter_Device, 0.75));
        Celula(0, 2, "1500");
        QVERIFY(todos(Read_TQ3, Read_TQ3_FIRMWARE, &Read_Registro::TimeOut, 1.5));

        // Refused: the "Inter Msg" cell returns to the value in force, the
        // others keep the text; nothing is applied.
        Celula(2, 3, "abc");
        QCOMPARE(Texto_Celula(2, 3), QString("2.0"));
        Celula(1, 3, "-5");
        QCOMPARE(Texto_Celula(1, 3), QString("20.7"));
        Celula(0, 4, "lento");
        QCOMPARE(Texto_Celula(0, 4), QString("lento"));
        Celula(2, 2, "-1");
        QCOMPARE(Texto_Celula(2, 2), QString("-1"));
        Celula(0, 4, "9e9");  // a pause that would hold the worker for months
        QVERIFY(todos(Read_TQ9, Read_TQ9_ST_FALHA, &Read_Registro::Sleep, 0.002));
        QVERIFY(todos(Read_TQ4, Read_TQ4_FIRMWARE, &Read_Registro::Sleep, 0.0207));
        QVERIFY(todos(Read_TQ3, Read_TQ3_FIRMWARE, &Read_Registro::Inter_Device, 0.5));
        QVERIFY(todos(Read_TQ9, Read_TQ9_ST_FALHA, &Read_Registro::TimeOut, Read_Registro_Dic.TimeOut));

        // Reopening shows the slots again and keeps the time-out column.
        Read_Registro_RS485[Read_TQ3].Inter_Device = 0.029;  // 28.999... ms in binary
        app->Config_Time()->close();
        app->Show_Config_Time();
        QCOMPARE(Texto_Celula(1, 3), QString("20"));
        QCOMPARE(Texto_Celula(2, 4), QString("750"));
        QCOMPARE(Texto_Celula(0, 4), QString("29"));
        QCOMPARE(Texto_Celula(0, 2), QString("1500"));
        QCOMPARE(Texto_Celula(2, 2), QString("-1"));
        // Reopening adds no second binding: one edit, one line.
        Celula(0, 3, "30");
        QCOMPARE(console.conta("linha: 0, Coluna: 3, Valor: 0.03"), 1);
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
