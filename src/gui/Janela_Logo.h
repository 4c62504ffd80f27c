#pragma once
// A window that has, so far, only its form and the program's logo as its icon
// (the variable maps, the poll-timing window, the graph windows); their own
// behaviour is added to their classes as they grow.

#include "Imagem.h"
#include "Janela.h"

template <class Janela_T, class Form>
class Janela_Logo {
public:
    Janela_Logo() {
        tela_.Ao_Construir([](Janela_T& janela, Form&) { janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png")); });
    }
    Janela_T* Janela() { return tela_.janela(); }
    Janela_T* Janela_Se_Construida() const { return tela_.janela_se_construida(); }
    Form* Ui() { return tela_.form(); }

private:
    Janela_Form<Janela_T, Form> tela_;
};
