/*
 * Turns check boxes and sliders into temperatures for the four TQ4 sensors. The widget signals are
 * connected when the window is built; a box leads to Desabilita_Slider, a slider to Valor_Sensor,
 * and values go out through Valor_Sensor alone. In the other direction Aplica_Gate and
 * Segue_Sensores carry the sensor enables to the widgets, and do nothing before the window is
 * built.
 */
#include "dialogs/Simulador_TQ4.h"

#include "Imagem.h"
#include "VisualizerApp.h"
#include "registers/Equipamentos.h"
#include "relay/Altera_Valor.h"
#include "ui_Simulador.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

namespace {

int Valor(int slot) { return Read_Registro_RS485[slot].Value.load(); }

}  // namespace

Simulador_TQ4::Simulador_TQ4(VisualizerApp& app) : app_(app) {
    tela_.Ao_Construir([this](QDialog& janela, Ui_Simulador_TQ4& ui) { Constroi(janela, ui); });
}

Simulador_TQ4::~Simulador_TQ4() = default;

std::array<QCheckBox*, 4> Simulador_TQ4::Caixas() {
    Ui_Simulador_TQ4* sim = Ui();
    return {sim->checkBox_TQ4_S1, sim->checkBox_TQ4_S2, sim->checkBox_TQ4_S3, sim->checkBox_TQ4_S4};
}

std::array<QSlider*, 4> Simulador_TQ4::Sliders() {
    Ui_Simulador_TQ4* sim = Ui();
    return {sim->verticalSlider_TQ4_S1, sim->verticalSlider_TQ4_S2, sim->verticalSlider_TQ4_S3,
            sim->verticalSlider_TQ4_S4};
}

void Simulador_TQ4::Constroi(QDialog& janela, Ui_Simulador_TQ4& ui) {
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    ui.label_Imagem_Warning->setPixmap(Pixmap_Imagem("warning3.png"));
    const auto caixas = Caixas();
    const auto sliders = Sliders();
    // The sensor codes double as array indexes, so SENSOR1 to SENSOR4 must run from 0 to 3 in the
    // order Caixas and Sliders return.
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        // With the window as context the connections end with it; s is copied into the lambda
        // because the loop is long over when a signal comes.
        QObject::connect(caixas[s], &QCheckBox::stateChanged, &janela, [this, s] { Desabilita_Slider(s); });
        QObject::connect(sliders[s], &QSlider::valueChanged, &janela, [this, s](int v) { Valor_Sensor(s, v); });
    }
    // The state the dialog would have reached had it been built at start.
    if (app_.Set_Scan_Equipamento_TQ4())
        Aplica_Gate();
    else
        Segue_Sensores();
}

void Simulador_TQ4::Mostra() {
    QDialog* janela = Janela();
    janela->close();
    janela->show();
}

void Simulador_TQ4::Aplica_Gate() {
    if (!tela_.construida())
        return;
    const bool firmware = Valor(Read_TQ4_FIRMWARE) == FIRMWARE_SIMULACAO;
    const auto caixas = Caixas();
    const auto sliders = Sliders();
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        const bool livre = firmware && STATUS_SENSOR_TQ4[s].load() != 0;
        caixas[s]->setEnabled(livre);
        sliders[s]->setEnabled(livre && caixas[s]->isChecked());
    }
}

void Simulador_TQ4::Segue_Sensores() {
    if (!tela_.construida())
        return;
    const auto caixas = Caixas();
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        const bool habilitado = STATUS_SENSOR_TQ4[s].load() != 0;
        if (!habilitado)
            caixas[s]->setChecked(false);  // a checked box sends 0 as it clears
        caixas[s]->setEnabled(habilitado);
    }
}

void Simulador_TQ4::Desabilita_Slider(int Sensor) {
    if (Sensor < SENSOR1 || Sensor > SENSOR4)
        return;
    const auto caixas = Caixas();
    const auto sliders = Sliders();
    if (!caixas[Sensor]->isChecked()) {
        sliders[Sensor]->setEnabled(false);
        Valor_Sensor(Sensor, 0);
        return;
    }
    sliders[Sensor]->setEnabled(true);
    // A new position raises the slider's value signal, which sends it.
    sliders[Sensor]->setValue(Valor(Read_TQ4_TEMP_S1 + Sensor));
}

void Simulador_TQ4::Valor_Sensor(int Sensor, int Value_Config) {
    // The scan flag is read at each call, so the route follows the scan state of the moment.
    Simula_Temperatura_Sensor(EQ_TQ4, Sensor, Value_Config, app_.Set_Scan_Equipamento_TQ4());
}

QDialog* Simulador_TQ4::Janela() { return tela_.janela(); }

Ui_Simulador_TQ4* Simulador_TQ4::Ui() { return tela_.form(); }
