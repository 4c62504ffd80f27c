#include "Aplicacao_TQ.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"

#include <QEvent>
#include <QLibraryInfo>
#include <QMetaEnum>
#include <QObject>
#include <QTranslator>

#include <exception>

Aplicacao_TQ::Aplicacao_TQ(int& argc, char** argv) : QApplication(argc, argv) {
    // One file looked up by its full name in one folder: nothing is scanned at
    // start. Without it (the package of the translations missing) Qt's texts
    // stay in English.
    auto* qt = new QTranslator(this);
    if (qt->load(QString::fromLatin1(CATALOGO_QT), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        installTranslator(qt);
    else
        delete qt;
}

std::string Aplicacao_TQ::Linha_Falha(const char* classe, const QString& nome, int evento, const std::string& what) {
    const char* tipo = QMetaEnum::fromType<QEvent::Type>().valueToKey(evento);
    std::string linha = "\x1b[41m Falha não tratada em " + std::string(classe ? classe : "?");
    if (!nome.isEmpty())
        linha += " \"" + Texto_Visivel(nome.toStdString()) + "\"";
    linha +=
        " (evento " + (tipo ? std::string(tipo) : std::to_string(evento)) + "): " + Texto_Visivel(what) + " \x1b[0m";
    return linha;
}

bool Aplicacao_TQ::notify(QObject* receiver, QEvent* event) {
    // Taken before the delivery: a handler may delete its receiver and then fail.
    const char* classe = receiver ? receiver->metaObject()->className() : nullptr;
    const QString nome = receiver ? receiver->objectName() : QString();
    const int tipo = event ? static_cast<int>(event->type()) : 0;
    std::string what;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "exceção desconhecida";
    }
    try {
        Console_Line(Linha_Falha(classe, nome, tipo, what));
    } catch (...) {
    }
    return false;
}
