// The TQ4 screen's redraw from the read table: front-panel display with sensor
// cycling, general LEDs, sensor enables, simulator gate, set-point fields,
// statistics, indicators, temperature boxes and the five LED rows.

#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "dialogs/Simulador_TQ4.h"
#include "registers/Equipamentos.h"
#include "registers/Escala.h"
#include "relay/Altera_Valor.h"
#include "screens/Historico_TQ4.h"
#include "screens/Tela_Comum.h"
#include "screens/Tela_TQ4.h"
#include "screens/Tela_TQ4_Abas.h"
#include "ui_Display_TQ4_V1_1.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <cmath>

using tela::Bits;
using tela::Lido;
using tela::Valor;

namespace {

bool Sensor_Habilitado(int sensor) { return STATUS_SENSOR_TQ4[sensor].load() != 0; }

bool Algum_Habilitado() {
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        if (Sensor_Habilitado(s))
            return true;
    return false;
}

}  // namespace

void Tela_TQ4::Led(QLabel* led, bool aceso) const { led->setPixmap(aceso ? Led_ON_ : Led_OF_); }

void Tela_TQ4::Atualiza() {
    Ui_Show_TQ4* ui = Ui_Se_Construido();
    if (ui)
        Led(ui->Imagem_Led_TQ4_Scan, app_.Varrendo(EQ_TQ4));
    if (!app_.Set_Scan_Equipamento_TQ4()) {
        if (ui)
            Fora_Da_Varredura(*ui);
        return;
    }

    // One look at the relay's state for the whole redraw, so the screen never
    // says "Off Line" beside a value of it.
    const bool em_linha = app_.Rele_Responde(EQ_TQ4);
    sensor_mostrado_ = Avanca_Ciclo();
    const bool algum_habilitado = Algum_Habilitado();

    // Sensor enables as the relay reports them (not written back).
    if (em_linha && Lido(Read_TQ4_ST_SEN)) {
        const int mascara = Valor(Read_TQ4_ST_SEN);
        for (int s = SENSOR1; s <= SENSOR4; ++s)
            STATUS_SENSOR_TQ4[s].store(mascara & Bit_Sensor(s));
    }

    Redesenha(sensor_mostrado_, algum_habilitado, em_linha);
    app_.Atualiza_Estatistica(EQ_TQ4);
    app_.Historico().Atualiza();
}

int Tela_TQ4::Avanca_Ciclo() {
    // Skip the disabled sensors.
    int& cont = app_.cont_Scan_TQ4;
    ++cont;
    if (!Sensor_Habilitado(SENSOR1) && cont % 4 == 1)
        ++cont;
    if (!Sensor_Habilitado(SENSOR2) && cont % 4 == 2)
        ++cont;
    if (!Sensor_Habilitado(SENSOR3) && cont % 4 == 3)
        ++cont;
    if (!Sensor_Habilitado(SENSOR4) && cont % 4 == 0)
        cont = 0;

    const int posicao = cont % 4;
    if (posicao == 1)
        return SENSOR1;
    if (posicao == 2)
        return SENSOR2;
    if (posicao == 3 && cont != 0)
        return SENSOR3;
    if (posicao == 0 && cont != 0) {
        cont = 0;
        return SENSOR4;
    }
    if (!Algum_Habilitado())
        cont = 0;
    return -1;
}

void Tela_TQ4::Redesenha(int sensor, bool algum_habilitado, bool em_linha) {
    Ui_Show_TQ4* ui = Ui_Se_Construido();
    if (!ui)
        return;

    // The "Enable" boxes and the temperature boxes follow the sensor enables.
    const std::array<QCheckBox*, 4> habilita = Caixas_Habilita();
    const std::array<QLineEdit*, 4> caixas = Caixas_Temperatura();
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        habilita[s]->setChecked(Sensor_Habilitado(s));
        caixas[s]->setEnabled(Sensor_Habilitado(s));
    }
    if (!em_linha) {
        Sem_Leitura(*ui);
        return;
    }

    if (sensor >= SENSOR1) {
        Mostra_Sensor(sensor);
    } else if (!algum_habilitado) {
        for (QLabel* led : {ui->Imagem_Led_TQ4_S1, ui->Imagem_Led_TQ4_S2, ui->Imagem_Led_TQ4_S3, ui->Imagem_Led_TQ4_S4})
            Led(led, false);
        ui->Display_TQ4->display(0);
        for (QLabel* led :
             {ui->Imagem_Led_TQ4_ATA, ui->Imagem_Led_TQ4_DTA, ui->Imagem_Led_TQ4_TAR, ui->Imagem_Led_TQ4_Fail})
            Led(led, false);
    }

    if (algum_habilitado) {
        Led(ui->Imagem_Led_TQ4_ATA, (Bits(Read_TQ4_ST_ATA) & 15) != 0);
        Led(ui->Imagem_Led_TQ4_DTA, (Bits(Read_TQ4_ST_DTA) & 15) != 0);
        Led(ui->Imagem_Led_TQ4_Fail, (Bits(Read_TQ4_ST_FALHA) & 15) != 0);
        Led(ui->Imagem_Led_TQ4_TAR, Bits(Read_TQ4_ST_TAR) != 0);
    }

    // Simulator gate: only a relay with the simulation firmware takes simulated temperatures.
    app_.Simulador().Aplica_Gate();

    Setpoints();
    Indicador_Online(equipamento_, true);
    Atualiza_Linha_Temperatura();
}

// The display shows one sensor: its LED on, the others off, its temperature in
// whole degrees (rounded down), "FAL" for a failed sensor or "---" for a
// temperature that holds no reading.
void Tela_TQ4::Mostra_Sensor(int Sensor) {
    Ui_Show_TQ4* ui = Ui();
    const int slot = Read_TQ4_TEMP_S1 + Sensor;
    const bool falha = (Bits(Read_TQ4_ST_FALHA) & Bit_Sensor(Sensor)) != 0;
    const std::array<QLabel*, 4> leds = {ui->Imagem_Led_TQ4_S1, ui->Imagem_Led_TQ4_S2, ui->Imagem_Led_TQ4_S3,
                                         ui->Imagem_Led_TQ4_S4};
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        Led(leds[s], s == Sensor);
    if (falha)
        ui->Display_TQ4->display(QString::fromLatin1(FALHA_SENSOR_TQ));
    else if (!Lido(slot))
        ui->Display_TQ4->display(QStringLiteral("---"));
    else
        ui->Display_TQ4->display(static_cast<int>(std::floor(Valor(slot) / 10.0)));
}

// A relay out of the scan has no reading to show: the display says "---" and
// the boxes and LEDs hold only what the table has, which out of the scan is
// the simulator's (its readings were forgotten as it left). The pages made
// after the first paint are left for it.
void Tela_TQ4::Fora_Da_Varredura(Ui_Show_TQ4& ui) {
    ui.Display_TQ4->display(QStringLiteral("---"));
    for (QLabel* led : {ui.Imagem_Led_TQ4_S1, ui.Imagem_Led_TQ4_S2, ui.Imagem_Led_TQ4_S3, ui.Imagem_Led_TQ4_S4})
        Led(led, false);
    Led(ui.Imagem_Led_TQ4_ATA, (Bits(Read_TQ4_ST_ATA) & 15) != 0);
    Led(ui.Imagem_Led_TQ4_DTA, (Bits(Read_TQ4_ST_DTA) & 15) != 0);
    Led(ui.Imagem_Led_TQ4_Fail, (Bits(Read_TQ4_ST_FALHA) & 15) != 0);
    Led(ui.Imagem_Led_TQ4_TAR, Bits(Read_TQ4_ST_TAR) != 0);
    Caixas_Da_Tabela();
    Sinaliza_Led_Alarme();
    if (abas_) {
        Sinaliza_Led_Desligamento();
        Sinaliza_Led_Cont_Desligamento();
        Sinaliza_Led_Ventilacao();
        Sinaliza_Led_Falha();
    }
}

// Set-point fields follow the relay unless being edited (less than TIMER_CHANGE
// seconds since the last change). Setting a field raises its value signal,
// which marks it as edited; the mark is cleared after the field took the
// relay's value, so an abandoned edit finished later queues nothing.
void Tela_TQ4::Setpoints() {
    const Abas_TQ4& abas = Abas();
    const Ui_Show_TQ4_ATA& a = abas.ata;
    const Ui_Show_TQ4_DTA& d = abas.dta;
    const Ui_Show_TQ4_TAR& t = abas.tar;
    struct Par {
        int slot;
        QDoubleSpinBox* campo;
    };
    const Par pares[] = {
        {Read_TQ4_ATA_S1, a.doubleSpinBox_TQ4_ATA_S1}, {Read_TQ4_ATA_S2, a.doubleSpinBox_TQ4_ATA_S2},
        {Read_TQ4_ATA_S3, a.doubleSpinBox_TQ4_ATA_S3}, {Read_TQ4_ATA_S4, a.doubleSpinBox_TQ4_ATA_S4},
        {Read_TQ4_HDA, a.doubleSpinBox_TQ4_HDA},       {Read_TQ4_DTA_S1, d.doubleSpinBox_TQ4_DTA_S1},
        {Read_TQ4_DTA_S2, d.doubleSpinBox_TQ4_DTA_S2}, {Read_TQ4_DTA_S3, d.doubleSpinBox_TQ4_DTA_S3},
        {Read_TQ4_DTA_S4, d.doubleSpinBox_TQ4_DTA_S4}, {Read_TQ4_TRD, nullptr},
        {Read_TQ4_TAR_S1, t.doubleSpinBox_TQ4_TAR_S1}, {Read_TQ4_TAR_S2, t.doubleSpinBox_TQ4_TAR_S2},
        {Read_TQ4_TAR_S3, t.doubleSpinBox_TQ4_TAR_S3}, {Read_TQ4_TAR_S4, t.doubleSpinBox_TQ4_TAR_S4},
        {Read_TQ4_HDR, t.doubleSpinBox_TQ4_HDR},
    };
    for (const Par& p : pares) {
        if (!tela::Campo_Livre(p.slot))
            continue;
        if (p.campo)
            p.campo->setValue(Valor(p.slot) / 10.0);
        else
            d.spinBox_TQ4_TRD->setValue(Valor(p.slot));  // whole minutes
        Read_Registro_RS485[p.slot].Write.store(false);
    }
}

void Tela_TQ4::Atualiza_Linha_Temperatura() {
    if (!Ui_Se_Construido())
        return;
    Caixas_Da_Tabela();
    Sinaliza_Led_Alarme();
    Sinaliza_Led_Desligamento();
    Sinaliza_Led_Cont_Desligamento();
    Sinaliza_Led_Ventilacao();
    Sinaliza_Led_Falha();
}

// The temperature boxes: "---" for a disabled sensor, its temperature or "Sem
// leitura", red while it is in alarm or trip.
void Tela_TQ4::Caixas_Da_Tabela() {
    const std::array<QLineEdit*, 4> caixas = Caixas_Temperatura();
    const int alarme = Bits(Read_TQ4_ST_ATA);
    const int desligamento = Bits(Read_TQ4_ST_DTA);
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        if (STATUS_SENSOR_TQ4[s].load() == 0) {
            caixas[s]->setStyleSheet(tela::BRANCO_NO_PRETO);
            caixas[s]->setText(QStringLiteral("---"));
            continue;
        }
        const bool atuado = ((alarme | desligamento) & Bit_Sensor(s)) != 0;
        caixas[s]->setStyleSheet(atuado ? tela::BRANCO_NO_VERMELHO : tela::BRANCO_NO_PRETO);
        caixas[s]->setText(tela::Texto_Temperatura_Slot(EQ_TQ4, Read_TQ4_TEMP_S1 + s));
    }
}

// ---- LED rows: LED n lit when sensor n's bit is set in the register ----------

void Tela_TQ4::Linha_Leds(int registro, const std::array<QLabel*, 4>& leds) const {
    const int valor = Bits(registro);
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        Led(leds[s], (valor & Bit_Sensor(s)) != 0);
}

#define TQ4_LEDS(form, tipo)                                                                                     \
    std::array<QLabel*, 4> {                                                                                     \
        (form).Imagem_Led_TQ4_##tipo##_S1, (form).Imagem_Led_TQ4_##tipo##_S2, (form).Imagem_Led_TQ4_##tipo##_S3, \
            (form).Imagem_Led_TQ4_##tipo##_S4                                                                    \
    }

void Tela_TQ4::Sinaliza_Led_Alarme() {
    if (Ui_Show_TQ4* ui = Ui_Se_Construido())
        Linha_Leds(Read_TQ4_ST_ATA, TQ4_LEDS(*ui, ATA));
}

// The other rows are on pages made after the window (Abas()).
void Tela_TQ4::Sinaliza_Led_Desligamento() {
    if (Ui_Se_Construido())
        Linha_Leds(Read_TQ4_ST_DTA, TQ4_LEDS(Abas().desligamento, DTA));
}

void Tela_TQ4::Sinaliza_Led_Cont_Desligamento() {
    if (Ui_Se_Construido())
        Linha_Leds(Read_TQ4_ST_PRE_DES, TQ4_LEDS(Abas().cont_desligamento, TRD));
}

void Tela_TQ4::Sinaliza_Led_Ventilacao() {
    if (Ui_Se_Construido())
        Linha_Leds(Read_TQ4_ST_TAR, TQ4_LEDS(Abas().ventilacao, TAR));
}

void Tela_TQ4::Sinaliza_Led_Falha() {
    if (Ui_Se_Construido())
        Linha_Leds(Read_TQ4_ST_FALHA, TQ4_LEDS(Abas().falha, Fail));
}

// The relay in the scan is not on line: nothing of it is a reading. The
// display says "---", the boxes "Sem leitura", every LED is off but the
// failure LED, and the set-point fields keep what they show.
void Tela_TQ4::Sem_Leitura(Ui_Show_TQ4& ui) {
    ui.Display_TQ4->display(QStringLiteral("---"));
    for (QLabel* led : {ui.Imagem_Led_TQ4_S1, ui.Imagem_Led_TQ4_S2, ui.Imagem_Led_TQ4_S3, ui.Imagem_Led_TQ4_S4,
                        ui.Imagem_Led_TQ4_ATA, ui.Imagem_Led_TQ4_DTA, ui.Imagem_Led_TQ4_TAR})
        Led(led, false);
    Led(ui.Imagem_Led_TQ4_Fail, true);
    const std::array<QLineEdit*, 4> caixas = Caixas_Temperatura();
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        caixas[s]->setStyleSheet(tela::BRANCO_NO_PRETO);
        caixas[s]->setText(Sensor_Habilitado(s) ? tela::SEM_LEITURA : QStringLiteral("---"));
    }
    for (const auto& linha : {TQ4_LEDS(ui, ATA)})
        for (QLabel* led : linha)
            Led(led, false);
    if (abas_) {
        Abas_TQ4& a = *abas_;
        for (const auto& linha : {TQ4_LEDS(a.desligamento, DTA), TQ4_LEDS(a.cont_desligamento, TRD),
                                  TQ4_LEDS(a.ventilacao, TAR), TQ4_LEDS(a.falha, Fail)})
            for (QLabel* led : linha)
                Led(led, false);
    }
    Indicador_Online(equipamento_, false);
}

#undef TQ4_LEDS

// ---- sensor enables by the operator ------------------------------------------

void Tela_TQ4::Status_Sensores() {
    if (!Ui_Se_Construido())
        return;
    const std::array<QCheckBox*, 4> habilita = Caixas_Habilita();
    const std::array<QLineEdit*, 4> caixas = Caixas_Temperatura();
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        const int estado = static_cast<int>(habilita[s]->checkState());  // 0 or 2
        STATUS_SENSOR_TQ4[s].store(estado);
        caixas[s]->setEnabled(estado != 0);
    }
    app_.Simulador().Segue_Sensores();
    Altera_Valor_TQ4::TQ4_Habilita_Desabilita_Sensor(
        STATUS_SENSOR_TQ4[SENSOR1].load(), STATUS_SENSOR_TQ4[SENSOR2].load(), STATUS_SENSOR_TQ4[SENSOR3].load(),
        STATUS_SENSOR_TQ4[SENSOR4].load());
}
