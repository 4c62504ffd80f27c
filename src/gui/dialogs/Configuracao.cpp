#include "dialogs/Configuracao.h"

#include "Imagem.h"
#include "VisualizerApp.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "modbus/Transportes.h"
#include "registers/Equipamentos.h"
#include "ui_Configuration.h"

#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Saved entries the window reads from Config.Conf (non-empty lines from 0).
constexpr int ENTRADA_PORTA = 1;
constexpr int ENTRADA_API_KEY = 11;
constexpr int ENTRADA_MAC_ID = 12;
constexpr int ENTRADA_PROJECT_ID = 13;
// Fewer saved entries than this and the file is rewritten from the settings.
constexpr int ENTRADAS_MINIMAS = 17;

// Longest response time-out the window accepts: the worker waits this long
// for every silent relay, and a stop waits for the wait in progress.
constexpr double TIMEOUT_MAXIMO = 60.0;

// How the window reaches a model's unit address.
struct Endereco_Modelo {
    int Device;
    int (Supervisorio_Modbus::*Get_Address)() const;
    void (Supervisorio_Modbus::*Set_Address)(int);
    void (*Configura_Endereco)(int);
};

const std::array<Endereco_Modelo, 3> ENDERECOS = {{
    {EQ_TQ3, &Supervisorio_Modbus::Get_Address_TQ3, &Supervisorio_Modbus::Set_Address_TQ3, &Configura_Endereco_TQ3},
    {EQ_TQ4, &Supervisorio_Modbus::Get_Address_TQ4, &Supervisorio_Modbus::Set_Address_TQ4, &Configura_Endereco_TQ4},
    {EQ_TQ9, &Supervisorio_Modbus::Get_Address_TQ9, &Supervisorio_Modbus::Set_Address_TQ9, &Configura_Endereco_TQ9},
}};

const Endereco_Modelo* Endereco_Do(int Device) {
    for (const Endereco_Modelo& e : ENDERECOS)
        if (e.Device == Device)
            return &e;
    return nullptr;
}

std::string Texto(const QString& s) { return s.toStdString(); }

// A line break (or any other control character) would split the value over
// two lines of Config.Conf and shift every later entry.
bool Tem_Quebra(const QString& texto) {
    for (QChar c : texto)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

// Four decimal numbers 0 to 255 joined by dots, without blanks or leading zeros.
bool Endereco_IPv4(const QString& texto) {
    const QStringList partes = texto.split(QLatin1Char('.'));
    if (partes.size() != 4)
        return false;
    for (const QString& p : partes) {
        if (p.isEmpty() || p.size() > 3 || (p.size() > 1 && p.startsWith(QLatin1Char('0'))))
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

// What Config.Conf keeps for a cloud identity field left empty: an empty value
// line would be dropped on reading and shift the entries after it.
std::string Identidade(const QString& campo, const char* padrao) {
    return campo.isEmpty() ? std::string(padrao) : Texto(campo);
}

}  // namespace

Janela_Configuracao::Janela_Configuracao(VisualizerApp& app) : app_(app), link_(app.Link()) {}

Janela_Configuracao::~Janela_Configuracao() {
    // The form only points into the window: drop the window first.
    janela_.reset();
    ui_.reset();
}

QMainWindow* Janela_Configuracao::Janela() {
    if (!janela_) {
        janela_ = std::make_unique<QMainWindow>();
        janela_->setObjectName(QStringLiteral("Tela_App_Config"));
        janela_->setWindowTitle(QStringLiteral("Port Comm"));
        janela_->setWindowIcon(Icone_Imagem("Imagem/128.png"));
        janela_->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    }
    return janela_.get();
}

QString Janela_Configuracao::Mensagem() const { return ui_ ? ui_->label_Mensagem->text() : QString(); }

void Janela_Configuracao::Mostra(int Device) {
    device_ = Endereco_Do(Device) ? Device : 0;
    modo_escolhido_.reset();
    QMainWindow* janela = Janela();

    app_.Exit_Tela_Error();
    janela->close();

    // The worker winds down while the operator edits; the operator starts the
    // scan again afterwards.
    app_.Scan_Equipamento(false);
    link_.TimeStamp_Firebase_ESP = 0;
    link_.TimeStamp_Firebase_Device = 0;
    Console_Line("Status da Porta Com:");

    // A fresh form, with fresh bindings, at every opening.
    delete janela->takeCentralWidget();
    ui_ = std::make_unique<Ui_Configuration>();
    ui_->setupUi(janela);
    ui_->label_Mensagem->hide();
    for (QLabel* aviso : {ui_->label_Aviso_RS485, ui_->label_Aviso_TCP_IP, ui_->label_Aviso_Firebase})
        aviso->hide();
    avisos_mostrados_.clear();
    QObject::connect(ui_->pushButton_Salvar, &QPushButton::clicked, janela,
                     [this, Device = device_] { Save_Setup_Comunicacao(Device); });
    init_serial_com_port_combo_box();
    janela->show();

    Ui_Configuration& ui = *ui_;
    // The serial address is the model's unit address; the TCP and cloud
    // groups show their own saved relay addresses, whatever window opened.
    if (const Endereco_Modelo* e = Endereco_Do(device_))
        ui.spinBoxAddress->setValue((link_.*e->Get_Address)());
    else
        ui.spinBoxAddress->setEnabled(false);  // no relay: the serial address belongs to none
    ui.spinBoxAddress_IP->setValue(link_.TCPAddress);
    ui.spinBoxAddress_Firebase->setValue(link_.FirebaseAddress);
    ui.lineEdit_Pulling_RS485->setText(QString::fromStdString(link_.Get_Pulling_RS485()));
    ui.lineEdit_Pulling_Firebase->setText(QString::number(link_.Get_Pulling_Firebaise()));
    ui.lineEdit_Pulling_TCP->setText(QString::number(link_.Get_Pulling_TCP()));
    if (device_ == EQ_TQ4 || device_ == 0) {
        for (QLineEdit* campo : {ui.lineEdit_Pulling_RS485, ui.lineEdit_Pulling_Firebase, ui.lineEdit_Pulling_TCP})
            campo->setValidator(new QIntValidator(0, INT_MAX, campo));
    }

    ui.spinBox_Error_Retries->setValue(link_.Get_Retries_Comunicacao());
    const std::array<QGroupBox*, 3> grupos = {ui.groupBox_RS485, ui.groupBox_TCP_IP, ui.groupBox_Firebase};
    for (int i = 0; i < 3; ++i)
        QObject::connect(grupos[i], &QGroupBox::clicked, janela, [this, i] { Configura_Comunicacao(i + 1); });
    const std::string modo = link_.Get_SerialEnable();
    const std::array<const char*, 3> modos = {COM_RS485, COM_TCP, COM_FIREBASE};
    for (int i = 0; i < 3; ++i) {
        if (modo == modos[i]) {
            for (int j = 0; j < 3; ++j)
                grupos[j]->setChecked(j == i);
        }
    }
    Guarda_Estado_Inicial();
}

QString Janela_Configuracao::Estado(const QWidget* campo) {
    if (const auto* texto = qobject_cast<const QLineEdit*>(campo))
        return texto->text();
    if (const auto* lista = qobject_cast<const QComboBox*>(campo))
        return QString::number(lista->currentIndex()) + QLatin1Char('\n') + lista->currentText();
    if (const auto* numero = qobject_cast<const QSpinBox*>(campo))
        return QString::number(numero->value());
    return QString();
}

void Janela_Configuracao::Guarda_Estado_Inicial() {
    estado_inicial_.clear();
    for (const QWidget* campo : janela_->centralWidget()->findChildren<QWidget*>())
        if (qobject_cast<const QLineEdit*>(campo) || qobject_cast<const QComboBox*>(campo) ||
            qobject_cast<const QSpinBox*>(campo))
            estado_inicial_[campo] = Estado(campo);
}

bool Janela_Configuracao::Mudou(const QWidget* campo) const {
    const auto i = estado_inicial_.find(campo);
    return i == estado_inicial_.end() || i->second != Estado(campo);
}

void Janela_Configuracao::init_serial_com_port_combo_box() {
    if (!ui_)
        return;
    Ui_Configuration& ui = *ui_;

    std::vector<std::string> salvos = link_.Read_Conf_Salva();
    if (static_cast<int>(salvos.size()) < ENTRADAS_MINIMAS) {
        link_.Write_Config_Comunicacao();
        salvos = link_.Read_Conf_Salva();
    }
    auto salvo = [&](int entrada, const std::string& falta) {
        return QString::fromStdString(entrada < static_cast<int>(salvos.size()) ? salvos[entrada] : falta);
    };

    // The saved port is listed even when it cannot be opened now.
    const QString porta = salvo(ENTRADA_PORTA, link_.Get_SerialPort());
    ui.comboBoxComPort->addItem(porta);
    std::vector<std::string> portas;
    try {
        portas = Portas_Serie_Disponiveis();
    } catch (const std::exception& e) {
        Console_Line(Texto_Visivel(e.what()));
    }
    for (const std::string& nome : portas) {
        if (link_.Test_Port_Serial(nome))
            ui.comboBoxComPort->addItem(QString::fromStdString(nome));
        else
            Console_Line(nome + " não existe");
    }
    ui.comboBoxComPort->setCurrentIndex(ui.comboBoxComPort->findText(porta));

    // A rate outside the list (a hand-edited file) is shown as it is.
    const QString baudrate = QString::number(link_.Get_BaudRate_Valor());
    if (ui.comboBoxBaudRate->findText(baudrate) < 0)
        ui.comboBoxBaudRate->addItem(baudrate);
    ui.comboBoxBaudRate->setCurrentIndex(ui.comboBoxBaudRate->findText(baudrate));
    // A code outside the lists (a hand-edited file) shows the default
    // rather than an empty choice that would be saved as -1.
    const int paridade = link_.Get_Parity();
    ui.comboBoxParity->setCurrentIndex(paridade >= 0 && paridade < ui.comboBoxParity->count() ? paridade : 2);
    const int stopbits = link_.Get_StopBits();
    ui.comboBoxStopBits->setCurrentIndex(stopbits >= 0 && stopbits < ui.comboBoxStopBits->count() ? stopbits : 1);
    const double timeout = link_.Get_TimeOut();
    ui.lineEditPollTime->setText(
        QString::fromStdString(Formata_Decimal(std::isfinite(timeout) ? timeout : DEFAULT_TIMEOUT)));

    ui.lineEdit_IP_Address->setText(QString::fromStdString(link_.Get_TCP_IP()));
    ui.lineEdit_Port->setText(QString::number(link_.Get_PORT_TCP_IP()));

    ui.lineEdit_ApiKey->setText(salvo(ENTRADA_API_KEY, ""));
    if (ui.lineEdit_ApiKey->text().isEmpty())
        ui.lineEdit_ApiKey->setText(QString::fromLatin1(DEFAULT_FIREBASE_API_KEY));
    ui.lineEdit_Mac_ID->setText(salvo(ENTRADA_MAC_ID, ""));
    if (ui.lineEdit_Mac_ID->text().isEmpty())
        ui.lineEdit_Mac_ID->setText(QString::fromLatin1(DEFAULT_FIREBASE_MAC_ID));
    ui.lineEdit_ProjectId->setText(salvo(ENTRADA_PROJECT_ID, ""));
    if (ui.lineEdit_ProjectId->text().isEmpty())
        ui.lineEdit_ProjectId->setText(QString::fromLatin1(DEFAULT_FIREBASE_PROJECT_ID));
}

void Janela_Configuracao::Configura_Comunicacao(int Opcao) {
    if (!ui_ || Opcao < 1 || Opcao > 3)
        return;
    const std::array<QGroupBox*, 3> grupos = {ui_->groupBox_RS485, ui_->groupBox_TCP_IP, ui_->groupBox_Firebase};
    const std::array<const char*, 3> modos = {COM_RS485, COM_TCP, COM_FIREBASE};
    const int i = Opcao - 1;
    modo_escolhido_ = grupos[i]->isChecked() ? modos[i] : "None";
    for (int j = 0; j < 3; ++j)
        if (j != i)
            grupos[j]->setChecked(false);
}

bool Janela_Configuracao::Em_Vigor(const QWidget* campo) const {
    for (const QGroupBox* grupo : {ui_->groupBox_RS485, ui_->groupBox_TCP_IP, ui_->groupBox_Firebase})
        if (grupo->isAncestorOf(campo))
            return grupo->isChecked();
    return true;
}

std::vector<Janela_Configuracao::Problema> Janela_Configuracao::Problemas() const {
    const Ui_Configuration& ui = *ui_;
    std::vector<Problema> problemas;

    const struct {
        QWidget* campo;
        QString texto;
        const char* nome;
    } textos[] = {
        {ui.comboBoxComPort, ui.comboBoxComPort->currentText(), "Com Port"},
        {ui.lineEditPollTime, ui.lineEditPollTime->text(), "Time Out (s)"},
        {ui.lineEdit_IP_Address, ui.lineEdit_IP_Address->text(), "IP Address"},
        {ui.lineEdit_Port, ui.lineEdit_Port->text(), "Port"},
        {ui.lineEdit_ApiKey, ui.lineEdit_ApiKey->text(), "ApiKey"},
        {ui.lineEdit_Mac_ID, ui.lineEdit_Mac_ID->text(), "MAC ID"},
        {ui.lineEdit_ProjectId, ui.lineEdit_ProjectId->text(), "ProjectId"},
    };
    for (const auto& t : textos)
        if (Tem_Quebra(t.texto))
            problemas.push_back(
                {t.campo, QStringLiteral("%1: o texto não pode ter quebra de linha.").arg(QString::fromUtf8(t.nome))});

    // The response time-out (the field is named for the poll) must be a time
    // the link can wait.
    const QString timeout_texto = ui.lineEditPollTime->text();
    if (const auto timeout = Converte_Decimal(Texto(timeout_texto));
        !timeout || !(*timeout > 0.0 && *timeout <= TIMEOUT_MAXIMO))
        problemas.push_back({ui.lineEditPollTime,
                             QStringLiteral("Time Out (s): \"%1\" não é um tempo de resposta válido; use um número "
                                            "de segundos maior que 0 e até %2, com ponto decimal (0.5).")
                                 .arg(timeout_texto)
                                 .arg(TIMEOUT_MAXIMO)});

    const QString ip = ui.lineEdit_IP_Address->text();
    if (!Endereco_IPv4(ip))
        problemas.push_back({ui.lineEdit_IP_Address,
                             QStringLiteral("IP Address: \"%1\" não é um endereço IP; use quatro números de 0 a "
                                            "255 separados por pontos, como 192.168.1.160.")
                                 .arg(ip)});

    // A port text that is no number is taken as 502; a number must be a port.
    if (const auto porta = Converte_Inteiro(Texto(ui.lineEdit_Port->text())); porta && (*porta < 1 || *porta > 65535))
        problemas.push_back({ui.lineEdit_Port, QStringLiteral("Port: a porta TCP deve ser um número de 1 a 65535.")});

    // A poll period that is empty or no number keeps the period in force; a
    // negative one is refused.
    const struct {
        QLineEdit* campo;
        const char* nome;
        const char* unidade;
    } periodos[] = {{ui.lineEdit_Pulling_RS485, "Polling (ms)", "milissegundos"},
                    {ui.lineEdit_Pulling_TCP, "Polling (Seg.) TCP/IP", "segundos"},
                    {ui.lineEdit_Pulling_Firebase, "Polling (Seg.) Firebase", "segundos"}};
    for (const auto& p : periodos) {
        if (const auto v = Converte_Decimal(Texto(p.campo->text())); v && *v < 0.0)
            problemas.push_back(
                {p.campo, QStringLiteral("%1: \"%2\" não é um período válido; use um número de %3 "
                                         "(0 ou mais).")
                              .arg(QString::fromUtf8(p.nome), p.campo->text(), QString::fromUtf8(p.unidade))});
    }
    // A value left as it was shown is the one in force: it is kept, not judged.
    problemas.erase(
        std::remove_if(problemas.begin(), problemas.end(), [this](const Problema& p) { return !Mudou(p.campo); }),
        problemas.end());
    return problemas;
}

void Janela_Configuracao::Mostra_Mensagem(const QString& texto, QWidget* campo) {
    ui_->label_Mensagem->setText(texto);
    ui_->label_Mensagem->setVisible(!texto.isEmpty());
    if (campo)
        campo->setFocus();
}

QLabel* Janela_Configuracao::Aviso_Do_Grupo(const QWidget* campo) const {
    const std::array<std::pair<QGroupBox*, QLabel*>, 3> grupos = {
        {{ui_->groupBox_RS485, ui_->label_Aviso_RS485},
         {ui_->groupBox_TCP_IP, ui_->label_Aviso_TCP_IP},
         {ui_->groupBox_Firebase, ui_->label_Aviso_Firebase}}};
    for (const auto& [grupo, aviso] : grupos)
        if (grupo->isAncestorOf(campo))
            return aviso;
    return nullptr;
}

bool Janela_Configuracao::Avisa_Descartados(const std::vector<Problema>& descartados) {
    QStringList textos;
    for (const Problema& p : descartados)
        textos << p.texto;
    if (textos.isEmpty() || textos == avisos_mostrados_)
        return false;
    avisos_mostrados_ = textos;

    std::map<QLabel*, QStringList> por_grupo;
    for (const Problema& p : descartados)
        if (QLabel* aviso = Aviso_Do_Grupo(p.campo))
            por_grupo[aviso] << QStringLiteral("%1 Não será gravado: fica o valor atual.").arg(p.texto);
    for (QLabel* aviso : {ui_->label_Aviso_RS485, ui_->label_Aviso_TCP_IP, ui_->label_Aviso_Firebase}) {
        const auto i = por_grupo.find(aviso);
        aviso->setText(i == por_grupo.end() ? QString() : i->second.join(QLatin1Char('\n')));
        aviso->setVisible(i != por_grupo.end());
    }
    // Once the layout has placed the lines: each as tall as its wrapped text,
    // and the window grown to hold them rather than squeeze the fields.
    // The form's own widget as the context: a form replaced meanwhile takes the call with it.
    QTimer::singleShot(0, ui_->centralwidget, [this] {
        for (QLabel* aviso : {ui_->label_Aviso_RS485, ui_->label_Aviso_TCP_IP, ui_->label_Aviso_Firebase})
            aviso->setMinimumHeight(aviso->isVisible() ? aviso->heightForWidth(aviso->width()) : 0);
        janela_->centralWidget()->layout()->invalidate();
        janela_->layout()->activate();
        janela_->resize(janela_->width(), std::max(janela_->height(), janela_->sizeHint().height()));
    });
    Mostra_Mensagem(QString::fromUtf8("Os valores indicados abaixo dos grupos não marcados não são válidos e não "
                                      "serão gravados. Clique em \"Salvar\" de novo para gravar o restante, ou "
                                      "corrija-os."),
                    ui_->pushButton_Salvar);
    return true;
}

bool Janela_Configuracao::Save_Setup_Comunicacao(int Device) {
    if (!ui_)
        return false;
    Ui_Configuration& ui = *ui_;

    // Nothing is handed over while a field of the mode shown cannot be taken.
    const std::vector<Problema> problemas = Problemas();
    std::vector<Problema> descartados;
    for (const Problema& p : problemas) {
        if (Em_Vigor(p.campo)) {
            Mostra_Mensagem(p.texto, p.campo);
            return false;
        }
        descartados.push_back(p);
    }
    // A greyed-out field that cannot be taken keeps the value in force; the
    // operator is told under its group before anything is saved.
    if (Avisa_Descartados(descartados))
        return false;
    auto aceito = [&](const QWidget* campo) {
        for (const Problema& p : problemas) {
            if (p.campo == campo) {
                Console_Line(Texto(p.texto) + " Valor atual mantido.");
                return false;
            }
        }
        return true;
    };
    // A field left as it was shown keeps the value in force. The port and the
    // cloud identity show the entries of Config.Conf and are taken as shown.
    auto toma = [&](const QWidget* campo) { return Mudou(campo) && aceito(campo); };

    if (toma(ui.lineEditPollTime))
        link_.Set_TimeOut(Texto(ui.lineEditPollTime->text()));
    if (toma(ui.comboBoxBaudRate))
        link_.Set_BaudRate(ui.comboBoxBaudRate->currentText().toInt());
    if (toma(ui.comboBoxStopBits))
        link_.Set_StopBits(ui.comboBoxStopBits->currentIndex());
    const bool porta_aceita = aceito(ui.comboBoxComPort);
    if (porta_aceita)
        link_.Set_SerialPort(Texto(ui.comboBoxComPort->currentText()));
    if (toma(ui.comboBoxParity))
        link_.Set_Parity(ui.comboBoxParity->currentIndex());
    if (toma(ui.lineEdit_IP_Address))
        link_.Set_TCP_IP(Texto(ui.lineEdit_IP_Address->text()));
    if (toma(ui.lineEdit_Port))
        link_.Set_PORT_TCP_IP(Texto(ui.lineEdit_Port->text()));

    // A poll period that is empty or no number keeps the period in force.
    auto mantido = [](const char* nome, const QString& texto, const std::string& atual) {
        if (!texto.isEmpty())
            Console_Line(std::string(nome) + ": \"" + Texto_Visivel(Texto(texto)) + "\" não é um número; mantido " +
                         atual);
    };
    const QString rs485 = ui.lineEdit_Pulling_RS485->text();
    if (toma(ui.lineEdit_Pulling_RS485)) {
        if (Converte_Decimal(Texto(rs485)))
            link_.Set_Pulling_RS485(Texto(rs485));
        else
            mantido("Polling (ms)", rs485, link_.Get_Pulling_RS485());
    }
    const QString nuvem = ui.lineEdit_Pulling_Firebase->text();
    if (toma(ui.lineEdit_Pulling_Firebase) && !link_.Set_Pulling_Firebaise(Texto(nuvem)))
        mantido("Polling (Seg.) Firebase", nuvem, std::to_string(link_.Get_Pulling_Firebaise()));
    const QString tcp = ui.lineEdit_Pulling_TCP->text();
    if (toma(ui.lineEdit_Pulling_TCP) && !link_.Set_Pulling_TCP(Texto(tcp)))
        mantido("Polling (Seg.) TCP/IP", tcp, std::to_string(link_.Get_Pulling_TCP()));

    // The mode chosen with the groups takes effect now. The model's address
    // follows the address field of that mode when the operator changed it,
    // else the serial group's when changed there; otherwise it stays.
    if (modo_escolhido_)
        link_.Set_SerialEnable(*modo_escolhido_);
    if (const Endereco_Modelo* e = Endereco_Do(Device)) {
        const std::string modo = link_.Get_SerialEnable();
        const QSpinBox* campo_do_modo = modo == COM_RS485      ? ui.spinBoxAddress
                                        : modo == COM_TCP      ? ui.spinBoxAddress_IP
                                        : modo == COM_FIREBASE ? ui.spinBoxAddress_Firebase
                                                               : nullptr;
        int endereco = (link_.*e->Get_Address)();
        if (campo_do_modo && Mudou(campo_do_modo))
            endereco = campo_do_modo->value();
        else if (Mudou(ui.spinBoxAddress))
            endereco = ui.spinBoxAddress->value();
        (link_.*e->Set_Address)(endereco);
        e->Configura_Endereco(endereco);
    }

    if (porta_aceita)
        link_.Set_SerialPort(Texto(ui.comboBoxComPort->currentText()));

    // The identity is handed over whole: a cloud operation still running on
    // the worker sees either the old or the new one.
    Identidade_Firebase id = link_.Get_Identidade_Firebase();
    if (aceito(ui.lineEdit_ApiKey))
        id.ApiKey = Identidade(ui.lineEdit_ApiKey->text(), DEFAULT_FIREBASE_API_KEY);
    if (aceito(ui.lineEdit_Mac_ID))
        id.Mac_ID = Identidade(ui.lineEdit_Mac_ID->text(), DEFAULT_FIREBASE_MAC_ID);
    if (aceito(ui.lineEdit_ProjectId))
        id.ProjectId = Identidade(ui.lineEdit_ProjectId->text(), DEFAULT_FIREBASE_PROJECT_ID);
    link_.Set_Identidade_Firebase(id);
    if (Mudou(ui.spinBoxAddress_Firebase))
        link_.Set_FirebaseAddress(std::to_string(ui.spinBoxAddress_Firebase->value()));
    Console_Line(std::to_string(link_.FirebaseAddress.load()));
    if (Mudou(ui.spinBoxAddress_IP))
        link_.TCPAddress = ui.spinBoxAddress_IP->value();
    if (Mudou(ui.spinBox_Error_Retries))
        link_.Set_Retries_Comunicacao(ui.spinBox_Error_Retries->value());

    if (!link_.Write_Config_Comunicacao()) {
        Mostra_Mensagem(
            QStringLiteral("Não foi possível gravar %1. O arquivo anterior foi mantido; verifique se a pasta "
                           "permite gravação e se há espaço em disco. As configurações valem até o programa "
                           "ser fechado.")
                .arg(QString::fromStdString(link_.Get_Path_Conf_Full().u8string())),
            ui.pushButton_Salvar);
        return false;
    }
    Mostra_Mensagem(QString(), nullptr);
    janela_->close();
    return true;
}
