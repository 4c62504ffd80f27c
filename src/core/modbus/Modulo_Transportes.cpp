// The module libtq_transportes.so: the transports of Transportes_Diretos.cpp
// behind the table the relay programs look up (Transportes.h).

#include "Transportes.h"

extern "C" __attribute__((visibility("default"))) const Tabela_Transportes* TQ_TABELA_TRANSPORTES() {
    static const Tabela_Transportes tabela{&Cria_Transporte_Serial, &Cria_Transporte_Tcp, &Portas_Serie_Disponiveis};
    return &tabela;
}
