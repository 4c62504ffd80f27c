#pragma once
// What the controller asks of every relay screen. Each model's screen is a
// class of its own (Tela_TQ3, Tela_TQ4, Tela_TQ9); its window is built the first
// time it is needed, and building it runs the redraw the tick would have run.

#include "Indicadores.h"
#include "Janela.h"
#include "screens/Entrada_Setpoint.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>

#include <initializer_list>
#include <utility>

#include <memory>

class VisualizerApp;

class Tela_Rele {
public:
    virtual ~Tela_Rele() = default;

    virtual QMainWindow* Janela() = 0;
    // nullptr while the screen has not been needed yet.
    virtual QMainWindow* Janela_Se_Construida() const = 0;

    // Redraw from the read table (Atualiza_tela_TQ3, _TQ4, _TQ9).
    virtual void Atualiza() = 0;
    // The start control as "in the scan" or not: the "Start"/"Stop" button or
    // the checkable play action.
    virtual void Controle_Start(bool em_scan) = 0;
    // The status bar's on-line indicator.
    virtual void Mostra_Online(bool em_scan) = 0;
    // The status bar's counter field, as its selector chooses.
    virtual void Campo_Estatistica(long long tx, long long rx, long long erro) = 0;

    // Around Start_Stop_Device's toggle of this model.
    virtual void Antes_Start_Stop() {}
    virtual void Depois_Start_Stop() {}
};

// The parts every relay screen shares: its window and form, built when first
// needed, the fixed labels of its status bar and the counter field with its
// selector.
template <class Form>
class Tela_Rele_Form : public Tela_Rele {
public:
    QMainWindow* Janela() override { return tela_.janela(); }
    QMainWindow* Janela_Se_Construida() const override { return tela_.janela_se_construida(); }
    Form* Ui() { return tela_.form(); }
    Form* Ui_Se_Construido() const { return tela_.form_se_construido(); }

    void Campo_Estatistica(long long tx, long long rx, long long erro) override {
        if (seletor_ && campo_)
            campo_->setText(Texto_Contador(seletor_->currentIndex(), tx, rx, erro));
    }
    QComboBox* Seletor_Estatistica() const { return seletor_; }
    QLineEdit* Campo_Estatistica() const { return campo_; }

protected:
    // The status bar of the TQ3 and TQ9: "NetWork: " and the on-line
    // indicator, the status boxes ("Alarme: " and its box, ...), then the
    // counter selector and its field, and at the right the field of the
    // unacknowledged alarms; `modelo` is "TQ3" or "TQ9". The labels
    // are those of labels_, made before.
    QLineEdit* Barra_Status(QMainWindow& janela, QStatusBar* barra, const QString& modelo,
                            std::initializer_list<std::pair<QLabel*, const char*>> caixas) {
        const QByteArray m = modelo.toLatin1();
        QLineEdit* online = Novo_Indicador(&janela, ("lineEdit_Online_" + m).constData());
        seletor_ = Novo_Seletor(&janela, ("comboBox_StatSuper" + m).constData());
        campo_ = Novo_Campo_Contador(&janela, ("lineEdit_Status_" + m).constData());
        Par_Na_Barra(barra, labels_->label_St_NetWork, online);
        for (const auto& [label, sufixo] : caixas)
            Par_Na_Barra(barra, label, Novo_Campo_Numero(&janela, ("lineEdit_" + m + "_Status_" + sufixo).constData()));
        barra->addWidget(seletor_);
        barra->addWidget(campo_);
        Novo_Campo_Alarmes(barra, &janela, QStringLiteral("label_Alarmes_") + modelo);
        return online;
    }

    // Device: the model code of the screen (EQ_TQ3, EQ_TQ4, EQ_TQ9).
    Tela_Rele_Form(VisualizerApp& app, int Device) : app_(app) {
        tela_.Ao_Construir([this, Device](QMainWindow& janela, Form& ui) {
            Constroi(janela, ui);
            Reserva_Area_Central(janela);
            tela::Protege_Setpoints(Device, janela);
        });
    }
    // A central area placed by hand (no layout) asks its window for the room of
    // what it holds, with its left and top margins on the other sides too: the
    // status bar does not cover the lowest panel (a window whose form fixes its
    // least size, the TQ4's, keeps that one).
    static void Reserva_Area_Central(QMainWindow& janela) {
        QWidget* central = janela.centralWidget();
        if (!central || central->layout())
            return;
        const QRect ocupado = central->childrenRect();
        central->setMinimumSize(ocupado.right() + 1 + ocupado.left(), ocupado.bottom() + 1 + ocupado.top());
    }
    // Pictures, status bar, connections and the first redraw of a new window.
    virtual void Constroi(QMainWindow& janela, Form& ui) = 0;

    VisualizerApp& app_;
    Janela_Form<QMainWindow, Form> tela_;
    std::unique_ptr<Label_divers_TQ> labels_;
    QComboBox* seletor_ = nullptr;
    QLineEdit* campo_ = nullptr;
};
