// Texts of the variable map: what each register of a relay model means.
#pragma once

#include <string>

// Description of a model's read slot ("Temperatura de alarme do sensor 3", ...);
// empty for the rows that have none (TQ9 fan temperatures, firmware) and for
// slots that belong to no model.
std::string Descricao_Registro(int read_slot);

// Description of one bit of a status register (ST_SEN, ST_ATA, ST_PRE_DES,
// ST_DTA, ST_TAR, ST_TAR1, ST_TAR2, ST_FALHA, and the TQ9 RESF); empty for a bit
// without meaning.
std::string Descricao_Bit(int read_slot, int bit);
