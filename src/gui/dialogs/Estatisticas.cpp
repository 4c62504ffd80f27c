/*
 * Fills the statistics windows: a general table with a row per model, and a window per model with
 * its own values. The constructors only register a callback with tela_, which fills and connects
 * the form when it is built. Figures that arrive while there is no form are dropped, so the
 * callbacks end by asking the app for the current ones. The check marks are different: marcadas_
 * keeps them without a form, and Constroi() puts them into the table.
 */
#include "dialogs/Estatisticas.h"

#include "Imagem.h"
#include "Indicadores.h"
#include "VisualizerApp.h"
#include "registers/Equipamentos.h"
#include "ui_Statistica_Lista.h"
#include "ui_Statistica_TQ3.h"
#include "ui_Statistica_TQ4.h"
#include "ui_Statistica_TQ9.h"

#include <QAction>
#include <QHeaderView>
#include <QTreeWidget>

namespace {

// One width per column; the loops in the two Mostra() methods run to 8 and 3, so a new column
// needs an entry here and a higher limit there.
const int LARGURAS_GERAL[] = {65, 65, 275, 75, 75, 75, 90, 90};
const int LARGURAS_MODELO[] = {65, 280, 75};

// The fixed column widths hold the header texts in the table's font.
void Fonte_Cabecalho(QTreeWidget* tabela) { tabela->header()->setFont(tabela->font()); }

}  // namespace

// ---- general window ------------------------------------------------------------

Estatistica_Geral::Estatistica_Geral(VisualizerApp& app) : app_(app) {
    // The callback holds this, so the object has to stay at its address for as long as tela_ may
    // call it.
    tela_.Ao_Construir([this](QMainWindow& janela, Ui_Estatistica& ui) { Constroi(janela, ui); });
}

Estatistica_Geral::~Estatistica_Geral() = default;

void Estatistica_Geral::Constroi(QMainWindow& janela, Ui_Estatistica& ui) {
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    QTreeWidget* tabela = ui.Tabela_RX_TX;
    Fonte_Cabecalho(tabela);
    // The marks are restored before itemChanged is connected; the other way round, restoring them
    // would reach the app's handler like a click by the operator. Once connected, the signal also
    // fires for the setText() calls below, with their column.
    for (const Modelo_GUI& m : Modelos_GUI())
        if (QTreeWidgetItem* item = tabela->topLevelItem(m.linha))
            item->setCheckState(0, marcadas_[m.indice] ? Qt::Checked : Qt::Unchecked);

    VisualizerApp* app = &app_;
    QObject::connect(tabela, &QTreeWidget::itemChanged, app, &VisualizerApp::Habilita_Desabilita_Eqipamento);
    // The lambdas copy the pointer app, not a reference to the local variable, which is gone when
    // the action is triggered. They pass 0, where the per-model windows pass 1.
    QObject::connect(ui.actionReset_TQ3, &QAction::triggered, app, [app] { app->Reset_Statisca_TQ3(0); });
    QObject::connect(ui.actionReset_TQ4, &QAction::triggered, app, [app] { app->Reset_Statisca_TQ4(0); });
    QObject::connect(ui.actionReset_TQ9, &QAction::triggered, app, [app] { app->Reset_Statisca_TQ9(0); });
    QObject::connect(ui.actionReset_All, &QAction::triggered, app, &VisualizerApp::Reset_Statisca_ALL);

    for (const Modelo_GUI& m : Modelos_GUI())
        app_.Atualiza_Estatistica(m.Device);
}

// Gives nullptr while there is no form, which the update methods take as nothing to do.
QTreeWidget* Estatistica_Geral::Tabela() const {
    Ui_Estatistica* ui = tela_.form_se_construido();
    return ui ? ui->Tabela_RX_TX : nullptr;
}

void Estatistica_Geral::Mostra() {
    // Janela() has to come before Tabela(), whose result is used below without a check.
    QMainWindow* janela = Janela();
    // show() does nothing on a visible window, so an open one is closed to come up anew. The
    // widths go back to the fixed ones at each opening.
    janela->close();
    QTreeWidget* tabela = Tabela();
    for (int coluna = 0; coluna < 8; ++coluna)
        tabela->setColumnWidth(coluna, LARGURAS_GERAL[coluna]);
    janela->show();
    Atualiza_Contadores();
}

// Reads address and counters straight from the link and the model, and leaves the percentage texts
// in columns 6 and 7 as they are. The counters are loaded one after another, so a message in
// between can show in one and not yet in another.
void Estatistica_Geral::Atualiza_Contadores() {
    QTreeWidget* tabela = Tabela();
    if (!tabela)
        return;
    for (const Modelo_GUI& m : Modelos_GUI()) {
        QTreeWidgetItem* linha = tabela->topLevelItem(m.linha);
        if (!linha)
            continue;
        linha->setText(1, QString::number((app_.Link().*m.Get_Address)()));
        linha->setText(3, VisualizerApp::Formata_Contador(m.Msg_TX->load()));
        linha->setText(4, VisualizerApp::Formata_Contador(m.Msg_RX->load()));
        linha->setText(5, VisualizerApp::Formata_Contador(m.Msg_Error->load()));
        for (int coluna : {1, 6, 7})
            linha->setTextAlignment(coluna, Qt::AlignCenter);
    }
}

// Unlike Atualiza_Contadores(), takes its figures from the caller, so the percentages match the
// counters shown beside them.
void Estatistica_Geral::Atualiza_Linha(const Modelo_GUI& m, int endereco, long long tx, long long rx, long long erro) {
    QTreeWidget* tabela = Tabela();
    QTreeWidgetItem* linha = tabela ? tabela->topLevelItem(m.linha) : nullptr;
    if (!linha)
        return;
    linha->setText(1, QString::number(endereco));
    linha->setText(3, VisualizerApp::Formata_Contador(tx));
    linha->setText(4, VisualizerApp::Formata_Contador(rx));
    linha->setText(5, VisualizerApp::Formata_Contador(erro));
    linha->setText(6, Formata_Percentual(Percentual(rx, tx), m.decimais_geral));
    linha->setText(7, Formata_Percentual(Percentual(erro, tx), m.decimais_geral));
}

void Estatistica_Geral::Zera_Percentuais(const Modelo_GUI& m) {
    QTreeWidget* tabela = Tabela();
    if (QTreeWidgetItem* item = tabela ? tabela->topLevelItem(m.linha) : nullptr) {
        item->setText(6, QStringLiteral("0.0 %"));
        item->setText(7, QStringLiteral("0.0 %"));
    }
}

// A model's row in the table (linha) and its place in marcadas_ (indice) are separate numbers,
// hence the search. The mark is stored even without a table. With one, a changed check emits
// itemChanged, so the app's handler runs from within this call.
void Estatistica_Geral::Marca_Linha(int linha, bool marcada) {
    for (const Modelo_GUI& m : Modelos_GUI())
        if (m.linha == linha)
            marcadas_[m.indice] = marcada;
    QTreeWidget* tabela = Tabela();
    if (QTreeWidgetItem* item = tabela ? tabela->topLevelItem(linha) : nullptr)
        item->setCheckState(0, marcada ? Qt::Checked : Qt::Unchecked);
}

// Once built, the table decides, because a click changes the check there and not directly in
// marcadas_. A row that does not exist counts as unmarked.
bool Estatistica_Geral::Linha_Marcada(int linha) const {
    if (QTreeWidget* tabela = Tabela()) {
        QTreeWidgetItem* item = tabela->topLevelItem(linha);
        return item && item->checkState(0) == Qt::Checked;
    }
    for (const Modelo_GUI& m : Modelos_GUI())
        if (m.linha == linha)
            return marcadas_[m.indice];
    return false;
}

// ---- per-model windows -----------------------------------------------------------

void Estatistica_Modelo::Mostra() {
    // As in the general window, Janela() goes first, since the table is used without a check.
    QMainWindow* janela = Janela();
    janela->close();
    QTreeWidget* tabela = Tabela_Se_Construida();
    for (int coluna = 0; coluna < 3; ++coluna)
        tabela->setColumnWidth(coluna, LARGURAS_MODELO[coluna]);
    for (int i = 0; i < tabela->topLevelItemCount(); ++i) {
        tabela->topLevelItem(i)->setTextAlignment(0, Qt::AlignCenter);
        tabela->topLevelItem(i)->setTextAlignment(2, Qt::AlignCenter);
    }
    janela->show();
}

// Value i goes as finished text to row i, column 2; a row the form lacks is skipped.
void Estatistica_Modelo::Atualiza(const std::array<QString, 6>& valores) {
    QTreeWidget* tabela = Tabela_Se_Construida();
    if (!tabela)
        return;
    for (int i = 0; i < 6; ++i)
        if (QTreeWidgetItem* linha = tabela->topLevelItem(i))
            linha->setText(2, valores[i]);
}

void Estatistica_Modelo::Zera() {
    QTreeWidget* tabela = Tabela_Se_Construida();
    if (!tabela)
        return;
    const char* valores[] = {"0", "0", "0", "0.00%", "0.00%"};
    // The offset keeps row 0 as it is: "0" goes to rows 1 to 3 and "0.00%" to rows 4 and 5.
    for (int i = 0; i < 5; ++i)
        if (QTreeWidgetItem* linha = tabela->topLevelItem(i + 1))
            linha->setText(2, QString::fromLatin1(valores[i]));
}

template <class Form>
Estatistica_Modelo_Form<Form>::Estatistica_Modelo_Form(VisualizerApp& app, const Modelo_GUI& modelo,
                                                       QAction* Form::*reset) {
    // app and modelo are held by reference, so both must outlive the window. The reset action
    // comes as a pointer to member because its name differs from form to form.
    tela_.Ao_Construir([&app, &modelo, reset](QMainWindow&, Form& ui) {
        Fonte_Cabecalho(ui.Tabela_RX_TX);
        QObject::connect(ui.*reset, &QAction::triggered, &app, [&app, &modelo] { app.Reset_Statisca(modelo, 1); });
        app.Atualiza_Estatistica(modelo.Device);
    });
}

// The indices must follow the order of Modelos_GUI(): a swapped m[0] and m[1] would still compile,
// but each window would then show and reset the other model's figures.
std::array<std::unique_ptr<Estatistica_Modelo>, 3> Cria_Estatisticas_Modelo(VisualizerApp& app) {
    const auto& m = Modelos_GUI();
    return {
        std::make_unique<Estatistica_Modelo_Form<Ui_Estatistica_TQ3>>(app, m[0],
                                                                      &Ui_Estatistica_TQ3::actionReset_TQ3_2),
        std::make_unique<Estatistica_Modelo_Form<Ui_Estatistica_TQ4>>(app, m[1], &Ui_Estatistica_TQ4::actionReset_TQ4),
        std::make_unique<Estatistica_Modelo_Form<Ui_Estatistica_TQ9>>(app, m[2], &Ui_Estatistica_TQ9::actionReset_TQ9)};
}

// Goes through tela_.janela(), not the query Tabela() uses; Mostra() relies on the form existing
// after this call.
QMainWindow* Estatistica_Geral::Janela() { return tela_.janela(); }

Ui_Estatistica* Estatistica_Geral::Ui() { return tela_.form(); }
