#pragma once
// The poll-timing window "Conf Time".

#include "Janela_Logo.h"

#include <QMainWindow>

class Ui_Config_Time;

class Janela_Config_Time : public Janela_Logo<QMainWindow, Ui_Config_Time> {};
