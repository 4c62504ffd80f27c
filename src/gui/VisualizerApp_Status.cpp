// Communication statistics: the general status window, the per-model windows,
// the status-bar fields and the resets.

#include "VisualizerApp.h"

#include "comm/Defaut_Setup.h"
#include "registers/Equipamentos.h"

#include "ui_Statistica_Lista.h"
#include "ui_Statistica_TQ3.h"
#include "ui_Statistica_TQ4.h"
#include "ui_Statistica_TQ9.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QTreeWidget>

namespace {

struct Contadores {
    std::atomic<long long>* tx;
    std::atomic<long long>* rx;
    std::atomic<long long>* erro;
    int linha;
};

Contadores Contadores_Do(int Device) {
    switch (Device) {
    case EQ_TQ3:
        return {&Msg_TQ3_TX, &Msg_TQ3_RX, &Msg_TQ3_Error, LINHA_TQ3};
    case EQ_TQ4:
        return {&Msg_TQ4_TX, &Msg_TQ4_RX, &Msg_TQ4_Error, LINHA_TQ4};
    default:
        return {&Msg_TQ9_TX, &Msg_TQ9_RX, &Msg_TQ9_Error, LINHA_TQ9};
    }
}

QString Formata_Percentual(double valor, int decimais) {
    return QString::number(valor, 'f', decimais) + QStringLiteral("%");
}

// Text of a counter field for the chooser's index; empty chooser: no text.
QString Texto_Seletor(int indice, long long tx, long long rx, long long erro) {
    switch (indice) {
    case 0:
        return QString::number(tx);
    case 1:
        return QString::number(rx);
    case 2:
        return QString::number(erro);
    case 3:
        return Formata_Percentual(VisualizerApp::Percentual(rx, tx), 1);
    case 4:
        return Formata_Percentual(VisualizerApp::Percentual(erro, tx), 1);
    default:
        return QString();
    }
}

const int LARGURAS_GERAL[] = {65, 65, 275, 75, 75, 75, 90, 90};
const int LARGURAS_MODELO[] = {65, 280, 75};

}  // namespace

QString VisualizerApp::Formata_Contador(long long valor) { return QStringLiteral("%1").arg(valor, 10); }

double VisualizerApp::Percentual(long long parte, long long total) {
    if (total <= 0)
        return 0.0;
    return static_cast<double>(parte) / static_cast<double>(total) * 100.0;
}

void VisualizerApp::Atualiza_Estatistica(int Device) {
    const Contadores c = Contadores_Do(Device);
    const long long tx = c.tx->load();
    const long long rx = c.rx->load();
    const long long erro = c.erro->load();
    const double perc_rx = Percentual(rx, tx);
    const double perc_erro = Percentual(erro, tx);

    int endereco = 0;
    QTreeWidget* janela_modelo = nullptr;
    QLineEdit* campo_barra = nullptr;
    QComboBox* seletor_barra = nullptr;
    QLineEdit* campo_home = nullptr;
    int decimais_geral = 1;
    if (Device == EQ_TQ3) {
        endereco = link_.Get_Address_TQ3();
        janela_modelo = App_TQ3_Status->Tabela_RX_TX;
        campo_barra = lineEdit_Status_TQ3;
        seletor_barra = comboBox_StatSuperTQ3;
        campo_home = lineEdit_StatSuperTQ3;
    } else if (Device == EQ_TQ4) {
        endereco = link_.Get_Address_TQ4();
        janela_modelo = App_TQ4_Status->Tabela_RX_TX;
        campo_barra = lineEdit_Status_TQ4;
        seletor_barra = comboBox_StatSuperTQ4;
        campo_home = lineEdit_StatSuperTQ4;
    } else if (Device == EQ_TQ9) {
        endereco = link_.Get_Address_TQ9();
        janela_modelo = App_TQ9_Status->Tabela_RX_TX;
        campo_barra = lineEdit_Status_TQ9;
        seletor_barra = comboBox_StatSuperTQ9;
        campo_home = lineEdit_StatSuperTQ9;
        decimais_geral = 2;
    } else {
        return;
    }

    if (QTreeWidgetItem* linha = Tabela_Geral()->topLevelItem(c.linha)) {
        linha->setText(1, QString::number(endereco));
        linha->setText(3, Formata_Contador(tx));
        linha->setText(4, Formata_Contador(rx));
        linha->setText(5, Formata_Contador(erro));
        linha->setText(6, Formata_Percentual(perc_rx, decimais_geral));
        linha->setText(7, Formata_Percentual(perc_erro, decimais_geral));
    }

    const QString valores[] = {QString::number(endereco),
                               QString::number(tx),
                               QString::number(rx),
                               QString::number(erro),
                               Formata_Percentual(perc_rx, 2),
                               Formata_Percentual(perc_erro, 2)};
    for (int i = 0; i < 6; ++i)
        if (QTreeWidgetItem* linha = janela_modelo->topLevelItem(i))
            linha->setText(2, valores[i]);

    campo_barra->setText(Texto_Seletor(seletor_barra->currentIndex(), tx, rx, erro));
    const int escolha_home = comboBox_StatSuper->currentIndex();
    if (escolha_home >= 0)
        campo_home->setText(Texto_Seletor(escolha_home, tx, rx, erro));
}

void VisualizerApp::Atualiza_Tele_Status() {
    const int enderecos[] = {link_.Get_Address_TQ3(), link_.Get_Address_TQ4(), link_.Get_Address_TQ9()};
    const int modelos[] = {EQ_TQ3, EQ_TQ4, EQ_TQ9};
    for (int i = 0; i < 3; ++i) {
        const Contadores c = Contadores_Do(modelos[i]);
        QTreeWidgetItem* linha = Tabela_Geral()->topLevelItem(c.linha);
        if (!linha)
            continue;
        linha->setText(1, QString::number(enderecos[i]));
        linha->setText(3, Formata_Contador(c.tx->load()));
        linha->setText(4, Formata_Contador(c.rx->load()));
        linha->setText(5, Formata_Contador(c.erro->load()));
        for (int coluna : {1, 6, 7})
            linha->setTextAlignment(coluna, Qt::AlignCenter);
    }
}

void VisualizerApp::Show_Tela_Status() {
    Tela_Status->close();
    QTreeWidget* tabela = Tabela_Geral();
    for (int coluna = 0; coluna < 8; ++coluna)
        tabela->setColumnWidth(coluna, LARGURAS_GERAL[coluna]);
    Tela_Status->show();
    Atualiza_Tele_Status();
    if (!statusBound_) {
        statusBound_ = true;
        connect(tabela, &QTreeWidget::itemChanged, this, &VisualizerApp::Habilita_Desabilita_Eqipamento);
        connect(App_Status->actionReset_TQ3, &QAction::triggered, this, [this] { Reset_Statisca_TQ3(0); });
        connect(App_Status->actionReset_TQ4, &QAction::triggered, this, [this] { Reset_Statisca_TQ4(0); });
        connect(App_Status->actionReset_TQ9, &QAction::triggered, this, [this] { Reset_Statisca_TQ9(0); });
        connect(App_Status->actionReset_All, &QAction::triggered, this, &VisualizerApp::Reset_Statisca_ALL);
    }
}

namespace {

void Prepara_Tabela_Modelo(QTreeWidget* tabela) {
    for (int coluna = 0; coluna < 3; ++coluna)
        tabela->setColumnWidth(coluna, LARGURAS_MODELO[coluna]);
    for (int i = 0; i < tabela->topLevelItemCount(); ++i) {
        tabela->topLevelItem(i)->setTextAlignment(0, Qt::AlignCenter);
        tabela->topLevelItem(i)->setTextAlignment(2, Qt::AlignCenter);
    }
}

}  // namespace

void VisualizerApp::Show_Tela_TQ3_Status() {
    Tela_TQ3_Status->close();
    Prepara_Tabela_Modelo(App_TQ3_Status->Tabela_RX_TX);
    Tela_TQ3_Status->show();
    if (!statusTQ3Bound_) {
        statusTQ3Bound_ = true;
        connect(App_TQ3_Status->actionReset_TQ3_2, &QAction::triggered, this, [this] { Reset_Statisca_TQ3(1); });
    }
}

void VisualizerApp::Show_Tela_TQ4_Status() {
    Tela_TQ4_Status->close();
    Prepara_Tabela_Modelo(App_TQ4_Status->Tabela_RX_TX);
    Tela_TQ4_Status->show();
    if (!statusTQ4Bound_) {
        statusTQ4Bound_ = true;
        connect(App_TQ4_Status->actionReset_TQ4, &QAction::triggered, this, [this] { Reset_Statisca_TQ4(1); });
    }
}

void VisualizerApp::Show_Tela_TQ9_Status() {
    Tela_TQ9_Status->close();
    Prepara_Tabela_Modelo(App_TQ9_Status->Tabela_RX_TX);
    Tela_TQ9_Status->show();
    if (!statusTQ9Bound_) {
        statusTQ9Bound_ = true;
        connect(App_TQ9_Status->actionReset_TQ9, &QAction::triggered, this, [this] { Reset_Statisca_TQ9(1); });
    }
}

namespace {

void Zera_Janela_Modelo(QTreeWidget* tabela) {
    const char* valores[] = {"0", "0", "0", "0.00%", "0.00%"};
    for (int i = 0; i < 5; ++i)
        if (QTreeWidgetItem* linha = tabela->topLevelItem(i + 1))
            linha->setText(2, QString::fromLatin1(valores[i]));
}

void Zera_Percentuais_Gerais(QTreeWidget* tabela, int linha) {
    if (QTreeWidgetItem* item = tabela->topLevelItem(linha)) {
        item->setText(6, QStringLiteral("0.0 %"));
        item->setText(7, QStringLiteral("0.0 %"));
    }
}

}  // namespace

void VisualizerApp::Reset_Statisca_TQ3(int Opcao) {
    Msg_TQ3_TX = 0;
    Msg_TQ3_RX = 0;
    Msg_TQ3_Error = 0;
    if (Opcao == 0) {
        Zera_Percentuais_Gerais(Tabela_Geral(), LINHA_TQ3);
        Atualiza_Tele_Status();
    } else if (Opcao == 1) {
        Zera_Janela_Modelo(App_TQ3_Status->Tabela_RX_TX);
    }
}

void VisualizerApp::Reset_Statisca_TQ4(int Opcao) {
    Msg_TQ4_TX = 0;
    Msg_TQ4_RX = 0;
    Msg_TQ4_Error = 0;
    counterMsgTx(0);
    if (Opcao == 0) {
        Zera_Percentuais_Gerais(Tabela_Geral(), LINHA_TQ4);
        Atualiza_Tele_Status();
    } else if (Opcao == 1) {
        Zera_Janela_Modelo(App_TQ4_Status->Tabela_RX_TX);
    }
}

void VisualizerApp::Reset_Statisca_TQ9(int Opcao) {
    Msg_TQ9_TX = 0;
    Msg_TQ9_RX = 0;
    Msg_TQ9_Error = 0;
    if (Opcao == 0) {
        Zera_Percentuais_Gerais(Tabela_Geral(), LINHA_TQ9);
        Atualiza_Tele_Status();
    } else if (Opcao == 1) {
        Zera_Janela_Modelo(App_TQ9_Status->Tabela_RX_TX);
    }
}

void VisualizerApp::Reset_Statisca_ALL() {
    for (auto* contador : {&Msg_TQ3_TX, &Msg_TQ3_RX, &Msg_TQ3_Error, &Msg_TQ4_TX, &Msg_TQ4_RX, &Msg_TQ4_Error,
                           &Msg_TQ9_TX, &Msg_TQ9_RX, &Msg_TQ9_Error})
        contador->store(0);
    counterMsgTx(0);
    for (int linha : {LINHA_TQ3, LINHA_TQ4, LINHA_TQ9})
        Zera_Percentuais_Gerais(Tabela_Geral(), linha);
    Atualiza_Tele_Status();
}
