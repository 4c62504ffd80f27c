#pragma once
// The TQ4 screen's set-point tabs: alarm (ATA and its hysteresis), trip (DTA
// and its delay) and fan (TAR and its hysteresis), one form each, built into
// the pages of the screen's tab widget.

#include "ui_Display_TQ4_V1_1_ATA.h"
#include "ui_Display_TQ4_V1_1_DTA.h"
#include "ui_Display_TQ4_V1_1_TAR.h"

struct Abas_Setpoint_TQ4 {
    Ui_Show_TQ4_ATA ata;
    Ui_Show_TQ4_DTA dta;
    Ui_Show_TQ4_TAR tar;
};
