// The headless site collector (see coletor/Servico.h).

#include "coletor/Servico.h"

int main(int argc, char** argv) { return tq::coletor::Principal_Coletor(argc, argv); }
