// Helpers shared by the three relay register maps (not for use outside them).
#pragma once

#include <string>
#include <vector>

namespace mapa_interno {

// One register of a relay model: its read slot, its write slot (-1: none),
// its register, initial value and slot text for the console labels.
struct Entrada_Mapa {
    int read_slot;
    int write_slot;
    int registry;
    int inicial;
    std::string texto;
    int largura_read;  // the slot text is filled with blanks to this many characters
    int largura_write;
    bool rotulo_write;    // false: the write slot keeps the template label
    bool registry_write;  // false: the write slot keeps the template register
};

struct Mapa_Modelo {
    const char* cor;     // ANSI foreground sequence
    const char* modelo;  // "TQ3", "TQ4", "TQ9"
    std::vector<Entrada_Mapa> entradas;
};

// Number of characters (UTF-8 code points) of a text.
int Conta_Caracteres(const std::string& texto);

// cor + " " + op + " " + modelo + " - " + texto + blanks up to largura + ESC[0m
std::string Rotulo(const char* cor, const char* op, const char* modelo, const std::string& texto, int largura);

// Writes Registry and Msg of every slot of the map into both tables.
void Aplica_Mapa(const Mapa_Modelo& mapa);

// The maps themselves, built once.
const Mapa_Modelo& Mapa_TQ3();
const Mapa_Modelo& Mapa_TQ4();
const Mapa_Modelo& Mapa_TQ9();

}  // namespace mapa_interno
