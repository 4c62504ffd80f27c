/*
 * Turns a bounded queue of Modbus exchanges into table rows and text, two rows per exchange.
 * Acrescenta takes each batch, drops the oldest exchanges beyond the capacity and tells the views
 * through Qt's remove, layout and insert signals; Descarta and Anexa change the data between those
 * signals. Each exchange has a running number, primeira_ plus its position in trocas_, and under a
 * filter mostradas_ lists the numbers shown in ascending order. Reads go from a row through
 * Da_Linha to the exchange, and both copied text and cells come from Texto.
 */
#include "dialogs/Modelo_Trocas.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

namespace {

const char* const NOMES_COLUNAS[Modelo_Trocas::COLUNAS] = {"Hora",     "Sentido",      "Unidade",      "Função",
                                                           "Registro", "Qtd. / Valor", "Quadro (hex)", "Resultado"};

// Rows 2k and 2k + 1 are the request and the reply of shown exchange k.
bool Linha_Resposta(int linha) { return linha % 2 == 1; }

// The reply's time is the sending time plus the duration cut to whole milliseconds: 5000 ms and
// 12700 us give 5012 ms.
int64_t Hora_Ms(const Troca_Modbus& t, bool resposta) { return t.envio_ms + (resposta ? t.duracao_us / 1000 : 0); }

// Offset of the unit byte in a frame of the exchange's mode.
std::size_t Inicio(const Troca_Modbus& t) { return t.tcp ? 6 : 0; }

// The registers a read reply carries, the first four of them.
QString Valores_Lidos(const Troca_Modbus& t) {
    const std::vector<uint8_t>& r = t.resposta;
    const std::size_t u = Inicio(t);
    // The unit, function and byte count must all be there, so a TCP reply needs at least 6 + 3 = 9
    // bytes before r[u + 2] is read.
    if (t.resultado != Troca_Modbus::Resultado::Resposta || (t.funcao != 3 && t.funcao != 4) || r.size() < u + 3)
        return {};
    const std::size_t bytes = r[u + 2];
    // The count in the frame is limited to the bytes that really follow it. In a 9-byte frame with
    // u = 0, a count of 4 gives 2 registers, and a count of 200 gives min(200, 6) / 2 = 3.
    const std::size_t n = std::min(bytes, r.size() - (u + 3)) / 2;
    QStringList v;
    // Registers come high byte first: 0x01 and 0x2C make 300.
    for (std::size_t i = 0; i < n && i < 4; ++i)
        v << QString::number(r[u + 3 + 2 * i] << 8 | r[u + 4 + 2 * i]);
    QString s = QStringLiteral("= ") + v.join(QStringLiteral(", "));
    if (n > 4)
        s += QStringLiteral(" …");
    return s;
}

QString Texto_Pedido_Qtd(const Troca_Modbus& t) {
    // For the single writes, 5 and 6, quantidade holds the value written, hence the equals sign;
    // for other functions it is shown as a plain number.
    if (t.funcao == 5 || t.funcao == 6)
        return QStringLiteral("= ") + QString::number(t.quantidade);
    return QString::number(t.quantidade);
}

}  // namespace

Modelo_Trocas::Modelo_Trocas(QObject* parent, std::size_t capacidade)
    : QAbstractTableModel(parent), capacidade_(capacidade), falha_(QBrush(QColor(255, 215, 215))) {}

int Modelo_Trocas::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(2 * Mostradas());
}

int Modelo_Trocas::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUNAS; }

const Modelo_Trocas::Entrada& Modelo_Trocas::Da_Linha(int linha) const {
    const auto i = static_cast<std::size_t>(linha / 2);
    // mostradas_ holds running numbers, not positions. With primeira_ = 100 and mostradas_ = {103,
    // 107}, row 3 gives i = 1 and trocas_[7]. The row must be below rowCount(), as nothing is
    // checked here.
    return trocas_[unidade_ == TODAS ? i : static_cast<std::size_t>(mostradas_[i] - primeira_)];
}

QString Modelo_Trocas::Texto(int linha, int coluna) const {
    const Entrada& e = Da_Linha(linha);
    const Troca_Modbus& t = e.troca;
    const bool rx = Linha_Resposta(linha);
    const std::vector<uint8_t>& quadro = rx ? t.resposta : t.pedido;
    const std::size_t u = Inicio(t);
    switch (coluna) {
    case Hora:
        return Hora_Texto(e, rx, false);
    case Sentido:
        return rx ? QStringLiteral("RX") : QStringLiteral("TX");
    case Unidade:
        if (!rx)
            return QString::number(t.unidade);
        // The reply's unit and function are read from its own bytes, so they can differ from the
        // request's; a missing or short reply leaves the cells blank.
        return quadro.size() > u ? QString::number(quadro[u]) : QString();
    case Funcao:
        if (!rx)
            return QString::fromStdString(Texto_Funcao(t.funcao));
        return quadro.size() > u + 1 ? QString::fromStdString(Texto_Funcao(quadro[u + 1])) : QString();
    case Registro:
        return rx ? QString() : QString::number(t.registro);
    case Qtd_Valor:
        return rx ? Valores_Lidos(t) : Texto_Pedido_Qtd(t);
    case Quadro:
        return QString::fromStdString(Texto_Hex(quadro));
    case Resultado:
        if (!rx)
            return {};
        return QString::fromStdString(Texto_Resultado(t)) +
               QStringLiteral(" (%1 ms)").arg(t.duracao_us / 1000.0, 0, 'f', 1);
    default:
        return {};
    }
}

QVariant Modelo_Trocas::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Texto(index.row(), index.column());
    case Qt::BackgroundRole:
        // The whole reply row gets the background, whichever the column; request rows keep the
        // normal one.
        if (Linha_Resposta(index.row()) && Troca(index.row()).resultado != Troca_Modbus::Resultado::Resposta)
            return falha_;
        return {};
    case Qt::FontRole:
        if (index.column() != Quadro)
            return {};
        if (!fixa_.isValid())
            fixa_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return fixa_;
    case Qt::ToolTipRole:
        if (index.column() == Hora)
            return Hora_Texto(Da_Linha(index.row()), Linha_Resposta(index.row()), true);
        if (index.column() == Resultado || index.column() == Quadro)
            return Texto(index.row(), index.column());
        return {};
    default:
        return {};
    }
}

QVariant Modelo_Trocas::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section >= 0 && section < COLUNAS ? QString::fromUtf8(NOMES_COLUNAS[section]) : QVariant();
}

QString Modelo_Trocas::Hora_Texto(const Entrada& e, bool rx, bool com_data) const {
    // The stored offset is added to the time, which is then formatted as UTC, so the result reads
    // as local time at arrival.
    const int64_t ms = Hora_Ms(e.troca, rx) + int64_t{e.fuso_s} * 1000;
    if (com_data)
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The second modulo keeps the time of day positive. 01:00 UTC on the first day of the epoch at
    // -3 h is -7200000 ms, which becomes 79200000, or 22:00.
    const int64_t dia = ((ms % 86400000) + 86400000) % 86400000;
    const auto dois = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return dois(dia / 3600000) + QLatin1Char(':') + dois(dia / 60000 % 60) + QLatin1Char(':') + dois(dia / 1000 % 60) +
           QLatin1Char('.') + QStringLiteral("%1").arg(dia % 1000, 3, 10, QLatin1Char('0'));
}

void Modelo_Trocas::Descarta(std::size_t n) {
    if (n == 0)
        return;
    trocas_.erase(trocas_.begin(), trocas_.begin() + static_cast<std::ptrdiff_t>(n));
    // Advancing primeira_ by the number erased keeps the numbers in mostradas_ valid without
    // rewriting them; those now below it are at its front, because the list is ascending.
    primeira_ += n;
    while (!mostradas_.empty() && mostradas_.front() < primeira_)
        mostradas_.pop_front();
}

void Modelo_Trocas::Anexa(std::deque<Troca_Modbus>& lote, std::size_t n, int fuso) {
    std::size_t anexadas = 0;
    while (!lote.empty()) {
        const bool mostrada = Mostrada(lote.front());
        // The loop stops before shown exchange n + 1, not right after the nth, so hidden ones that
        // follow the nth go in too. With n = 0 only the leading hidden ones are taken.
        if (mostrada && anexadas == n)
            break;
        if (mostrada) {
            ++anexadas;
            if (unidade_ != TODAS)
                mostradas_.push_back(primeira_ + trocas_.size());
        }
        trocas_.push_back({std::move(lote.front()), fuso});
        lote.pop_front();
    }
}

void Modelo_Trocas::Move_Persistentes(std::size_t n) {
    const QModelIndexList antes = persistentIndexList();
    QModelIndexList depois;
    depois.reserve(antes.size());
    for (const QModelIndex& i : antes) {
        // With n = 3, row 10 becomes row 4 and row 5 becomes -1, an invalid index. The new rows
        // must already be in, since index() checks against the row count.
        const int linha = i.row() - 2 * static_cast<int>(n);
        depois << (linha >= 0 ? index(linha, i.column()) : QModelIndex());
    }
    changePersistentIndexList(antes, depois);
}

// Once the ring is full, as many rows leave at the top as come at the bottom:
// that part is a move of the rows (the layout changes, the row count does not).
// Rows that leave without newcomers are a removal, newcomers beyond those that
// left an insertion; each batch makes at most one of each.
void Modelo_Trocas::Acrescenta(std::deque<Troca_Modbus>&& lote) {
    // Of a batch larger than the whole ring only the newest exchanges are kept.
    while (lote.size() > capacidade_)
        lote.pop_front();
    if (lote.empty())
        return;
    std::size_t sobra = trocas_.size() + lote.size() > capacidade_ ? trocas_.size() + lote.size() - capacidade_ : 0;
    std::size_t saem = sobra;
    std::size_t entram = lote.size();
    if (unidade_ != TODAS) {
        // saem counts the shown exchanges among the sobra oldest. With numbers {50, 52, 58},
        // primeira_ = 50 and sobra = 4, the search for 54 gives 2.
        saem = static_cast<std::size_t>(std::lower_bound(mostradas_.begin(), mostradas_.end(), primeira_ + sobra) -
                                        mostradas_.begin());
        entram = static_cast<std::size_t>(
            std::count_if(lote.begin(), lote.end(), [this](const Troca_Modbus& t) { return Mostrada(t); }));
    }
    const int fuso = QDateTime::currentDateTime().offsetFromUtc();
    // This happens only under a filter: without one, sobra cannot exceed the batch, because
    // trocas_ never holds more than capacidade_.
    if (saem > entram) {
        const std::size_t n = saem - entram;
        // Hidden exchanges older than the nth shown one leave with it. In the example above with
        // one shown newcomer, n = 1 and ate = 50 - 50 + 1 = 1.
        const std::size_t ate = unidade_ == TODAS ? n : static_cast<std::size_t>(mostradas_[n - 1] - primeira_ + 1);
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(2 * n) - 1);
        Descarta(ate);
        endRemoveRows();
        sobra -= ate;
        saem = entram;
    }
    if (saem > 0) {
        // Rows move vertically and columns stay: the views' hint for a sort of the rows.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // As many shown exchanges leave here as Anexa brings in, so the row count is the same when
        // the layout change ends.
        Descarta(sobra);
        sobra = 0;
        Anexa(lote, saem, fuso);
        Move_Persistentes(saem);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        entram -= saem;
    }
    Descarta(sobra);  // none of these is shown
    if (entram > 0) {
        // Read after the removals, so the new rows start at the present bottom.
        const int primeira_linha = rowCount();
        beginInsertRows(QModelIndex(), primeira_linha, primeira_linha + static_cast<int>(2 * entram) - 1);
        Anexa(lote, entram, fuso);
        endInsertRows();
    }
    Anexa(lote, 0, fuso);  // what is left is not shown
}

void Modelo_Trocas::Limpa() {
    beginResetModel();
    // Numbering goes on past the cleared exchanges, so a number is not used twice.
    primeira_ += trocas_.size();
    trocas_.clear();
    mostradas_.clear();
    endResetModel();
}

void Modelo_Trocas::Filtra_Unidade(int unidade) {
    if (unidade == unidade_)
        return;
    // A reset drops the views' selection and persistent indexes, since the rows of two filters do
    // not correspond.
    beginResetModel();
    unidade_ = unidade;
    mostradas_.clear();
    if (unidade_ != TODAS)
        for (std::size_t i = 0; i < trocas_.size(); ++i)
            if (Mostrada(trocas_[i].troca))
                mostradas_.push_back(primeira_ + i);
    endResetModel();
}

QString Modelo_Trocas::Cabecalho_Texto() {
    QStringList c;
    // The first title differs from the table's because Linha_Texto writes the date along with the
    // time.
    c << QStringLiteral("Data e hora");
    for (int k = Sentido; k < COLUNAS; ++k)
        c << QString::fromUtf8(NOMES_COLUNAS[k]);
    return c.join(QLatin1Char('\t'));
}

QString Modelo_Trocas::Linha_Texto(int linha) const {
    QStringList c;
    c << Hora_Texto(Da_Linha(linha), Linha_Resposta(linha), true);
    for (int k = Sentido; k < COLUNAS; ++k)
        c << Texto(linha, k);
    return c.join(QLatin1Char('\t'));
}
