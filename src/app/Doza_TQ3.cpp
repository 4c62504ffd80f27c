// Doza_TQ3: the TQ3 relay's program; opens the TQ3 screen.

#include "Entrada.h"
#include "Produtos.h"

int main(int argc, char** argv) { return Entrada_Programa(Produto_Doza_TQ3(), argc, argv); }
