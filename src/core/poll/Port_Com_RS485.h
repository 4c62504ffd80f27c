#pragma once
// The poll worker: a runnable that runs one function on a thread pool and
// reports the end through its signals object.
//
//   result(value)                 the function returned normally
//   error(type, value, trace)     the function threw; the trace is also printed
//   finished()                    always, last
//
// The signals object lives on the thread that made the worker; connect to it
// with queued connections so the handlers run on the receiver's thread.

#include <QObject>
#include <QRunnable>
#include <QString>
#include <QVariant>

#include <functional>

class WorkerSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void finished();
    void error(const QString& type, const QString& value, const QString& trace);
    void result(const QVariant& value);
    void progress(int percent);
};

class Worker : public QRunnable {
public:
    // The function gets the progress callback (bound to signals_->progress).
    using Funcao = std::function<QVariant(const std::function<void(int)>& progress_callback)>;

    explicit Worker(Funcao fn);
    ~Worker() override;

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void run() override;

    // The worker's signals ("signals" is taken by Qt).
    WorkerSignals* signals_;

private:
    Funcao fn_;
};
