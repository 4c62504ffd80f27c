#pragma once
// The communication settings window "Port Comm". Every opening builds a fresh
// form on the window, fills it from the communication object and Config.Conf,
// and binds it anew; "Salvar" checks what the operator typed, hands the values
// to the communication object and replaces Config.Conf. Nothing, the mode
// chosen with a group box's check included, takes effect before "Salvar".
//
// Every field shows the value in force, whichever window opened it, and a
// field the operator left as it was shown keeps that value at "Salvar" (a
// value outside a field's range or list included): opening and saving
// without a change rewrites Config.Conf byte for byte. Only what the operator
// changed is checked.
//
// The address fields: the serial group's shows the model's unit address, the
// TCP group's the saved TCP relay address and the cloud group's the cloud
// relay address. Each of the last two is saved as its own address; the model's
// unit address follows the address field of the mode in force when the
// operator changed that field (else the serial group's, when changed there).
//
// Only the fields of the checked group (and those below the groups) can hold
// a save back. A changed field of an unchecked, greyed-out group that cannot
// be taken keeps the value in force: "Salvar" first says so in a line under
// that group and saves nothing; a second "Salvar" with the same fields saves
// the rest and closes. A poll period that is empty or no number keeps the
// period in force.
//
// Opened with a model code (EQ_TQ3, EQ_TQ4, EQ_TQ9) the serial address field
// shows and sets that relay's unit address. Opened without one (home screen,
// error window shown without a model) that field is disabled and saving
// writes no relay's unit address.

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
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
    // What a field shows, as text; and whether it differs from the opening.
    static QString Estado(const QWidget* campo);
    void Guarda_Estado_Inicial();
    bool Mudou(const QWidget* campo) const;
    // The line under the group holding `campo`.
    QLabel* Aviso_Do_Grupo(const QWidget* campo) const;
    // Lines under the groups for values that will not be saved; false when
    // those very lines were already shown (the operator saves without them).
    bool Avisa_Descartados(const std::vector<Problema>& descartados);

    VisualizerApp& app_;
    Supervisorio_Modbus& link_;
    std::unique_ptr<QMainWindow> janela_;
    std::unique_ptr<Ui_Configuration> ui_;
    int device_ = 0;
    // The mode chosen with a group box's check since the opening.
    std::optional<std::string> modo_escolhido_;
    // What each field showed at the opening.
    std::map<const QWidget*, QString> estado_inicial_;
    // The values not to be saved that the lines under the groups named.
    QStringList avisos_mostrados_;
};
