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
//
// At start the program reads the file back (its last part only: it grows for
// years) to show the recent occurrences again.
#pragma once

#include "relay/Transicoes_Alarme.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tq::records {

// "Alarmes_1.TQ4" for model code EQ_TQ4 and address 1.
std::string Nome_Alarmes(int device, long long Address);

// One line of the alarm file, line end included.
std::string Formata_Linha_Alarme(const tq::alarmes::Evento_Alarme& evento);

// One line as Formata_Linha_Alarme writes it (line end or not); nothing when
// any field does not fit: the time, a model, an address, a kind of that model,
// a sensor it has (none for "Fora de linha"), a temperature, "On" or "Off".
std::optional<tq::alarmes::Evento_Alarme> Le_Linha_Alarme(std::string_view linha);

// How much of the end of an alarm file is read at start: some thousands of
// lines, far more than the alarm list keeps.
inline constexpr std::size_t LEITURA_ALARMES_BYTES = 256 * 1024;

// The events of the relay's alarm file, oldest first, from its last
// `maximo_bytes` (the line cut by that limit is left out). Lines that do not
// parse, or that are of another model or address, are skipped. No file, or one
// that cannot be read, gives nothing.
std::vector<tq::alarmes::Evento_Alarme> Le_Arquivo_Alarmes(const std::filesystem::path& arquivo, int device,
                                                           int endereco,
                                                           std::size_t maximo_bytes = LEITURA_ALARMES_BYTES);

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
