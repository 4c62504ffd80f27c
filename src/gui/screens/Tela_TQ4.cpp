/*
 * Builds the TQ4 window in two stages and ties its widgets to the application object. Constroi
 * makes the status bar, the connections and the pictures, and leaves the set-point tabs and
 * further LED pages for later. Abas() fills those once and keeps them in abas_; Completa_Abas adds
 * the relay's values while scanning is on. Operator actions leave as calls on VisualizerApp, and
 * the scan state comes back through Controle_Start, St_NetWork and the redraw. Methods that may
 * run before the window exists ask Ui_Se_Construido and do nothing when it gives null.
 */
#include "screens/Tela_TQ4.h"

#include "screens/Tela_Comum.h"
#include "screens/Tela_TQ4_Abas.h"

#include "Apos_Pintura.h"
#include "Imagem.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "registers/Equipamentos.h"
#include "ui_Display_TQ4_V1_1.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBox>

using tela::Ao_Mudar;

Tela_TQ4::Tela_TQ4(VisualizerApp& app) : Tela_Rele_Form(app, EQ_TQ4) {}
// Defaulted here and not in the header, where Abas_TQ4 is only forward declared: the unique_ptr
// needs the complete type to delete it.
Tela_TQ4::~Tela_TQ4() = default;

// Asks for the window first, then has Abas() fill the pages, so the caller can reach set-point
// fields without waiting for the first paint.
QMainWindow* Tela_TQ4::Janela() {
    QMainWindow* janela = tela_.janela();
    Abas();
    return janela;
}

namespace {

template <class Form>
void Constroi_Aba(QWidget* pagina, Form& form) {
    // Qt keeps a widget hidden when it is added to a parent already on view, until it is shown
    // itself. Showing the direct children is enough, as their own children appear with them. On a
    // page not yet visible nothing is needed: the fields come up with the page.
    form.setupUi(pagina);
    // The fields of a tab on the screen already are shown by hand.
    if (pagina->isVisible())
        for (QWidget* campo : pagina->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            campo->show();
}

}  // namespace

// The check on abas_ comes after the window is asked for, so if building the window fills the
// pages on the way, they are not set up a second time.
Abas_TQ4& Tela_TQ4::Abas() {
    QMainWindow* janela = tela_.janela();
    if (abas_)
        return *abas_;
    Ui_Show_TQ4& ui = *Ui();
    // Filled through a local pointer and moved into abas_ only when all seven forms are set up, so
    // Abas_Construidas() does not report a half-built set. The connections follow, as they need
    // the finished spin boxes.
    auto abas = std::make_unique<Abas_TQ4>();
    Constroi_Aba(ui.TQ4_ATA, abas->ata);
    Constroi_Aba(ui.TQ4_DTA, abas->dta);
    Constroi_Aba(ui.TQ4_TAR, abas->tar);
    const auto pagina_leds = [this](QWidget* pagina, auto& form) {
        Constroi_Aba(pagina, form);
        // The name prefix picks the LED pictures and leaves captions alone. They start dark here
        // because the sweep in Prepara_Imagens ran before these labels existed.
        for (QLabel* led : pagina->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^Imagem_Led_TQ4_"))))
            Led(led, false);
    };
    pagina_leds(ui.page_Ventilacao, abas->ventilacao);
    pagina_leds(ui.page_Cont_Desligamento, abas->cont_desligamento);
    pagina_leds(ui.page_Desligamento, abas->desligamento);
    pagina_leds(ui.page_Falha, abas->falha);
    abas_ = std::move(abas);
    Conecta_Setpoints(*abas_);
    tela::Protege_Setpoints(EQ_TQ4, *janela);
    return *abas_;
}

// Reached from the first paint, from a tab change and from a tool box change, in whatever order
// they come. The first call does the work and the later ones return at once.
void Tela_TQ4::Completa_Abas() {
    if (abas_)
        return;
    Abas();
    if (!app_.Set_Scan_Equipamento_TQ4())
        return;
    // Pages made in the middle of a scan missed the earlier redraws, so they are brought up to
    // date here. The alarm row is not among them because its LEDs belong to the main form, not to
    // Abas_TQ4.
    Setpoints();
    Sinaliza_Led_Ventilacao();
    Sinaliza_Led_Cont_Desligamento();
    Sinaliza_Led_Desligamento();
    Sinaliza_Led_Falha();
}

void Tela_TQ4::Constroi(QMainWindow& janela, Ui_Show_TQ4& ui) {
    // The pictures last: they are still being decoded on their own thread.
    Constroi_Barra(ui);
    Conecta(janela, ui);
    Prepara_Imagens(janela, ui);
    // The tabs and pages not on view once the window is on the screen, or when
    // the operator turns to one of them first (it then shows its new widgets).
    Apos_Primeira_Pintura(&janela, [this] { Completa_Abas(); });
    QObject::connect(ui.tabWidget_TQ4, &QTabWidget::currentChanged, &janela, [this] { Completa_Abas(); });
    QObject::connect(ui.toolBox, &QToolBox::currentChanged, &janela, [this] { Completa_Abas(); });

    // The state a window built at start would have reached by now.
    if (app_.Set_Scan_Equipamento_TQ4()) {
        // The window may be built while the relay is already being scanned, and calls made before
        // that found no widgets to change. The start control and the indicators are therefore set
        // again from the current state.
        Controle_Start(true);
        St_NetWork(true);
        // One enabled sensor is enough: states 0, 2, 0, 0 give true, and four zeros give false.
        bool algum_habilitado = false;
        for (int s = SENSOR1; s <= SENSOR4; ++s)
            algum_habilitado = algum_habilitado || STATUS_SENSOR_TQ4[s].load() != 0;
        // The sensor to show is passed as it stands, without a call to Avanca_Ciclo here;
        // sensor_mostrado_ begins at -1, meaning no sensor.
        Redesenha(sensor_mostrado_, algum_habilitado, app_.Rele_Responde(EQ_TQ4));
    } else {
        Atualiza();
    }
}

// These are the names Prepara_Imagens asks for. Keep the two in step: a picture added only there
// is not decoded ahead.
QStringList Tela_TQ4::Imagens_Iniciais() {
    return {QStringLiteral("TQ4.png"),
            QString::fromLatin1(Imagem_Led_ON),
            QString::fromLatin1(Imagem_Led_OF),
            QStringLiteral("logo_oltrix7.png"),
            QStringLiteral("exit-icon.png"),
            QStringLiteral("tools-icon.png"),
            QStringLiteral("diagram-icon.png"),
            QStringLiteral("report-icon.png"),
            QStringLiteral("history.png"),
            QStringLiteral("statistic-icon.png"),
            QStringLiteral("global-icon-13145.jpg"),
            QStringLiteral("help-icon.png"),
            QStringLiteral("temperature-icon-png-11090.png"),
            QStringLiteral("play-icon.png"),
            QStringLiteral("stop-icon.png"),
            QStringLiteral("ventilador.png"),
            QStringLiteral("ventilador.gif")};
}

void Tela_TQ4::Prepara_Imagens(QMainWindow& janela, Ui_Show_TQ4& ui) {
    // Both LED pictures are set before the first Led() call below.
    Led_ON_ = Pixmap_Imagem(Imagem_Led_ON);
    Led_OF_ = Pixmap_Imagem(Imagem_Led_OF);

    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    ui.Imagem_TQ4->setPixmap(Pixmap_Imagem("TQ4.png"));
    Led(ui.Imagem_Led_TQ4_Scan, app_.Varrendo(EQ_TQ4));
    // Turns off the LEDs of the main form. The scan LED is left out because it has just been set
    // from Varrendo, and the sweep would put it out again.
    for (QLabel* led : janela.findChildren<QLabel*>()) {
        if (led != ui.Imagem_Led_TQ4_Scan && led != ui.Imagem_TQ4 &&
            led->objectName().startsWith(QLatin1String("Imagem_Led_TQ4_")))
            Led(led, false);
    }

    ui.action_Fechar->setIcon(Icone_Imagem("exit-icon.png"));
    ui.actionComunicao_TQ4->setIcon(Icone_Imagem("tools-icon.png"));
    ui.action_Grafico_TQ4->setIcon(Icone_Imagem("diagram-icon.png"));
    ui.action_Mapa->setIcon(Icone_Imagem("report-icon.png"));
    ui.action_Historico_TQ4->setIcon(Icone_Imagem("history.png"));
    ui.action_Status->setIcon(Icone_Imagem("statistic-icon.png"));
    ui.actionHomePage->setIcon(Icone_Imagem("global-icon-13145.jpg"));
    ui.actionSobre->setIcon(Icone_Imagem("help-icon.png"));
    ui.action_Simulador_TQ4->setIcon(Icone_Imagem("temperature-icon-png-11090.png"));

    // Checkable actions: the picture follows the checked state.
    auto icone_duplo = [](const char* desligado, const char* ligado) {
        // Qt picks the pixmap by the action's checked state, so the start action shows the play
        // picture while unchecked and the stop picture while checked. A pixmap holds one still
        // image, so the .gif is not animated here.
        QIcon icone;
        icone.addPixmap(Pixmap_Imagem(desligado), QIcon::Normal, QIcon::Off);
        icone.addPixmap(Pixmap_Imagem(ligado), QIcon::Normal, QIcon::On);
        return icone;
    };
    ui.action_Play_TQ4->setIcon(icone_duplo("play-icon.png", "stop-icon.png"));
    ui.action_Ventilacao_TQ4->setIcon(icone_duplo("ventilador.png", "ventilador.gif"));
}

void Tela_TQ4::Constroi_Barra(Ui_Show_TQ4& ui) {
    // Made in the status bar itself: taking them in moves none of them.
    QStatusBar* barra = ui.statusBar_TQ4;
    // The captions come first because the pairs below take their labels from this object.
    labels_ = std::make_unique<Label_divers_TQ>(barra);
    network_ = Novo_Indicador(barra, "lineEdit_St_NetWork_TQ4");
    gateway_ = Novo_Indicador(barra, "lineEdit_St_Gateway_TQ4");
    equipamento_ = Novo_Indicador(barra, "lineEdit_St_Equipamento_TQ4");
    seletor_ = Novo_Seletor(barra, "comboBox_StatSuperTQ4");
    campo_ = Novo_Campo_Contador(barra, "lineEdit_Status_TQ4");

    Par_Na_Barra(barra, labels_->label_St_NetWork, network_);
    Par_Na_Barra(barra, labels_->label_St_Gateway, gateway_);
    Par_Na_Barra(barra, labels_->label_St_Equipamento, equipamento_);
    // The status bar appends what it is given, so the order of these calls is the order from left
    // to right.
    barra->addWidget(seletor_);
    barra->addWidget(campo_);
    Novo_Campo_Alarmes(barra, barra, QStringLiteral("label_Alarmes_TQ4"));
}

// The actions are connected through triggered, which Qt raises when the operator uses them and not
// on setChecked. Mostra and Controle_Start can therefore set the start action without starting or
// stopping the scan again.
void Tela_TQ4::Conecta(QMainWindow& janela, Ui_Show_TQ4& ui) {
    VisualizerApp* app = &app_;
    QObject::connect(ui.action_Play_TQ4, &QAction::triggered, app, [app] { app->Start_Stop_Device(EQ_TQ4); });
    QObject::connect(ui.action_Simulador_TQ4, &QAction::triggered, app, [app] { app->Show_Tela_Simulacao(EQ_TQ4); });
    QObject::connect(ui.action_Status, &QAction::triggered, app, &VisualizerApp::Show_Tela_TQ4_Status);
    QObject::connect(ui.action_Mapa, &QAction::triggered, app, &VisualizerApp::Show_Mapa_TQ4);
    QObject::connect(ui.action_Historico_TQ4, &QAction::triggered, app, [app] { app->Show_Tela_Histortico(EQ_TQ4); });
    QObject::connect(ui.action_Grafico_TQ4, &QAction::triggered, app, [app] { app->Abre_Grafico_TQ(EQ_TQ4); });
    QObject::connect(ui.actionAlarmes, &QAction::triggered, app, [app] { app->Show_Alarmes(EQ_TQ4); });
    QObject::connect(ui.actionComunicao_TQ4, &QAction::triggered, app, [app] { app->Show_Tela_Configuracao(EQ_TQ4); });
    QObject::connect(ui.action_Fechar, &QAction::triggered, &janela, &QWidget::close);
    QObject::connect(ui.action_Monitor, &QAction::triggered, app, &VisualizerApp::Show_Monitor);
    QObject::connect(ui.actionHomePage, &QAction::triggered, app, &VisualizerApp::Abre_Web_site);
    QObject::connect(ui.actionSobre, &QAction::triggered, app, [app] { app->Sobre_Equipamento(EQ_TQ4); });
    QObject::connect(ui.action_Ventilacao_TQ4, &QAction::triggered, app,
                     [app] { app->Set_Ventilacao_Forcada(EQ_TQ4); });

    // Operator clicks only: the redraw sets these boxes without running it.
    for (QCheckBox* caixa : Caixas_Habilita())
        QObject::connect(caixa, &QCheckBox::clicked, app, &VisualizerApp::Status_Sensores_TQ4);

    QObject::connect(ui.Button_TQ4_Down, &QPushButton::clicked, app, &VisualizerApp::Atualiza_tela_TQ4);
    QObject::connect(ui.Button_TQ4_Up, &QPushButton::clicked, app, &VisualizerApp::Atualiza_tela_TQ4);
}

// Each field has two steps: a change of value calls the Selec_Config function, and the
// Grava_Alteracao call waits for editingFinished, which Qt raises on Enter or when the field loses
// focus. Digits typed on the way do not each cause a Grava_Alteracao call.
void Tela_TQ4::Conecta_Setpoints(Abas_TQ4& abas) {
    VisualizerApp* app = &app_;
    Ui_Show_TQ4_ATA& a = abas.ata;
    Ui_Show_TQ4_DTA& d = abas.dta;
    Ui_Show_TQ4_TAR& t = abas.tar;
    const std::array<QDoubleSpinBox*, 4> ata = {a.doubleSpinBox_TQ4_ATA_S1, a.doubleSpinBox_TQ4_ATA_S2,
                                                a.doubleSpinBox_TQ4_ATA_S3, a.doubleSpinBox_TQ4_ATA_S4};
    const std::array<QDoubleSpinBox*, 4> dta = {d.doubleSpinBox_TQ4_DTA_S1, d.doubleSpinBox_TQ4_DTA_S2,
                                                d.doubleSpinBox_TQ4_DTA_S3, d.doubleSpinBox_TQ4_DTA_S4};
    const std::array<QDoubleSpinBox*, 4> tar = {t.doubleSpinBox_TQ4_TAR_S1, t.doubleSpinBox_TQ4_TAR_S2,
                                                t.doubleSpinBox_TQ4_TAR_S3, t.doubleSpinBox_TQ4_TAR_S4};
    // The loop variable is both the array index and the sensor number handed to the application,
    // so SENSOR1 to SENSOR4 must run from 0 to 3. The lambdas copy it, as it is gone when they
    // run.
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        Ao_Mudar(ata[s], app, [app, s] { app->Selec_Config_Alarme(EQ_TQ4, s); });
        QObject::connect(ata[s], &QAbstractSpinBox::editingFinished, app,
                         [app, s] { app->Grava_Alteracao_Alarme(EQ_TQ4, s); });
        Ao_Mudar(dta[s], app, [app, s] { app->Selec_Config_Desligamento(EQ_TQ4, s); });
        QObject::connect(dta[s], &QAbstractSpinBox::editingFinished, app,
                         [app, s] { app->Grava_Alteracao_Desligamento(EQ_TQ4, s); });
        Ao_Mudar(tar[s], app, [app, s] { app->Selec_Config_Ventilacao(EQ_TQ4, s); });
        QObject::connect(tar[s], &QAbstractSpinBox::editingFinished, app,
                         [app, s] { app->Grava_Alteracao_Ventilacao(EQ_TQ4, s); });
    }
    // The two hystereses and the trip delay exist once for the relay, so these calls carry no
    // sensor number.
    Ao_Mudar(a.doubleSpinBox_TQ4_HDA, app, [app] { app->Selec_Config_Histerese_ATA(EQ_TQ4); });
    QObject::connect(a.doubleSpinBox_TQ4_HDA, &QAbstractSpinBox::editingFinished, app,
                     [app] { app->Grava_Alteracao_Histerese_ATA(EQ_TQ4); });
    Ao_Mudar(d.spinBox_TQ4_TRD, app, [app] { app->Selec_Config_Tempo_DTA(EQ_TQ4); });
    QObject::connect(d.spinBox_TQ4_TRD, &QAbstractSpinBox::editingFinished, app,
                     [app] { app->Grava_Alteracao_Tempo_DTA(EQ_TQ4); });
    Ao_Mudar(t.doubleSpinBox_TQ4_HDR, app, [app] { app->Selec_Config_Histerese_TAR(EQ_TQ4); });
    QObject::connect(t.doubleSpinBox_TQ4_HDR, &QAbstractSpinBox::editingFinished, app,
                     [app] { app->Grava_Alteracao_Histerese_TAR(EQ_TQ4); });
}

void Tela_TQ4::Mostra() {
    // The set-point tabs come after the first paint.
    QMainWindow* janela = tela_.janela();
    janela->close();

    // With no scan active the flags of all three relays are cleared before em_scan is read, so a
    // flag left over from earlier cannot show the start action as running.
    if (!app_.Scan_Equipamento()) {
        app_.Set_Scan_Equipamento_TQ3(false);
        app_.Set_Scan_Equipamento_TQ4(false);
        app_.Set_Scan_Equipamento_TQ9(false);
        Desabilita_leitura_TQ4(false);
    }
    const bool em_scan = app_.Set_Scan_Equipamento_TQ4();
    Ui()->action_Play_TQ4->setChecked(em_scan);
    St_NetWork(em_scan);

    janela->show();

    // Sensor s is read from slot Read_TQ4_TEMP_S1 + s, which needs the four temperature slots to
    // be consecutive and in sensor order.
    const std::array<QLineEdit*, 4> caixas = Caixas_Temperatura();
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        caixas[s]->setText(tela::Texto_Temperatura_Slot(EQ_TQ4, Read_TQ4_TEMP_S1 + s));
}

// Does nothing before the window is built; Constroi makes the same call later if a scan is running
// by then.
void Tela_TQ4::Controle_Start(bool em_scan) {
    Ui_Show_TQ4* ui = Ui_Se_Construido();
    if (!ui)
        return;
    if (ui->action_Play_TQ4->isChecked() != em_scan)
        ui->action_Play_TQ4->setChecked(em_scan);
    // The LED follows Varrendo and not the em_scan argument, which only drives the start action.
    Led(ui->Imagem_Led_TQ4_Scan, app_.Varrendo(EQ_TQ4));
}

// In the cloud mode the set-point tabs, forced ventilation and sensor enables
// are locked.
void Tela_TQ4::Antes_Start_Stop() {
    Ui_Show_TQ4* ui = Ui_Se_Construido();
    if (!ui)
        return;
    // Worked out anew on each call, so the controls are released at the next start or stop after
    // leaving the cloud mode.
    const bool nuvem = app_.Link().Get_SerialEnable() == COM_FIREBASE;
    // Tab 0 stays usable in either mode. The indexes follow the order of the tabs in the form, so
    // moving a tab there changes what is locked.
    for (int aba = 1; aba <= 3; ++aba)
        ui->tabWidget_TQ4->setTabEnabled(aba, !nuvem);
    ui->action_Ventilacao_TQ4->setEnabled(!nuvem);
    for (QCheckBox* caixa : Caixas_Habilita())
        caixa->setEnabled(!nuvem);
}

void Tela_TQ4::Depois_Start_Stop() { Configura_Endereco_TQ4(app_.Link().Get_Address_TQ4()); }

// Losing the network takes the other two indicators off line with it. A return of the network sets
// only its own indicator, and the others wait for their own calls.
void Tela_TQ4::St_NetWork(bool Status) {
    Indicador_Online(network_, Status);
    if (!Status) {
        St_Equipamento(false);
        St_Gateway(true);
    }
}

// True does not mean on line: it asks for the relay's answer to be checked, and the indicator
// shows that result.
void Tela_TQ4::St_Equipamento(bool Status) {
    if (!Status) {
        Indicador_Online(equipamento_, false);
        return;
    }
    // Off line once more than the retry count of requests went unanswered.
    Indicador_Online(equipamento_, app_.Rele_Responde(EQ_TQ4));
}

// The sense is inverted: true shows the gateway off line, which is why St_NetWork(false) passes
// true here.
void Tela_TQ4::St_Gateway(bool Status) { Indicador_Online(gateway_, !Status); }

// Answers false while the window does not exist, and does not build it just to ask.
bool Tela_TQ4::Ventilacao_Forcada() const {
    Ui_Show_TQ4* ui = Ui_Se_Construido();
    return ui && ui->action_Ventilacao_TQ4->isChecked();
}

// The position in the array is the sensor number, which the loops over SENSOR1 to SENSOR4 depend
// on.
std::array<QLineEdit*, 4> Tela_TQ4::Caixas_Temperatura() {
    Ui_Show_TQ4* ui = Ui();
    return {ui->lineEdit_TQ4_Temp_S1, ui->lineEdit_TQ4_Temp_S2, ui->lineEdit_TQ4_Temp_S3, ui->lineEdit_TQ4_Temp_S4};
}

// Uses Ui() without a null check, so Antes_Start_Stop first makes sure the window is built.
std::array<QCheckBox*, 4> Tela_TQ4::Caixas_Habilita() {
    Ui_Show_TQ4* ui = Ui();
    return {ui->checkBox_TQ4_Enable_S1, ui->checkBox_TQ4_Enable_S2, ui->checkBox_TQ4_Enable_S3,
            ui->checkBox_TQ4_Enable_S4};
}
