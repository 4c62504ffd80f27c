#pragma once
// The communication settings window "Port Comm". Every opening builds a fresh
// form on the window, fills it from the communication object and Config.Conf,
// and binds it anew; "Salvar" checks what the operator typed, hands the values
// to the communication object and replaces Config.Conf. Nothing, the mode
// chosen with a group box's check included, takes effect before "Salvar".
//
// Only the fields of the checked group (and those below the groups) can hold
// a save back. A field of an unchecked, greyed-out group that cannot be taken
// keeps the value in force; so does a poll period that is empty or no number.
//
// Opened with a model code (EQ_TQ3, EQ_TQ4, EQ_TQ9) the address fields show and
// set that relay's unit address. Opened without one (home screen, error window
// shown without a model) the serial address field is disabled, the poll fields
// show the current periods, and saving writes no relay's unit address.

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class Supervisorio_Modbus;
class Ui_Configuration;
class VisualizerApp;

class Janela_Configuracao {
public:
    explicit Janela_Configuracao(VisualizerApp& app);
    ~Janela_Configuracao();

    // The window (empty until the first opening).
    QMainWindow* Janela();
    // The form of the latest opening; nullptr before the first.
    Ui_Configuration* Ui() const { return ui_.get(); }

    // Show_Tela_Configuracao.
    void Mostra(int Device);
    // Fills the fields from Config.Conf and the communication object.
    void init_serial_com_port_combo_box();
    // A click on a group box's check: 1 serial, 2 TCP, 3 cloud. Unchecks the
    // other groups; the mode shown is taken at "Salvar".
    void Configura_Comunicacao(int Opcao);
    // "Salvar". False when a field was refused or the file could not be
    // written; the window then stays open with the reason shown in it.
    bool Save_Setup_Comunicacao(int Device);

    // The reason shown for the last refused "Salvar" (empty after a good one).
    QString Mensagem() const;

private:
    // A field that cannot be taken as it stands, and why.
    struct Problema {
        QWidget* campo;
        QString texto;
    };
    std::vector<Problema> Problemas() const;
    // False for a field of an unchecked group.
    bool Em_Vigor(const QWidget* campo) const;
    void Mostra_Mensagem(const QString& texto, QWidget* campo);

    VisualizerApp& app_;
    Supervisorio_Modbus& link_;
    std::unique_ptr<QMainWindow> janela_;
    std::unique_ptr<Ui_Configuration> ui_;
    int device_ = 0;
    // The mode chosen with a group box's check since the opening.
    std::optional<std::string> modo_escolhido_;
};
