// The three relay register maps together, and the operations over all models.
#pragma once

#include "registers/Eq_01_TQ3.h"
#include "registers/Eq_02_TQ4.h"
#include "registers/Eq_03_TQ9.h"
#include "registers/Mapa_RS485.h"

#include <string>
#include <vector>

// Address operations of the three models with ADDRESS_TQ3, ADDRESS_TQ4, ADDRESS_TQ9.
void Configura_Endereco_Equipamento();
// Initial-value operations of the three models.
void Configura_Valores_Iniciais();

// Initial value of a model's read slot (firmware slots included), or -1 for a
// slot that belongs to no model.
int Valor_Inicial(int read_slot);

// Model code (EQ_TQ3, EQ_TQ4, EQ_TQ9) owning a read slot, or 0.
int Modelo_Do_Slot(int read_slot);

// Forgets every reading of a model's read block (firmware slot included): its
// registers hold no reading until they are read again. Values stay as they are.
void Esquece_Leituras(int device);

// One register of a model's read block, as the desktop program polls it: its
// read slot in the shared table, its register, initial value and text
// ("ATA - Sensor 1"), and whether the program may write it.
struct Registro_Modelo {
    int slot;
    int registry;
    int inicial;
    std::string texto;
    bool escrita;
};

// The read block of a model code (EQ_TQ3, EQ_TQ4, EQ_TQ9) in slot order, the
// firmware register last; empty for any other code.
const std::vector<Registro_Modelo>& Registros_Modelo(int device);
