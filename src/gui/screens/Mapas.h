#pragma once
// The variable map windows: one per relay model and the general one with a tab
// per model. Each tree lists a model's registers, status registers unfolded into
// one row per bit. The refresh writes the register numbers (the slot indexes
// after a scan started in another mode than the serial one) and, while the
// model's map flag is on, the values; a model whose flag is off keeps the values
// shown last.

#include "Janela.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <vector>

class QCheckBox;
class QTreeWidget;
class VisualizerApp;
struct Modelo_GUI;

class Ui_Mapa_Device;
class Ui_Mapa_TQ3;
class Ui_Mapa_TQ4;
class Ui_Mapa_TQ9;

// How the value column shows a register.
enum class Formato_Mapa {
    Temperatura,   // degrees with one decimal (the TQ9's offset taken off)
    Histerese,     // tenths of a degree, one decimal
    Inteiro,       // the raw value
    Liga_Desliga,  // "On" / "Off" by bit 0
};

struct Linha_Mapa {
    int slot;
    Formato_Mapa formato;
    std::vector<int> bits;  // child rows, one per bit
};

struct Mapa_Do_Modelo {
    int Device;
    int codigo_janela;  // Habilita_Desabilita_Mapa_Variaveis code of the model window's box: 10, 11, 12
    std::vector<Linha_Mapa> linhas;
};

// The rows of the three models, in the order TQ3, TQ4, TQ9 (that of Modelos_GUI()).
const std::array<Mapa_Do_Modelo, 3>& Mapas_Modelos();
const Mapa_Do_Modelo& Mapa_Do(const Modelo_GUI& m);

// Text of the value column for the raw value v of a register of the model.
QString Texto_Valor_Mapa(int Device, Formato_Mapa formato, int v);

// What the map windows share: their trees and "Enable" boxes, found by object
// name, their opening and their refresh.
class Janela_Mapa {
public:
    virtual ~Janela_Mapa();

    virtual QMainWindow* Janela() = 0;
    virtual QMainWindow* Janela_Se_Construida() const = 0;

    // Show_Mapa_*: closed and shown again (so it comes to the front) with its
    // columns set, then the controller's refresh.
    void Mostra();
    // The trees of this window; nothing while it was never built.
    void Atualiza();

    // The model's tree and "Enable" box in this window; nullptr when the window
    // has none or was never built.
    QTreeWidget* Arvore(int Device) const;
    QCheckBox* Caixa_Enable(int Device) const;

protected:
    // geral: the general window, whose boxes report the model codes.
    Janela_Mapa(VisualizerApp& app, bool geral) : app_(app), geral_(geral) {}
    // Rows, columns and connections of a new window.
    void Constroi(QMainWindow& janela);

private:
    struct Arvore_Modelo {
        const Mapa_Do_Modelo* mapa;
        QTreeWidget* arvore;
        QCheckBox* enable;
    };

    VisualizerApp& app_;
    bool geral_;
    std::vector<Arvore_Modelo> arvores_;
};

template <class Form>
class Janela_Mapa_Form : public Janela_Mapa {
public:
    QMainWindow* Janela() override { return tela_.janela(); }
    QMainWindow* Janela_Se_Construida() const override { return tela_.janela_se_construida(); }
    Form* Ui() { return tela_.form(); }

protected:
    Janela_Mapa_Form(VisualizerApp& app, bool geral) : Janela_Mapa(app, geral) {
        tela_.Ao_Construir([this](QMainWindow& janela, Form&) { Constroi(janela); });
    }
    ~Janela_Mapa_Form() override = default;

    Janela_Form<QMainWindow, Form> tela_;
};

class Mapa_Device : public Janela_Mapa_Form<Ui_Mapa_Device> {
public:
    explicit Mapa_Device(VisualizerApp& app);
    ~Mapa_Device() override;
};
class Mapa_TQ3 : public Janela_Mapa_Form<Ui_Mapa_TQ3> {
public:
    explicit Mapa_TQ3(VisualizerApp& app);
    ~Mapa_TQ3() override;
};
class Mapa_TQ4 : public Janela_Mapa_Form<Ui_Mapa_TQ4> {
public:
    explicit Mapa_TQ4(VisualizerApp& app);
    ~Mapa_TQ4() override;
};
class Mapa_TQ9 : public Janela_Mapa_Form<Ui_Mapa_TQ9> {
public:
    explicit Mapa_TQ9(VisualizerApp& app);
    ~Mapa_TQ9() override;
};
