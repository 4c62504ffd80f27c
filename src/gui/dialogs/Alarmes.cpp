/*
 * Shows the alarm occurrences as table rows and passes the operator's acknowledgements back to the
 * list, which is held by reference and must outlive the window. Redesenha is the one place that
 * fills the table: it rebuilds all rows for the chosen relay filter and notes the list's revision.
 * Atualiza compares that revision with the current one and skips the redraw when they are equal.
 * An acknowledgement changes the list first, then has the table redrawn and runs the owner's
 * callback, if there is one.
 */
#include "dialogs/Alarmes.h"

#include "Imagem.h"
#include "relay/Lista_Alarmes.h"
#include "ui_Alarmes.h"

#include <QDateTime>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The order is that of the table's columns and of the texts array in Redesenha; the loop there
// runs from HORA to RECONHECIDO, so a new column must be added in both places.
enum Coluna { HORA, RELE, TIPO, SENSOR, TEMPERATURA, ESTADO, RECONHECIDO };

// Takes seconds since the epoch, fractions allowed, and shows local time: 1.5 becomes 1500 ms.
QString Hora(double tempo) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(tempo * 1000.0)).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Model code of the filter's entry: 0 for "Todos", then TQ3, TQ4, TQ9.
int Device_Do_Filtro(int indice) {
    const auto& modelos = tq::alarmes::Modelos_Alarmes();
    return indice >= 1 && indice <= static_cast<int>(modelos.size()) ? modelos[static_cast<std::size_t>(indice - 1)].device
                                                                      : 0;
}

// The order of the tests matters: a pending occurrence is reported as such before its activity is
// looked at, and the lines after Ativa() read fim, which must hold a value once an occurrence is
// neither pending nor active.
QString Estado(const tq::alarmes::Ocorrencia& o) {
    if (o.pendente)
        return QStringLiteral("Aguardando leitura do relé");
    if (o.Ativa())
        return QStringLiteral("Ativo");
    if (o.fim_na_leitura)
        return QStringLiteral("Encerrado antes de ") + Hora(*o.fim);
    if (o.fim_da_varredura)
        return QStringLiteral("Fora da varredura desde ") + Hora(*o.fim);
    return QStringLiteral("Encerrado ") + Hora(*o.fim);
}

}  // namespace

Janela_Alarmes::Janela_Alarmes(tq::alarmes::Lista_Alarmes& lista, std::function<void()> reconhecido)
    : lista_(lista), reconhecido_(std::move(reconhecido)) {
    // The form is set up when the window is built, and the closing Redesenha gives it its first
    // rows. The connections have the window as context, so they end with it.
    tela_.Ao_Construir([this](QMainWindow& janela, Ui_Janela_Alarmes& ui) {
        janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
        QHeaderView* cabecalho = ui.tableWidget_Alarmes->horizontalHeader();
        cabecalho->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must follow the call for all sections, which would overwrite it. The state column then
        // takes the spare width instead of the last one.
        cabecalho->setSectionResizeMode(ESTADO, QHeaderView::Stretch);
        cabecalho->setStretchLastSection(false);
        QObject::connect(ui.comboBox_Rele, QOverload<int>::of(&QComboBox::currentIndexChanged), &janela,
                         [this] { Redesenha(); });
        QObject::connect(ui.pushButton_Reconhecer_Todos, &QPushButton::clicked, &janela, [this] { Reconhece_Todos(); });
        Redesenha();
    });
}

Janela_Alarmes::~Janela_Alarmes() = default;

QMainWindow* Janela_Alarmes::Janela() { return tela_.janela(); }
Ui_Janela_Alarmes* Janela_Alarmes::Ui() { return tela_.form(); }

// A Device without a model in the list leaves entry 0, which shows every relay.
void Janela_Alarmes::Mostra(int Device) {
    Ui_Janela_Alarmes* ui = Ui();
    int indice = 0;
    const auto& modelos = tq::alarmes::Modelos_Alarmes();
    for (std::size_t i = 0; i < modelos.size(); ++i)
        if (modelos[i].device == Device)
            indice = static_cast<int>(i) + 1;
    ui->comboBox_Rele->setCurrentIndex(indice);
    // The combo box signals only a changed index; this call refreshes the rows when the window is
    // reopened on the same filter.
    Redesenha();
    QMainWindow* janela = Janela();
    janela->show();
    janela->raise();
    janela->activateWindow();
}

void Janela_Alarmes::Atualiza() {
    if (tela_.construida() && lista_.Revisao() != revisao_)
        Redesenha();
}

// Zero or less gives an empty text, which Redesenha also uses to blank its label.
QString Janela_Alarmes::Texto_Barra(int n) {
    if (n <= 0)
        return QString();
    return n == 1 ? QStringLiteral("1 alarme ativo não reconhecido")
                  : QStringLiteral("%1 alarmes ativos não reconhecidos").arg(n);
}

void Janela_Alarmes::Redesenha() {
    // Asks for the form only if it exists, so a redraw never builds the window.
    Ui_Janela_Alarmes* ui = tela_.form_se_construido();
    if (!ui)
        return;
    // Noted before the rows are read, so a later change to the list shows up as a different
    // revision in Atualiza.
    revisao_ = lista_.Revisao();
    const int filtro = Device_Do_Filtro(ui->comboBox_Rele->currentIndex());
    QTableWidget* tabela = ui->tableWidget_Alarmes;
    // Removes the old items and the buttons set in their cells along with the rows.
    tabela->setRowCount(0);
    int nao_reconhecidos = 0;
    for (const tq::alarmes::Ocorrencia& o : lista_.Ocorrencias()) {
        const tq::alarmes::Evento_Alarme& e = o.inicio;
        if (filtro != 0 && e.device != filtro)
            continue;
        const tq::alarmes::Modelo_Alarmes* m = tq::alarmes::Modelo_Alarmes_De(e.device);
        const int linha = tabela->rowCount();
        tabela->insertRow(linha);
        // Sensors are numbered from 0 and shown from 1, so sensor 0 reads "S1"; a negative one
        // leaves the cell blank, as does a missing temperature. A model not found is shown as
        // "TQ".
        const QString textos[] = {
            Hora(e.tempo),
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(m ? m->modelo : "TQ")).arg(e.endereco),
            QString::fromStdString(e.nome),
            e.sensor >= 0 ? QStringLiteral("S%1").arg(e.sensor + 1) : QString(),
            e.temperatura ? QString::number(*e.temperatura, 'f', 1) + QStringLiteral(" ºC") : QString(),
            Estado(o),
            o.historico ? QStringLiteral("—") : o.reconhecida ? QStringLiteral("Sim") : QString(),
        };
        // Red rows are also the ones counted for the label, so the figure covers only the relays
        // the filter shows.
        const bool destaque = o.Ativa() && !o.reconhecida && tq::alarmes::Tipo_E_Alarme(e.tipo);
        for (int c = HORA; c <= RECONHECIDO; ++c) {
            auto* item = new QTableWidgetItem(textos[c]);
            if (destaque)
                item->setForeground(QColor(200, 0, 0));
            tabela->setItem(linha, c, item);
        }
        // Ended occurrences get a button too, as long as they are not acknowledged.
        if (!o.reconhecida) {
            auto* botao = new QPushButton(QStringLiteral("Reconhecer"));
            botao->setObjectName(QStringLiteral("pushButton_Reconhecer_%1").arg(linha));
            // The button keeps the occurrence's id, not its row, because new occurrences can shift
            // the rows.
            const std::uint64_t id = o.id;
            QObject::connect(botao, &QPushButton::clicked, tabela, [this, id] { Reconhece(id); });
            tabela->setCellWidget(linha, RECONHECIDO, botao);
        }
        if (destaque)
            ++nao_reconhecidos;
    }
    ui->label_Ativos->setText(Texto_Barra(nao_reconhecidos));
    ui->pushButton_Reconhecer_Todos->setEnabled(tabela->rowCount() > 0);
}

// Nothing is redrawn or reported when the list did not take the acknowledgement.
void Janela_Alarmes::Reconhece(std::uint64_t id) {
    if (!lista_.Reconhece(id))
        return;
    // The clicked button goes with the redraw: leave it to the event loop.
    QMetaObject::invokeMethod(Janela(), [this] { Redesenha(); }, Qt::QueuedConnection);
    if (reconhecido_)
        reconhecido_();
}

// Acts on the whole list, whatever the filter shows. The redraw can be immediate here: the clicked
// button is not one of the table's cells.
void Janela_Alarmes::Reconhece_Todos() {
    if (lista_.Reconhece_Todas() == 0)
        return;
    Redesenha();
    if (reconhecido_)
        reconhecido_();
}
