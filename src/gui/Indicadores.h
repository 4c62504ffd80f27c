#pragma once
// Status-bar pieces shared by the relay screens and the home screen: the on-line
// indicators, the counter selectors and the set of fixed labels.

#include <QString>

class QComboBox;
class QLabel;
class Rotulo_Elidido;
class QLineEdit;
class QStatusBar;
class QWidget;

// Style sheets of an on-line indicator.
inline const QString ESTILO_INDICADOR_INICIAL =
    QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0);");
inline const QString ESTILO_INDICADOR_OFF =
    QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(255, 0, 0)");
inline const QString ESTILO_INDICADOR_ON = QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(0,0,0)");
inline const QString TEXTO_OFF_LINE = QStringLiteral("Off Line");
inline const QString TEXTO_ON_LINE = QStringLiteral("On Line");

// Makes a line edit an on-line indicator in its initial state: bold 10-point
// font, centred, white on red, "Off Line".
void Prepara_Indicador(QLineEdit* indicador);
// Switches an indicator to "On Line" (white on black) or "Off Line" (white on red).
void Indicador_Online(QLineEdit* indicador, bool online);

// Counter selector items: what the field beside it shows.
enum Selecao_Contador { SEL_MSG_TX = 0, SEL_MSG_RX = 1, SEL_MSG_ERRO = 2, SEL_PERC_RX = 3, SEL_PERC_ERRO = 4 };
// Fills a combo box with "Msg. Tx", "Msg. Rx", "Msg Erro", "% Rx", "% Erro" and selects the first.
void Prepara_Seletor_Contador(QComboBox* seletor);

// Text of a counter field for the selector's index: the count, or the share of
// the transmitted messages with one decimal; no text for an empty selector.
QString Texto_Contador(int indice, long long tx, long long rx, long long erro);
// Share of `parte` in `total` in percent; 0 for no total.
double Percentual(long long parte, long long total);
// "12.5%" with the given decimals.
QString Formata_Percentual(double valor, int decimais);

// Status-bar widgets made by code, named for lookup by object name.
QLineEdit* Novo_Campo(QWidget* parent, const char* nome);
QLineEdit* Novo_Indicador(QWidget* parent, const char* nome);     // prepared as an on-line indicator
QComboBox* Novo_Seletor(QWidget* parent, const char* nome);       // prepared as a counter selector
QLineEdit* Novo_Campo_Numero(QWidget* parent, const char* nome);  // narrow, read-only, centred
// A status bar's message counter: however crowded its bar, room for six digits ("100.0%" too).
QLineEdit* Novo_Campo_Contador(QWidget* parent, const char* nome);
// The least width of a line edit that shows `amostra` whole in its font and style.
int Largura_Para(const QLineEdit* campo, const QString& amostra);
// A relay screen's field of its active alarms not yet acknowledged, at the
// right of its status bar. It is there from the start, empty while there are
// none, and cut short when the bar is crowded: the window never widens for it.
// Its least width shows the count ("12 alarmes…").
Rotulo_Elidido* Novo_Campo_Alarmes(QStatusBar* barra, QWidget* parent, const QString& nome);
// Its text: white on red, or empty and plain.
void Texto_Campo_Alarmes(QLabel* campo, const QString& texto);
// A fixed label and its field, appended to a status bar.
void Par_Na_Barra(QStatusBar* barra, QLabel* label, QWidget* campo);

// The fixed labels of a status bar. A label sits in one bar only, so each bar
// gets its own set; the labels are created hidden under `parent` and shown when
// a bar takes them.
class Label_divers_TQ {
public:
    explicit Label_divers_TQ(QWidget* parent);

    QLabel* label_St_NetWork;
    QLabel* label_St_Gateway;
    QLabel* label_St_Equipamento;
    QLabel* label_Status_ATA;
    QLabel* label_Status_TAR;
    QLabel* label_Status_TAR1;
    QLabel* label_Status_TAR2;
    QLabel* label_Status_Pre_DTA;
    QLabel* label_Status_DTA;
    QLabel* label_Status_Falha;
    QLabel* label_Status_TQ3;
    QLabel* label_Status_TQ4;
    QLabel* label_Status_TQ9;
};
