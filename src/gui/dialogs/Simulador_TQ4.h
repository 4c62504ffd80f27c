#pragma once
// The TQ4 simulator dialog "Simulador de Temperatura": a check box and a slider
// per sensor that set the sensor's temperature by hand.

#include "Janela.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QSlider;
class Ui_Simulador_TQ4;
class VisualizerApp;

class Simulador_TQ4 {
public:
    explicit Simulador_TQ4(VisualizerApp& app);
    ~Simulador_TQ4();

    QDialog* Janela();
    QDialog* Janela_Se_Construida() const { return tela_.janela_se_construida(); }
    Ui_Simulador_TQ4* Ui();

    // Closes and shows the dialog, so an open one comes to the front.
    void Mostra();

    // Simulator gate of the scanning redraw: a box is enabled when the relay
    // has the simulation firmware and the sensor is enabled (STATUS_SENSOR_TQ4);
    // a slider when its box is also checked. Nothing while the dialog was never
    // opened.
    void Aplica_Gate();
    // The operator's sensor enables: the box of a disabled sensor is cleared
    // (which sends 0 for it) and disabled, that of an enabled one enabled.
    void Segue_Sensores();

    // A box changed: unchecked disables the slider and sends 0; checked enables
    // it at the sensor's current temperature, which sends that value.
    void Desabilita_Slider(int Sensor);

private:
    void Constroi(QDialog& janela, Ui_Simulador_TQ4& ui);
    std::array<QCheckBox*, 4> Caixas();
    std::array<QSlider*, 4> Sliders();
    // A slider's value: queued for the relay while the TQ4 is scanned,
    // otherwise it drives the offline simulation only.
    void Valor_Sensor(int Sensor, int Value_Config);

    VisualizerApp& app_;
    Janela_Form<QDialog, Ui_Simulador_TQ4> tela_;
};
