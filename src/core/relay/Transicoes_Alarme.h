// Rises and falls of a scanned relay's status bits, and the relay going off
// line and coming back.
//
// Each model is a row of one table: the status registers watched (alarm, trip,
// trip count-down, fan groups, failure), each bit of a sensor apart. A
// detector keeps the last state read of each bit; a bit whose register holds
// no reading keeps its last state and makes no event. The first reading after
// the start (or after Esquece) with a bit set is a rise; with the bit clear it
// is nothing. Plain C++ without Qt: the screen tick feeds it and tests drive it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tq::alarmes {

enum class Tipo_Evento { Alarme, Desligamento, Contagem, Ventilacao, Falha, Fora_De_Linha };

// "Alarme", "Desligamento", "Contagem", "Ventilação", "Falha", "Fora de linha".
const char* Nome_Tipo(Tipo_Evento tipo);

// The kinds that give a desktop notice when they rise.
bool Tipo_Notifica(Tipo_Evento tipo);
// The kinds that count as an alarm to acknowledge (all but the fans).
bool Tipo_E_Alarme(Tipo_Evento tipo);

inline constexpr int MAX_REGISTROS_STATUS = 6;
inline constexpr int MAX_SENSORES = 9;

// One watched status register: sensor n is bit n-1.
struct Registro_Status {
    Tipo_Evento tipo;
    int slot;
    const char* nome;  // what the alarm list and file call it ("Ventilação GR1")
};

struct Modelo_Alarmes {
    int device;          // EQ_TQ3, EQ_TQ4, EQ_TQ9
    const char* modelo;  // "TQ3"
    int sensores;
    int temp_s1;  // slot of sensor 1's temperature
    int n_registros;
    std::array<Registro_Status, MAX_REGISTROS_STATUS> registros;
};

// In the order TQ3, TQ4, TQ9.
const std::array<Modelo_Alarmes, 3>& Modelos_Alarmes();
const Modelo_Alarmes* Modelo_Alarmes_De(int device);

// What one look at the relay found. Empty optionals were not read.
struct Estado_Rele {
    std::array<std::optional<int>, MAX_REGISTROS_STATUS> status;
    std::array<std::optional<double>, MAX_SENSORES> temperatura;  // °C
    std::optional<bool> em_linha;
};

// The relay's state from the read table: only registers read from the relay
// (Leitura_Valida); a temperature of a sensor whose failure bit is set is no
// temperature. `em_linha` as the caller knows it (empty: not known).
Estado_Rele Le_Estado_Tabela(const Modelo_Alarmes& modelo, std::optional<bool> em_linha);
// The same from any table of readings: `leitura(slot)` gives a slot's raw
// value when it holds a reading from the relay (the site collector keeps a
// table per relay).
Estado_Rele Le_Estado(const Modelo_Alarmes& modelo, const std::function<std::optional<int>(int slot)>& leitura,
                      std::optional<bool> em_linha);

struct Evento_Alarme {
    double tempo = 0;  // seconds since the epoch
    int device = 0;
    int endereco = 0;
    Tipo_Evento tipo = Tipo_Evento::Alarme;
    std::string nome;  // the register's name ("Alarme", "Ventilação GR2", "Fora de linha")
    int sensor = -1;   // 0-based; -1 for the relay as a whole
    std::optional<double> temperatura;
    bool ligado = false;  // rise (true) or fall
};

class Detector_Transicoes {
public:
    explicit Detector_Transicoes(const Modelo_Alarmes& modelo) : modelo_(modelo) {}

    // Events of this look, in table order (off line first when it rises, last
    // when it falls). A change of address forgets the previous relay.
    std::vector<Evento_Alarme> Passo(const Estado_Rele& estado, int endereco, double tempo);
    // The scan ended: nothing is known of the relay any more.
    void Esquece();

    const Modelo_Alarmes& Modelo() const { return modelo_; }

private:
    const Modelo_Alarmes& modelo_;
    int endereco_ = -1;
    std::array<std::optional<int>, MAX_REGISTROS_STATUS> bits_{};
    std::optional<bool> em_linha_;
};

}  // namespace tq::alarmes
