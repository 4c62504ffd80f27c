#pragma once
// The entry programs' products: name, version, update channel and first screen.

#include "Entrada.h"

// Doza_TQ4 1.0.5, channel "stable": the TQ4 screen; --scan starts the TQ4.
Produto_TQ Produto_Doza_TQ4();
// Doza_TQ3 1.0.3, channel "stable": the TQ3 screen; --scan starts the TQ3.
Produto_TQ Produto_Doza_TQ3();
// Doza_TQ9 1.0.0, channel "stable": the TQ9 screen; --scan starts the TQ9.
Produto_TQ Produto_Doza_TQ9();
// Software_TQ 1.0.0: the home screen with all three relays; --scan presses its Play.
Produto_TQ Produto_Software_TQ();
