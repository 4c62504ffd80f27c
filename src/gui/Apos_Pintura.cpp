/*
 * Runs an action once after a widget's first paint, by way of an event filter that is the widget's
 * child and so goes with it.
 */
#include "Apos_Pintura.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

class Na_Primeira_Pintura : public QObject {
public:
    Na_Primeira_Pintura(QWidget* janela, std::function<void()> acao) : QObject(janela), acao_(std::move(acao)) {
        janela->installEventFilter(this);
    }

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Paint) {
            // deleteLater only acts later; without this, another paint could queue the action
            // again, already moved from.
            objeto->removeEventFilter(this);
            // Queued: the paint completes first.
            QMetaObject::invokeMethod(objeto, std::move(acao_), Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> acao_;
};

}  // namespace

void Apos_Primeira_Pintura(QWidget* janela, std::function<void()> acao) {
    new Na_Primeira_Pintura(janela, std::move(acao));
}
