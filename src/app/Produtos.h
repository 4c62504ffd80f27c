#pragma once
// The entry programs' products: name, version, update channel and first screen.

#include "Entrada.h"

// Doza_TQ4 1.0.5, channel "stable": the TQ4 screen; --scan starts the TQ4.
Produto_TQ Produto_Doza_TQ4();
