#include "Indicadores.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>

void Prepara_Indicador(QLineEdit* indicador) {
    QFont fonte = indicador->font();
    fonte.setPointSize(10);
    fonte.setBold(true);
    indicador->setFont(fonte);
    indicador->setAlignment(Qt::AlignCenter);
    indicador->setReadOnly(true);
    indicador->setStyleSheet(ESTILO_INDICADOR_INICIAL);
    indicador->setText(TEXTO_OFF_LINE);
}

void Indicador_Online(QLineEdit* indicador, bool online) {
    if (!indicador)
        return;
    indicador->setStyleSheet(online ? ESTILO_INDICADOR_ON : ESTILO_INDICADOR_OFF);
    indicador->setText(online ? TEXTO_ON_LINE : TEXTO_OFF_LINE);
}

void Prepara_Seletor_Contador(QComboBox* seletor) {
    seletor->clear();
    seletor->addItems({QStringLiteral("Msg. Tx"), QStringLiteral("Msg. Rx"), QStringLiteral("Msg Erro"),
                       QStringLiteral("% Rx"), QStringLiteral("% Erro")});
    seletor->setCurrentIndex(0);
}

static QLabel* Label_Fixo(QWidget* parent, const char* nome, const QString& texto) {
    auto* label = new QLabel(texto, parent);
    label->setObjectName(QString::fromLatin1(nome));
    label->hide();
    return label;
}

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
