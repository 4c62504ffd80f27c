/*
 * Puts a Yes/No question before each close: any answer but Yes ignores the event, so the window
 * stays open and Ao_Fechar is not run.
 */
#include "graphs/Warning_Exit.h"

#include <QCloseEvent>
#include <QMessageBox>

Warning_Exit::Warning_Exit(QWidget* parent) : QMainWindow(parent) {}

void Warning_Exit::closeEvent(QCloseEvent* event) {
    const auto resposta = QMessageBox::question(this, QStringLiteral("Warning..."), QStringLiteral("Fechar o gráfico?"),
                                                QMessageBox::Yes | QMessageBox::No);
    if (resposta != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    if (Ao_Fechar)
        Ao_Fechar();
    event->accept();
}
