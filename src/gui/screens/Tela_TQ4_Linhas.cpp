// TQ4 screen, second half: temperature boxes, history window values, the five
// LED rows, the operator's sensor enables and the simulator dialog.

#include "VisualizerApp.h"

#include "records/Estatisticas.h"
#include "registers/Equipamentos.h"
#include "registers/Escala.h"
#include "relay/Altera_Valor.h"

#include "screens/Simulador_TQ4.h"
#include "ui_Display_TQ4_V1_1.h"
#include "ui_Historico_V1_0.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>

#include <array>

using namespace tq::records;

namespace {

const QString BRANCO_NO_PRETO = QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(0, 0, 0);");
const QString BRANCO_NO_VERMELHO = QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0);");

// Reads the slot's current value without checking the index. Each call loads it afresh, so code
// that needs one consistent value keeps the result in a local.
int Valor(int slot) { return Read_Registro_RS485[slot].Value.load(); }

// Raw temperatures are in tenths of a degree: 253 becomes "25.3 ºC" and -5 becomes "-0.5 ºC".
// Dividing by 10 as an integer would lose the decimal.
QString Texto_Temperatura(int raw) { return QString::number(raw / 10.0, 'f', 1) + QStringLiteral(" ºC"); }

// A template, so it accepts any timer type whose four fields offer load(). Fields 2, 5, 0 and 9
// give "2 dias - 5 horas - 0 minuto - 9 seg".
template <class Timer>
QString Texto_Timer(const Timer& t) {
    return QStringLiteral("%1 dias - %2 horas - %3 minuto - %4 seg")
        .arg(t.Dia.load())
        .arg(t.Horas.load())
        .arg(t.Minuto.load())
        .arg(t.Segundos.load());
}

void Celula(QTableWidget* tabela, int linha, int coluna, const QString& texto) {
    QTableWidgetItem* item = tabela->item(linha, coluna);
    // A cell never written has no item, so the first update creates one and the table takes
    // ownership of it. Later updates only change its text.
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        tabela->setItem(linha, coluna, item);
    }
    item->setText(texto);
}

// One row for "OFF", fifteen of ten degrees from "0-10" to "140-150", and the wide last one make
// 17.
constexpr int LINHAS_FAIXA = 17;  // "OFF", "0-10", ... "150-200"

}  // namespace

// Refreshes the panel's temperature boxes, then the history window, then the five LED rows. It
// uses App_TQ4 and App_Historico_TQ4 unchecked, so both forms must exist before the first call.
void VisualizerApp::Atualiza_Linha_Temperatura_TQ4() {
    Ui_Show_TQ4* ui = App_TQ4;
    const std::array<QLineEdit*, 4> caixas = {ui->lineEdit_TQ4_Temp_S1, ui->lineEdit_TQ4_Temp_S2,
                                              ui->lineEdit_TQ4_Temp_S3, ui->lineEdit_TQ4_Temp_S4};
    // Both registers are read once before the loop, so the four boxes are coloured from the same
    // readings.
    const int alarme = Valor(Read_TQ4_ST_ATA);
    const int desligamento = Valor(Read_TQ4_ST_DTA);
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        // A disabled sensor shows dashes on black even if its alarm or trip bit is set, since the
        // rest of the loop body is skipped.
        if (STATUS_SENSOR_TQ4[s].load() == 0) {
            caixas[s]->setStyleSheet(BRANCO_NO_PRETO);
            caixas[s]->setText(QStringLiteral("---"));
            continue;
        }
        // Either bit turns the box red: alarm 0001 and trip 0100 combine to 0101, so the sensors
        // owning those two bits are marked.
        const bool atuado = ((alarme | desligamento) & Bit_Sensor(s)) != 0;
        caixas[s]->setStyleSheet(atuado ? BRANCO_NO_VERMELHO : BRANCO_NO_PRETO);
        caixas[s]->setText(Texto_Temperatura(Valor(Read_TQ4_TEMP_S1 + s)));
    }

    // History window: extremes with their times, running timers, band hours.
    Ui_Show_Historico* h = App_Historico_TQ4;
    const std::array<QLineEdit*, 4> minimas = {h->lineEdit_TQ4_T_Min_S1, h->lineEdit_TQ4_T_Min_S2,
                                               h->lineEdit_TQ4_T_Min_S3, h->lineEdit_TQ4_T_Min_S4};
    const std::array<QLineEdit*, 4> horas_min = {h->lineEdit_TQ4_Timerstamp_Min_S1, h->lineEdit_TQ4_Timerstamp_Min_S2,
                                                 h->lineEdit_TQ4_Timerstamp_Min_S3, h->lineEdit_TQ4_Timerstamp_Min_S4};
    const std::array<QLineEdit*, 4> maximas = {h->lineEdit_TQ4_T_Max_S1, h->lineEdit_TQ4_T_Max_S2,
                                               h->lineEdit_TQ4_T_Max_S3, h->lineEdit_TQ4_T_Max_S4};
    const std::array<QLineEdit*, 4> horas_max = {h->lineEdit_TQ4_Timerstamp_Max_S1, h->lineEdit_TQ4_Timerstamp_Max_S2,
                                                 h->lineEdit_TQ4_Timerstamp_Max_S3, h->lineEdit_TQ4_Timerstamp_Max_S4};
    // The extremes are written for disabled sensors too, as the enable state is not looked at
    // here.
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        const Read_Registro& r = Read_Registro_RS485[Read_TQ4_TEMP_S1 + s];
        minimas[s]->setText(Texto_Temperatura(r.Minima.load()));
        horas_min[s]->setText(Convert_Timestemp_Data_Hora(r.Timestamp_Min.load()));
        maximas[s]->setText(Texto_Temperatura(r.Maxima.load()));
        horas_max[s]->setText(Convert_Timestemp_Data_Hora(r.Timestamp_Max.load()));
    }
    h->lineEdit_TQ4_Time_RESF->setText(Texto_Timer(TIMER_TQ4_RESF));
    h->lineEdit_TQ4_Timer_Trafo->setText(Texto_Timer(TIMER_TQ4_TRAFO));

    QTableWidget* faixas = h->Relatorio_Temeperatura_X_Tempo;
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        // Row 0 is the TEMP_OFF entry and row n the entry n places after it, so those 17 keys must
        // be consecutive and in the order of the table's rows.
        const temp_Dic& tabela = Tabela_TQ4(s);
        // Sensor s goes to column s + 1, leaving column 0 untouched. The counters hold seconds and
        // are shown as hours: 5400 gives "1.50".
        for (int linha = 0; linha < LINHAS_FAIXA; ++linha)
            Celula(faixas, linha, s + 1, QString::number(tabela[TEMP_OFF + linha].load() / 3600.0, 'f', 2));
    }

    Sinaliza_Led_Alarme_TQ4();
    Sinaliza_Led_Desligamento_TQ4();
    Sinaliza_Led_Cont_Desligamento_TQ4();
    Sinaliza_Led_Ventilacao_TQ4();
    Sinaliza_Led_Falha_TQ4();
}

// ---- LED rows: LED n lit when sensor n's bit is set in the register ----------

namespace {

// The LED setter comes in as a callable because Led is a member of VisualizerApp and this helper
// is a free function.
template <class Led_Fn>
void Linha_Leds(const Led_Fn& led, int registro, const std::array<QLabel*, 4>& leds) {
    // Read once, so the four LEDs of a row show the same reading.
    const int valor = Valor(registro);
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        led(leds[s], (valor & Bit_Sensor(s)) != 0);
}

}  // namespace

// Pastes the row's tag into the label names: TQ4_LEDS(ATA) yields Imagem_Led_TQ4_ATA_S1 to _S4 in
// sensor order. A tag without such labels in the form fails to compile.
#define TQ4_LEDS(tipo)                                                                                                 \
    std::array<QLabel*, 4> {                                                                                           \
        App_TQ4->Imagem_Led_TQ4_##tipo##_S1, App_TQ4->Imagem_Led_TQ4_##tipo##_S2, App_TQ4->Imagem_Led_TQ4_##tipo##_S3, \
            App_TQ4->Imagem_Led_TQ4_##tipo##_S4                                                                        \
    }

void VisualizerApp::Sinaliza_Led_Alarme_TQ4() {
    Linha_Leds([this](QLabel* l, bool on) { Led(l, on); }, Read_TQ4_ST_ATA, TQ4_LEDS(ATA));
}

void VisualizerApp::Sinaliza_Led_Desligamento_TQ4() {
    Linha_Leds([this](QLabel* l, bool on) { Led(l, on); }, Read_TQ4_ST_DTA, TQ4_LEDS(DTA));
}

// The register and the labels carry different tags here: ST_PRE_DES drives the labels named TRD.
void VisualizerApp::Sinaliza_Led_Cont_Desligamento_TQ4() {
    Linha_Leds([this](QLabel* l, bool on) { Led(l, on); }, Read_TQ4_ST_PRE_DES, TQ4_LEDS(TRD));
}

void VisualizerApp::Sinaliza_Led_Ventilacao_TQ4() {
    Linha_Leds([this](QLabel* l, bool on) { Led(l, on); }, Read_TQ4_ST_TAR, TQ4_LEDS(TAR));
}

void VisualizerApp::Sinaliza_Led_Falha_TQ4() {
    Linha_Leds([this](QLabel* l, bool on) { Led(l, on); }, Read_TQ4_ST_FALHA, TQ4_LEDS(Fail));
}

#undef TQ4_LEDS

// ---- sensor enables by the operator ------------------------------------------

void VisualizerApp::Status_Sensores_TQ4() {
    // Copies the operator's boxes into STATUS_SENSOR_TQ4, the array the temperature boxes consult,
    // and adjusts the simulator dialog to match.
    Ui_Show_TQ4* ui = App_TQ4;
    const std::array<QCheckBox*, 4> habilita = {ui->checkBox_TQ4_Enable_S1, ui->checkBox_TQ4_Enable_S2,
                                                ui->checkBox_TQ4_Enable_S3, ui->checkBox_TQ4_Enable_S4};
    const std::array<QLineEdit*, 4> caixas = {ui->lineEdit_TQ4_Temp_S1, ui->lineEdit_TQ4_Temp_S2,
                                              ui->lineEdit_TQ4_Temp_S3, ui->lineEdit_TQ4_Temp_S4};
    Ui_Simulador_TQ4* sim = App_Simula_TQ4;
    const auto sim_caixas = Caixas_Simulador_TQ4(sim);
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        // Qt counts a checked box as 2, so an enabled sensor is stored as 2 and not 1. Test the
        // status against 0, as the code here does.
        const int estado = static_cast<int>(habilita[s]->checkState());  // 0 or 2
        STATUS_SENSOR_TQ4[s].store(estado);
        const bool ligado = estado != 0;
        caixas[s]->setEnabled(ligado);
        if (!ligado)
            sim_caixas[s]->setChecked(false);  // a checked box queues 0 for the temperature
        // Enabling a sensor again only makes its simulator box usable; the tick removed above does
        // not come back.
        sim_caixas[s]->setEnabled(ligado);
    }
    // Called once after the loop, so the four states go out together and already hold the new
    // values.
    Altera_Valor_TQ4::TQ4_Habilita_Desabilita_Sensor(
        STATUS_SENSOR_TQ4[SENSOR1].load(), STATUS_SENSOR_TQ4[SENSOR2].load(), STATUS_SENSOR_TQ4[SENSOR3].load(),
        STATUS_SENSOR_TQ4[SENSOR4].load());
}

// ---- simulator dialog ----------------------------------------------------------

void VisualizerApp::Desabilita_Slider_TQ4(int Sensor) {
    Ui_Simulador_TQ4* sim = App_Simula_TQ4;
    const auto caixas = Caixas_Simulador_TQ4(sim);
    const auto sliders = Sliders_Simulador_TQ4(sim);
    const auto& valores = Valores_Simulador_TQ4;
    // The sensor number indexes the arrays below, so one out of range is turned away before any of
    // them is used.
    if (Sensor < SENSOR1 || Sensor > SENSOR4)
        return;
    // Without the tick the slider is locked and 0 is passed on for this sensor, ending its
    // simulated value.
    if (!caixas[Sensor]->isChecked()) {
        sliders[Sensor]->setEnabled(false);
        valores[Sensor](0);
        return;
    }
    // The slider starts from the sensor's present reading, in the same raw tenths: 25.3 degrees
    // puts it at 253, within the range the slider allows.
    sliders[Sensor]->setEnabled(true);
    // A new position raises the slider's value signal, which queues it.
    sliders[Sensor]->setValue(Valor(Read_TQ4_TEMP_S1 + Sensor));
}

// One function without arguments for each sensor, with the sensor number fixed inside.
void VisualizerApp::Desabilita_Slider_TQ4_S1() { Desabilita_Slider_TQ4(SENSOR1); }
void VisualizerApp::Desabilita_Slider_TQ4_S2() { Desabilita_Slider_TQ4(SENSOR2); }
void VisualizerApp::Desabilita_Slider_TQ4_S3() { Desabilita_Slider_TQ4(SENSOR3); }
void VisualizerApp::Desabilita_Slider_TQ4_S4() { Desabilita_Slider_TQ4(SENSOR4); }

// Calls for another relay are ignored, as the dialog opened here belongs to the TQ4.
void VisualizerApp::Show_Tela_Simulacao(int Device) {
    if (Device != EQ_TQ4)
        return;
    // Closing before showing makes a dialog that is already open appear anew instead of staying
    // where it was behind other windows.
    Tela_TQ4_Simula->close();
    Tela_TQ4_Simula->show();
}
