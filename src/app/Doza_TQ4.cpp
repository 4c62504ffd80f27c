// Doza_TQ4: the TQ4 relay's program; opens the TQ4 screen.

#include "Entrada.h"
#include "Produtos.h"

int main(int argc, char** argv) { return Entrada_Programa(Produto_Doza_TQ4(), argc, argv); }
