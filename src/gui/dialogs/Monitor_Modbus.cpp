/*
 * Runs the window that lists Modbus exchanges as they happen. While the window is visible, escuta_
 * is attached as the recorder and a timer calls Recolhe, which moves what was recorded into
 * modelo_ and refreshes the labels. The event filter starts and stops this on Show and Hide, so
 * Mostra only has to refresh the settings and show the window. The pause button holds back the
 * transfer, while seguindo_ and rolando_ decide whether the table stays at its newest row. Copying
 * and saving both build their text with Texto_Linhas.
 */
#include "dialogs/Monitor_Modbus.h"

#include "Imagem.h"
#include "Modelos_GUI.h"
#include "Pasta_Exportacao.h"
#include "comm/Defaut_Setup.h"
#include "dialogs/Delegado_Trocas.h"
#include "ui_Monitor_Modbus.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QShortcut>
#include <QTextStream>

#include <algorithm>

namespace {

// What each column must show whole, in its font (the frame's is fixed-width):
// a usual cell, or its title when that is wider. Longer cells (a long frame,
// a refused reply's reason) end in "…" and show whole in their tool tips.
const char* const AMOSTRAS[Modelo_Trocas::COLUNAS] = {
    "00:00:00.000",
    "RX",
    "247",
    "16 Escrever registros",
    "65535",
    "= 65535, 65535",
    "00 01 00 00 00 06 01 03 00 00 00 64",
    "Exceção 02: endereço inválido (1000.0 ms)",
};

}  // namespace

Monitor_Modbus::Monitor_Modbus(Supervisorio_Modbus& link, Escuta_Modbus& escuta) : link_(link), escuta_(escuta) {
    recolha_.setInterval(INTERVALO_MS);
    // The timer is only prepared here; it starts when the window is shown.
    connect(&recolha_, &QTimer::timeout, this, &Monitor_Modbus::Recolhe);
    tela_.Ao_Construir([this](QWidget& janela, Ui_Monitor_Modbus& ui) { Constroi(janela, ui); });
}

Monitor_Modbus::~Monitor_Modbus() {
    // The filter is removed first, so that a Hide event sent to the window later in the
    // destruction does not reach an object already being torn down.
    if (QWidget* janela = tela_.janela_se_construida())
        janela->removeEventFilter(this);
    // Another recorder may have been attached since, and it must stay.
    if (Escuta_Modbus::Anexada() == &escuta_)
        Escuta_Modbus::Anexa(nullptr);
}

QWidget* Monitor_Modbus::Janela() { return tela_.janela(); }

Ui_Monitor_Modbus* Monitor_Modbus::Ui() { return tela_.form(); }

void Monitor_Modbus::Constroi(QWidget& janela, Ui_Monitor_Modbus& ui) {
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    QTableView* tabela = ui.tableView_Trocas;
    tabela->setModel(&modelo_);
    tabela->setItemDelegate(new Delegado_Trocas(tabela));
    // One fixed height for all rows spares the view from measuring the contents of thousands of
    // them.
    tabela->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tabela->verticalHeader()->setDefaultSectionSize(tabela->fontMetrics().height() + 6);
    Dimensiona_Colunas(janela, *tabela);

    connect(ui.comboBox_Rele, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, &ui](int i) {
        // Each entry carries its unit as item data, so the list's order does not matter; index -1,
        // no entry chosen, shows every unit.
        modelo_.Filtra_Unidade(i < 0 ? Modelo_Trocas::TODAS : ui.comboBox_Rele->itemData(i).toInt());
        Atualiza_Contagem();
    });
    connect(ui.pushButton_Pausa, &QPushButton::toggled, this, [this, &ui](bool pausa) {
        ui.pushButton_Pausa->setText(pausa ? QStringLiteral("Continuar") : QStringLiteral("Pausar"));
        // The button is already unchecked when toggled arrives, so Recolhe goes ahead and takes in
        // at once what the recorder kept during the pause.
        if (!pausa)
            Recolhe();
        Atualiza_Contagem();
    });
    connect(ui.pushButton_Limpar, &QPushButton::clicked, this, [this] {
        // The recorder is emptied too, or exchanges still waiting in it would appear in the
        // cleared table at the next tick.
        escuta_.Retira();
        modelo_.Limpa();
        Atualiza_Contagem();
    });
    connect(ui.pushButton_Copiar, &QPushButton::clicked, this, &Monitor_Modbus::Copia);
    connect(ui.pushButton_Salvar, &QPushButton::clicked, this, &Monitor_Modbus::Salva);
    QScrollBar* barra = tabela->verticalScrollBar();
    connect(barra, &QScrollBar::valueChanged, this, [this, barra](int valor) {
        // Scrolling up ends the following of new rows and returning to the bottom resumes it.
        // Moves made by the program have rolando_ set and do not count.
        if (!rolando_)
            seguindo_ = valor >= barra->maximum();
    });
    connect(barra, &QScrollBar::rangeChanged, this, [this, barra](int, int maximo) {
        // When rows arrive the range grows: with the bar at 200 and a new maximum of 240, it is
        // moved to 240 if the table was following.
        if (seguindo_ && barra->value() != maximo) {
            rolando_ = true;
            barra->setValue(maximo);
            rolando_ = false;
        }
    });
    auto* copiar = new QShortcut(QKeySequence::Copy, tabela);
    // The copy key works only while the table or a child of it has the focus, so other widgets
    // keep their own copy.
    copiar->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copiar, &QShortcut::activated, this, &Monitor_Modbus::Copia);

    // Installed while the window is built, before Mostra shows it, so the first Show event already
    // attaches the recorder.
    janela.installEventFilter(this);
    Atualiza_Reles();
    Atualiza_Modo();
    Atualiza_Contagem();
}

// Each column as wide as its sample; the last one ("Resultado") takes what room
// is left but never less than its sample, and the table scrolls to it when the
// window is narrower. The window opens as wide as the table, within the screen.
void Monitor_Modbus::Dimensiona_Colunas(QWidget& janela, QTableView& tabela) {
    QHeaderView* cabecalho = tabela.horizontalHeader();
    const QFontMetrics texto(tabela.font());
    const QFontMetrics fixa(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics titulo(cabecalho->font());
    // The delegate's margins and the header's sort indicator and margins.
    const int folga = 2 * (tabela.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tabela) + 1) + 8;
    int total = 0;
    for (int k = 0; k < Modelo_Trocas::COLUNAS; ++k) {
        const QFontMetrics& f = k == Modelo_Trocas::Quadro ? fixa : texto;
        // With a sample of 80 pixels, a title of 30 and a folga of 14, the column gets max(80, 30
        // + 12) + 14 = 94.
        const int largura =
            std::max(f.horizontalAdvance(QString::fromUtf8(AMOSTRAS[k])),
                     titulo.horizontalAdvance(modelo_.headerData(k, Qt::Horizontal).toString()) + 12) +
            folga;
        cabecalho->resizeSection(k, largura);
        total += largura;
    }
    // A stretched last section keeps at least the size it was given last.
    cabecalho->setStretchLastSection(true);

    // Room for the table's frame and a vertical scroll bar, so that the bar does not cover the
    // last column when it appears.
    const int moldura = 2 * tabela.frameWidth() + tabela.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &tabela);
    const QMargins margens = janela.layout() ? janela.layout()->contentsMargins() : QMargins();
    // The window is not made narrower than it is unless the screen demands it: 1300 of columns, 20
    // of frame and bar and 18 of margins ask for 1338, which a 1280-pixel screen cuts to 1280.
    int largura = std::max(total + moldura + margens.left() + margens.right(), janela.width());
    if (const QScreen* tela = janela.screen())
        largura = std::min(largura, tela->availableGeometry().width());
    janela.resize(largura, janela.height());
}

// Shown: the recorder is attached and drained on the timer. Hidden: detached,
// and what it recorded meanwhile is taken in.
bool Monitor_Modbus::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == tela_.janela_se_construida()) {
        if (evento->type() == QEvent::Show) {
            escuta_.Retira();  // anything left from an earlier attachment is stale
            Escuta_Modbus::Anexa(&escuta_);
            recolha_.start();
        } else if (evento->type() == QEvent::Hide) {
            if (Escuta_Modbus::Anexada() == &escuta_)
                Escuta_Modbus::Anexa(nullptr);
            // The timer stops and one last transfer follows, as no tick will come while hidden. If
            // paused, the rest stays in the recorder and is dropped at the next Show.
            recolha_.stop();
            if (!Pausado())
                Recolhe();
        }
    }
    // The events are only observed; the base class's result lets the window handle them as usual.
    return QObject::eventFilter(objeto, evento);
}

void Monitor_Modbus::Mostra() {
    QWidget* janela = Janela();
    // Addresses and mode may have changed since the window was last open, so both are read again
    // before it appears.
    Atualiza_Reles();
    Atualiza_Modo();
    janela->show();
    janela->raise();
    janela->activateWindow();
}

bool Monitor_Modbus::Pausado() const {
    const Ui_Monitor_Modbus* ui = tela_.form_se_construido();
    // A window not yet built counts as not paused.
    return ui && ui->pushButton_Pausa->isChecked();
}

void Monitor_Modbus::Recolhe() {
    // The check comes before Retira, so during a pause the exchanges are left in the recorder and
    // not lost.
    if (Pausado())
        return;
    std::deque<Troca_Modbus> lote = escuta_.Retira();
    if (lote.empty())
        return;
    Ui_Monitor_Modbus* ui = tela_.form_se_construido();
    modelo_.Acrescenta(std::move(lote));
    if (ui && seguindo_) {
        // Marks the scroll as the program's own, so the valueChanged handler leaves seguindo_ as
        // it is.
        rolando_ = true;
        ui->tableView_Trocas->scrollToBottom();
        rolando_ = false;
    }
    Atualiza_Modo();
    Atualiza_Contagem();
}

// The relays of the table with the units of the current settings.
void Monitor_Modbus::Atualiza_Reles() {
    Ui_Monitor_Modbus* ui = tela_.form_se_construido();
    if (!ui)
        return;
    QComboBox* combo = ui->comboBox_Rele;
    const int escolhida = modelo_.Unidade_Filtrada();
    // Clearing and refilling the list would emit currentIndexChanged and change the filter
    // halfway; the filter is applied by hand at the end.
    const QSignalBlocker bloqueio(combo);
    combo->clear();
    combo->addItem(QString::fromUtf8("Todos os relés"), Modelo_Trocas::TODAS);
    for (const Modelo_GUI& m : Modelos_GUI()) {
        const int unidade = (link_.*m.Get_Address)();
        combo->addItem(QStringLiteral("%1 — unidade %2").arg(QString::fromLatin1(m.nome)).arg(unidade), unidade);
    }
    // If the filter was unit 5 and that relay is now at 7, findData gives -1 and the choice falls
    // back to all relays. If two models share a unit, the first one is selected.
    const int i = combo->findData(escolhida);
    combo->setCurrentIndex(i < 0 ? 0 : i);
    modelo_.Filtra_Unidade(combo->currentData().toInt());
}

void Monitor_Modbus::Atualiza_Modo() {
    Ui_Monitor_Modbus* ui = tela_.form_se_construido();
    if (!ui)
        return;
    const std::string modo = link_.Get_SerialEnable();
    QString nota;
    if (modo == COM_FIREBASE)
        nota = QString::fromUtf8(
            "Modo nuvem: o programa lê os registros do relé no banco de dados do gateway, sem quadros Modbus; "
            "neste modo não há trocas para mostrar.");
    else if (modo == COM_TCP)
        nota = QString::fromUtf8(
            "Modbus TCP: cada pedido lê a tabela de registros de todos os relés no gateway (unidade 1).");
    // Setting the text only when it differs avoids needless layout work, as this runs with each
    // batch taken in. Modes other than these two leave the note empty and the label hidden.
    if (ui->label_Modo->text() != nota)
        ui->label_Modo->setText(nota);
    ui->label_Modo->setVisible(!nota.isEmpty());
}

void Monitor_Modbus::Atualiza_Contagem() {
    Ui_Monitor_Modbus* ui = tela_.form_se_construido();
    if (!ui)
        return;
    QString texto = QStringLiteral("%1 trocas na lista (no máximo %2)")
                        .arg(modelo_.Trocas())
                        .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(int(Modelo_Trocas::CAPACIDADE)));
    // Trocas() counts exchanges whatever the filter, while rowCount() counts rows, two for each: 5
    // exchanges shown are 10 lines.
    if (modelo_.Unidade_Filtrada() != Modelo_Trocas::TODAS)
        texto += QStringLiteral(", %1 linhas mostradas").arg(modelo_.rowCount());
    if (Pausado())
        texto += QStringLiteral(" — pausado");
    ui->label_Contagem->setText(texto);
}

QString Monitor_Modbus::Texto_Linhas(const QList<int>& linhas) const {
    QString texto = Modelo_Trocas::Cabecalho_Texto() + QLatin1Char('\n');
    for (int linha : linhas)
        texto += modelo_.Linha_Texto(linha) + QLatin1Char('\n');
    return texto;
}

QString Monitor_Modbus::Texto_Selecionado() const {
    const Ui_Monitor_Modbus* ui = tela_.form_se_construido();
    if (!ui)
        return {};
    QList<int> linhas;
    for (const QModelIndex& i : ui->tableView_Trocas->selectionModel()->selectedRows())
        linhas << i.row();
    if (linhas.isEmpty())
        return {};
    // selectedRows() gives no promise of table order, so the rows are sorted and the copied text
    // runs from oldest to newest.
    std::sort(linhas.begin(), linhas.end());
    return Texto_Linhas(linhas);
}

void Monitor_Modbus::Copia() {
    const QString texto = Texto_Selecionado();
    // With nothing selected the clipboard keeps what it had.
    if (!texto.isEmpty())
        QApplication::clipboard()->setText(texto);
}

bool Monitor_Modbus::Salva_Texto(const QString& caminho, QString* erro) const {
    QList<int> linhas;
    // These are the rows of the current filter, so a file saved with one relay chosen holds only
    // its exchanges.
    for (int i = 0; i < modelo_.rowCount(); ++i)
        linhas << i;
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a failed
    // write leaves an existing file as it was.
    QSaveFile arquivo(caminho);
    bool ok = arquivo.open(QIODevice::WriteOnly | QIODevice::Text);
    if (ok) {
        const QByteArray bytes = Texto_Linhas(linhas).toUtf8();
        // A short write skips commit(), and the destructor then discards the temporary file.
        ok = arquivo.write(bytes) == bytes.size() && arquivo.commit();
    }
    if (!ok && erro)
        *erro = arquivo.errorString();
    return ok;
}

void Monitor_Modbus::Salva() {
    QWidget* janela = Janela();
    const QString caminho = QFileDialog::getSaveFileName(janela, QStringLiteral("Salvar texto"),
                                                         Sugestao_Exportacao(QStringLiteral("Monitor.txt")),
                                                         QStringLiteral("Texto (*.txt);;Todos (*)"));
    // An empty path means the dialog was cancelled.
    if (caminho.isEmpty())
        return;
    Exportacao_Usada(caminho);
    QString erro;
    if (!Salva_Texto(caminho, &erro))
        QMessageBox::warning(janela, QStringLiteral("Salvar texto"),
                             QString::fromUtf8("Não foi possível gravar %1:\n%2").arg(caminho, erro));
}
