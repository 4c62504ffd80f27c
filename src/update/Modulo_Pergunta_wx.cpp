// The wxWidgets question dialog as a module of its own, loaded by the programs
// only when there is a question to ask (Dialogo_Modulo): linked into them,
// wxWidgets and GTK would be loaded and bound at every start.
#include "Dialogo_Modulo.h"
#include "Dialogo_wx.h"

extern "C" __attribute__((visibility("default"))) Dialogo_Atualizacao* TQ_CRIA_DIALOGO_WX() { return new Dialogo_wx(); }
