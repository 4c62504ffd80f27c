#pragma once
// Alarm supervision of the scanned relays, run by the screen tick: the
// transitions of each relay in the scan go to its alarm file, to the alarm list
// (window "Alarmes") and, for rises of alarm, trip, failure and off line, to a
// desktop notice (one per relay and kind per minute). The relay screens' status
// bars show their relay's active alarms not yet acknowledged.
//
// At start the recent events of the relays' alarm files are read on a thread of
// their own (the end of each file only) and join the list, behind what the scan
// found meanwhile, at the first tick or opening of the window after they are
// read. A slow disk never holds the supervision up.

#include "Notificador_Desktop.h"
#include "dialogs/Alarmes.h"
#include "records/Arquivo_Alarmes.h"
#include "relay/Limite_Notificacao.h"
#include "relay/Lista_Alarmes.h"
#include "relay/Transicoes_Alarme.h"

#include <QString>

#include <array>
#include <future>
#include <memory>
#include <vector>

class VisualizerApp;
struct Modelo_GUI;

class Supervisao_Alarmes {
public:
    // `notificador`: nullptr picks the desktop's own.
    explicit Supervisao_Alarmes(VisualizerApp& app, std::unique_ptr<Notificador_Desktop> notificador = nullptr,
                                tq::alarmes::Limite_Notificacao limite = tq::alarmes::Limite_Notificacao());
    ~Supervisao_Alarmes();

    // One look at every relay model (the screen tick); `agora` in seconds since the epoch.
    void Passo(double agora);
    // The events of one look at one model's relay, as Passo hands them on.
    void Trata(const std::vector<tq::alarmes::Evento_Alarme>& eventos);

    Janela_Alarmes& Janela() { return janela_; }
    tq::alarmes::Lista_Alarmes& Lista() { return lista_; }
    tq::records::Gravador_Alarmes& Gravador() { return gravador_; }
    Notificador_Desktop& Notificador() { return *notificador_; }

    // The relay screens' status bar field of unacknowledged active alarms.
    void Atualiza_Barras();
    // Puts the events read back from the alarm files into the list once they
    // are read; true when they are in (or there was nothing to wait for).
    bool Recebe_Historico();

private:
    VisualizerApp& app_;
    tq::alarmes::Lista_Alarmes lista_;
    tq::records::Gravador_Alarmes gravador_;
    tq::alarmes::Limite_Notificacao limite_;
    std::unique_ptr<Notificador_Desktop> notificador_;
    std::vector<tq::alarmes::Detector_Transicoes> detectores_;  // one per row of Modelos_GUI()
    std::array<bool, 3> varrendo_{};
    std::future<std::vector<tq::alarmes::Evento_Alarme>> historico_;
    Janela_Alarmes janela_;
};
