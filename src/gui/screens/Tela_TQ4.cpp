// TQ4 screen: opening it, its connections, and the redraw from the read table
// (front-panel display with sensor cycling, general LEDs, simulator gate,
// sensor enables, set-point fields, statistics, indicators).

#include "VisualizerApp.h"

#include "Imagem.h"

#include "comm/Defaut_Setup.h"
#include "registers/Equipamentos.h"
#include "registers/Escala.h"
#include "relay/Altera_Valor.h"

#include "screens/Simulador_TQ4.h"
#include "ui_Display_TQ4_V1_1.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <array>
#include <cmath>

namespace {

int Valor(int slot) { return Read_Registro_RS485[slot].Value.load(); }

bool Sensor_Habilitado(int sensor) { return STATUS_SENSOR_TQ4[sensor].load() != 0; }

QString Texto_Temperatura(int raw) { return QString::number(raw / 10.0, 'f', 1) + QStringLiteral(" ºC"); }

// A set-point field follows the relay unless the operator changed it less than
// TIMER_CHANGE seconds ago.
bool Campo_Livre(int slot) {
    const Read_Registro& r = Read_Registro_RS485[slot];
    return !r.Write.load() || dif_Time(r.Time.load()) > TIMER_CHANGE;
}

// Runs `marca` on each change of the field's value. Return in a spin box
// re-announces the value it already had; that is no change and marks nothing.
template <class Campo, class Marca>
void Ao_Mudar(Campo* campo, QObject* contexto, Marca marca) {
    using Valor_Campo = decltype(campo->value());
    QObject::connect(campo, QOverload<Valor_Campo>::of(&Campo::valueChanged), contexto,
                     [ultimo = campo->value(), marca](Valor_Campo v) mutable {
                         if (v == ultimo)
                             return;
                         ultimo = v;
                         marca();
                     });
}

}  // namespace

void VisualizerApp::Led(QLabel* led, bool aceso) const { led->setPixmap(aceso ? Led_ON_ : Led_OF_); }

// Pictures and icons of the TQ4 screen and its simulator dialog (construction).
void VisualizerApp::Prepara_Tela_TQ4() {
    Led_ON_ = Pixmap_Imagem(Imagem_Led_ON);
    Led_OF_ = Pixmap_Imagem(Imagem_Led_OF);

    Ui_Show_TQ4* ui = App_TQ4;
    Tela_App_TQ4->setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    ui->Imagem_TQ4->setPixmap(Pixmap_Imagem("TQ4.png"));
    Led(ui->Imagem_Led_TQ4_Scan, true);
    for (QLabel* led : Tela_App_TQ4->findChildren<QLabel*>()) {
        if (led != ui->Imagem_Led_TQ4_Scan && led != ui->Imagem_TQ4 &&
            led->objectName().startsWith(QLatin1String("Imagem_Led_TQ4_")))
            Led(led, false);
    }

    ui->action_Fechar->setIcon(Icone_Imagem("exit-icon.png"));
    ui->actionComunicao_TQ4->setIcon(Icone_Imagem("tools-icon.png"));
    ui->action_Grafico_TQ4->setIcon(Icone_Imagem("diagram-icon.png"));
    ui->action_Mapa->setIcon(Icone_Imagem("report-icon.png"));
    ui->action_Historico_TQ4->setIcon(Icone_Imagem("history.png"));
    ui->action_Status->setIcon(Icone_Imagem("statistic-icon.png"));
    ui->actionHomePage->setIcon(Icone_Imagem("global-icon-13145.jpg"));
    ui->actionSobre->setIcon(Icone_Imagem("help-icon.png"));
    ui->action_Simulador_TQ4->setIcon(Icone_Imagem("temperature-icon-png-11090.png"));

    // Checkable actions: the picture follows the checked state.
    auto icone_duplo = [](const char* desligado, const char* ligado) {
        QIcon icone;
        icone.addPixmap(Pixmap_Imagem(desligado), QIcon::Normal, QIcon::Off);
        icone.addPixmap(Pixmap_Imagem(ligado), QIcon::Normal, QIcon::On);
        return icone;
    };
    ui->action_Play_TQ4->setIcon(icone_duplo("play-icon.png", "stop-icon.png"));
    ui->action_Ventilacao_TQ4->setIcon(icone_duplo("ventilador.png", "ventilador.gif"));

    App_Simula_TQ4->label_Imagem_Warning->setPixmap(Pixmap_Imagem("warning3.png"));
}

void VisualizerApp::show_Tela_Scan_TQ4() {
    Tela_App_TQ4->close();

    if (!Scan_Equipamento()) {
        Set_Scan_Equipamento_TQ3(false);
        Set_Scan_Equipamento_TQ4(false);
        Set_Scan_Equipamento_TQ9(false);
        Desabilita_leitura_TQ4(false);
        App_TQ4->action_Play_TQ4->setChecked(false);
        St_NetWork_TQ4(false);
    } else if (!Set_Scan_Equipamento_TQ4()) {
        App_TQ4->action_Play_TQ4->setChecked(false);
        St_NetWork_TQ4(false);
    } else {
        App_TQ4->action_Play_TQ4->setChecked(true);
        St_NetWork_TQ4(true);
    }

    Tela_App_TQ4->show();

    if (!tq4Bound_) {
        tq4Bound_ = true;
        Conecta_Tela_TQ4();
    }

    const std::array<QLineEdit*, 4> caixas = {App_TQ4->lineEdit_TQ4_Temp_S1, App_TQ4->lineEdit_TQ4_Temp_S2,
                                              App_TQ4->lineEdit_TQ4_Temp_S3, App_TQ4->lineEdit_TQ4_Temp_S4};
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        caixas[s]->setText(Texto_Temperatura(Valor(Read_TQ4_TEMP_S1 + s)));
}

void VisualizerApp::Conecta_Tela_TQ4() {
    Ui_Show_TQ4* ui = App_TQ4;
    Ui_Simulador_TQ4* sim = App_Simula_TQ4;

    connect(ui->action_Play_TQ4, &QAction::triggered, this, [this] { Start_Stop_Device(EQ_TQ4); });
    connect(ui->action_Simulador_TQ4, &QAction::triggered, this, [this] { Show_Tela_Simulacao(EQ_TQ4); });
    connect(ui->action_Status, &QAction::triggered, this, &VisualizerApp::Show_Tela_TQ4_Status);
    connect(ui->action_Fechar, &QAction::triggered, Tela_App_TQ4, &QWidget::close);
    connect(ui->actionHomePage, &QAction::triggered, this, &VisualizerApp::Abre_Web_site);
    connect(ui->actionSobre, &QAction::triggered, this, [this] { Sobre_Equipamento(EQ_TQ4); });
    connect(ui->action_Ventilacao_TQ4, &QAction::triggered, this, [this] { Set_Ventilacao_Forcada(EQ_TQ4); });

    const auto sim_caixas = Caixas_Simulador_TQ4(sim);
    const auto sliders = Sliders_Simulador_TQ4(sim);
    const auto& valores = Valores_Simulador_TQ4;
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        connect(sim_caixas[s], &QCheckBox::stateChanged, this, [this, s] { Desabilita_Slider_TQ4(s); });
        connect(sliders[s], &QSlider::valueChanged, this, [f = valores[s]](int v) { f(v); });
    }

    const std::array<QDoubleSpinBox*, 4> ata = {ui->doubleSpinBox_TQ4_ATA_S1, ui->doubleSpinBox_TQ4_ATA_S2,
                                                ui->doubleSpinBox_TQ4_ATA_S3, ui->doubleSpinBox_TQ4_ATA_S4};
    const std::array<QDoubleSpinBox*, 4> dta = {ui->doubleSpinBox_TQ4_DTA_S1, ui->doubleSpinBox_TQ4_DTA_S2,
                                                ui->doubleSpinBox_TQ4_DTA_S3, ui->doubleSpinBox_TQ4_DTA_S4};
    const std::array<QDoubleSpinBox*, 4> tar = {ui->doubleSpinBox_TQ4_TAR_S1, ui->doubleSpinBox_TQ4_TAR_S2,
                                                ui->doubleSpinBox_TQ4_TAR_S3, ui->doubleSpinBox_TQ4_TAR_S4};
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        Ao_Mudar(ata[s], this, [this, s] { Selec_Config_Alarme(EQ_TQ4, s); });
        connect(ata[s], &QAbstractSpinBox::editingFinished, this, [this, s] { Grava_Alteracao_Alarme(EQ_TQ4, s); });
        Ao_Mudar(dta[s], this, [this, s] { Selec_Config_Desligamento(EQ_TQ4, s); });
        connect(dta[s], &QAbstractSpinBox::editingFinished, this,
                [this, s] { Grava_Alteracao_Desligamento(EQ_TQ4, s); });
        Ao_Mudar(tar[s], this, [this, s] { Selec_Config_Ventilacao(EQ_TQ4, s); });
        connect(tar[s], &QAbstractSpinBox::editingFinished, this, [this, s] { Grava_Alteracao_Ventilacao(EQ_TQ4, s); });
    }
    Ao_Mudar(ui->doubleSpinBox_TQ4_HDA, this, [this] { Selec_Config_Histerese_ATA(EQ_TQ4); });
    connect(ui->doubleSpinBox_TQ4_HDA, &QAbstractSpinBox::editingFinished, this,
            [this] { Grava_Alteracao_Histerese_ATA(EQ_TQ4); });
    Ao_Mudar(ui->spinBox_TQ4_TRD, this, [this] { Selec_Config_Tempo_DTA(EQ_TQ4); });
    connect(ui->spinBox_TQ4_TRD, &QAbstractSpinBox::editingFinished, this,
            [this] { Grava_Alteracao_Tempo_DTA(EQ_TQ4); });
    Ao_Mudar(ui->doubleSpinBox_TQ4_HDR, this, [this] { Selec_Config_Histerese_TAR(EQ_TQ4); });
    connect(ui->doubleSpinBox_TQ4_HDR, &QAbstractSpinBox::editingFinished, this,
            [this] { Grava_Alteracao_Histerese_TAR(EQ_TQ4); });

    // Operator clicks only: the redraw sets these boxes without running it.
    for (QCheckBox* caixa : {ui->checkBox_TQ4_Enable_S1, ui->checkBox_TQ4_Enable_S2, ui->checkBox_TQ4_Enable_S3,
                             ui->checkBox_TQ4_Enable_S4})
        connect(caixa, &QCheckBox::clicked, this, &VisualizerApp::Status_Sensores_TQ4);

    connect(ui->Button_TQ4_Down, &QPushButton::clicked, this, &VisualizerApp::Atualiza_tela_TQ4);
    connect(ui->Button_TQ4_Up, &QPushButton::clicked, this, &VisualizerApp::Atualiza_tela_TQ4);
}

// The display shows one sensor: its LED on, the others off, its temperature in
// whole degrees (rounded down) or "FAL" for a failed sensor.
void VisualizerApp::Mostra_Sensor_TQ4(int Sensor) {
    const std::array<QLabel*, 4> leds = {App_TQ4->Imagem_Led_TQ4_S1, App_TQ4->Imagem_Led_TQ4_S2,
                                         App_TQ4->Imagem_Led_TQ4_S3, App_TQ4->Imagem_Led_TQ4_S4};
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        Led(leds[s], s == Sensor);
    if (Valor(Read_TQ4_ST_FALHA) & Bit_Sensor(Sensor))
        App_TQ4->Display_TQ4->display(QString::fromLatin1(FALHA_SENSOR_TQ));
    else
        App_TQ4->Display_TQ4->display(static_cast<int>(std::floor(Valor(Read_TQ4_TEMP_S1 + Sensor) / 10.0)));
}

void VisualizerApp::Atualiza_tela_TQ4() {
    Ui_Show_TQ4* ui = App_TQ4;
    const std::array<QLabel*, 4> leds_sensor = {ui->Imagem_Led_TQ4_S1, ui->Imagem_Led_TQ4_S2, ui->Imagem_Led_TQ4_S3,
                                                ui->Imagem_Led_TQ4_S4};

    if (!Set_Scan_Equipamento_TQ4()) {
        ui->Display_TQ4->display(QStringLiteral("---"));
        for (QLabel* led : leds_sensor)
            Led(led, false);
        return;
    }

    // Sensor cycling: skip the disabled sensors.
    int& cont = cont_Scan_TQ4;
    ++cont;
    if (!Sensor_Habilitado(SENSOR1) && cont % 4 == 1)
        ++cont;
    if (!Sensor_Habilitado(SENSOR2) && cont % 4 == 2)
        ++cont;
    if (!Sensor_Habilitado(SENSOR3) && cont % 4 == 3)
        ++cont;
    if (!Sensor_Habilitado(SENSOR4) && cont % 4 == 0)
        cont = 0;

    bool algum_habilitado = false;
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        algum_habilitado = algum_habilitado || Sensor_Habilitado(s);

    const int posicao = cont % 4;
    if (posicao == 1) {
        Mostra_Sensor_TQ4(SENSOR1);
    } else if (posicao == 2) {
        Mostra_Sensor_TQ4(SENSOR2);
    } else if (posicao == 3 && cont != 0) {
        Mostra_Sensor_TQ4(SENSOR3);
    } else if (posicao == 0 && cont != 0) {
        Mostra_Sensor_TQ4(SENSOR4);
        cont = 0;
    } else if (!algum_habilitado) {
        for (QLabel* led : leds_sensor)
            Led(led, false);
        ui->Display_TQ4->display(0);
        cont = 0;
        for (QLabel* led :
             {ui->Imagem_Led_TQ4_ATA, ui->Imagem_Led_TQ4_DTA, ui->Imagem_Led_TQ4_TAR, ui->Imagem_Led_TQ4_Fail})
            Led(led, false);
    }

    if (algum_habilitado) {
        Led(ui->Imagem_Led_TQ4_ATA, (Valor(Read_TQ4_ST_ATA) & 15) != 0);
        Led(ui->Imagem_Led_TQ4_DTA, (Valor(Read_TQ4_ST_DTA) & 15) != 0);
        Led(ui->Imagem_Led_TQ4_Fail, (Valor(Read_TQ4_ST_FALHA) & 15) != 0);
        Led(ui->Imagem_Led_TQ4_TAR, Valor(Read_TQ4_ST_TAR) != 0);
    }

    // Simulator gate: only a relay with the simulation firmware takes simulated temperatures.
    Ui_Simulador_TQ4* sim = App_Simula_TQ4;
    const auto sim_caixas = Caixas_Simulador_TQ4(sim);
    const auto sliders = Sliders_Simulador_TQ4(sim);
    const bool firmware_simulacao = Valor(Read_TQ4_FIRMWARE) == 1536;
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        sim_caixas[s]->setEnabled(firmware_simulacao);
        if (!firmware_simulacao)
            sliders[s]->setEnabled(false);
    }

    // Sensor enables as the relay reports them (not written back).
    const std::array<QCheckBox*, 4> habilita = {ui->checkBox_TQ4_Enable_S1, ui->checkBox_TQ4_Enable_S2,
                                                ui->checkBox_TQ4_Enable_S3, ui->checkBox_TQ4_Enable_S4};
    const int mascara = Valor(Read_TQ4_ST_SEN);
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        const int bit = mascara & Bit_Sensor(s);
        STATUS_SENSOR_TQ4[s].store(bit);
        habilita[s]->setChecked(bit != 0);
    }

    Setpoints_TQ4();

    Atualiza_Estatistica(EQ_TQ4);
    St_Equipamento_TQ4(true);

    Atualiza_Linha_Temperatura_TQ4();
}

// Set-point fields follow the relay unless being edited (less than TIMER_CHANGE
// seconds since the last change). Setting a field raises its value signal,
// which marks it as edited; the mark is cleared after the field took the
// relay's value, so an abandoned edit finished later queues nothing.
void VisualizerApp::Setpoints_TQ4() {
    Ui_Show_TQ4* ui = App_TQ4;
    struct Par {
        int slot;
        QDoubleSpinBox* campo;
    };
    const Par pares[] = {
        {Read_TQ4_ATA_S1, ui->doubleSpinBox_TQ4_ATA_S1}, {Read_TQ4_ATA_S2, ui->doubleSpinBox_TQ4_ATA_S2},
        {Read_TQ4_ATA_S3, ui->doubleSpinBox_TQ4_ATA_S3}, {Read_TQ4_ATA_S4, ui->doubleSpinBox_TQ4_ATA_S4},
        {Read_TQ4_HDA, ui->doubleSpinBox_TQ4_HDA},       {Read_TQ4_DTA_S1, ui->doubleSpinBox_TQ4_DTA_S1},
        {Read_TQ4_DTA_S2, ui->doubleSpinBox_TQ4_DTA_S2}, {Read_TQ4_DTA_S3, ui->doubleSpinBox_TQ4_DTA_S3},
        {Read_TQ4_DTA_S4, ui->doubleSpinBox_TQ4_DTA_S4}, {Read_TQ4_TRD, nullptr},
        {Read_TQ4_TAR_S1, ui->doubleSpinBox_TQ4_TAR_S1}, {Read_TQ4_TAR_S2, ui->doubleSpinBox_TQ4_TAR_S2},
        {Read_TQ4_TAR_S3, ui->doubleSpinBox_TQ4_TAR_S3}, {Read_TQ4_TAR_S4, ui->doubleSpinBox_TQ4_TAR_S4},
        {Read_TQ4_HDR, ui->doubleSpinBox_TQ4_HDR},
    };
    for (const Par& p : pares) {
        if (!Campo_Livre(p.slot))
            continue;
        if (p.campo)
            p.campo->setValue(Valor(p.slot) / 10.0);
        else
            ui->spinBox_TQ4_TRD->setValue(Valor(p.slot));  // whole minutes
        Read_Registro_RS485[p.slot].Write.store(false);
    }
}
