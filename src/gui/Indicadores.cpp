/*
 * Builds the status bars' line edits, combo boxes and labels, and turns message counts into the
 * text they show. The Novo_ functions create a widget under the given parent and set its object
 * name; some then pass it through a Prepara_ function or fix its width. Placing it in a bar is
 * left to the caller, except for the alarm field, which is added on creation. No counts or modes
 * are kept here: they come in as arguments, and the result lives in the widgets.
 */
#include "Indicadores.h"

#include "Rotulo_Elidido.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

void Prepara_Indicador(QLineEdit* indicador) {
    QFont fonte = indicador->font();
    fonte.setPointSize(10);
    fonte.setBold(true);
    indicador->setFont(fonte);
    indicador->setAlignment(Qt::AlignCenter);
    indicador->setReadOnly(true);
    indicador->setStyleSheet(ESTILO_INDICADOR_INICIAL);
    indicador->setText(TEXTO_OFF_LINE);
    // Room for either text, however crowded its status bar.
    const QFontMetrics medida(fonte);
    // Measured with the font just set, not the one the widget came with: the wider of the two
    // texts plus 16 pixels, so switching state never needs more room.
    indicador->setMinimumWidth(
        std::max(medida.horizontalAdvance(TEXTO_OFF_LINE), medida.horizontalAdvance(TEXTO_ON_LINE)) + 16);
}

void Indicador_Online(QLineEdit* indicador, bool online) {
    if (!indicador)
        return;
    indicador->setStyleSheet(online ? ESTILO_INDICADOR_ON : ESTILO_INDICADOR_OFF);
    indicador->setText(online ? TEXTO_ON_LINE : TEXTO_OFF_LINE);
}

// The order of the items must match Selecao_Contador, because Texto_Contador is given the bare
// index: position 3, "% Rx", is SEL_PERC_RX. Clearing first keeps a repeated call from doubling
// the list.
void Prepara_Seletor_Contador(QComboBox* seletor) {
    seletor->clear();
    seletor->addItems({QStringLiteral("Msg. Tx"), QStringLiteral("Msg. Rx"), QStringLiteral("Msg Erro"),
                       QStringLiteral("% Rx"), QStringLiteral("% Erro")});
    seletor->setCurrentIndex(0);
}

// Hidden explicitly, so that showing the parent does not show a label no bar has taken;
// Par_Na_Barra shows it again.
static QLabel* Label_Fixo(QWidget* parent, const char* nome, const QString& texto) {
    auto* label = new QLabel(texto, parent);
    label->setObjectName(QString::fromLatin1(nome));
    label->hide();
    return label;
}

// The labels belong to their parent widget, or to the bar that takes them. This object holds plain
// pointers and deletes nothing, so they are valid only while those widgets live.
Label_divers_TQ::Label_divers_TQ(QWidget* parent)
    : label_St_NetWork(Label_Fixo(parent, "label_St_NetWork", QStringLiteral("NetWork: "))),
      label_St_Gateway(Label_Fixo(parent, "label_St_Gateway", QStringLiteral("Gateway: "))),
      label_St_Equipamento(Label_Fixo(parent, "label_St_Equipamento", QStringLiteral("Equipamento: "))),
      label_Status_ATA(Label_Fixo(parent, "label_Status_ATA", QStringLiteral("Alarme: "))),
      label_Status_TAR(Label_Fixo(parent, "label_Status_TAR", QStringLiteral("Ventilação: "))),
      label_Status_TAR1(Label_Fixo(parent, "label_Status_TAR1", QStringLiteral("TAR Gr1: "))),
      label_Status_TAR2(Label_Fixo(parent, "label_Status_TAR2", QStringLiteral("TAR Gr2: "))),
      label_Status_Pre_DTA(Label_Fixo(parent, "label_Status_Pre_DTA", QStringLiteral("Cont. Desligamento: "))),
      label_Status_DTA(Label_Fixo(parent, "label_Status_DTA", QStringLiteral("Desligamento: "))),
      label_Status_Falha(Label_Fixo(parent, "label_Status_Falha", QStringLiteral("Falha: "))),
      label_Status_TQ3(Label_Fixo(parent, "label_Status_TQ3", QStringLiteral("TQ3: "))),
      label_Status_TQ4(Label_Fixo(parent, "label_Status_TQ4", QStringLiteral("TQ4: "))),
      label_Status_TQ9(Label_Fixo(parent, "label_Status_TQ9", QStringLiteral("TQ9: "))) {}

// The result is not capped: a part larger than the total gives more than 100.
double Percentual(long long parte, long long total) {
    if (total <= 0)
        return 0.0;
    return static_cast<double>(parte) / static_cast<double>(total) * 100.0;
}

QString Formata_Percentual(double valor, int decimais) {
    return QString::number(valor, 'f', decimais) + QStringLiteral("%");
}

// Both percentages are shares of tx: with tx 200, rx 199 and erro 1 they read "99.5%" and "0.5%".
// An empty combo box has index -1, which falls to the default.
QString Texto_Contador(int indice, long long tx, long long rx, long long erro) {
    switch (indice) {
    case SEL_MSG_TX:
        return QString::number(tx);
    case SEL_MSG_RX:
        return QString::number(rx);
    case SEL_MSG_ERRO:
        return QString::number(erro);
    case SEL_PERC_RX:
        return Formata_Percentual(Percentual(rx, tx), 1);
    case SEL_PERC_ERRO:
        return Formata_Percentual(Percentual(erro, tx), 1);
    default:
        return QString();
    }
}

QLineEdit* Novo_Campo(QWidget* parent, const char* nome) {
    auto* campo = new QLineEdit(parent);
    campo->setObjectName(QString::fromLatin1(nome));
    return campo;
}

QLineEdit* Novo_Indicador(QWidget* parent, const char* nome) {
    QLineEdit* indicador = Novo_Campo(parent, nome);
    Prepara_Indicador(indicador);
    return indicador;
}

QLineEdit* Novo_Campo_Numero(QWidget* parent, const char* nome) {
    QLineEdit* campo = Novo_Campo(parent, nome);
    campo->setReadOnly(true);
    campo->setAlignment(Qt::AlignCenter);
    campo->setMaximumWidth(48);
    return campo;
}

int Largura_Para(const QLineEdit* campo, const QString& amostra) {
    // As QLineEdit sizes itself: the text, its margins, then the style's frame.
    const QMargins texto = campo->textMargins();
    const QMargins conteudo = campo->contentsMargins();
    // Two pixels on each side of the text and two more, besides the margins: a 42-pixel sample
    // without margins asks for 48 before the frame.
    const int largura = campo->fontMetrics().horizontalAdvance(amostra) + 2 * 2 + texto.left() + texto.right() +
                        conteudo.left() + conteudo.right() + 2;
    QStyleOptionFrame opcao;
    opcao.initFrom(campo);
    opcao.rect = campo->rect();
    // A field without a frame must count none, or it would come out too wide.
    opcao.lineWidth = campo->hasFrame() ? campo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opcao, campo) : 0;
    opcao.midLineWidth = 0;
    opcao.state |= QStyle::State_Sunken;
    opcao.features = QStyleOptionFrame::None;
    // Only the width is used; the height merely completes the size the style expects.
    return campo->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &opcao, QSize(largura, campo->sizeHint().height()), campo)
        .width();
}

QLineEdit* Novo_Campo_Contador(QWidget* parent, const char* nome) {
    QLineEdit* campo = Novo_Campo(parent, nome);
    // Measured once, with the font the field has now; a larger font set later needs a new minimum.
    campo->setMinimumWidth(Largura_Para(campo, QStringLiteral("000000")));
    return campo;
}

QComboBox* Novo_Seletor(QWidget* parent, const char* nome) {
    auto* seletor = new QComboBox(parent);
    seletor->setObjectName(QString::fromLatin1(nome));
    Prepara_Seletor_Contador(seletor);
    return seletor;
}

Rotulo_Elidido* Novo_Campo_Alarmes(QStatusBar* barra, QWidget* parent, const QString& nome) {
    auto* campo = new Rotulo_Elidido(parent);
    campo->setObjectName(nome);
    campo->Minimo(QStringLiteral("12 alarmes…"));
    // A permanent widget sits at the right and is not covered by the bar's temporary messages.
    barra->addPermanentWidget(campo);
    return campo;
}

void Texto_Campo_Alarmes(QLabel* campo, const QString& texto) {
    // An unchanged text stops here, so repeated calls do not set the style sheet again.
    if (!campo || campo->text() == texto)
        return;
    campo->setStyleSheet(texto.isEmpty() ? QString()
                                         : QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(200, 0, 0);"));
    campo->setText(texto);
    // The tooltip carries the whole text even when the field is cut short.
    campo->setToolTip(texto);
}

// A label already in another bar would be moved to this one, hence one set of labels per bar.
void Par_Na_Barra(QStatusBar* barra, QLabel* label, QWidget* campo) {
    barra->addWidget(label);
    label->show();
    barra->addWidget(campo);
}
