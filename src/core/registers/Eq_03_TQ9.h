// TQ9 relay register map: slots Read_TQ9 .. Read_TQ9_ST_FALHA (44 to 99), and the
// firmware slots outside the walked range (read 101, write 100).
#pragma once

#include <atomic>

#include "registers/Mapa_RS485.h"

inline constexpr int DEFAULT_ADDRESS_TQ9 = 7;
inline constexpr int ADDRESS_TQ9 = DEFAULT_ADDRESS_TQ9;  // unit address used at start

// Message counters: transmitted, received and failed reads of the TQ9 address.
inline std::atomic<long long> Msg_TQ9_TX{0};
inline std::atomic<long long> Msg_TQ9_RX{0};
inline std::atomic<long long> Msg_TQ9_Error{0};

inline constexpr int LINHA_TQ9 = 2;  // row in the communication status table

// Address of read slots 44..99 and 101, write slots 44..99 and 100.
void Configura_Endereco_TQ9(int address);
// Read Value of every slot (firmware included) back to its initial value; no
// slot holds a reading.
void Configura_Valores_Iniciais_TQ9();
// Slots 44..99 take the state; the firmware read slot 101 is always disabled.
// Either way the model's readings are forgotten.
void Desabilita_leitura_TQ9(bool state);
// Timings of read slots 44..99 and 101, in seconds.
void Configura_Sleep_TQ9(double seconds);
void Configura_TimeOut_TQ9(double seconds);
void Configura_InterDevice_TQ9(double seconds);
