#pragma once
// The two message windows: the communication error window (asks whether to
// open the communication settings) and the error message window (a text and Ok).

#include "Janela.h"

#include <QMainWindow>
#include <QString>

class Ui_Messagem_error;
class Ui_Mesg_erro_ok;
class VisualizerApp;

class Janela_Erro_Comunicacao {
public:
    explicit Janela_Erro_Comunicacao(VisualizerApp& app);
    ~Janela_Erro_Comunicacao();

    QMainWindow* Janela();
    Ui_Messagem_error* Ui();

    // Show_Tela_Error_Comunicacao: remembers the model whose settings "Yes"
    // opens; `detalhe` (the port or address and the reason of a failed link)
    // goes under the question, and the window grows to hold it.
    void Mostra(int Device, const QString& detalhe = QString());
    void Fecha();

private:
    void Acomoda_Detalhe(QMainWindow& janela, Ui_Messagem_error& ui, const QString& detalhe);

    VisualizerApp& app_;
    Janela_Form<QMainWindow, Ui_Messagem_error> tela_;
    int device_ = 0;
};

class Janela_Erro_Ok {
public:
    Janela_Erro_Ok();
    ~Janela_Erro_Ok();

    QMainWindow* Janela();
    Ui_Mesg_erro_ok* Ui();

    void Texto(const QString& texto);
    void Mostra();

private:
    Janela_Form<QMainWindow, Ui_Mesg_erro_ok> tela_;
    QString texto_;
};
