// Software_TQ: the home screen from which the three relays are reached and
// scanned together; it never updates itself.

#include "Entrada.h"
#include "Produtos.h"

int main(int argc, char** argv) { return Entrada_Programa(Produto_Software_TQ(), argc, argv); }
