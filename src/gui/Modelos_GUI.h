#pragma once
// The three relay models as the GUI sees them: one row per model code. Scan
// control, relay selection, the screen tick, the statistics and the status bars
// walk this table instead of repeating a branch per model. The row's screen is
// the controller's (VisualizerApp::Tela).

#include <array>
#include <atomic>

class PollEngine;
class Supervisorio_Modbus;

struct Modelo_GUI {
    int Device;                                 // EQ_TQ3, EQ_TQ4, EQ_TQ9
    const char* nome;                           // "TQ3"
    int indice;                                 // position in this table and in VisualizerApp's screens
    int linha;                                  // row of the general status table (relay selection)
    int refresh;                                // entry of Atualiza_Equipamento
    int numero_tabela;                          // text of the row's column 0 ("1", "2", "3")
    bool redesenha_sempre;                      // redrawn on every tick, not only when its flag is found set
    int decimais_geral;                         // decimals of the general table's percentages
    std::atomic<int> PollEngine::*tx_resposta;  // sent count at its last good answer (counterMsgTx ...)
    std::atomic<bool> PollEngine::*respondeu;   // answered since it entered the scan (Respondeu_TQ3 ...)
    void (*Desabilita_leitura)(bool state);
    void (*Configura_Endereco)(int address);
    void (*Simula_Acionamento)();
    std::atomic<bool> PollEngine::*scan;
    std::atomic<long long>* Msg_TX;
    std::atomic<long long>* Msg_RX;
    std::atomic<long long>* Msg_Error;
    int (Supervisorio_Modbus::*Get_Address)() const;
};

// In the order TQ3, TQ4, TQ9.
const std::array<Modelo_GUI, 3>& Modelos_GUI();
// Row of a model code; nullptr for any other code.
const Modelo_GUI* Modelo_GUI_Do(int Device);
