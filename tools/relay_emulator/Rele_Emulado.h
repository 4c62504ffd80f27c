// One emulated relay (TQ3, TQ4 or TQ9): its holding registers live in a
// libmodbus mapping, addressed either by the relay's own register numbers
// (serial line) or by the slot numbers of the register table (TCP gateway).
// Temperatures follow a compressed daily load cycle of a transformer unless a
// sensor is held at a value or failed; the status registers follow the same
// relay logic as the program's simulator, except that a trip comes as on the
// relay: the count-down bit is set for the trip delay (TRD minutes) and the
// trip bit only at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "relay/Logica_Rele.h"

struct _modbus_mapping_t;

// What a register of a mapping is.
enum class Tipo_Registro : std::uint8_t { Nenhum, Leitura, Escrita };

class Rele_Emulado;

// A mapping answered at one unit address, with the relays that own its registers.
struct Mapa_Unidade {
    int unit = 0;
    _modbus_mapping_t* mapping = nullptr;
    std::vector<Tipo_Registro> tipo;  // per register
    std::vector<Rele_Emulado*> dono;  // per register, nullptr for none
};

struct Opcoes_Temperatura {
    bool fixa = false;       // constant temperatures (tests)
    double periodo = 600.0;  // seconds for one daily load cycle
    // Per relay, so that relays of one model on a line read apart: tenths
    // added to the constant temperatures, degrees added to the ambient.
    int desvio_fixo = 0;
    double desvio_ambiente = 0.0;
    // Seconds one minute of the trip delay lasts (60; shorter in tests).
    double minuto = 60.0;
};

class Rele_Emulado {
public:
    // Registers of `device` go into `mapa` at the addresses `registro_do_slot`
    // gives for each read-table slot of the model.
    Rele_Emulado(int device, Mapa_Unidade& mapa, std::function<int(int)> registro_do_slot, int firmware,
                 Opcoes_Temperatura opcoes);

    int device() const { return modelo_.device; }
    int sensores() const { return modelo_.sensores; }
    int unit() const { return mapa_.unit; }
    const char* nome() const;

    // Temperatures at `t` seconds since start, failures, relay logic, relay bits.
    void Atualiza(double t);
    // Relay logic and relay bits only (after a write), at the time of the
    // last Atualiza.
    void Recalcula();

    // Sensor index 0..N-1. A held temperature is raw tenths without the model's offset.
    void Segura_Temperatura(int sensor, int decimos);
    void Solta_Temperatura(int sensor);
    void Falha(int sensor, bool falhou);
    bool Falhou(int sensor) const { return sensores_[sensor].falha; }

    // The master wrote `valor` to register `registro` of this relay.
    void Escrito(int registro, int valor);

    int Le_Slot(int slot) const;
    void Escreve_Slot(int slot, int valor);

    // Raw temperature a failed sensor reports.
    static constexpr int VALOR_FALHA = 0;

private:
    struct Sensor {
        bool segura = false;
        int raw = 0;  // held raw value (offset included)
        bool falha = false;
        double subida = 60;  // temperature rise at full load, degrees
        double contagem_desde = -1;  // start of its trip count-down (s); < 0: none
    };

    int Temperatura_Curva(int sensor, double t);
    int Temperatura_Fixa(int sensor) const { return 250 + 10 * sensor + opcoes_.desvio_fixo; }
    void Bit(int slot, int bit, bool on);
    void Retarda_Desligamento(int st_dta_antes);

    Modelo_Rele modelo_;
    Mapa_Unidade& mapa_;
    std::function<int(int)> registro_do_slot_;
    Opcoes_Temperatura opcoes_;
    std::vector<Sensor> sensores_;
    int slot_st_falha_ = -1;
    int slot_resf_ = -1;
    int slot_st_sen_ = -1;
    int slot_st_pre_des_ = -1;
    int slot_trd_ = -1;
    double agora_ = 0;  // seconds since start, at the last Atualiza
    std::mt19937 aleatorio_;
    std::normal_distribution<double> ruido_{0.0, 0.15};
};

// Read-table slots of a model that the emulator presents (the TQ9's separate
// firmware slot is left out: its register is the failure status).
std::vector<int> Slots_Do_Modelo(int device);
// Whether the master may write the register of the slot.
bool Slot_Gravavel(int slot);
