/*
 * Shows and edits the poll timings of the relay models in a table. Mostra copies the seconds held
 * in the read slots into cells as milliseconds; an edit comes back through itemChanged to
 * Configura_TimeOut_PollTime, which checks it, converts it to seconds and calls the setter that
 * MODELOS gives for the row and column. Both write cells with the table's signals blocked, since a
 * programmatic change would otherwise arrive as another edit.
 */
#include "dialogs/Tempo_Poll.h"

#include "Imagem.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "registers/Equipamentos.h"
#include "ui_Config_Time_Pull.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace {

constexpr int COLUNA_TIMEOUT = 2;
constexpr int COLUNA_SLEEP = 3;
constexpr int COLUNA_INTER_DEVICE = 4;

// Indexed by column; Mostra reads entries 0 to 4, so a new column needs a width here too.
const int LARGURAS[] = {65, 260, 70, 70, 90};

// One table row per model, in the order TQ3, TQ4, TQ9.
struct Tempo_Modelo {
    int primeiro_slot;
    void (*Configura_TimeOut)(double);
    void (*Configura_Sleep)(double);
    void (*Configura_InterDevice)(double);
};

const std::array<Tempo_Modelo, 3> MODELOS = {{
    {Read_TQ3, &Configura_TimeOut_TQ3, &Configura_Sleep_TQ3, &Configura_InterDevice_TQ3},
    {Read_TQ4, &Configura_TimeOut_TQ4, &Configura_Sleep_TQ4, &Configura_InterDevice_TQ4},
    {Read_TQ9, &Configura_TimeOut_TQ9, &Configura_Sleep_TQ9, &Configura_InterDevice_TQ9},
}};

// Whole milliseconds of a time in seconds, fractions cut off. The small margin
// keeps a value such as 0.029 s (28.999... ms in binary) at 29.
QString Milissegundos(double segundos) {
    return QString::number(static_cast<long long>(std::floor(segundos * 1000.0 + 1e-6)));
}

// A cell that was never filled has no item, so one is made on demand; setItem hands its ownership
// to the table.
void Texto_Celula(QTableWidget* tabela, int linha, int coluna, const QString& texto) {
    QTableWidgetItem* item = tabela->item(linha, coluna);
    if (!item) {
        item = new QTableWidgetItem;
        tabela->setItem(linha, coluna, item);
    }
    item->setText(texto);
}

}  // namespace

Janela_Config_Time::Janela_Config_Time() {
    tela_.Ao_Construir([this](QMainWindow& janela, Ui_Config_Time& ui) {
        janela.setWindowIcon(Icone_Imagem("Imagem/logo_oltrix7.png"));
        QTableWidget* tabela = ui.Tabela_Time;
        // The fixed column widths hold the header texts in the table's font.
        tabela->horizontalHeader()->setFont(tabela->font());
        QObject::connect(tabela, &QTableWidget::itemChanged, &janela,
                         [this, tabela](QTableWidgetItem* item) { Configura_TimeOut_PollTime(tabela, item); });
    });
}

Janela_Config_Time::~Janela_Config_Time() = default;

QMainWindow* Janela_Config_Time::Janela() { return tela_.janela(); }

Ui_Config_Time* Janela_Config_Time::Ui() { return tela_.form(); }

void Janela_Config_Time::Mostra() {
    QMainWindow* janela = Janela();
    QTableWidget* tabela = Ui()->Tabela_Time;
    janela->close();
    for (int coluna = 0; coluna < 5; ++coluna)
        tabela->setColumnWidth(coluna, LARGURAS[coluna]);
    {
        // The window's own writes are no edits of the operator.
        const QSignalBlocker bloqueio(tabela);
        for (int linha = 0; linha < 3; ++linha) {
            const Read_Registro& r = Read_Registro_RS485[MODELOS[linha].primeiro_slot];
            Texto_Celula(tabela, linha, COLUNA_SLEEP, Milissegundos(r.Sleep.load()));
            Texto_Celula(tabela, linha, COLUNA_INTER_DEVICE, Milissegundos(r.Inter_Device.load()));
        }
    }
    janela->show();
}

void Janela_Config_Time::Configura_TimeOut_PollTime(QTableWidget* tabela, QTableWidgetItem* item) {
    if (!tabela || !item)
        return;
    const int linha = item->row();
    const int coluna = item->column();
    // Besides skipping cells that hold no timing, this keeps linha a valid index into MODELOS.
    if (linha < 0 || linha >= static_cast<int>(MODELOS.size()) || coluna < COLUNA_TIMEOUT ||
        coluna > COLUNA_INTER_DEVICE)
        return;
    const Tempo_Modelo& modelo = MODELOS[linha];

    const std::optional<double> ms = Converte_Decimal(item->text().toStdString());
    // Must come before the first setText below: rewriting the cell raises itemChanged, which would
    // enter this method again. The block lasts until the return.
    const QSignalBlocker bloqueio(tabela);
    // Zero and MAXIMO_MS themselves are accepted. The value put back is rounded to whole
    // microseconds to hide binary noise: 0.0125 s gives 12500, then 12.5 ms.
    if (!ms || *ms < 0.0 || *ms > MAXIMO_MS) {
        // Not applied. The "Inter Msg" cell goes back to the value in force.
        if (coluna == COLUNA_SLEEP)
            item->setText(QString::fromStdString(
                Formata_Decimal(std::round(Read_Registro_RS485[modelo.primeiro_slot].Sleep.load() * 1e6) / 1000.0)));
        return;
    }
    // The setter gets the value with its fraction, while the cell shows whole milliseconds: 12.7
    // applies 0.0127 s and displays 12.
    const double segundos = *ms / 1000.0;
    item->setText(QString::number(static_cast<long long>(std::floor(*ms))));

    Console_Line("linha: " + std::to_string(linha) + ", Coluna: " + std::to_string(coluna) +
                 ", Valor: " + Formata_Decimal(segundos));
    if (coluna == COLUNA_TIMEOUT)
        modelo.Configura_TimeOut(segundos);
    else if (coluna == COLUNA_SLEEP)
        modelo.Configura_Sleep(segundos);
    else
        modelo.Configura_InterDevice(segundos);
}
