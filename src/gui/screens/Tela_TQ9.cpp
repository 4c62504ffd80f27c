#include "screens/Tela_TQ9.h"

#include "Imagem.h"
#include "VisualizerApp.h"
#include "registers/Equipamentos.h"
#include "ui_Display_TQ9_V1_0.h"

#include <QPushButton>
#include <QStatusBar>

Tela_TQ9::Tela_TQ9(VisualizerApp& app) : Tela_Rele_Form(app) {}
Tela_TQ9::~Tela_TQ9() = default;

void Tela_TQ9::Constroi(QMainWindow& janela, Ui_Show_TQ9& ui) {
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    Pixmap_Ao_Mostrar(ui.Imagem_TQ9, "TQ9.png");

    labels_ = std::make_unique<Label_divers_TQ>(&janela);
    online_ = Novo_Indicador(&janela, "lineEdit_Online_TQ9");
    seletor_ = Novo_Seletor(&janela, "comboBox_StatSuperTQ9");
    campo_ = Novo_Campo(&janela, "lineEdit_Status_TQ9");
    QStatusBar* barra = ui.statusBar_TQ9;
    Par_Na_Barra(barra, labels_->label_St_NetWork, online_);
    Par_Na_Barra(barra, labels_->label_Status_ATA, Novo_Campo(&janela, "lineEdit_TQ9_Status_ATA"));
    Par_Na_Barra(barra, labels_->label_Status_Pre_DTA, Novo_Campo(&janela, "lineEdit_TQ9_Status_Pre_DTA"));
    Par_Na_Barra(barra, labels_->label_Status_DTA, Novo_Campo(&janela, "lineEdit_TQ9_Status_DTA"));
    Par_Na_Barra(barra, labels_->label_Status_Falha, Novo_Campo(&janela, "lineEdit_TQ9_Status_Falha"));
    Par_Na_Barra(barra, labels_->label_Status_TAR1, Novo_Campo(&janela, "lineEdit_TQ9_Status_TAR1"));
    Par_Na_Barra(barra, labels_->label_Status_TAR2, Novo_Campo(&janela, "lineEdit_TQ9_Status_TAR2"));
    barra->addWidget(seletor_);
    barra->addWidget(campo_);

    // The state a window built at start would have reached by now.
    if (app_.Set_Scan_Equipamento_TQ9()) {
        Controle_Start(true);
        Mostra_Online(true);
    }
    Atualiza();
}

void Tela_TQ9::Atualiza() { app_.Atualiza_Estatistica(EQ_TQ9); }

void Tela_TQ9::Controle_Start(bool em_scan) {
    if (Ui_Show_TQ9* ui = Ui_Se_Construido())
        ui->pushButtonStart_TQ9->setText(em_scan ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void Tela_TQ9::Mostra_Online(bool em_scan) { Indicador_Online(online_, em_scan); }
