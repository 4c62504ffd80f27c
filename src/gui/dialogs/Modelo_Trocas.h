#pragma once
// The frame monitor's table: the last exchanges of the bus, two rows each (the
// request "TX" and what came back "RX"), at most CAPACIDADE exchanges (a ring:
// the oldest go as new ones come), shown for every unit or for one relay's.
//
// The filter lives in the model: the view sees the rows of the chosen unit and
// nothing maps them. Once the ring is full a batch moves the rows up instead of
// removing the oldest and inserting the newest, so the view and its headers do
// not walk their 20 000 rows twice per batch; selections and other persistent
// indexes follow the exchanges they point at.

#include "modbus/Escuta_Modbus.h"

#include <QAbstractTableModel>
#include <QVariant>

#include <deque>

class Modelo_Trocas : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { Hora, Sentido, Unidade, Funcao, Registro, Qtd_Valor, Quadro, Resultado, COLUNAS };
    static constexpr std::size_t CAPACIDADE = Escuta_Modbus::CAPACIDADE;
    static constexpr int TODAS = -1;

    explicit Modelo_Trocas(QObject* parent = nullptr, std::size_t capacidade = CAPACIDADE);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // One batch, oldest first.
    void Acrescenta(std::deque<Troca_Modbus>&& lote);
    void Limpa();

    // Rows of one unit (a relay's address), or of every unit (TODAS).
    void Filtra_Unidade(int unidade);
    int Unidade_Filtrada() const { return unidade_; }

    // Exchanges held, whatever the filter; the rows are those of the filter.
    std::size_t Trocas() const { return trocas_.size(); }
    const Troca_Modbus& Troca(int linha) const { return Da_Linha(linha).troca; }
    // The row's cell as shown.
    QString Texto(int linha, int coluna) const;
    // The row as a line of text: date and time, then the columns, tab-separated.
    QString Linha_Texto(int linha) const;
    static QString Cabecalho_Texto();

private:
    // An exchange and the local time's offset from UTC when it came: the times
    // are shown without a time-zone conversion per cell.
    struct Entrada {
        Troca_Modbus troca;
        int fuso_s;
    };
    bool Mostrada(const Troca_Modbus& t) const { return unidade_ == TODAS || t.unidade == unidade_; }
    std::size_t Mostradas() const { return unidade_ == TODAS ? trocas_.size() : mostradas_.size(); }
    const Entrada& Da_Linha(int linha) const;
    // The oldest `n` exchanges go, shown or not.
    void Descarta(std::size_t n);
    // The batch's exchanges go in, from its front, until `n` of them are shown
    // (all of them when n is the batch's count of shown ones).
    void Anexa(std::deque<Troca_Modbus>& lote, std::size_t n, int fuso);
    // The rows move up by `n` exchanges: persistent indexes follow, and those
    // of the exchanges gone become invalid.
    void Move_Persistentes(std::size_t n);
    QString Hora_Texto(const Entrada& e, bool rx, bool com_data) const;

    std::size_t capacidade_;
    // The frame column's font: looked up at its first cell (a font search, kept
    // out of the program's start), not at every cell.
    mutable QVariant fixa_;
    QVariant falha_;  // background of a reply that is not an answer
    std::deque<Entrada> trocas_;
    uint64_t primeira_ = 0;  // the number of trocas_.front() since the model was made
    int unidade_ = TODAS;
    std::deque<uint64_t> mostradas_;  // numbers of the exchanges of unidade_, when one is chosen
};
