#pragma once
// TQ3 screen: the three-sensor relay's window, its status bar and start button.

#include "screens/Tela_Rele.h"

class QLineEdit;
class Ui_Show_TQ3;

class Tela_TQ3 : public Tela_Rele_Form<Ui_Show_TQ3> {
public:
    explicit Tela_TQ3(VisualizerApp& app);
    ~Tela_TQ3() override;

    void Atualiza() override;
    void Controle_Start(bool em_scan) override;
    void Mostra_Online(bool em_scan) override;

private:
    void Constroi(QMainWindow& janela, Ui_Show_TQ3& ui) override;

    QLineEdit* online_ = nullptr;
};
