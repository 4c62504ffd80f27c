#pragma once
// TQ3 screen: the three-sensor relay's front panel (display and LEDs), LED
// pages, temperature boxes with their "Enable" boxes, set-point tabs, the
// simulator sliders on the screen itself, the start button and the status bar.

#include "screens/Tela_Comum.h"
#include "screens/Tela_Rele.h"

#include <array>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class Ui_Show_TQ3;

class Tela_TQ3 : public Tela_Rele_Form<Ui_Show_TQ3> {
public:
    explicit Tela_TQ3(VisualizerApp& app);
    ~Tela_TQ3() override;

    // show_Tela_Scan_TQ3.
    void Mostra();

    void Atualiza() override;
    void Controle_Start(bool em_scan) override;
    void Mostra_Online(bool em_scan) override;

    void Atualiza_Linha_Temperatura();
    void Sinaliza_Led_Alarme();
    void Sinaliza_Led_Desligamento();
    void Sinaliza_Led_Cont_Desligamento();
    void Sinaliza_Led_Falha();
    // The operator's "Enable" boxes.
    void Status_Sensores();
    // A simulator box changed.
    void Desabilita_Slider(int Sensor);

private:
    void Constroi(QMainWindow& janela, Ui_Show_TQ3& ui) override;
    void Conecta(QMainWindow& janela, Ui_Show_TQ3& ui);
    int Avanca_Ciclo();
    void Redesenha(int sensor, bool algum_habilitado, bool em_linha);
    void Sem_Leitura();
    void Mostra_Sensor(int Sensor);
    void Leds_E_Status(bool sem_resposta);
    void Setpoints();
    void Gate_Simulador();
    void Linha_Leds(int registro, const std::array<QLabel*, 3>& leds) const;
    std::array<QLineEdit*, 3> Caixas_Temperatura();
    std::array<QCheckBox*, 3> Caixas_Habilita();
    std::array<QCheckBox*, 3> Caixas_Simulador();
    std::array<QSlider*, 3> Sliders();

    std::optional<tela::Leds> led_;
    QLineEdit* online_ = nullptr;
    int sensor_mostrado_ = -1;
    bool em_linha_ = false;  // what the on-line indicator says
};
