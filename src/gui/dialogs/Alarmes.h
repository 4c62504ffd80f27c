#pragma once
// The window "Alarmes": the alarm list of the scanned relays, newest first —
// time, relay, kind, sensor, temperature at the rise, whether it is still
// active — with "Reconhecer" on each row not yet acknowledged and "Reconhecer
// todos". A relay filter shows every relay or one model. Occurrences read back
// from the alarm files at start show "Aguardando leitura do relé" while they
// were open there and the relay was not read since; those over before the
// start need no acknowledgement ("—").

#include "Janela.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>

class Ui_Janela_Alarmes;

namespace tq::alarmes {
class Lista_Alarmes;
}

class Janela_Alarmes {
public:
    // `reconhecido` runs after the operator acknowledged something.
    Janela_Alarmes(tq::alarmes::Lista_Alarmes& lista, std::function<void()> reconhecido);
    ~Janela_Alarmes();

    QMainWindow* Janela();
    QMainWindow* Janela_Se_Construida() const { return tela_.janela_se_construida(); }
    Ui_Janela_Alarmes* Ui();

    // Opens the window on one model's relay (EQ_TQ3, EQ_TQ4, EQ_TQ9) or, with
    // 0, on all of them.
    void Mostra(int Device = 0);
    // Redraws a built window when the list changed since its last redraw.
    void Atualiza();

    // Text of the relay screens' status bar for `n` unacknowledged active alarms.
    static QString Texto_Barra(int n);

private:
    void Redesenha();
    void Reconhece(std::uint64_t id);
    void Reconhece_Todos();

    tq::alarmes::Lista_Alarmes& lista_;
    std::function<void()> reconhecido_;
    std::uint64_t revisao_ = 0;
    bool desenhada_ = false;
    Janela_Form<QMainWindow, Ui_Janela_Alarmes> tela_;
};
