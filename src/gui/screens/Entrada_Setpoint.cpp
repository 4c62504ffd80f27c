#include "screens/Entrada_Setpoint.h"

#include "Modelos_GUI.h"
#include "registers/Escala.h"
#include "registers/Mapa_RS485.h"
#include "relay/Altera_Valor.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpinBox>

#include <cmath>
#include <optional>
#include <utility>

namespace tela {

namespace {

const QString NOME_MENSAGEM = QStringLiteral("Mensagem_Entrada_Setpoint");

// The kinds of set-point field. A kind the model lacks (the TQ3's fans, the
// TQ4's "TAR1") has no widget or no slot and is skipped.
struct Tipo_Setpoint {
    const char* tipo;      // "doubleSpinBox" or "spinBox"
    const char* grandeza;  // middle of the object name
    bool por_sensor;
    int (*slot)(int Device, int Sensor);
    double (*do_registro)(int Device, int raw);  // read value -> field units
};

double Graus(int Device, int raw) { return Raw_Para_Graus(Device, raw); }
double Histerese(int, int raw) { return Raw_Para_Histerese(raw); }
double Minutos(int, int raw) { return Raw_Para_Minutos(raw); }

const Tipo_Setpoint TIPOS[] = {
    {"doubleSpinBox", "ATA", true, [](int d, int s) { return Altera_Setpoint::Slot_Alarme(d, s); }, Graus},
    {"doubleSpinBox", "HDA", false, [](int d, int) { return Altera_Setpoint::Slot_Histerese_ATA(d); }, Histerese},
    {"doubleSpinBox", "DTA", true, [](int d, int s) { return Altera_Setpoint::Slot_Desligamento(d, s); }, Graus},
    {"spinBox", "TRD", false, [](int d, int) { return Altera_Setpoint::Slot_Tempo_DTA(d); }, Minutos},
    {"doubleSpinBox", "TAR", true, [](int d, int s) { return Altera_Setpoint::Slot_Ventilacao(d, s, 1); }, Graus},
    {"doubleSpinBox", "TAR1", true, [](int d, int s) { return Altera_Setpoint::Slot_Ventilacao(d, s, 1); }, Graus},
    {"doubleSpinBox", "TAR2", true, [](int d, int s) { return Altera_Setpoint::Slot_Ventilacao(d, s, 2); }, Graus},
    {"doubleSpinBox", "HDR", false, [](int d, int) { return Altera_Setpoint::Slot_Histerese_TAR(d); }, Histerese},
};

// What the check needs of either kind of spin box.
struct Forma {
    int decimais = 0;
    double minimo = 0;
    double maximo = 0;
    QString prefixo;
    QString sufixo;
};

Forma Forma_De(const QAbstractSpinBox* campo) {
    if (auto* d = qobject_cast<const QDoubleSpinBox*>(campo))
        return {d->decimals(), d->minimum(), d->maximum(), d->prefix(), d->suffix()};
    if (auto* i = qobject_cast<const QSpinBox*>(campo))
        return {0, double(i->minimum()), double(i->maximum()), i->prefix(), i->suffix()};
    return {};
}

void Poe_Valor(QAbstractSpinBox* campo, double valor) {
    if (auto* d = qobject_cast<QDoubleSpinBox*>(campo))
        d->setValue(valor);
    else if (auto* i = qobject_cast<QSpinBox*>(campo))
        i->setValue(static_cast<int>(std::lround(valor)));
}

QLocale Locale_Sem_Grupos(const QAbstractSpinBox* campo) {
    QLocale l = campo->locale();
    l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
}

double Escala_Decimal(int decimais) { return std::pow(10.0, decimais); }

// The typed text as a whole number of the field's smallest step (tenths for a
// one-decimal field); nothing when it is no number of the field's form: digits
// with an optional sign, and, on a decimal field, the locale's decimal point
// followed by no more digits than the field shows. A number too long to hold
// is returned as a far bound, which no range contains.
std::optional<long long> Le_Unidades(QString texto, const Forma& forma, QChar ponto) {
    texto = texto.trimmed();
    if (!forma.prefixo.isEmpty() && texto.startsWith(forma.prefixo))
        texto.remove(0, forma.prefixo.size());
    if (!forma.sufixo.isEmpty() && texto.endsWith(forma.sufixo))
        texto.chop(forma.sufixo.size());
    texto = texto.trimmed();

    const QString fracao = forma.decimais > 0
                               ? QStringLiteral("(?:%1([0-9]{0,%2}))?")
                                     .arg(QRegularExpression::escape(QString(ponto)), QString::number(forma.decimais))
                               : QString();
    const QRegularExpression formato(QStringLiteral("^([+-]?)([0-9]*)%1$").arg(fracao));
    const QRegularExpressionMatch m = formato.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    QString inteiro = m.captured(2);
    QString decimais = m.captured(3);
    if (inteiro.isEmpty() && decimais.isEmpty())
        return std::nullopt;
    const bool negativo = m.captured(1) == QLatin1String("-");
    while (inteiro.size() > 1 && inteiro.startsWith(QLatin1Char('0')))
        inteiro.remove(0, 1);
    if (inteiro.size() > 12)
        return negativo ? -1'000'000'000'000'000LL : 1'000'000'000'000'000LL;
    decimais = decimais.leftJustified(forma.decimais, QLatin1Char('0'));
    const long long unidades = (inteiro + decimais).toLongLong();
    return negativo ? -unidades : unidades;
}

void Mostra_Mensagem(QWidget* janela, const QString& texto) {
    QMessageBox* caixa = Mensagem_Entrada(janela);
    if (!caixa) {
        caixa = new QMessageBox(QMessageBox::Warning, QStringLiteral("Atenção"), QString(), QMessageBox::Ok, janela);
        caixa->setObjectName(NOME_MENSAGEM);
        // Not modal: the window goes on being redrawn and tests read the text.
        caixa->setModal(false);
    }
    caixa->setText(texto);
    caixa->show();
    caixa->raise();
}

// The check of one field, run just before the spin box handles Return, Enter
// or the loss of focus (and so before its editingFinished).
class Guarda_Entrada : public QObject {
public:
    Guarda_Entrada(QAbstractSpinBox* campo, QLineEdit* edicao, std::function<double()> valor_rele,
                   std::function<void()> descarta)
        : QObject(campo),
          campo_(campo),
          edicao_(edicao),
          valor_rele_(std::move(valor_rele)),
          descarta_(std::move(descarta)) {
        // The text stays as typed; the check comes when the edit is finished.
        edicao_->setValidator(nullptr);
        // A tool tip, not a status tip: a status tip would hide the status
        // bar's on-line indicators while the pointer is over the field.
        campo->setToolTip(QStringLiteral("Faixa: %1").arg(Texto_Faixa(campo)));
        campo->installEventFilter(this);
    }

    bool eventFilter(QObject* alvo, QEvent* evento) override {
        if (alvo == campo_ && !conferindo_ && Fim_Da_Edicao(*evento)) {
            conferindo_ = true;
            Confere();
            conferindo_ = false;
        }
        return false;
    }

private:
    static bool Fim_Da_Edicao(const QEvent& evento) {
        if (evento.type() == QEvent::FocusOut)
            return true;
        if (evento.type() != QEvent::KeyPress)
            return false;
        const int tecla = static_cast<const QKeyEvent&>(evento).key();
        return tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    }

    void Confere() {
        const Forma forma = Forma_De(campo_);
        const QLocale locale = Locale_Sem_Grupos(campo_);
        const double escala = Escala_Decimal(forma.decimais);
        const std::optional<long long> unidades = Le_Unidades(edicao_->text(), forma, locale.decimalPoint());
        const QString faixa = Texto_Faixa(campo_);
        if (!unidades) {
            QString texto;
            if (forma.decimais == 0)
                texto = QStringLiteral("Valor inválido: digite um número inteiro de %1").arg(faixa);
            else if (forma.decimais == 1)
                texto = QStringLiteral("Valor inválido: digite um número de %1 com até 1 casa decimal").arg(faixa);
            else
                texto = QStringLiteral("Valor inválido: digite um número de %1 com até %2 casas decimais")
                            .arg(faixa)
                            .arg(forma.decimais);
            Recusa(texto);
            return;
        }
        if (*unidades < std::llround(forma.minimo * escala) || *unidades > std::llround(forma.maximo * escala)) {
            Recusa(QStringLiteral("Valor fora da faixa: %1").arg(faixa));
            return;
        }
        // Exactly the typed number (a no-op when the field already holds it).
        Poe_Valor(campo_, double(*unidades) / escala);
    }

    void Recusa(const QString& texto) {
        // Putting the relay's value back marks the field through its value
        // change, so the mark is dropped after it: the commit that follows
        // finds none and queues nothing.
        Poe_Valor(campo_, valor_rele_());
        descarta_();
        // A window closing with a refused text in a field says nothing.
        if (campo_->window()->isVisible())
            Mostra_Mensagem(campo_->window(), texto);
    }

    QAbstractSpinBox* campo_;
    QLineEdit* edicao_;
    std::function<double()> valor_rele_;
    std::function<void()> descarta_;
    bool conferindo_ = false;
};

}  // namespace

QString Nome_Campo_Setpoint(const char* tipo, int Device, const char* grandeza, int Sensor) {
    const Modelo_GUI* m = Modelo_GUI_Do(Device);
    QString nome =
        QStringLiteral("%1_%2_%3").arg(QLatin1String(tipo), QLatin1String(m ? m->nome : ""), QLatin1String(grandeza));
    if (Sensor >= 0)
        nome += QStringLiteral("_S%1").arg(Sensor + 1);
    return nome;
}

void Protege_Setpoints(int Device, QWidget& janela) {
    for (const Tipo_Setpoint& t : TIPOS) {
        const int sensores = t.por_sensor ? Numero_Sensores(Device) : 1;
        for (int s = 0; s < sensores; ++s) {
            const int sensor = t.por_sensor ? s : -1;
            const int slot = t.slot(Device, s);
            auto* campo = janela.findChild<QAbstractSpinBox*>(Nome_Campo_Setpoint(t.tipo, Device, t.grandeza, sensor));
            if (slot < 0 || !campo)
                continue;
            const auto do_registro = t.do_registro;
            Protege_Entrada(
                campo,
                [Device, slot, do_registro] { return do_registro(Device, Read_Registro_RS485[slot].Value.load()); },
                [slot] { Altera_Setpoint::Termina_Edicao(slot); });
        }
    }
}

void Protege_Entrada(QAbstractSpinBox* campo, std::function<double()> valor_rele, std::function<void()> descarta) {
    auto* edicao = campo ? campo->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (edicao)
        new Guarda_Entrada(campo, edicao, std::move(valor_rele), std::move(descarta));
}

QString Texto_Faixa(const QAbstractSpinBox* campo) {
    const Forma forma = Forma_De(campo);
    const QLocale l = Locale_Sem_Grupos(campo);
    return QStringLiteral("%1 a %2").arg(l.toString(forma.minimo, 'f', forma.decimais),
                                         l.toString(forma.maximo, 'f', forma.decimais));
}

QMessageBox* Mensagem_Entrada(QWidget* janela) {
    return janela ? janela->findChild<QMessageBox*>(NOME_MENSAGEM, Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace tela
