// The relay's alarm file "Log/Alarmes_<address>.<model>": one line per rise or
// fall of an alarm, trip, count-down, fan or failure bit and per off line /
// back on line, in the folder of the temperature logs.
//
// Line: "2026-12-15 17:30:05;TQ4;1;Alarme;S2;85.3;On" + line end — local time,
// model, address, kind, sensor (empty for the relay), temperature in °C at the
// moment (empty when not read), "On" for a rise, "Off" for a fall.
//
// The writer appends on a thread of its own, one whole line per open, so the
// screen tick that finds the events never waits for the disk. A file that
// cannot be written gives one console line; the lines after it are tried again
// (and one console line says when writing works again).
#pragma once

#include "relay/Transicoes_Alarme.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tq::records {

// "Alarmes_1.TQ4" for model code EQ_TQ4 and address 1.
std::string Nome_Alarmes(int device, long long Address);

// One line of the alarm file, line end included.
std::string Formata_Linha_Alarme(const tq::alarmes::Evento_Alarme& evento);

class Gravador_Alarmes {
public:
    Gravador_Alarmes();
    ~Gravador_Alarmes();  // writes what is queued, then stops
    Gravador_Alarmes(const Gravador_Alarmes&) = delete;
    Gravador_Alarmes& operator=(const Gravador_Alarmes&) = delete;

    // Queues the event's line; never waits for the disk.
    void Grava(const tq::alarmes::Evento_Alarme& evento);
    // Waits until every line queued so far was written or failed.
    void Espera();

private:
    void Executa();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable vazio_;
    std::deque<std::pair<std::string, std::string>> fila_;  // file name, line
    bool ocupado_ = false;
    bool fim_ = false;
    bool falhando_ = false;  // writer thread only
    std::thread thread_;
};

}  // namespace tq::records
