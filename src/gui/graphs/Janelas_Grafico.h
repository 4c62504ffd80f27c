#pragma once
// The graph windows of the three models: a window that asks before closing,
// holding its model's graph object on two tabs (live plot, log plot), each with
// a row of sensor buttons. The controls run the controller's handlers
// (VisualizerApp_Grafico.cpp); they are connected once, when the window is built.
// "Exportar CSV" and "Exportar imagem" (menu "Arquivo") take out what the shown
// tab shows: the window asks for the file and writes it itself.
//
// The log tab says under its buttons which file its curves come from, or that
// none was read, or which one could not be read. "..." opens a log file of the
// model (the relay's own folder first; a collector's log is one too) and plots
// it at once.

#include "Janela.h"
#include "graphs/Draw_Run_Plot.h"
#include "graphs/Warning_Exit.h"

#include <functional>
#include <memory>

class QCustomPlot;
class QPushButton;
class Supervisorio_Modbus;
class VisualizerApp;
class Ui_Grafico_TQ3;
class Ui_Grafico_TQ4;
class Ui_Grafico_TQ9;

class Janela_Grafico {
public:
    using Fabrica = std::function<std::unique_ptr<Draw_Run_Plot>(Supervisorio_Modbus&)>;

    Janela_Grafico(VisualizerApp& app, const Modelo_Grafico& modelo, Fabrica fabrica);
    virtual ~Janela_Grafico();
    Janela_Grafico(const Janela_Grafico&) = delete;
    Janela_Grafico& operator=(const Janela_Grafico&) = delete;

    virtual Warning_Exit* Janela() = 0;
    virtual Warning_Exit* Janela_Se_Construida() const = 0;

    const Modelo_Grafico& Modelo() const { return modelo_; }
    // The graph object (built with the window).
    Draw_Run_Plot& Draw_Run();
    Draw_Run_Plot* Draw_Run_Se_Construido() const { return draw_.get(); }
    // Sensor button 1..9 of the live tab (Opcao 0) or of the log tab (Opcao 1);
    // nullptr for a sensor the model does not have.
    QPushButton* Botao_Sensor(int Sensor, int Opcao);

    // The plot of the tab shown: live (tab 0) or log.
    QCustomPlot* Plot_Mostrado();
    // The export actions once the file is chosen: the shown sensors' points
    // of the visible time range as CSV, or the plot as PNG (PDF for ".pdf").
    // A failure is shown in a message box (not modal, named
    // "Mensagem_Exportacao") and leaves no file; false then.
    bool Exporta_Csv(const QString& caminho);
    bool Exporta_Imagem(const QString& caminho);

    // "...": asks for a log file and plots it; cancelled, nothing changes.
    void Escolhe_Arquivo();
    // The log tab's line about the file shown, after a reload of `caminho`.
    void Mostra_Arquivo(const QString& caminho, bool lido);

protected:
    void Constroi(Warning_Exit& janela);
    void Pede_Csv();
    void Pede_Imagem();
    QString Sugestao(const QString& extensao) const;
    bool Conclui(const QString& caminho, const QString& erro);

    VisualizerApp& app_;
    const Modelo_Grafico& modelo_;
    Fabrica fabrica_;
    std::unique_ptr<Draw_Run_Plot> draw_;
};

template <class Ui>
class Janela_Grafico_Form : public Janela_Grafico {
public:
    Janela_Grafico_Form(VisualizerApp& app, const Modelo_Grafico& modelo, Fabrica fabrica);
    ~Janela_Grafico_Form() override;
    Warning_Exit* Janela() override;
    Warning_Exit* Janela_Se_Construida() const override;
    Ui* Form();

private:
    std::unique_ptr<Janela_Form<Warning_Exit, Ui>> tela_;
};

class Janela_Grafico_TQ3 : public Janela_Grafico_Form<Ui_Grafico_TQ3> {
public:
    explicit Janela_Grafico_TQ3(VisualizerApp& app);
};
class Janela_Grafico_TQ4 : public Janela_Grafico_Form<Ui_Grafico_TQ4> {
public:
    explicit Janela_Grafico_TQ4(VisualizerApp& app);
};
class Janela_Grafico_TQ9 : public Janela_Grafico_Form<Ui_Grafico_TQ9> {
public:
    explicit Janela_Grafico_TQ9(VisualizerApp& app);
};
