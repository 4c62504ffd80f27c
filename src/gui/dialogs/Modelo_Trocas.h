#pragma once
// The frame monitor's table: the last exchanges of the bus, two rows each (the
// request "TX" and what came back "RX"), at most CAPACIDADE exchanges (a ring:
// the oldest go as new ones come), and the relay filter over it.

#include "modbus/Escuta_Modbus.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QSortFilterProxyModel>

#include <deque>

class Modelo_Trocas : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { Hora, Sentido, Unidade, Funcao, Registro, Qtd_Valor, Quadro, Resultado, COLUNAS };
    static constexpr std::size_t CAPACIDADE = Escuta_Modbus::CAPACIDADE;

    explicit Modelo_Trocas(QObject* parent = nullptr, std::size_t capacidade = CAPACIDADE);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // One batch, oldest first: one insertion (and at most one removal of the oldest).
    void Acrescenta(std::deque<Troca_Modbus>&& lote);
    void Limpa();

    std::size_t Trocas() const { return trocas_.size(); }
    const Troca_Modbus& Troca(int linha) const { return trocas_[static_cast<std::size_t>(linha / 2)].troca; }
    // The row's cell as shown.
    QString Texto(int linha, int coluna) const;
    // The row as a line of text: date and time, then the columns, tab-separated.
    QString Linha_Texto(int linha) const;
    static QString Cabecalho_Texto();

private:
    std::size_t capacidade_;
    // An exchange and the local time's offset from UTC when it came: the times
    // are shown without a time-zone conversion per cell.
    struct Entrada {
        Troca_Modbus troca;
        int fuso_s;
    };
    QString Hora_Texto(int linha, bool com_data) const;

    QFont fixa_;  // the frame column's; looking it up per cell costs a font search
    std::deque<Entrada> trocas_;
};

// Rows of one unit (a relay's address), or of every unit.
class Filtro_Trocas : public QSortFilterProxyModel {
    Q_OBJECT
public:
    static constexpr int TODAS = -1;
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void Unidade(int unidade);
    int Unidade() const { return unidade_; }

protected:
    bool filterAcceptsRow(int linha, const QModelIndex& pai) const override;

private:
    int unidade_ = TODAS;
};
