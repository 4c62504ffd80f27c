#pragma once
// TQ9 screen: the nine-sensor relay's window, its status bar and start button.

#include "screens/Tela_Rele.h"

class QLineEdit;
class Ui_Show_TQ9;

class Tela_TQ9 : public Tela_Rele_Form<Ui_Show_TQ9> {
public:
    explicit Tela_TQ9(VisualizerApp& app);
    ~Tela_TQ9() override;

    void Atualiza() override;
    void Controle_Start(bool em_scan) override;
    void Mostra_Online(bool em_scan) override;

private:
    void Constroi(QMainWindow& janela, Ui_Show_TQ9& ui) override;

    QLineEdit* online_ = nullptr;
};
