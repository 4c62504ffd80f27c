#pragma once
// Communication statistics windows: the general status window, whose table
// also selects the relays a scan includes (column 0), and one window per model.

#include "Janela.h"
#include "Modelos_GUI.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <memory>

class QAction;
class QTreeWidget;
class Ui_Estatistica;
class VisualizerApp;

class Estatistica_Geral {
public:
    explicit Estatistica_Geral(VisualizerApp& app);
    ~Estatistica_Geral();

    QMainWindow* Janela();
    QMainWindow* Janela_Se_Construida() const { return tela_.janela_se_construida(); }
    Ui_Estatistica* Ui();

    // Show_Tela_Status.
    void Mostra();
    // Address and counters of the three rows (Atualiza_Tele_Status).
    void Atualiza_Contadores();
    // One model's row with its shares.
    void Atualiza_Linha(const Modelo_GUI& m, int endereco, long long tx, long long rx, long long erro);
    void Zera_Percentuais(const Modelo_GUI& m);

    // Relay selection: the check box of a row, remembered until the window is
    // built, then the table's own.
    void Marca_Linha(int linha, bool marcada);
    bool Linha_Marcada(int linha) const;

private:
    void Constroi(QMainWindow& janela, Ui_Estatistica& ui);
    QTreeWidget* Tabela() const;

    VisualizerApp& app_;
    Janela_Form<QMainWindow, Ui_Estatistica> tela_;
    std::array<bool, 3> marcadas_{};
};

// The status window of one model: address, counters and shares, and its reset.
class Estatistica_Modelo {
public:
    virtual ~Estatistica_Modelo() = default;
    virtual QMainWindow* Janela() = 0;
    virtual QMainWindow* Janela_Se_Construida() const = 0;

    // Show_Tela_TQ3_Status, _TQ4_, _TQ9_.
    void Mostra();
    // Address, Tx, Rx, errors, % Rx, % errors in rows 0 to 5.
    void Atualiza(const std::array<QString, 6>& valores);
    // The counters and shares back to zero (its reset).
    void Zera();

protected:
    virtual QTreeWidget* Tabela_Se_Construida() const = 0;
};

template <class Form>
class Estatistica_Modelo_Form : public Estatistica_Modelo {
public:
    Estatistica_Modelo_Form(VisualizerApp& app, const Modelo_GUI& modelo, QAction* Form::*reset);
    QMainWindow* Janela() override { return tela_.janela(); }
    QMainWindow* Janela_Se_Construida() const override { return tela_.janela_se_construida(); }

protected:
    QTreeWidget* Tabela_Se_Construida() const override {
        Form* ui = tela_.form_se_construido();
        return ui ? ui->Tabela_RX_TX : nullptr;
    }

private:
    Janela_Form<QMainWindow, Form> tela_;
};

// The three per-model windows, in the order of Modelos_GUI().
std::array<std::unique_ptr<Estatistica_Modelo>, 3> Cria_Estatisticas_Modelo(VisualizerApp& app);
