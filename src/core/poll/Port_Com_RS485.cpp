/*
 * Runs one function as a thread-pool job and reports its outcome through signals. run() emits
 * result, or error when something threw, and then finished; the destructor hands the signals
 * object back to its own thread for deletion.
 */
#include "poll/Port_Com_RS485.h"

#include "comm/Console.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

// __cxa_demangle returns a malloc'ed buffer, hence free(). When it fails, the raw type name is
// used and free(nullptr) does nothing.
static QString Nome_Tipo(const std::type_info& tipo) {
    int estado = 0;
    char* nome = abi::__cxa_demangle(tipo.name(), nullptr, nullptr, &estado);
    QString texto = QString::fromLatin1(estado == 0 && nome ? nome : tipo.name());
    std::free(nome);
    return texto;
}

Worker::Worker(Funcao fn) : signals_(new WorkerSignals), fn_(std::move(fn)) { setAutoDelete(true); }

Worker::~Worker() {
    // The pool deletes the worker on its own thread; the signals object belongs
    // to the thread that made it and is released there.
    signals_->deleteLater();
}

void Worker::run() {
    WorkerSignals* sinais = signals_;
    const std::function<void(int)> progress_callback = [sinais](int n) { emit sinais->progress(n); };
    QString tipo;
    QString valor;
    bool falhou = false;
    try {
        // An empty function gives an invalid QVariant as the result instead of throwing
        // std::bad_function_call.
        const QVariant resultado = fn_ ? fn_(progress_callback) : QVariant();
        emit sinais->result(resultado);
    } catch (const std::exception& e) {
        falhou = true;
        tipo = Nome_Tipo(typeid(e));
        valor = QString::fromStdString(e.what());
    } catch (...) {
        falhou = true;
        tipo = QStringLiteral("unknown exception");
        valor = QString();
    }
    if (falhou) {
        const QString trace = QStringLiteral("Traceback (worker): %1: %2").arg(tipo, valor);
        Console_Line(trace.toStdString());
        emit sinais->error(tipo, valor, trace);
    }
    emit sinais->finished();
}
