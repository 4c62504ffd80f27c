#pragma once
// TQ4 screen: the four-sensor relay's front panel (display and LEDs),
// temperature boxes, LED rows, set-point tabs, sensor enables, status bar with
// the NetWork / Gateway / Equipamento indicators, and its toolbar.
//
// The set-point tabs and the LED pages not on view are forms of their own
// (Tela_TQ4_Abas.h), filled in after the window's first paint when the program
// starts on this screen, or as soon as anything needs them: Janela(), the
// redraw, the operator turning to one of them.
//
//   Tela_TQ4.cpp           building, connections, showing, start control, indicators
//   Tela_TQ4_Redesenho.cpp the redraw from the read table

#include "screens/Tela_Rele.h"

#include <QPixmap>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class Ui_Show_TQ4;
struct Abas_TQ4;

class Tela_TQ4 : public Tela_Rele_Form<Ui_Show_TQ4> {
public:
    explicit Tela_TQ4(VisualizerApp& app);
    ~Tela_TQ4() override;

    // The window with all its tabs and pages filled in.
    QMainWindow* Janela() override;
    // The set-point tabs and the LED pages, made now if they were not yet.
    Abas_TQ4& Abas();
    bool Abas_Construidas() const { return abas_ != nullptr; }

    // show_Tela_Scan_TQ4: start control and indicator as the scan flags say,
    // then the window (closed and shown, so it comes to the front).
    void Mostra();

    void Atualiza() override;
    void Controle_Start(bool em_scan) override;
    void Mostra_Online(bool em_scan) override { St_NetWork(em_scan); }
    void Antes_Start_Stop() override;
    void Depois_Start_Stop() override;

    void Atualiza_Linha_Temperatura();
    void Sinaliza_Led_Alarme();
    void Sinaliza_Led_Desligamento();
    void Sinaliza_Led_Cont_Desligamento();
    void Sinaliza_Led_Ventilacao();
    void Sinaliza_Led_Falha();
    // The operator's "Enable" boxes.
    void Status_Sensores();

    void St_NetWork(bool Status);
    void St_Equipamento(bool Status);
    void St_Gateway(bool Status);

    // The forced-ventilation action is checked.
    bool Ventilacao_Forcada() const;

    // The pictures the window sets when it is built, to be decoded ahead
    // while the program starts (Pre_Carga_Imagens).
    static QStringList Imagens_Iniciais();

private:
    void Constroi(QMainWindow& janela, Ui_Show_TQ4& ui) override;
    void Prepara_Imagens(QMainWindow& janela, Ui_Show_TQ4& ui);
    void Constroi_Barra(Ui_Show_TQ4& ui);
    void Conecta(QMainWindow& janela, Ui_Show_TQ4& ui);
    void Conecta_Setpoints(Abas_TQ4& abas);
    // After the first paint, or when the operator turns to one of them: the
    // tabs and pages, with the relay's values while it is scanned.
    void Completa_Abas();

    // Sensor cycling of the display: the next enabled sensor, or -1 when none
    // is enabled.
    int Avanca_Ciclo();
    // Widgets of the scanning redraw, showing `sensor` on the display; the
    // general LEDs only while some sensor is enabled.
    void Redesenha(int sensor, bool algum_habilitado, bool em_linha);
    void Mostra_Sensor(int Sensor);
    void Fora_Da_Varredura(Ui_Show_TQ4& ui);
    void Caixas_Da_Tabela();
    void Sem_Leitura(Ui_Show_TQ4& ui);
    void Setpoints();
    void Led(QLabel* led, bool aceso) const;
    void Linha_Leds(int registro, const std::array<QLabel*, 4>& leds) const;
    std::array<QLineEdit*, 4> Caixas_Temperatura();
    std::array<QCheckBox*, 4> Caixas_Habilita();

    QPixmap Led_ON_;
    QPixmap Led_OF_;
    QLineEdit* network_ = nullptr;
    QLineEdit* gateway_ = nullptr;
    QLineEdit* equipamento_ = nullptr;
    int sensor_mostrado_ = -1;
    std::unique_ptr<Abas_TQ4> abas_;
};
