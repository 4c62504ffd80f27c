// Relay selection: the check boxes of column 0 of the general status table.

#include "VisualizerApp.h"

#include "Indicadores.h"

#include "comm/Console.h"
#include "registers/Equipamentos.h"

#include "ui_Display_TQ3_V1_0.h"
#include "ui_Display_TQ4_V1_1.h"
#include "ui_Display_TQ9_V1_0.h"

#include <QAction>
#include <QPushButton>
#include <QTreeWidgetItem>

// Takes the row number from column 0 as the relay to change, then passes the check state to the
// read setting and the scan flag before touching that relay's screen. Both receive the same value,
// so they stay in step.
void VisualizerApp::Habilita_Desabilita_Eqipamento(QTreeWidgetItem* item, int column) {
    if (!item || column != 0)
        return;
    bool numero = false;
    // Text that is no whole number, an empty cell included, leaves numero false and the row is
    // ignored; " 2 " still counts as 2.
    const int Indice = item->text(0).trimmed().toInt(&numero);
    if (!numero)
        return;

    bool habilitado = false;
    const Qt::CheckState estado = item->checkState(0);
    if (estado == Qt::Checked) {
        habilitado = true;
        Console_Line("Item " + std::to_string(Indice) + " Checked");
    } else if (estado == Qt::Unchecked) {
        Console_Line("Item " + std::to_string(Indice) + " Unchecked");
    } else {
        // A partially checked box is neither choice, so the selection stays as it was.
        return;
    }

    // A tick shows the relay as started only if a scan is running; otherwise it just records the
    // selection. Clearing the box resets the screen in both cases.
    const bool varrendo = Scan_Equipamento();
    if (Indice == 1) {
        Desabilita_leitura_TQ3(habilitado);
        Set_Scan_Equipamento_TQ3(habilitado);
        if (!habilitado) {
            App_TQ3->pushButtonStart_TQ3->setText(QStringLiteral("Start"));
            Indicador_Online(lineEdit_Online_TQ3, false);
        } else if (varrendo) {
            App_TQ3->pushButtonStart_TQ3->setText(QStringLiteral("Stop"));
            Indicador_Online(lineEdit_Online_TQ3, true);
        }
    } else if (Indice == 2) {
        Desabilita_leitura_TQ4(habilitado);
        Set_Scan_Equipamento_TQ4(habilitado);
        if (!habilitado) {
            App_TQ4->action_Play_TQ4->setChecked(false);
            // Also turns off the equipment and gateway indicators, which St_NetWork_TQ4 clears
            // when given false.
            St_NetWork_TQ4(false);
        } else if (varrendo) {
            App_TQ4->action_Play_TQ4->setChecked(true);
            St_NetWork_TQ4(true);
        }
    } else if (Indice == 3) {
        Desabilita_leitura_TQ9(habilitado);
        Set_Scan_Equipamento_TQ9(habilitado);
        if (!habilitado) {
            App_TQ9->pushButtonStart_TQ9->setText(QStringLiteral("Start"));
            Indicador_Online(lineEdit_Online_TQ9, false);
        } else if (varrendo) {
            App_TQ9->pushButtonStart_TQ9->setText(QStringLiteral("Stop"));
            Indicador_Online(lineEdit_Online_TQ9, true);
        }
    }

    // Checked after the flags are written: clearing the last selected relay ends the scan as a
    // whole.
    if (!Set_Scan_Equipamento_TQ3() && !Set_Scan_Equipamento_TQ4() && !Set_Scan_Equipamento_TQ9())
        Set_Scan_Stop();
}
