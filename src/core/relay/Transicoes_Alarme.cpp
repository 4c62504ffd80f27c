/*
 * Turns successive looks at a relay into rise and fall events. Le_Estado collects one look, status
 * registers first and temperatures after them, driven by the model's row in MODELOS. A
 * Detector_Transicoes then compares that look with the last state it kept and returns the
 * differences. Registers and link state that were not read pass through as empty optionals and
 * leave the kept state alone, so a gap in reading makes no false fall.
 */
#include "relay/Transicoes_Alarme.h"

#include "registers/Escala.h"
#include "registers/Mapa_RS485.h"

namespace tq::alarmes {

namespace {

using T = Tipo_Evento;

// These names are also identity: Lista_Alarmes matches events and pending occurrences by them, so
// a changed text no longer matches events stored under the old one.
constexpr char ALARME[] = "Alarme";
constexpr char DESLIGAMENTO[] = "Desligamento";
constexpr char CONTAGEM[] = "Contagem de desligamento";
constexpr char FALHA[] = "Falha";

// The number before each inner array is n_registros, the count of rows in use; the empty rows
// after them have a null name and must not be visited. A row's position is also its index in
// Estado_Rele::status and in the detector's bits_, and it sets the order of events.
const std::array<Modelo_Alarmes, 3> MODELOS = {{
    {EQ_TQ3,
     "TQ3",
     3,
     Read_TQ3_TEMP_S1,
     4,
     {{{T::Alarme, Read_TQ3_ST_ATA, ALARME},
       {T::Contagem, Read_TQ3_ST_PRE_DES, CONTAGEM},
       {T::Desligamento, Read_TQ3_ST_DTA, DESLIGAMENTO},
       {T::Falha, Read_TQ3_ST_FALHA, FALHA},
       {},
       {}}}},
    {EQ_TQ4,
     "TQ4",
     4,
     Read_TQ4_TEMP_S1,
     5,
     {{{T::Alarme, Read_TQ4_ST_ATA, ALARME},
       {T::Contagem, Read_TQ4_ST_PRE_DES, CONTAGEM},
       {T::Desligamento, Read_TQ4_ST_DTA, DESLIGAMENTO},
       {T::Ventilacao, Read_TQ4_ST_TAR, "Ventilação"},
       {T::Falha, Read_TQ4_ST_FALHA, FALHA},
       {}}}},
    {EQ_TQ9,
     "TQ9",
     9,
     Read_TQ9_TEMP_S1,
     6,
     {{{T::Alarme, Read_TQ9_ST_ATA, ALARME},
       {T::Contagem, Read_TQ9_ST_PRE_DES, CONTAGEM},
       {T::Desligamento, Read_TQ9_ST_DTA, DESLIGAMENTO},
       {T::Ventilacao, Read_TQ9_ST_TAR1, "Ventilação GR1"},
       {T::Ventilacao, Read_TQ9_ST_TAR2, "Ventilação GR2"},
       {T::Falha, Read_TQ9_ST_FALHA, FALHA}}}},
}};

constexpr char FORA_DE_LINHA[] = "Fora de linha";

}  // namespace

const char* Nome_Tipo(Tipo_Evento tipo) {
    switch (tipo) {
    case T::Alarme:
        return ALARME;
    case T::Desligamento:
        return DESLIGAMENTO;
    case T::Contagem:
        return CONTAGEM;
    case T::Ventilacao:
        return "Ventilação";
    case T::Falha:
        return FALHA;
    case T::Fora_De_Linha:
        return FORA_DE_LINHA;
    }
    return "";
}

bool Tipo_Notifica(Tipo_Evento tipo) {
    return tipo == T::Alarme || tipo == T::Desligamento || tipo == T::Falha || tipo == T::Fora_De_Linha;
}

// The trip count-down counts as an alarm here although Tipo_Notifica gives no notice for it.
bool Tipo_E_Alarme(Tipo_Evento tipo) { return tipo != T::Ventilacao; }

const std::array<Modelo_Alarmes, 3>& Modelos_Alarmes() { return MODELOS; }

const Modelo_Alarmes* Modelo_Alarmes_De(int device) {
    for (const Modelo_Alarmes& m : MODELOS)
        if (m.device == device)
            return &m;
    return nullptr;
}

Estado_Rele Le_Estado(const Modelo_Alarmes& m, const std::function<std::optional<int>(int slot)>& leitura,
                      std::optional<bool> em_linha) {
    Estado_Rele e;
    e.em_linha = em_linha;
    // Filled in the register loop, which therefore has to finish before the temperatures are
    // looked at. If the failure register was not read, this stays empty and no temperature is held
    // back.
    std::optional<int> falha;
    for (int r = 0; r < m.n_registros; ++r) {
        e.status[r] = leitura(m.registros[r].slot);
        if (m.registros[r].tipo == T::Falha)
            falha = e.status[r];
    }
    for (int s = 0; s < m.sensores; ++s) {
        const std::optional<int> v = leitura(m.temp_s1 + s);
        if (!v || (falha && Sensor_Ativo(*falha, s)))
            continue;
        e.temperatura[s] = Raw_Para_Graus(m.device, *v);
    }
    return e;
}

Estado_Rele Le_Estado_Tabela(const Modelo_Alarmes& m, std::optional<bool> em_linha) {
    return Le_Estado(
        m,
        [](int slot) -> std::optional<int> {
            // Without a valid reading the stored value is not reported, since it would look like a
            // real status of the relay.
            if (!Leitura_Valida(slot))
                return std::nullopt;
            return Read_Registro_RS485[slot].Value.load();
        },
        em_linha);
}

std::vector<Evento_Alarme> Detector_Transicoes::Passo(const Estado_Rele& e, int endereco, double tempo) {
    // Forgetting first keeps the bits of one relay from being compared with those of another. Bits
    // already set at the new address then come out as rises.
    if (endereco != endereco_) {
        Esquece();
        endereco_ = endereco;
    }
    std::vector<Evento_Alarme> eventos;
    const auto evento = [&](Tipo_Evento tipo, const char* nome, int sensor, bool ligado) {
        Evento_Alarme ev;
        ev.tempo = tempo;
        ev.device = modelo_.device;
        ev.endereco = endereco;
        ev.tipo = tipo;
        ev.nome = nome;
        ev.sensor = sensor;
        // A relay-wide event has sensor -1, which must not index the temperatures. Falls carry the
        // temperature of this look just as rises do.
        if (sensor >= 0)
            ev.temperatura = e.temperatura[sensor];
        ev.ligado = ligado;
        eventos.push_back(std::move(ev));
    };

    // Off line before what was read, back on line after it.
    const bool sai_de_linha = e.em_linha && !*e.em_linha && em_linha_.value_or(true);
    // Needs a known earlier off-line state, so a first look that finds the relay on line makes no
    // event. Going off line differs: an unknown earlier state counts as on line, and a first look
    // that finds the relay off line is a rise.
    const bool volta_a_linha = e.em_linha && *e.em_linha && em_linha_ && !*em_linha_;
    if (sai_de_linha)
        evento(T::Fora_De_Linha, FORA_DE_LINHA, -1, true);

    for (int r = 0; r < modelo_.n_registros; ++r) {
        if (!e.status[r])
            continue;
        const Registro_Status& reg = modelo_.registros[r];
        // An unknown register counts as all clear, so bits set at the first reading are rises.
        // From 0x01 to 0x06, sensor index 0 falls and indexes 1 and 2 rise.
        const int antes = bits_[r].value_or(0);
        const int agora = *e.status[r];
        for (int s = 0; s < modelo_.sensores; ++s)
            if (Sensor_Ativo(antes, s) != Sensor_Ativo(agora, s))
                evento(reg.tipo, reg.nome, s, Sensor_Ativo(agora, s));
        // Stored only after all sensors were compared, and only for a register that was read.
        bits_[r] = agora;
    }

    if (volta_a_linha)
        evento(T::Fora_De_Linha, FORA_DE_LINHA, -1, false);
    // An unknown link state must not overwrite the last known one, or the return to line would be
    // missed.
    if (e.em_linha)
        em_linha_ = e.em_linha;
    return eventos;
}

// Puts the detector back to its initial state without making falls. A caller that also keeps a
// Lista_Alarmes ends the active occurrences there through Fim_Da_Varredura.
void Detector_Transicoes::Esquece() {
    endereco_ = -1;
    bits_ = {};
    em_linha_.reset();
}

}  // namespace tq::alarmes
