#pragma once
// The home screen: the relay table and buttons that open the relay screens, the
// Play / Pause / Stop actions and its status-bar widgets. The controller sets
// the actions and the on-line indicator at any time; a window not built yet
// takes their last state when it is.

#include "Janela.h"

#include <QMainWindow>

#include <optional>

class QComboBox;
class QLineEdit;
class Label_divers_TQ;
class Ui_Maim_Mala_TQ;
class VisualizerApp;

class Tela_Escolha {
public:
    explicit Tela_Escolha(VisualizerApp& app);
    ~Tela_Escolha();

    QMainWindow* Janela();
    QMainWindow* Janela_Se_Construida() const { return tela_.janela_se_construida(); }
    Ui_Maim_Mala_TQ* Ui();

    // show_tela_escolha: all three relays selected for the scan, the status bar
    // placed, the window shown.
    void Mostra();

    void Acoes(bool play, bool pause, bool stop);
    void Online(bool online);
    // The model's counter box, as the home selector chooses (nothing while the
    // selector has no items).
    void Campo_Estatistica(int Device, long long tx, long long rx, long long erro);

private:
    void Constroi(QMainWindow& janela, Ui_Maim_Mala_TQ& ui);
    void Conecta(Ui_Maim_Mala_TQ& ui);
    void Coloca_Barra(Ui_Maim_Mala_TQ& ui);
    void Aplica_Acoes();

    VisualizerApp& app_;
    Janela_Form<QMainWindow, Ui_Maim_Mala_TQ> tela_;
    std::unique_ptr<Label_divers_TQ> labels_;
    QLineEdit* online_ = nullptr;
    QLineEdit* campos_[3] = {nullptr, nullptr, nullptr};  // TQ3, TQ4, TQ9
    QComboBox* seletor_ = nullptr;
    bool play_ = true, pause_ = false, stop_ = false;
    std::optional<bool> online_estado_;
};
