#pragma once
// TQ9 screen: the nine-sensor relay with two fan groups. Its front panel shows
// whole degrees, tenths and the sensor number on three displays; value tabs,
// LED pages, forced-ventilation buttons per group, the simulator sliders on the
// screen itself, the start button and the status bar.

#include "screens/Tela_Comum.h"
#include "screens/Tela_Rele.h"

#include <array>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class Ui_Show_TQ9;

class Tela_TQ9 : public Tela_Rele_Form<Ui_Show_TQ9> {
public:
    static constexpr int SENSORES = 9;

    explicit Tela_TQ9(VisualizerApp& app);
    ~Tela_TQ9() override;

    // show_Tela_Scan_TQ9.
    void Mostra();

    void Atualiza() override;
    void Controle_Start(bool em_scan) override;
    void Mostra_Online(bool em_scan) override;

    // The value tab and the LED page on show.
    void Atualiza_Linha_Temperatura();
    void Sinaliza_Led_Alarme();
    void Sinaliza_Led_Cont_Desligamento();
    void Sinaliza_Led_Desligamento();
    void Sinaliza_Led_Falha();
    void Sinaliza_Led_Ventilacao_GR1();
    void Sinaliza_Led_Ventilacao_GR2();
    // The operator's "Enable" boxes.
    void Status_Sensores();
    // A simulator box changed.
    void Desabilita_Slider(int Sensor);

private:
    void Constroi(QMainWindow& janela, Ui_Show_TQ9& ui) override;
    void Conecta(QMainWindow& janela, Ui_Show_TQ9& ui);
    int Avanca_Ciclo();
    void Redesenha(int sensor, bool em_linha);
    void Sem_Leitura();
    void Mostra_Sensor(int Sensor);
    void Leds_E_Status(bool sem_resposta);
    void Leds_Da_Aba();
    void Aba_Temperaturas();
    void Aba_Setpoints(int aba);
    void Linha_Leds(int registro, const QString& tipo);
    template <class T>
    std::array<T*, SENSORES> Lista(const char* formato);

    std::optional<tela::Leds> led_;
    QLineEdit* online_ = nullptr;
    int sensor_mostrado_ = -1;
    bool em_linha_ = false;  // what the on-line indicator says
};
