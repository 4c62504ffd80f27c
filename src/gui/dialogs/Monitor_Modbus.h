#pragma once
// The frame monitor "Monitor" (menu "Comunicação" of the relay screens and of
// the home screen): every exchange of the Modbus master with time, direction,
// unit, function, register, count or value, the frame in hex and its outcome.
//
// While the window is shown it attaches its recorder to the master and takes
// what the worker recorded in one batch per timer tick; hidden, it detaches,
// and the master pays a single atomic load per exchange.

#include "Janela.h"
#include "dialogs/Modelo_Trocas.h"

#include <QObject>
#include <QTimer>
#include <QWidget>

class Supervisorio_Modbus;
class QTableView;
class Ui_Monitor_Modbus;

class Monitor_Modbus : public QObject {
    Q_OBJECT
public:
    // Batches reach the table at most this often.
    static constexpr int INTERVALO_MS = 500;

    explicit Monitor_Modbus(Supervisorio_Modbus& link, Escuta_Modbus& escuta = Escuta_Modbus::Global());
    ~Monitor_Modbus() override;

    QWidget* Janela();
    QWidget* Janela_Se_Construida() const { return tela_.janela_se_construida(); }
    Ui_Monitor_Modbus* Ui();

    // Shows the window (relay list and mode note refreshed) and raises it.
    void Mostra();
    // Takes the recorded exchanges into the table (the timer's work), unless paused.
    void Recolhe();
    bool Pausado() const;

    Modelo_Trocas& Modelo() { return modelo_; }

    // The selected rows (as shown) as text lines, tab-separated, with a header.
    QString Texto_Selecionado() const;
    // The rows shown (the filter applies) into `caminho`, written whole or not
    // at all; on failure `erro` says why.
    bool Salva_Texto(const QString& caminho, QString* erro) const;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void Constroi(QWidget& janela, Ui_Monitor_Modbus& ui);
    void Dimensiona_Colunas(QWidget& janela, QTableView& tabela);
    void Atualiza_Reles();
    void Atualiza_Modo();
    void Atualiza_Contagem();
    void Copia();
    void Salva();
    QString Texto_Linhas(const QList<int>& linhas) const;

    Supervisorio_Modbus& link_;
    Escuta_Modbus& escuta_;
    Modelo_Trocas modelo_;
    QTimer recolha_;
    // The table keeps its newest row in sight until the operator scrolls away
    // from the end, and again once scrolled back to it. Kept as a state: a
    // resize, a horizontal bar that appears or rows that arrive change the
    // bar's range, not what the operator chose.
    bool seguindo_ = true;
    bool rolando_ = false;  // the table is being scrolled here, not by the operator
    Janela_Form<QWidget, Ui_Monitor_Modbus> tela_;
};
