/*
 * Builds and refreshes the register map windows, both the general one with all models and those of
 * a single model. Each model has a fixed list of rows giving slot, format and the bits to show
 * below it. Constroi turns the list into tree items and remembers list, tree and check box in
 * arvores_; Atualiza later walks list and tree side by side and writes the register numbers and
 * values. The two are matched by position alone, so the items must stay in the order of the list.
 */
#include "screens/Mapas.h"

#include "Imagem.h"
#include "Modelos_GUI.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "registers/Descricoes.h"
#include "registers/Escala.h"
#include "registers/Mapa_RS485.h"
#include "ui_Mapa_Variaveis.h"
#include "ui_Mapa_Variaveis_TQ3.h"
#include "ui_Mapa_Variaveis_TQ4.h"
#include "ui_Mapa_Variaveis_TQ9.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <initializer_list>

namespace {

using F = Formato_Mapa;

// `quantos` rows from `primeiro` on, all of one format.
void Grupo(std::vector<Linha_Mapa>& linhas, int primeiro, int quantos, F formato) {
    // Row s takes slot primeiro + s, so the slots of a group must be consecutive in the register
    // table.
    for (int s = 0; s < quantos; ++s)
        linhas.push_back({primeiro + s, formato, {}});
}

std::vector<int> Bits(std::initializer_list<int> bits) { return bits; }
// Bits 0 to `ultimo` followed by the extra ones: Bits_Ate(3, {8}) gives 0, 1, 2, 3, 8.
std::vector<int> Bits_Ate(int ultimo, std::initializer_list<int> mais = {}) {
    std::vector<int> b;
    for (int n = 0; n <= ultimo; ++n)
        b.push_back(n);
    b.insert(b.end(), mais);
    return b;
}

// The 10 is the codigo_janela that Constroi passes on when the TQ3 has its own window; the TQ4 and
// TQ9 use 11 and 12. The order of the pushes is the order of the rows on screen.
Mapa_Do_Modelo Mapa_TQ3_Linhas() {
    Mapa_Do_Modelo m{EQ_TQ3, 10, {}};
    auto& l = m.linhas;
    Grupo(l, Read_TQ3_ATA_S1, 3, F::Temperatura);
    l.push_back({Read_TQ3_HDA, F::Histerese, {}});
    Grupo(l, Read_TQ3_DTA_S1, 3, F::Temperatura);
    l.push_back({Read_TQ3_TRD, F::Inteiro, {}});
    Grupo(l, Read_TQ3_TEMP_S1, 3, F::Temperatura);
    l.push_back({Read_TQ3_ST_SEN, F::Inteiro, Bits({0, 1, 2})});
    for (int s : {Read_TQ3_ST_ATA, Read_TQ3_ST_PRE_DES, Read_TQ3_ST_DTA, Read_TQ3_ST_FALHA})
        l.push_back({s, F::Inteiro, Bits({0, 1, 2, 8})});
    return m;
}

Mapa_Do_Modelo Mapa_TQ4_Linhas() {
    Mapa_Do_Modelo m{EQ_TQ4, 11, {}};
    auto& l = m.linhas;
    Grupo(l, Read_TQ4_ATA_S1, 4, F::Temperatura);
    l.push_back({Read_TQ4_HDA, F::Histerese, {}});
    Grupo(l, Read_TQ4_DTA_S1, 4, F::Temperatura);
    l.push_back({Read_TQ4_TRD, F::Inteiro, {}});
    Grupo(l, Read_TQ4_TAR_S1, 4, F::Temperatura);
    l.push_back({Read_TQ4_HDR, F::Histerese, {}});
    // The value cell itself shows the state of bit 0, so this row needs no bit rows below it.
    l.push_back({Read_TQ4_RESF, F::Liga_Desliga, {}});
    Grupo(l, Read_TQ4_TEMP_S1, 4, F::Temperatura);
    l.push_back({Read_TQ4_ST_SEN, F::Inteiro, Bits_Ate(3)});
    for (int s : {Read_TQ4_ST_ATA, Read_TQ4_ST_PRE_DES, Read_TQ4_ST_DTA})
        l.push_back({s, F::Inteiro, Bits_Ate(3, {8})});
    // Has bits 4 and 5 as well, unlike the other status rows of this model.
    l.push_back({Read_TQ4_ST_TAR, F::Inteiro, Bits_Ate(5, {8})});
    l.push_back({Read_TQ4_ST_FALHA, F::Inteiro, Bits_Ate(3, {8})});
    return m;
}

Mapa_Do_Modelo Mapa_TQ9_Linhas() {
    Mapa_Do_Modelo m{EQ_TQ9, 12, {}};
    auto& l = m.linhas;
    Grupo(l, Read_TQ9_ATA_S1, 9, F::Temperatura);
    l.push_back({Read_TQ9_HDA, F::Histerese, {}});
    Grupo(l, Read_TQ9_DTA_S1, 9, F::Temperatura);
    l.push_back({Read_TQ9_TRD, F::Inteiro, {}});
    Grupo(l, Read_TQ9_TAR1_S1, 9, F::Temperatura);
    Grupo(l, Read_TQ9_TAR2_S1, 9, F::Temperatura);
    l.push_back({Read_TQ9_HDR, F::Histerese, {}});
    // Unlike the TQ4's row of this kind, it shows the number, with two bits below it.
    l.push_back({Read_TQ9_RESF, F::Inteiro, Bits({0, 1})});
    l.push_back({Read_TQ9_ST_SEN, F::Inteiro, Bits_Ate(8)});
    Grupo(l, Read_TQ9_TEMP_S1, 9, F::Temperatura);
    // The map's order, not the table's: alarm, countdown, trip.
    for (int s :
         {Read_TQ9_ST_ATA, Read_TQ9_ST_PRE_DES, Read_TQ9_ST_DTA, Read_TQ9_ST_TAR1, Read_TQ9_ST_TAR2, Read_TQ9_ST_FALHA})
        l.push_back({s, F::Inteiro, Bits_Ate(8, {15})});
    return m;
}

// The TQ4's forced-ventilation row keeps the number its form gave it.
bool Numero_Fixo(const Mapa_Do_Modelo& mapa, const Linha_Mapa& linha) {
    // Atualiza leaves column 0 of this row alone, so the two-digit number written by Preenche
    // stays there.
    return mapa.Device == EQ_TQ4 && linha.slot == Read_TQ4_RESF;
}

// Rows as the form holds them before any refresh: the register number with two
// digits, the description and "0".
void Preenche(QTreeWidget* arvore, const Mapa_Do_Modelo& mapa) {
    // Clearing first keeps a second call from doubling the rows. One top-level item is then made
    // per entry of mapa.linhas, in the same order, which Atualiza counts on when it pairs them by
    // index.
    arvore->clear();
    for (const Linha_Mapa& linha : mapa.linhas) {
        const Read_Registro& r = Read_Registro_RS485[linha.slot];
        // Passing the tree as parent appends the item and gives the tree its ownership. Registry 7
        // is written as "07".
        auto* item =
            new QTreeWidgetItem(arvore, {QStringLiteral("%1").arg(r.Registry, 2, 10, QLatin1Char('0')),
                                         QString::fromStdString(Descricao_Registro(linha.slot)), QStringLiteral("0")});
        // The children follow the order of linha.bits, so child b belongs to linha.bits[b].
        for (int bit : linha.bits) {
            auto* filho = new QTreeWidgetItem(
                item, {QStringLiteral("Bit %1").arg(bit), QString::fromStdString(Descricao_Bit(linha.slot, bit)),
                       QStringLiteral("0")});
            filho->setTextAlignment(2, Qt::AlignCenter);
        }
    }
}

// Widths 80, 380 and 80, wider only where the header's text needs it (the
// "Endereço" of a larger font).
void Prepara_Colunas(QTreeWidget* arvore) {
    QHeaderView* cabecalho = arvore->header();
    // Otherwise the last column would take up all the spare width and ignore the one set for it.
    cabecalho->setStretchLastSection(false);
    const int larguras[] = {80, 380, 80};
    for (int coluna = 0; coluna < 3; ++coluna)
        arvore->setColumnWidth(coluna, std::max(larguras[coluna], cabecalho->sectionSizeHint(coluna)));
    // Covers the value cells of the top-level rows; Preenche has already centred those of the bit
    // rows.
    for (int i = 0; i < arvore->topLevelItemCount(); ++i)
        arvore->topLevelItem(i)->setTextAlignment(2, Qt::AlignCenter);
}

}  // namespace

const std::array<Mapa_Do_Modelo, 3>& Mapas_Modelos() {
    // Built at the first call and kept until the program ends, so the pointers to these maps in
    // arvores_ stay valid. The order must match the `indice` of the models, which Mapa_Do uses as
    // subscript.
    static const std::array<Mapa_Do_Modelo, 3> mapas = {Mapa_TQ3_Linhas(), Mapa_TQ4_Linhas(), Mapa_TQ9_Linhas()};
    return mapas;
}

// The subscript is not checked: `indice` must be 0, 1 or 2.
const Mapa_Do_Modelo& Mapa_Do(const Modelo_GUI& m) { return Mapas_Modelos()[static_cast<std::size_t>(m.indice)]; }

QString Texto_Valor_Mapa(int Device, Formato_Mapa formato, int v) {
    // Raw_Para_Graus also takes the device, so the same raw number may need another conversion on
    // another model. Inteiro leaves the switch and is printed as it is.
    switch (formato) {
    case Formato_Mapa::Temperatura:
        return QString::number(Raw_Para_Graus(Device, v), 'f', 1);
    case Formato_Mapa::Histerese:
        return QString::number(Raw_Para_Histerese(v), 'f', 1);
    case Formato_Mapa::Liga_Desliga:
        return VisualizerApp::True_Or_Faise(v, BIT_0);
    case Formato_Mapa::Inteiro:
        break;
    }
    return QString::number(v);
}

// ---- the windows ---------------------------------------------------------------

Janela_Mapa::~Janela_Mapa() = default;

// Serves both kinds of window by looking widgets up by object name: a model whose tree or check
// box is not in this window is skipped, so a single-model window ends with one entry in arvores_.
void Janela_Mapa::Constroi(QMainWindow& janela) {
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    VisualizerApp* app = &app_;
    for (const Modelo_GUI& m : Modelos_GUI()) {
        const QString nome = QString::fromLatin1(m.nome);
        auto* arvore = janela.findChild<QTreeWidget*>(QStringLiteral("treeWidget_%1_Mapa").arg(nome));
        auto* enable = janela.findChild<QCheckBox*>(QStringLiteral("checkBox_%1_Enable").arg(nome));
        if (!arvore || !enable)
            continue;
        const Mapa_Do_Modelo& mapa = Mapa_Do(m);
        Preenche(arvore, mapa);
        Prepara_Colunas(arvore);
        // Set before the connection below, so that clearing the box while the window is built does
        // not reach the application as an operator's click.
        enable->setChecked(false);
        // The application tells by this code which box changed: the device number in the general
        // window, the map's own code in a single-model one.
        const int codigo = geral_ ? m.Device : mapa.codigo_janela;
        // Ticking and unticking both arrive here, and the call carries only the code, not the new
        // state.
        QObject::connect(enable, &QCheckBox::stateChanged, app,
                         [app, codigo] { app->Habilita_Desabilita_Mapa_Variaveis(codigo); });
        arvores_.push_back({&mapa, arvore, enable});
    }
    // The general window's three tab titles do not fit its width side by side:
    // shortened in the middle, so each keeps its model, and whole as tool tips.
    for (QTabWidget* abas : janela.findChildren<QTabWidget*>()) {
        abas->setElideMode(Qt::ElideMiddle);
        abas->setUsesScrollButtons(false);
        for (int i = 0; i < abas->count(); ++i)
            abas->setTabToolTip(i, abas->tabText(i));
    }
    // "Fechar": actionFechar (TQ3), action_Fechar (TQ4, TQ9), actionExit (general).
    for (const char* nome : {"actionFechar", "action_Fechar", "actionExit"})
        if (auto* fechar = janela.findChild<QAction*>(QString::fromLatin1(nome)))
            QObject::connect(fechar, &QAction::triggered, &janela, &QWidget::close);
}

void Janela_Mapa::Mostra() {
    // Janela() comes before the loop because arvores_ is empty until Constroi has run.
    QMainWindow* janela = Janela();
    janela->close();
    for (const Arvore_Modelo& a : arvores_)
        Prepara_Colunas(a.arvore);
    janela->show();
    app_.Atualiza_Mapa_Variaveis();
}

void Janela_Mapa::Atualiza() {
    if (!Janela_Se_Construida())
        return;
    // Decides the numbering of column 0: the relay's register number on the serial link, otherwise
    // the index of the slot.
    const bool serial = app_.Set_Scan_Equipamento_Serial() == COM_RS485;
    for (const Arvore_Modelo& a : arvores_) {
        const Modelo_GUI* m = Modelo_GUI_Do(a.mapa->Device);
        // When false, only column 0 is refreshed and the values already on screen stay as they
        // are.
        const bool valores = m && app_.Set_Mapa(*m);
        const bool visiveis = app_.Leituras_Visiveis(a.mapa->Device);
        const auto& linhas = a.mapa->linhas;
        for (int i = 0; i < static_cast<int>(linhas.size()); ++i) {
            const Linha_Mapa& linha = linhas[static_cast<std::size_t>(i)];
            QTreeWidgetItem* item = a.arvore->topLevelItem(i);
            const Read_Registro& r = Read_Registro_RS485[linha.slot];
            if (!Numero_Fixo(*a.mapa, linha))
                item->setText(0, QString::number(serial ? r.Registry : linha.slot));
            if (!valores)
                continue;
            // A register never read from the relay, or of a relay off line,
            // has no value to show.
            if (!visiveis || !Leitura_Valida(linha.slot)) {
                // The bit cells are emptied too, or old states would remain below a row that shows
                // no value.
                item->setText(2, QStringLiteral("---"));
                for (int b = 0; b < item->childCount(); ++b)
                    item->child(b)->setText(2, QString());
                continue;
            }
            // Read once, so that the row and its bits show the same reading even if the register
            // changes meanwhile.
            const int v = r.Value.load();
            item->setText(2, Texto_Valor_Mapa(a.mapa->Device, linha.formato, v));
            // The mask comes from the bit number stored in the list, not from the position: the
            // fourth child of Read_TQ3_ST_ATA has b = 3 but stands for bit 8, so its mask is 256.
            for (int b = 0; b < item->childCount(); ++b)
                item->child(b)->setText(2,
                                        VisualizerApp::True_Or_Faise(v, 1 << linha.bits[static_cast<std::size_t>(b)]));
        }
    }
}

// Gives nullptr for a model this window does not show, and for every model before Constroi has
// run, so callers must test the result.
QTreeWidget* Janela_Mapa::Arvore(int Device) const {
    for (const Arvore_Modelo& a : arvores_)
        if (a.mapa->Device == Device)
            return a.arvore;
    return nullptr;
}

// The same search and the same nullptr cases as Arvore.
QCheckBox* Janela_Mapa::Caixa_Enable(int Device) const {
    for (const Arvore_Modelo& a : arvores_)
        if (a.mapa->Device == Device)
            return a.enable;
    return nullptr;
}

// True marks the general window and false a single-model one, which decides the code that Constroi
// connects to each check box.
Mapa_Device::Mapa_Device(VisualizerApp& app) : Janela_Mapa_Form(app, true) {}
Mapa_Device::~Mapa_Device() = default;
Mapa_TQ3::Mapa_TQ3(VisualizerApp& app) : Janela_Mapa_Form(app, false) {}
Mapa_TQ3::~Mapa_TQ3() = default;
Mapa_TQ4::Mapa_TQ4(VisualizerApp& app) : Janela_Mapa_Form(app, false) {}
Mapa_TQ4::~Mapa_TQ4() = default;
Mapa_TQ9::Mapa_TQ9(VisualizerApp& app) : Janela_Mapa_Form(app, false) {}
Mapa_TQ9::~Mapa_TQ9() = default;
