// TQ3 relay register map: slots Read_TQ3 .. Read_TQ3_FIRMWARE (0 to 16).
#pragma once

#include <atomic>

#include "registers/Mapa_RS485.h"

inline constexpr int DEFAULT_ADDRESS_TQ3 = 3;
inline constexpr int ADDRESS_TQ3 = DEFAULT_ADDRESS_TQ3;  // unit address used at start

// Message counters: transmitted, received and failed reads of the TQ3 address.
inline std::atomic<long long> Msg_TQ3_TX{0};
inline std::atomic<long long> Msg_TQ3_RX{0};
inline std::atomic<long long> Msg_TQ3_Error{0};

inline constexpr int LINHA_TQ3 = 0;  // row in the communication status table

// Address of every read slot; write slots 0 to 15 (the firmware write slot is left alone).
void Configura_Endereco_TQ3(int address);
// Read Value of every slot back to its initial value; no slot holds a reading.
void Configura_Valores_Iniciais_TQ3();
// Enable of all 17 read slots; either way the model's readings are forgotten.
void Desabilita_leitura_TQ3(bool state);
// Timings of every read slot, in seconds.
void Configura_Sleep_TQ3(double seconds);
void Configura_TimeOut_TQ3(double seconds);
void Configura_InterDevice_TQ3(double seconds);
