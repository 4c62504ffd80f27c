#pragma once
// The programs' Qt application. Qt cannot carry an exception through its event
// loop: one that leaves a slot or an event handler would end the program. Here
// every event is delivered under a guard that stops it, prints one console line
// naming the receiver, the event and the failure, and lets the loop go on.
//
// Qt's own dialogs and buttons (file dialogs, Yes/No, Cancel) speak Portuguese:
// the application loads Qt's Brazilian Portuguese catalogue at construction.
// The programs' own forms and messages are not in it and stay as written.

#include <QApplication>

#include <string>

class QEvent;
class QObject;

class Aplicacao_TQ : public QApplication {
public:
    Aplicacao_TQ(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Name of Qt's catalogue for its standard dialogs and buttons, loaded from
    // Qt's translations folder (file name + ".qm").
    static constexpr const char* CATALOGO_QT = "qtbase_pt_BR";

    // The console line for a failure `what` while `receiver` handled `event`.
    static std::string Linha_Falha(const char* classe, const QString& nome, int evento, const std::string& what);
};
