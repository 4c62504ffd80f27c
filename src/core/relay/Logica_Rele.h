// Threshold logic of the TQ3, TQ4 and TQ9 relays: alarm, trip and fan bits
// from the temperatures and set-points, with the relays' hystereses.
//
// One routine serves every model and every store of register values: it works
// through Acesso_Registros, which reads and writes a raw value by the slot of
// the register table. The simulator runs it on the read table
// (Simula_Acionamento_TQ3/TQ4/TQ9); the relay emulator runs it on its own
// register map, turning slots into registers through the table's Registry.
#pragma once

#include <functional>

// Raw register values of one relay, addressed by read-table slot.
class Acesso_Registros {
public:
    virtual ~Acesso_Registros() = default;
    virtual int Le(int slot) const = 0;
    virtual void Escreve(int slot, int value) = 0;
};

// The read table Read_Registro_RS485.
class Acesso_Tabela_Leitura final : public Acesso_Registros {
public:
    int Le(int slot) const override;
    void Escreve(int slot, int value) override;
};

// Any pair of functions (the emulator's register map, tests).
class Acesso_Funcoes final : public Acesso_Registros {
public:
    Acesso_Funcoes(std::function<int(int)> le, std::function<void(int, int)> escreve)
        : le_(std::move(le)), escreve_(std::move(escreve)) {}
    int Le(int slot) const override { return le_(slot); }
    void Escreve(int slot, int value) override { escreve_(slot, value); }

private:
    std::function<int(int)> le_;
    std::function<void(int, int)> escreve_;
};

// Slots of one model that the logic reads and writes.
struct Modelo_Rele {
    int device;    // EQ_TQ3, EQ_TQ4, EQ_TQ9
    int sensores;  // 3, 4, 9
    int temp_s1;   // T(n) = temp_s1 + n - 1
    int ata_s1;    // A(n)
    int hda;       // HA
    int dta_s1;    // D(n)
    int st_ata;
    int st_dta;
    int mascara_ata_dta;  // what survives a cleared alarm or trip bit: 0xFF or 0xFFFF
    int grupos;           // fan groups: 0 (TQ3), 1 (TQ4), 2 (TQ9)
    int tar_s1[2];        // F(n) of each group
    int hdr;              // HR, both groups
    int st_tar[2];
    int mascara_tar;  // 0xFFFF
};

// The model's description, or nullptr for an unknown model code.
const Modelo_Rele* Modelo_Rele_De(int device);

// Trip bits clear only below the trip set-point minus this (raw tenths; strictly less).
inline constexpr int HISTERESE_DESLIGAMENTO = 10;

// One step of the relay logic: alarm, then trip, then fans (group 1, then 2),
// each for sensors 1..N. Touches only the alarm, trip and fan status registers.
void Passo_Logica_Rele(const Modelo_Rele& modelo, Acesso_Registros& registros);

// One step of the model's logic on the read table.
void Simula_Acionamento_TQ3();
void Simula_Acionamento_TQ4();
void Simula_Acionamento_TQ9();
