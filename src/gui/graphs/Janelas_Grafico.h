#pragma once
// The graph windows of the three models (a window that asks before closing).

#include "Janela_Logo.h"
#include "graphs/Warning_Exit.h"

class Ui_Grafico_TQ3;
class Ui_Grafico_TQ4;
class Ui_Grafico_TQ9;

class Janela_Grafico_TQ3 : public Janela_Logo<Warning_Exit, Ui_Grafico_TQ3> {};
class Janela_Grafico_TQ4 : public Janela_Logo<Warning_Exit, Ui_Grafico_TQ4> {};
class Janela_Grafico_TQ9 : public Janela_Logo<Warning_Exit, Ui_Grafico_TQ9> {};
