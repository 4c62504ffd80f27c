/*
 * Runs the three relay models as one set: fills the shared tables from their maps once, applies
 * start addresses and initial values, and answers lookups by slot or model code. The lookups read
 * the maps rather than the live records, so they do not depend on what has been polled.
 */
#include "registers/Equipamentos.h"

#include <mutex>

#include "registers/Mapa_Interno.h"

void Inicializa_Mapa_Registros() {
    static std::once_flag feito;
    // Concurrent callers wait here until the tables are filled. The map builders must not call
    // this function, as re-entering the same once_flag would deadlock.
    std::call_once(feito, [] {
        mapa_interno::Aplica_Mapa(mapa_interno::Mapa_TQ3());
        mapa_interno::Aplica_Mapa(mapa_interno::Mapa_TQ4());
        mapa_interno::Aplica_Mapa(mapa_interno::Mapa_TQ9());
    });
}

void Configura_Endereco_Equipamento() {
    Configura_Endereco_TQ3(ADDRESS_TQ3);
    Configura_Endereco_TQ4(ADDRESS_TQ4);
    Configura_Endereco_TQ9(ADDRESS_TQ9);
}

void Configura_Valores_Iniciais() {
    Configura_Valores_Iniciais_TQ3();
    Configura_Valores_Iniciais_TQ4();
    Configura_Valores_Iniciais_TQ9();
}

int Valor_Inicial(int read_slot) {
    for (const auto* m : {&mapa_interno::Mapa_TQ3(), &mapa_interno::Mapa_TQ4(), &mapa_interno::Mapa_TQ9()})
        for (const auto& e : m->entradas)
            if (e.read_slot == read_slot)
                return e.inicial;
    return -1;
}

// Slot 100 yields 0 although it is the TQ9 firmware's write slot, because only read slots count;
// 101 yields EQ_TQ9.
int Modelo_Do_Slot(int read_slot) {
    if (read_slot >= Read_TQ3 && read_slot <= Read_TQ3_FIRMWARE)
        return EQ_TQ3;
    if (read_slot >= Read_TQ4 && read_slot <= Read_TQ4_FIRMWARE)
        return EQ_TQ4;
    if ((read_slot >= Read_TQ9 && read_slot <= Read_TQ9_ST_FALHA) || read_slot == Read_TQ9_FIRMWARE)
        return EQ_TQ9;
    return 0;
}

const std::vector<Registro_Modelo>& Registros_Modelo(int device) {
    static const auto tabela = [](const mapa_interno::Mapa_Modelo& m) {
        std::vector<Registro_Modelo> v;
        // A register is writable only if it has a write slot that received its register number,
        // which makes the TQ4 firmware read-only.
        for (const auto& e : m.entradas)
            v.push_back({e.read_slot, e.registry, e.inicial, e.texto, e.write_slot >= 0 && e.registry_write});
        return v;
    };
    static const std::vector<Registro_Modelo> tq3 = tabela(mapa_interno::Mapa_TQ3());
    static const std::vector<Registro_Modelo> tq4 = tabela(mapa_interno::Mapa_TQ4());
    static const std::vector<Registro_Modelo> tq9 = tabela(mapa_interno::Mapa_TQ9());
    // Gives unknown codes an empty list that outlives the call, since a reference is returned.
    static const std::vector<Registro_Modelo> nenhum;
    return device == EQ_TQ3 ? tq3 : device == EQ_TQ4 ? tq4 : device == EQ_TQ9 ? tq9 : nenhum;
}

void Esquece_Leituras(int device) {
    for (const Registro_Modelo& r : Registros_Modelo(device))
        Registra_Falha_Leitura(r.slot);
}
