/*
 * Keeps one shared table of the relay models and finds a row by its code. Rows hold pointers to
 * members, functions and counters besides plain values, so a caller applies a row to its own
 * PollEngine or Supervisorio_Modbus without a branch per model.
 */
#include "Modelos_GUI.h"

#include "comm/Defaut_Setup.h"
#include "poll/PollEngine.h"
#include "registers/Equipamentos.h"
#include "relay/Logica_Rele.h"

const std::array<Modelo_GUI, 3>& Modelos_GUI() {
    // Values follow the member order of Modelo_GUI. The third is the row's own position, 0 to 2,
    // and must change if rows are moved.
    static const std::array<Modelo_GUI, 3> modelos = {{
        {EQ_TQ3, "TQ3", 0, LINHA_TQ3, Indice_Atualiza(EQ_TQ3), 1, false, 1, &PollEngine::counterMsgTx_TQ3,
         &PollEngine::Respondeu_TQ3, &Desabilita_leitura_TQ3, &Configura_Endereco_TQ3, &Simula_Acionamento_TQ3,
         &PollEngine::Set_Scan_Equipamento_TQ3, &Msg_TQ3_TX, &Msg_TQ3_RX, &Msg_TQ3_Error,
         &Supervisorio_Modbus::Get_Address_TQ3},
        {EQ_TQ4, "TQ4", 1, LINHA_TQ4, Indice_Atualiza(EQ_TQ4), 2, true, 1, &PollEngine::counterMsgTx,
         &PollEngine::Respondeu_TQ4, &Desabilita_leitura_TQ4, &Configura_Endereco_TQ4, &Simula_Acionamento_TQ4,
         &PollEngine::Set_Scan_Equipamento_TQ4, &Msg_TQ4_TX, &Msg_TQ4_RX, &Msg_TQ4_Error,
         &Supervisorio_Modbus::Get_Address_TQ4},
        {EQ_TQ9, "TQ9", 2, LINHA_TQ9, Indice_Atualiza(EQ_TQ9), 3, false, 2, &PollEngine::counterMsgTx_TQ9,
         &PollEngine::Respondeu_TQ9, &Desabilita_leitura_TQ9, &Configura_Endereco_TQ9, &Simula_Acionamento_TQ9,
         &PollEngine::Set_Scan_Equipamento_TQ9, &Msg_TQ9_TX, &Msg_TQ9_RX, &Msg_TQ9_Error,
         &Supervisorio_Modbus::Get_Address_TQ9},
    }};
    return modelos;
}

// The pointer leads into the static table, so callers must not delete it.
const Modelo_GUI* Modelo_GUI_Do(int Device) {
    for (const Modelo_GUI& m : Modelos_GUI())
        if (m.Device == Device)
            return &m;
    return nullptr;
}
