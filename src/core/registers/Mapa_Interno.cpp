/*
 * Turns a relay map into register numbers and padded, coloured console labels in the shared read
 * and write records. Slots index the tables unchecked, so maps must hold valid ones.
 */
#include "registers/Mapa_Interno.h"

#include "registers/Mapa_RS485.h"

namespace mapa_interno {

int Conta_Caracteres(const std::string& texto) {
    int n = 0;
    for (unsigned char c : texto)
        if ((c & 0xC0) != 0x80)  // continuation bytes do not start a character
            ++n;
    return n;
}

std::string Rotulo(const char* cor, const char* op, const char* modelo, const std::string& texto, int largura) {
    std::string s = cor;
    s += ' ';
    s += op;
    s += ' ';
    s += modelo;
    s += " - ";
    s += texto;
    // Counting bytes would misalign accented text: "RESF - Ventilação Forçada" has 25 characters
    // in 28 bytes, so width 29 needs 4 blanks, not 1. Longer text is kept whole.
    const int faltam = largura - Conta_Caracteres(texto);
    if (faltam > 0)
        s.append(static_cast<std::size_t>(faltam), ' ');
    s += "\x1b[0m";
    return s;
}

void Aplica_Mapa(const Mapa_Modelo& mapa) {
    for (const Entrada_Mapa& e : mapa.entradas) {
        Read_Registro& r = Read_Registro_RS485[e.read_slot];
        r.Registry = e.registry;
        r.Msg = Rotulo(mapa.cor, "Read", mapa.modelo, e.texto, e.largura_read);
        if (e.write_slot < 0)
            continue;
        Write_Registro& w = Write_Registro_RS485[e.write_slot];
        // For the TQ4 firmware, read slot 43 gets register 143 while write slot 43 stays at 0.
        if (e.registry_write)
            w.Registry = e.registry;
        if (e.rotulo_write)
            w.Msg = Rotulo(mapa.cor, "Write", mapa.modelo, e.texto, e.largura_write);
    }
}

}  // namespace mapa_interno
