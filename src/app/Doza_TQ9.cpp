// Doza_TQ9: the TQ9 relay's program; opens the TQ9 screen.

#include "Entrada.h"
#include "Produtos.h"

int main(int argc, char** argv) { return Entrada_Programa(Produto_Doza_TQ9(), argc, argv); }
