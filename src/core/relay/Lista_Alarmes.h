// The alarm list the window "Alarmes" shows: one occurrence per rise, ended by
// its fall, newest first, each acknowledged by the operator or not. Keeps the
// active occurrences and the latest ended ones.
//
// At start it takes the recent events of the alarm files. An occurrence still
// open at the end of its file is pending: nobody knows whether it is still
// active until the relay is read again. Its rise at that reading confirms it
// (no second occurrence); a reading with the bit clear ends it.
#pragma once

#include "relay/Transicoes_Alarme.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace tq::alarmes {

struct Ocorrencia {
    std::uint64_t id = 0;
    Evento_Alarme inicio;       // the rise
    std::optional<double> fim;  // time of the fall, or of the end of the scan
    bool fim_da_varredura = false;  // ended because the scan stopped, not by a fall
    bool reconhecida = false;
    bool pendente = false;     // open in the alarm file, the relay not read since the start
    bool historico = false;    // over before the program started: nothing to acknowledge
    bool fim_na_leitura = false;  // found over at the first reading after the start; `fim` is that reading
    bool Ativa() const { return !fim && !pendente; }
};

class Lista_Alarmes {
public:
    explicit Lista_Alarmes(std::size_t maximo = 500) : maximo_(maximo) {}

    // A rise opens an occurrence; a fall ends the relay's active occurrence of
    // the same register and sensor (a fall without one changes nothing).
    void Acrescenta(const Evento_Alarme& evento);
    // The relay left the scan: its active occurrences end, unknown since.
    void Fim_Da_Varredura(int device, double tempo);
    // Events read back from the alarm files (any order, any relays): they go
    // behind the occurrences already listed, ended ones as history, open ones
    // pending; an open one the scan has found on meanwhile is that occurrence,
    // since its time in the file.
    void Carrega_Historico(std::vector<Evento_Alarme> eventos);
    // A reading of the relay: its pending occurrences whose register (or, for
    // "Fora de linha", whose link state) was read become active or end.
    void Resolve_Pendentes(const Modelo_Alarmes& modelo, int endereco, const Estado_Rele& estado, double tempo);
    bool Reconhece(std::uint64_t id);
    // Returns how many were acknowledged now.
    int Reconhece_Todas();

    // Newest first.
    const std::deque<Ocorrencia>& Ocorrencias() const { return lista_; }
    // Active alarms of the model (fans aside) the operator has not acknowledged.
    int Ativas_Nao_Reconhecidas(int device) const;
    // Changes with every change of the list.
    std::uint64_t Revisao() const { return revisao_; }

private:
    void Limita();

    std::size_t maximo_;
    std::deque<Ocorrencia> lista_;
    std::uint64_t proximo_id_ = 1;
    std::uint64_t revisao_ = 0;
};

}  // namespace tq::alarmes
