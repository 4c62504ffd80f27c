#pragma once
// The parts of the TQ4 screen not on view when it opens, one form each, built
// into their pages of the screen: the set-point tabs (alarm: ATA and its
// hysteresis; trip: DTA and its delay; fan: TAR and its hysteresis) and the
// LED pages of the "Acionamentos" box but its first (fan, trip count-down,
// trip, failure).

#include "ui_Display_TQ4_V1_1_ATA.h"
#include "ui_Display_TQ4_V1_1_Cont_Desligamento.h"
#include "ui_Display_TQ4_V1_1_DTA.h"
#include "ui_Display_TQ4_V1_1_Desligamento.h"
#include "ui_Display_TQ4_V1_1_Falha.h"
#include "ui_Display_TQ4_V1_1_TAR.h"
#include "ui_Display_TQ4_V1_1_Ventilacao.h"

struct Abas_TQ4 {
    Ui_Show_TQ4_ATA ata;
    Ui_Show_TQ4_DTA dta;
    Ui_Show_TQ4_TAR tar;
    Ui_Show_TQ4_Ventilacao ventilacao;
    Ui_Show_TQ4_Cont_Desligamento cont_desligamento;
    Ui_Show_TQ4_Desligamento desligamento;
    Ui_Show_TQ4_Falha falha;
};
