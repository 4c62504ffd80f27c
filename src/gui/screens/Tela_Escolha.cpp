/*
 * Builds the home window, keeps its Play / Pause / Stop and on-line state, and turns menu and
 * button signals into calls on the controller. The constructor registers the builder, so the state
 * members can be set before a window exists and are applied when it is built. Building creates the
 * status-bar widgets hidden; the first Mostra places them, because Coloca_Barra needs both the
 * form and those widgets.
 */
#include "screens/Tela_Escolha.h"

#include "Imagem.h"
#include "comm/Defaut_Setup.h"
#include "Indicadores.h"
#include "Modelos_GUI.h"
#include "VisualizerApp.h"
#include "ui_Tela_Inic_V1_0.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

// The builder captures `this`, so the object has to stay at the same address for as long as tela_
// can still build the window.
Tela_Escolha::Tela_Escolha(VisualizerApp& app) : app_(app) {
    tela_.Ao_Construir([this](QMainWindow& janela, Ui_Maim_Mala_TQ& ui) { Constroi(janela, ui); });
}

// Defined here because labels_ owns a type the header only declares; deleting it needs the full
// type.
Tela_Escolha::~Tela_Escolha() = default;

void Tela_Escolha::Constroi(QMainWindow& janela, Ui_Maim_Mala_TQ& ui) {
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    Icone_Ao_Mostrar(ui.Button_Start_TQ3, "TQ3.png");
    Icone_Ao_Mostrar(ui.Button_Start_TQ4, "TQ4.png");
    Icone_Ao_Mostrar(ui.Button_Start_TQ9, "TQ9.png");
    Icone_Ao_Mostrar(ui.Button_Start_Config, "Confi.png");
    ui.action_Play->setIcon(Icone_Imagem("Play.png"));
    ui.action_Pause->setIcon(Icone_Imagem("pause.png"));
    ui.action_Stop->setIcon(Icone_Imagem("stop.png"));
    Aplica_Acoes();

    // The status-bar widgets; the home screen's own behaviour places them.
    labels_ = std::make_unique<Label_divers_TQ>(&janela);
    online_ = Novo_Campo(&janela, "lineEdit_Online_Super");
    campos_[0] = Novo_Campo(&janela, "lineEdit_StatSuperTQ3");
    campos_[1] = Novo_Campo(&janela, "lineEdit_StatSuperTQ4");
    campos_[2] = Novo_Campo(&janela, "lineEdit_StatSuperTQ9");
    seletor_ = new QComboBox(&janela);
    seletor_->setObjectName(QStringLiteral("comboBox_StatSuper"));
    // A child created before its window is shown would appear with it, outside any layout. The
    // explicit hide lasts until Coloca_Barra calls show() on each widget.
    for (QWidget* campo : std::initializer_list<QWidget*>{online_, campos_[0], campos_[1], campos_[2], seletor_})
        campo->hide();
    if (online_estado_)
        Indicador_Online(online_, *online_estado_);
    Conecta(ui);
}

void Tela_Escolha::Mostra() {
    QMainWindow* janela = Janela();
    // Each opening puts every model back in the scan, even one the operator had taken out before.
    for (const Modelo_GUI& m : Modelos_GUI()) {
        app_.Em_Scan(m, true);
        app_.Marca_Linha_Tabela(m.linha, true);
    }
    janela->close();
    // An empty selector marks a bar not placed yet; without this test each opening would add the
    // widgets again.
    if (seletor_->count() == 0)
        Coloca_Barra(*Ui());
    janela->show();
}

// "NetWork: " and the on-line indicator, a counter box per model, the selector.
void Tela_Escolha::Coloca_Barra(Ui_Maim_Mala_TQ& ui) {
    Prepara_Seletor_Contador(seletor_);
    Prepara_Indicador(online_);
    if (online_estado_)
        Indicador_Online(online_, *online_estado_);
    QStatusBar* barra = ui.statusbar;
    Par_Na_Barra(barra, labels_->label_St_NetWork, online_);
    online_->show();
    // Indexed by m.indice like campos_, so both arrays must keep the order TQ3, TQ4, TQ9.
    QLabel* rotulos[] = {labels_->label_Status_TQ3, labels_->label_Status_TQ4, labels_->label_Status_TQ9};
    for (const Modelo_GUI& m : Modelos_GUI()) {
        Par_Na_Barra(barra, rotulos[m.indice], campos_[m.indice]);
        campos_[m.indice]->show();
    }
    barra->addWidget(seletor_);
    seletor_->show();
}

// The relay screens, the settings, statistics, timing and map windows, and
// scan control of all selected relays together.
void Tela_Escolha::Conecta(Ui_Maim_Mala_TQ& ui) {
    VisualizerApp* app = &app_;
    // The controller is the context object, so Qt drops these connections when it is destroyed.
    const auto abre = [app](auto* fonte, auto sinal, auto acao) { QObject::connect(fonte, sinal, app, acao); };
    const auto configuracao = [app] { app->Show_Tela_Configuracao(0); };
    abre(ui.Button_Start_Config, &QPushButton::clicked, configuracao);
    abre(ui.action_Config, &QAction::triggered, configuracao);
    abre(ui.actionStatus, &QAction::triggered, [app] { app->Show_Tela_Status(); });
    abre(ui.actionTime, &QAction::triggered, [app] { app->Show_Config_Time(); });
    abre(ui.actionMapa, &QAction::triggered, [app] { app->Show_Mapa_Device(); });
    abre(ui.actionAlarmes, &QAction::triggered, [app] { app->Show_Alarmes(0); });
    abre(ui.action_Monitor, &QAction::triggered, [app] { app->Show_Monitor(); });
    abre(ui.Button_Start_TQ3, &QPushButton::clicked, [app] { app->show_Tela_Scan_TQ3(); });
    abre(ui.action_Doza_TQ3, &QAction::triggered, [app] { app->show_Tela_Scan_TQ3(); });
    abre(ui.Button_Start_TQ4, &QPushButton::clicked, [app] { app->show_Tela_Scan_TQ4(); });
    abre(ui.action_Doza_TQ4, &QAction::triggered, [app] { app->show_Tela_Scan_TQ4(); });
    abre(ui.Button_Start_TQ9, &QPushButton::clicked, [app] { app->show_Tela_Scan_TQ9(); });
    abre(ui.action_Doza_TQ9, &QAction::triggered, [app] { app->show_Tela_Scan_TQ9(); });
    abre(ui.action_Play, &QAction::triggered, [app] { app->Set_Scan_Play(); });
    abre(ui.action_Pause, &QAction::triggered, [app] { app->Set_Scan_Pause(); });
    abre(ui.action_Stop, &QAction::triggered, [app] { app->Set_Scan_Stop(); });
    // "Fechar" first settles a pending communication error; otherwise it closes the program.
    abre(ui.actionExit, &QAction::triggered, [this, app] {
        if (app->Link().viewError() == 1)
            app->Show_Msg_Erro_ok();
        else if (QMainWindow* janela = tela_.janela())
            janela->close();
    });
    abre(ui.actionSobre, &QAction::triggered, [app] { app->Sobre_Equipamento(0); });
    abre(ui.actionHome_Page, &QAction::triggered, [app] { app->Abre_Web_site(); });
}

// The state is stored first and applied only to a built window, since form() in Aplica_Acoes would
// otherwise build one. Acoes(false, true, true) sent early therefore takes effect when Constroi
// runs.
void Tela_Escolha::Acoes(bool play, bool pause, bool stop) {
    play_ = play;
    pause_ = pause;
    stop_ = stop;
    if (tela_.construida())
        Aplica_Acoes();
}

void Tela_Escolha::Aplica_Acoes() {
    Ui_Maim_Mala_TQ* ui = tela_.form();
    ui->action_Play->setEnabled(play_);
    ui->action_Pause->setEnabled(pause_);
    ui->action_Stop->setEnabled(stop_);
}

// The optional stays empty until the first report, which lets the builder tell "never reported"
// from "off line".
void Tela_Escolha::Online(bool online) {
    online_estado_ = online;
    Indicador_Online(online_, online);
}

// Ignored for an unknown model code, before the window is built (no selector) and before the bar
// is placed, when the empty selector's index is -1.
void Tela_Escolha::Campo_Estatistica(int Device, long long tx, long long rx, long long erro) {
    const Modelo_GUI* m = Modelo_GUI_Do(Device);
    if (!m || !seletor_ || seletor_->currentIndex() < 0)
        return;
    campos_[m->indice]->setText(Texto_Contador(seletor_->currentIndex(), tx, rx, erro));
}

QMainWindow* Tela_Escolha::Janela() { return tela_.janela(); }

Ui_Maim_Mala_TQ* Tela_Escolha::Ui() { return tela_.form(); }
