#pragma once
// The About dialog: the maker's site and e-mail and the program's version.

#include "Janela.h"

#include <QDialog>

class Ui_Tela_Sobre;

class Sobre {
public:
    Sobre();
    ~Sobre();

    QDialog* Janela();
    Ui_Tela_Sobre* Ui();

    // Sobre_Equipamento: the version of the model code's program (0: home).
    void Mostra(int Device);

private:
    Janela_Form<QDialog, Ui_Tela_Sobre> tela_;
};
