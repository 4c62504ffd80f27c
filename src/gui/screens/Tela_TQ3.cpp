#include "screens/Tela_TQ3.h"

#include "Imagem.h"
#include "VisualizerApp.h"
#include "registers/Equipamentos.h"
#include "ui_Display_TQ3_V1_0.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

Tela_TQ3::Tela_TQ3(VisualizerApp& app) : Tela_Rele_Form(app) {}
Tela_TQ3::~Tela_TQ3() = default;

void Tela_TQ3::Constroi(QMainWindow& janela, Ui_Show_TQ3& ui) {
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    Pixmap_Ao_Mostrar(ui.Imagem_TQ3, "TQ3.png");
    const QPixmap led_on = Pixmap_Imagem(Imagem_Led_ON);
    const QPixmap led_of = Pixmap_Imagem(Imagem_Led_OF);
    for (QLabel* led : {ui.Imagem_TQ3_Led_S1, ui.Imagem_TQ3_Led_Scan})
        led->setPixmap(led_on);
    for (QLabel* led : {ui.Imagem_TQ3_Led_S2, ui.Imagem_TQ3_Led_S3, ui.Imagem_TQ3_Led_Alarm, ui.Imagem_TQ3_Led_Desl,
                        ui.Imagem_TQ3_Led_Fail})
        led->setPixmap(led_of);

    labels_ = std::make_unique<Label_divers_TQ>(&janela);
    online_ = Novo_Indicador(&janela, "lineEdit_Online_TQ3");
    seletor_ = Novo_Seletor(&janela, "comboBox_StatSuperTQ3");
    campo_ = Novo_Campo(&janela, "lineEdit_Status_TQ3");
    QStatusBar* barra = ui.statusBar;
    Par_Na_Barra(barra, labels_->label_St_NetWork, online_);
    Par_Na_Barra(barra, labels_->label_Status_ATA, Novo_Campo(&janela, "lineEdit_TQ3_Status_ATA"));
    Par_Na_Barra(barra, labels_->label_Status_Pre_DTA, Novo_Campo(&janela, "lineEdit_TQ3_Status_Pre_DTA"));
    Par_Na_Barra(barra, labels_->label_Status_DTA, Novo_Campo(&janela, "lineEdit_TQ3_Status_DTA"));
    Par_Na_Barra(barra, labels_->label_Status_Falha, Novo_Campo(&janela, "lineEdit_TQ3_Status_Falha"));
    barra->addWidget(seletor_);
    barra->addWidget(campo_);

    // The state a window built at start would have reached by now.
    if (app_.Set_Scan_Equipamento_TQ3()) {
        Controle_Start(true);
        Mostra_Online(true);
    }
    Atualiza();
}

void Tela_TQ3::Atualiza() { app_.Atualiza_Estatistica(EQ_TQ3); }

void Tela_TQ3::Controle_Start(bool em_scan) {
    if (Ui_Show_TQ3* ui = Ui_Se_Construido())
        ui->pushButtonStart_TQ3->setText(em_scan ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void Tela_TQ3::Mostra_Online(bool em_scan) { Indicador_Online(online_, em_scan); }
