/*
 * Maps a read slot, or a slot and a bit number, to its display text. Descricao_Registro tries the
 * per-sensor groups first, then the single settings, then the status type; Descricao_Bit starts
 * from the status type. Both rely on Status_Do_Slot, whose table also holds the sensor count and
 * relay bit that let the models share one text per type. The tables are constant and an unmatched
 * input ends in an empty string.
 */
#include "registers/Descricoes.h"

#include "registers/Mapa_RS485.h"

namespace {

// Indexes and bits count from 0 while the texts count from 1: N(2) is "3".
std::string N(int sensor) { return std::to_string(sensor + 1); }

// Sensor index of a slot within a group [primeiro, primeiro + quantos), or -1.
int Sensor(int slot, int primeiro, int quantos) {
    // The upper bound is exclusive: with three sensors, primeiro + 2 gives 2 and primeiro + 3
    // gives -1.
    return (slot >= primeiro && slot < primeiro + quantos) ? slot - primeiro : -1;
}

enum class Tipo { Nenhum, ST_SEN, ST_ATA, ST_PRE_DES, ST_DTA, ST_TAR, ST_TAR1, ST_TAR2, ST_FALHA, RESF9 };

// What Descricao_Bit needs to read a status word: bits 0 to sensores - 1 stand for sensors, and
// rele is one more bit above them, or -1 where the register has no relay text.
struct Status {
    Tipo tipo;
    int sensores;  // sensors of the model
    int rele;      // relay bit
};

Status Status_Do_Slot(int s) {
    struct Linha {
        int slot;
        Tipo tipo;
        int sensores;
        int rele;
    };
    // Bit 8 shows why the layout is kept per row: it is the relay in the TQ3 and TQ4 rows but
    // sensor 9 in the TQ9 rows, whose relay is bit 15. A new status register needs a row here, or
    // both description functions treat it as having no status.
    static const Linha linhas[] = {
        {Read_TQ3_ST_SEN, Tipo::ST_SEN, 3, -1},         {Read_TQ3_ST_ATA, Tipo::ST_ATA, 3, 8},
        {Read_TQ3_ST_PRE_DES, Tipo::ST_PRE_DES, 3, 8},  {Read_TQ3_ST_DTA, Tipo::ST_DTA, 3, 8},
        {Read_TQ3_ST_FALHA, Tipo::ST_FALHA, 3, 8},      {Read_TQ4_ST_SEN, Tipo::ST_SEN, 4, -1},
        {Read_TQ4_ST_ATA, Tipo::ST_ATA, 4, 8},          {Read_TQ4_ST_PRE_DES, Tipo::ST_PRE_DES, 4, 8},
        {Read_TQ4_ST_DTA, Tipo::ST_DTA, 4, 8},          {Read_TQ4_ST_TAR, Tipo::ST_TAR, 4, 8},
        {Read_TQ4_ST_FALHA, Tipo::ST_FALHA, 4, 8},      {Read_TQ9_RESF, Tipo::RESF9, 9, -1},
        {Read_TQ9_ST_SEN, Tipo::ST_SEN, 9, -1},         {Read_TQ9_ST_ATA, Tipo::ST_ATA, 9, 15},
        {Read_TQ9_ST_PRE_DES, Tipo::ST_PRE_DES, 9, 15}, {Read_TQ9_ST_DTA, Tipo::ST_DTA, 9, 15},
        {Read_TQ9_ST_TAR1, Tipo::ST_TAR1, 9, 15},       {Read_TQ9_ST_TAR2, Tipo::ST_TAR2, 9, 15},
        {Read_TQ9_ST_FALHA, Tipo::ST_FALHA, 9, 15},
    };
    for (const auto& l : linhas)
        if (l.slot == s)
            return {l.tipo, l.sensores, l.rele};
    // Zero sensors and relay -1 make a slot outside the table match no valid bit.
    return {Tipo::Nenhum, 0, -1};
}

}  // namespace

std::string Descricao_Registro(int s) {
    int n;
    // Sensor groups of the three models.
    struct Grupo {
        int primeiro;
        int quantos;
        const char* texto;
    };
    // Each row relies on the group's slots being consecutive, since the sensor index is the
    // distance from the first one.
    static const Grupo grupos[] = {
        {Read_TQ3_ATA_S1, 3, "Temperatura de alarme do sensor "},
        {Read_TQ4_ATA_S1, 4, "Temperatura de alarme do sensor "},
        {Read_TQ9_ATA_S1, 9, "Temperatura de alarme do sensor "},
        {Read_TQ3_DTA_S1, 3, "Temperatura de desligamento do sensor "},
        {Read_TQ4_DTA_S1, 4, "Temperatura de desligamento do sensor "},
        {Read_TQ9_DTA_S1, 9, "Temperatura de desligamento do sensor "},
        {Read_TQ4_TAR_S1, 4, "Temperatura de refrigeração do sensor "},
        {Read_TQ3_TEMP_S1, 3, "Temperatura medida pelo sensor "},
        {Read_TQ4_TEMP_S1, 4, "Temperatura medida pelo sensor "},
        {Read_TQ9_TEMP_S1, 9, "Temperatura medida pelo sensor "},
    };
    // The third slot of the TQ4 group starting at Read_TQ4_ATA_S1 gives n = 2 and the text ending
    // in "sensor 3".
    for (const auto& g : grupos)
        if ((n = Sensor(s, g.primeiro, g.quantos)) >= 0)
            return g.texto + N(n);

    if (s == Read_TQ3_HDA || s == Read_TQ4_HDA || s == Read_TQ9_HDA)
        return "Valor de Histerese do alarme";
    if (s == Read_TQ3_TRD || s == Read_TQ4_TRD || s == Read_TQ9_TRD)
        return "Tempo de retardo para desligamento";
    if (s == Read_TQ4_HDR)
        return "Histerese de desligamento da refrigeração";
    if (s == Read_TQ9_HDR)
        return "Valor de Histerese da ventilação";
    // Answers for Read_TQ9_RESF before the switch below, which has no text for its type although
    // the status table lists it.
    if (s == Read_TQ4_RESF || s == Read_TQ9_RESF)
        return "Registro - Ventilação forçada";

    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a Tipo added without a text.
    switch (Status_Do_Slot(s).tipo) {
    case Tipo::ST_SEN:
        return "Status dos Sensores";
    case Tipo::ST_ATA:
        return "Status Alarme";
    case Tipo::ST_PRE_DES:
        return "Status de Contagem para Desligamento";
    case Tipo::ST_DTA:
        return "Status dos Desligamentos";
    case Tipo::ST_TAR:
        return "Status do Refrigerador";
    case Tipo::ST_TAR1:
        return "Status do 1° Grupo de Ventilação";
    case Tipo::ST_TAR2:
        return "Status do 2° Grupo de Ventilação";
    case Tipo::ST_FALHA:
        return "Status de Falha";
    case Tipo::RESF9:
    case Tipo::Nenhum:
        break;
    }
    return "";  // TQ9 fan temperatures, firmware, slots of no model
}

std::string Descricao_Bit(int s, int bit) {
    const Status st = Status_Do_Slot(s);
    // The lower bound keeps a negative bit from reaching N and producing a sensor number of 0 or
    // less.
    const bool sensor = bit >= 0 && bit < st.sensores;
    // Cannot overlap with the sensor test, because each relay bit in the table lies above the
    // sensor bits of its row. The cases that use it have relay 8 or 15, so a bit of -1 matches
    // nothing there.
    const bool rele = bit == st.rele;
    switch (st.tipo) {
    case Tipo::ST_SEN:
        return sensor ? "Sensor " + N(bit) : "";
    case Tipo::ST_ATA:
        if (sensor)
            return "Alarme de temperatura alta no Sensor " + N(bit);
        return rele ? "Relé de Alarme de temperatura alta acionado" : "";
    case Tipo::ST_PRE_DES:
        if (sensor)
            return "Contagem para Desligamento por Temperatura Alta do Sensor " + N(bit);
        return rele ? "Contagem de tempo para Desligamento acionado" : "";
    case Tipo::ST_DTA:
        if (sensor)
            return "Desligamento por temperatura alta Sensor " + N(bit);
        return rele ? "Desligamento por Temperatura Alta acionado" : "";
    case Tipo::ST_TAR:
        if (sensor)
            return "Refrigerador acionado pelo Sensor " + N(bit);
        // Bits 4 and 5 are causes other than a sensor. They sit between the four sensor bits and
        // relay bit 8 of the TQ4, the one model with an ST_TAR row, so they need no model check.
        if (bit == 4)
            return "Refrigerador acionado pela ventilação forçada";
        if (bit == 5)
            return "Refrigerador acionado pelo exercício de ventilação";
        return rele ? "Relé do Refrigerador acionado" : "";
    case Tipo::ST_TAR1:
        if (sensor)
            return "1° Grupo de Ventilação acionado pelo Sensor " + N(bit);
        return rele ? "1° Grupo de Ventilação acionado" : "";
    case Tipo::ST_TAR2:
        if (sensor)
            return "2° Grupo de Ventilação acionado pelo Sensor " + N(bit);
        return rele ? "2° Grupo de Ventilação acionado" : "";
    case Tipo::ST_FALHA:
        if (sensor)
            return "Falha de Leitura no Sensor " + N(bit);
        // The relay bit doubles as the model test: 15 occurs only in the TQ9 rows, and those with
        // 8 get the other wording.
        if (rele)
            return st.rele == 15 ? "Relé de Falha Acionado" : "Falha de Sensor acionada";
        return "";
    case Tipo::RESF9:
        // This register has one bit per fan group, so the sensor count of its row plays no part
        // here.
        if (bit == 0)
            return "Ventilação Grupo 1";
        if (bit == 1)
            return "Ventilação Grupo 2";
        return "";
    case Tipo::Nenhum:
        break;
    }
    return "";
}
