// TQ4 relay register map: slots Read_TQ4 .. Read_TQ4_FIRMWARE (17 to 43).
#pragma once

#include <atomic>

#include "registers/Mapa_RS485.h"

inline constexpr int DEFAULT_ADDRESS_TQ4 = 5;
inline constexpr int ADDRESS_TQ4 = DEFAULT_ADDRESS_TQ4;  // unit address used at start

// Message counters: transmitted, received and failed reads of the TQ4 address.
inline std::atomic<long long> Msg_TQ4_TX{0};
inline std::atomic<long long> Msg_TQ4_RX{0};
inline std::atomic<long long> Msg_TQ4_Error{0};

inline constexpr int LINHA_TQ4 = 1;  // row in the communication status table

// Address of every read and write slot of the block, firmware included.
void Configura_Endereco_TQ4(int address);
// Read Value of every slot back to its initial value; no slot holds a reading.
void Configura_Valores_Iniciais_TQ4();
// Every TQ4 read slot, firmware included, takes the state; either way the
// model's readings are forgotten.
void Desabilita_leitura_TQ4(bool state);
// Timings of every read slot, in seconds.
void Configura_Sleep_TQ4(double seconds);
void Configura_TimeOut_TQ4(double seconds);
void Configura_InterDevice_TQ4(double seconds);
