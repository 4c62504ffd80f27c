// Construction of the controller: every window from its form, the status bars,
// the register table's start values, the thread pool and the screen timer.

#include "VisualizerApp.h"

#include "Imagem.h"
#include "Indicadores.h"
#include "graphs/Warning_Exit.h"

#include "comm/Defaut_Setup.h"
#include "poll/PollEngine.h"
#include "registers/Equipamentos.h"

#include "ui_Config_Time_Pull.h"
#include "ui_Display_TQ3_V1_0.h"
#include "ui_Display_TQ4_V1_1.h"
#include "ui_Display_TQ9_V1_0.h"
#include "ui_Grafico_TQ3.h"
#include "ui_Grafico_TQ4.h"
#include "ui_Grafico_TQ9.h"
#include "ui_Historico_V1_0.h"
#include "ui_Mapa_Variaveis.h"
#include "ui_Mapa_Variaveis_TQ3.h"
#include "ui_Mapa_Variaveis_TQ4.h"
#include "ui_Mapa_Variaveis_TQ9.h"
#include "ui_Menssagem_error.h"
#include "ui_Msg_Error_ok.h"
#include "ui_Simulador.h"
#include "ui_Sobre_Software.h"
#include "ui_Statistica_Lista.h"
#include "ui_Statistica_TQ3.h"
#include "ui_Statistica_TQ4.h"
#include "ui_Statistica_TQ9.h"
#include "ui_Tela_Inic_V1_0.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>

namespace {

QLineEdit* Novo_Campo(QWidget* parent, const char* nome) {
    auto* campo = new QLineEdit(parent);
    campo->setObjectName(QString::fromLatin1(nome));
    return campo;
}

QLineEdit* Novo_Indicador(QWidget* parent, const char* nome) {
    QLineEdit* indicador = Novo_Campo(parent, nome);
    Prepara_Indicador(indicador);
    return indicador;
}

QComboBox* Novo_Seletor(QWidget* parent, const char* nome) {
    auto* seletor = new QComboBox(parent);
    seletor->setObjectName(QString::fromLatin1(nome));
    Prepara_Seletor_Contador(seletor);
    return seletor;
}

void Par_Na_Barra(QStatusBar* barra, QLabel* label, QWidget* campo) {
    barra->addWidget(label);
    label->show();
    barra->addWidget(campo);
}

template <class Janela, class Form>
void Constroi(Janela*& janela, Form*& form) {
    janela = new Janela;
    form = new Form;
    form->setupUi(janela);
}

}  // namespace

VisualizerApp::VisualizerApp(QObject* parent) : VisualizerApp(supervisorio_Modbus(), parent) {}

VisualizerApp::VisualizerApp(Supervisorio_Modbus& link, QObject* parent)
    : QObject(parent), link_(link), poll_(std::make_unique<PollEngine>(link)) {
    Inicializa_Mapa_Registros();

    // 1. Fields start at their initial values (member initialisers; the scan
    //    flags start false in the poll engine).
    Conecta_Poll_Engine();

    // 2. The three relay screens with their status bars.
    Constroi_Telas_Reles();

    // 3. About, settings, maps, simulator, history, statistics, timing, errors, home.
    Constroi_Janelas_Auxiliares();
    Prepara_Tela_TQ4();  // pictures and icons of the TQ4 screen and its simulator

    // 4. Register table: initial values, then unit addresses.
    Configura_Valores_Iniciais();
    Configura_Endereco_Equipamento();

    // 5. Thread pool and screen timer.
    threadpool = new QThreadPool(this);
    threadpool->setMaxThreadCount(1);
    timer = new QTimer(this);
    timer->setInterval(2500);
    connect(timer, &QTimer::timeout, this, &VisualizerApp::Manipula_Tela_Apresentacao);
    timer->start();

    // 6. No model is read until it is selected.
    Desabilita_leitura_TQ3(false);
    Desabilita_leitura_TQ4(false);
    Desabilita_leitura_TQ9(false);

    // 7. No relay selected in the status table.
    Marca_Linha_Tabela(LINHA_TQ3, false);
    Marca_Linha_Tabela(LINHA_TQ4, false);
    Marca_Linha_Tabela(LINHA_TQ9, false);

    // 8. Graph windows.
    Constroi_Graficos();
}

VisualizerApp::~VisualizerApp() {
    timer->stop();
    // End a running scan before the engine and the windows go away.
    poll_->Scan_Equipamento(false);
    threadpool->waitForDone();

    QMainWindow* janelas[] = {Tela_App_TQ3,     Tela_App_TQ4,    Tela_App_TQ9,       Tela_App_Config, Tela_Device_Mapa,
                              Tela_TQ3_Mapa,    Tela_TQ4_Mapa,   Tela_TQ4_Historico, Tela_TQ9_Mapa,   Tela_Status,
                              Tela_TQ3_Status,  Tela_TQ4_Status, Tela_TQ9_Status,    Config_Time,     Tela_Error,
                              Tela_Msg_Erro_ok, tela_escolha,    Tela_Draw_TQ3,      Tela_Draw_TQ4,   Tela_Draw_TQ9};
    Labels_TQ3.reset();
    Labels_TQ4.reset();
    Labels_TQ9.reset();
    Labels_Super.reset();
    for (QMainWindow* janela : janelas)
        delete janela;
    delete Tela_Sobre;
    delete Tela_TQ4_Simula;

    delete App_TQ3;
    delete App_TQ4;
    delete App_TQ9;
    delete App_Sobre;
    delete App_Mapa_TQ;
    delete App_Mapa_TQ3;
    delete App_Mapa_TQ4;
    delete App_Simula_TQ4;
    delete App_Historico_TQ4;
    delete App_Mapa_TQ9;
    delete App_Status;
    delete App_TQ3_Status;
    delete App_TQ4_Status;
    delete App_TQ9_Status;
    delete App_Time;
    delete App_Error;
    delete App_Error_ok;
    delete App_show;
    delete App_Draw_TQ3;
    delete App_Draw_TQ4;
    delete App_Draw_TQ9;
}

void VisualizerApp::Constroi_Telas_Reles() {
    Constroi(Tela_App_TQ3, App_TQ3);
    Tela_App_TQ3->setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    Pixmap_Ao_Mostrar(App_TQ3->Imagem_TQ3, "TQ3.png");
    Constroi_Barra_TQ3();

    Constroi(Tela_App_TQ4, App_TQ4);
    Constroi_Barra_TQ4();

    Constroi(Tela_App_TQ9, App_TQ9);
    Tela_App_TQ9->setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    Pixmap_Ao_Mostrar(App_TQ9->Imagem_TQ9, "TQ9.png");
    Constroi_Barra_TQ9();

    const QPixmap led_on = Pixmap_Imagem(Imagem_Led_ON);
    const QPixmap led_of = Pixmap_Imagem(Imagem_Led_OF);
    for (QLabel* led : {App_TQ3->Imagem_TQ3_Led_S1, App_TQ3->Imagem_TQ3_Led_Scan})
        led->setPixmap(led_on);
    for (QLabel* led : {App_TQ3->Imagem_TQ3_Led_S2, App_TQ3->Imagem_TQ3_Led_S3, App_TQ3->Imagem_TQ3_Led_Alarm,
                        App_TQ3->Imagem_TQ3_Led_Desl, App_TQ3->Imagem_TQ3_Led_Fail})
        led->setPixmap(led_of);
}

void VisualizerApp::Constroi_Barra_TQ3() {
    QMainWindow* w = Tela_App_TQ3;
    Labels_TQ3 = std::make_unique<Label_divers_TQ>(w);
    lineEdit_Online_TQ3 = Novo_Indicador(w, "lineEdit_Online_TQ3");
    lineEdit_TQ3_Status_ATA = Novo_Campo(w, "lineEdit_TQ3_Status_ATA");
    lineEdit_TQ3_Status_Pre_DTA = Novo_Campo(w, "lineEdit_TQ3_Status_Pre_DTA");
    lineEdit_TQ3_Status_DTA = Novo_Campo(w, "lineEdit_TQ3_Status_DTA");
    lineEdit_TQ3_Status_Falha = Novo_Campo(w, "lineEdit_TQ3_Status_Falha");
    comboBox_StatSuperTQ3 = Novo_Seletor(w, "comboBox_StatSuperTQ3");
    lineEdit_Status_TQ3 = Novo_Campo(w, "lineEdit_Status_TQ3");

    QStatusBar* barra = App_TQ3->statusBar;
    Par_Na_Barra(barra, Labels_TQ3->label_St_NetWork, lineEdit_Online_TQ3);
    Par_Na_Barra(barra, Labels_TQ3->label_Status_ATA, lineEdit_TQ3_Status_ATA);
    Par_Na_Barra(barra, Labels_TQ3->label_Status_Pre_DTA, lineEdit_TQ3_Status_Pre_DTA);
    Par_Na_Barra(barra, Labels_TQ3->label_Status_DTA, lineEdit_TQ3_Status_DTA);
    Par_Na_Barra(barra, Labels_TQ3->label_Status_Falha, lineEdit_TQ3_Status_Falha);
    barra->addWidget(comboBox_StatSuperTQ3);
    barra->addWidget(lineEdit_Status_TQ3);
}

void VisualizerApp::Constroi_Barra_TQ4() {
    QMainWindow* w = Tela_App_TQ4;
    Labels_TQ4 = std::make_unique<Label_divers_TQ>(w);
    lineEdit_St_NetWork_TQ4 = Novo_Indicador(w, "lineEdit_St_NetWork_TQ4");
    lineEdit_St_Gateway_TQ4 = Novo_Indicador(w, "lineEdit_St_Gateway_TQ4");
    lineEdit_St_Equipamento_TQ4 = Novo_Indicador(w, "lineEdit_St_Equipamento_TQ4");
    comboBox_StatSuperTQ4 = Novo_Seletor(w, "comboBox_StatSuperTQ4");
    lineEdit_Status_TQ4 = Novo_Campo(w, "lineEdit_Status_TQ4");

    QStatusBar* barra = App_TQ4->statusBar_TQ4;
    Par_Na_Barra(barra, Labels_TQ4->label_St_NetWork, lineEdit_St_NetWork_TQ4);
    Par_Na_Barra(barra, Labels_TQ4->label_St_Gateway, lineEdit_St_Gateway_TQ4);
    Par_Na_Barra(barra, Labels_TQ4->label_St_Equipamento, lineEdit_St_Equipamento_TQ4);
    barra->addWidget(comboBox_StatSuperTQ4);
    barra->addWidget(lineEdit_Status_TQ4);
}

void VisualizerApp::Constroi_Barra_TQ9() {
    QMainWindow* w = Tela_App_TQ9;
    Labels_TQ9 = std::make_unique<Label_divers_TQ>(w);
    lineEdit_Online_TQ9 = Novo_Indicador(w, "lineEdit_Online_TQ9");
    lineEdit_TQ9_Status_ATA = Novo_Campo(w, "lineEdit_TQ9_Status_ATA");
    lineEdit_TQ9_Status_Pre_DTA = Novo_Campo(w, "lineEdit_TQ9_Status_Pre_DTA");
    lineEdit_TQ9_Status_DTA = Novo_Campo(w, "lineEdit_TQ9_Status_DTA");
    lineEdit_TQ9_Status_Falha = Novo_Campo(w, "lineEdit_TQ9_Status_Falha");
    lineEdit_TQ9_Status_TAR1 = Novo_Campo(w, "lineEdit_TQ9_Status_TAR1");
    lineEdit_TQ9_Status_TAR2 = Novo_Campo(w, "lineEdit_TQ9_Status_TAR2");
    comboBox_StatSuperTQ9 = Novo_Seletor(w, "comboBox_StatSuperTQ9");
    lineEdit_Status_TQ9 = Novo_Campo(w, "lineEdit_Status_TQ9");

    QStatusBar* barra = App_TQ9->statusBar_TQ9;
    Par_Na_Barra(barra, Labels_TQ9->label_St_NetWork, lineEdit_Online_TQ9);
    Par_Na_Barra(barra, Labels_TQ9->label_Status_ATA, lineEdit_TQ9_Status_ATA);
    Par_Na_Barra(barra, Labels_TQ9->label_Status_Pre_DTA, lineEdit_TQ9_Status_Pre_DTA);
    Par_Na_Barra(barra, Labels_TQ9->label_Status_DTA, lineEdit_TQ9_Status_DTA);
    Par_Na_Barra(barra, Labels_TQ9->label_Status_Falha, lineEdit_TQ9_Status_Falha);
    Par_Na_Barra(barra, Labels_TQ9->label_Status_TAR1, lineEdit_TQ9_Status_TAR1);
    Par_Na_Barra(barra, Labels_TQ9->label_Status_TAR2, lineEdit_TQ9_Status_TAR2);
    barra->addWidget(comboBox_StatSuperTQ9);
    barra->addWidget(lineEdit_Status_TQ9);
}

void VisualizerApp::Constroi_Janelas_Auxiliares() {
    const QIcon logo = Icone_Imagem("logo_oltrix7.png");

    Constroi(Tela_Sobre, App_Sobre);
    Tela_Sobre->setWindowIcon(logo);
    App_Sobre->label_Imagem->setPixmap(Pixmap_Imagem("oltrix_01.png"));

    Tela_App_Config = new QMainWindow;
    Tela_App_Config->setObjectName(QStringLiteral("Tela_App_Config"));

    Constroi(Tela_Device_Mapa, App_Mapa_TQ);
    Constroi(Tela_TQ3_Mapa, App_Mapa_TQ3);
    Constroi(Tela_TQ4_Mapa, App_Mapa_TQ4);
    Constroi(Tela_TQ4_Simula, App_Simula_TQ4);
    Constroi(Tela_TQ4_Historico, App_Historico_TQ4);
    Constroi(Tela_TQ9_Mapa, App_Mapa_TQ9);
    Constroi(Tela_Status, App_Status);
    Constroi(Tela_TQ3_Status, App_TQ3_Status);
    Constroi(Tela_TQ4_Status, App_TQ4_Status);
    Constroi(Tela_TQ9_Status, App_TQ9_Status);
    Constroi(Config_Time, App_Time);
    Constroi(Tela_Error, App_Error);
    Constroi(Tela_Msg_Erro_ok, App_Error_ok);
    Constroi(tela_escolha, App_show);
    for (QWidget* janela :
         std::initializer_list<QWidget*>{Tela_Device_Mapa, Tela_TQ3_Mapa, Tela_TQ4_Mapa, Tela_TQ4_Simula,
                                         Tela_TQ4_Historico, Tela_TQ9_Mapa, Tela_Status, Config_Time, tela_escolha})
        janela->setWindowIcon(logo);
    Tela_Error->setWindowIcon(Icone_Imagem("../Imagem/logo_oltrix7.gif"));

    App_Error->label_Imagem->setPixmap(Pixmap_Imagem("../Imagem/warning.png"));
    Tela_Msg_Erro_ok->setWindowIcon(Icone_Imagem("../Imagem/warning.png"));
    App_Error_ok->label_Imagem->setPixmap(Pixmap_Imagem("../Imagem/warning.png"));

    // Home screen pictures and icons.
    Icone_Ao_Mostrar(App_show->Button_Start_TQ3, "TQ3.png");
    Icone_Ao_Mostrar(App_show->Button_Start_TQ4, "TQ4.png");
    Icone_Ao_Mostrar(App_show->Button_Start_TQ9, "TQ9.png");
    Icone_Ao_Mostrar(App_show->Button_Start_Config, "Confi.png");
    App_show->action_Play->setIcon(Icone_Imagem("Play.png"));
    App_show->action_Pause->setIcon(Icone_Imagem("pause.png"));
    App_show->action_Stop->setIcon(Icone_Imagem("stop.png"));
    Atualiza_Acoes_Home(true, false, false);

    // The home screen's status-bar widgets; the home screen fills and places them.
    QMainWindow* home = tela_escolha;
    Labels_Super = std::make_unique<Label_divers_TQ>(home);
    lineEdit_Online_Super = Novo_Campo(home, "lineEdit_Online_Super");
    lineEdit_StatSuperTQ3 = Novo_Campo(home, "lineEdit_StatSuperTQ3");
    lineEdit_StatSuperTQ4 = Novo_Campo(home, "lineEdit_StatSuperTQ4");
    lineEdit_StatSuperTQ9 = Novo_Campo(home, "lineEdit_StatSuperTQ9");
    comboBox_StatSuper = new QComboBox(home);
    comboBox_StatSuper->setObjectName(QStringLiteral("comboBox_StatSuper"));
    for (QWidget* campo :
         std::initializer_list<QWidget*>{lineEdit_Online_Super, lineEdit_StatSuperTQ3, lineEdit_StatSuperTQ4,
                                         lineEdit_StatSuperTQ9, comboBox_StatSuper})
        campo->hide();
}

void VisualizerApp::Constroi_Graficos() {
    const QIcon logo = Icone_Imagem("logo_oltrix7.png");
    Constroi(Tela_Draw_TQ3, App_Draw_TQ3);
    Constroi(Tela_Draw_TQ4, App_Draw_TQ4);
    Constroi(Tela_Draw_TQ9, App_Draw_TQ9);
    for (QWidget* janela : std::initializer_list<QWidget*>{Tela_Draw_TQ3, Tela_Draw_TQ4, Tela_Draw_TQ9})
        janela->setWindowIcon(logo);
}

void VisualizerApp::Atualiza_Acoes_Home(bool play, bool pause, bool stop) {
    App_show->action_Play->setEnabled(play);
    App_show->action_Pause->setEnabled(pause);
    App_show->action_Stop->setEnabled(stop);
}

QTreeWidget* VisualizerApp::Tabela_Geral() const { return App_Status->Tabela_RX_TX; }

void VisualizerApp::Marca_Linha_Tabela(int linha, bool marcada) {
    QTreeWidgetItem* item = Tabela_Geral()->topLevelItem(linha);
    if (item)
        item->setCheckState(0, marcada ? Qt::Checked : Qt::Unchecked);
}

bool VisualizerApp::Linha_Marcada(int linha) const {
    QTreeWidgetItem* item = Tabela_Geral()->topLevelItem(linha);
    return item && item->checkState(0) == Qt::Checked;
}

// ---- scan flags -----------------------------------------------------------

bool VisualizerApp::Scan_Equipamento() const { return poll_->Scan_Equipamento(); }
void VisualizerApp::Scan_Equipamento(bool on) { poll_->Scan_Equipamento(on); }
bool VisualizerApp::Set_Scan_Equipamento_TQ3() const { return poll_->Set_Scan_Equipamento_TQ3.load(); }
void VisualizerApp::Set_Scan_Equipamento_TQ3(bool on) { poll_->Set_Scan_Equipamento_TQ3.store(on); }
bool VisualizerApp::Set_Scan_Equipamento_TQ4() const { return poll_->Set_Scan_Equipamento_TQ4.load(); }
void VisualizerApp::Set_Scan_Equipamento_TQ4(bool on) { poll_->Set_Scan_Equipamento_TQ4.store(on); }
bool VisualizerApp::Set_Scan_Equipamento_TQ9() const { return poll_->Set_Scan_Equipamento_TQ9.load(); }
void VisualizerApp::Set_Scan_Equipamento_TQ9(bool on) { poll_->Set_Scan_Equipamento_TQ9.store(on); }
std::string VisualizerApp::Set_Scan_Equipamento_Serial() const { return poll_->Set_Scan_Equipamento_Serial(); }
int VisualizerApp::counterMsgTx() const { return poll_->counterMsgTx.load(); }
void VisualizerApp::counterMsgTx(int valor) { poll_->counterMsgTx.store(valor); }
