#pragma once
// The variable map windows: the general one and one per model.

#include "Janela_Logo.h"

#include <QMainWindow>

class Ui_Mapa_Device;
class Ui_Mapa_TQ3;
class Ui_Mapa_TQ4;
class Ui_Mapa_TQ9;

class Mapa_Device : public Janela_Logo<QMainWindow, Ui_Mapa_Device> {};
class Mapa_TQ3 : public Janela_Logo<QMainWindow, Ui_Mapa_TQ3> {};
class Mapa_TQ4 : public Janela_Logo<QMainWindow, Ui_Mapa_TQ4> {};
class Mapa_TQ9 : public Janela_Logo<QMainWindow, Ui_Mapa_TQ9> {};
