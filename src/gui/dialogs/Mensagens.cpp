/*
 * Shows the two message windows and reacts to their buttons. Each constructor only registers a
 * callback that sets icons, texts and buttons when tela_ builds the form, so values given earlier
 * wait in device_ or texto_. Mostra then gets the window, and closes and shows it; in the
 * communication window, Yes passes device_ on through a signal of app_.
 */
#include "dialogs/Mensagens.h"

#include "Imagem.h"
#include "VisualizerApp.h"
#include "registers/Equipamentos.h"
#include "ui_Menssagem_error.h"
#include "ui_Msg_Error_ok.h"

#include <QLabel>
#include <QPushButton>

Janela_Erro_Comunicacao::Janela_Erro_Comunicacao(VisualizerApp& app) : app_(app) {
    tela_.Ao_Construir([this](QMainWindow& janela, Ui_Messagem_error& ui) {
        janela.setWindowIcon(Icone_Imagem("../Imagem/logo_oltrix7.gif"));
        ui.label_Imagem->setPixmap(Pixmap_Imagem("../Imagem/warning.png"));
        QObject::connect(ui.pushButton_Error_No, &QPushButton::clicked, &janela, [this] { Fecha(); });
        QObject::connect(ui.pushButton_Error_Yes, &QPushButton::clicked, &janela, [this] {
            // The window closes before the signal goes out, so a directly connected slot runs
            // after the close. device_ is read at the click, so the last Mostra decides which
            // model is passed.
            Fecha();
            emit app_.configuracaoSolicitada(device_);
        });
    });
}

Janela_Erro_Comunicacao::~Janela_Erro_Comunicacao() = default;

void Janela_Erro_Comunicacao::Mostra(int Device, const QString& detalhe) {
    // A value other than the three models becomes 0, and that is what the signal then carries.
    device_ = (Device == EQ_TQ3 || Device == EQ_TQ4 || Device == EQ_TQ9) ? Device : 0;
    QMainWindow* janela = Janela();
    Acomoda_Detalhe(*janela, *Ui(), detalhe);
    // Closing first makes show() act on a hidden window even when it was already open.
    janela->close();
    janela->show();
}

// The detail sits between the question and the buttons; without one the
// window has its plain size.
void Janela_Erro_Comunicacao::Acomoda_Detalhe(QMainWindow& janela, Ui_Messagem_error& ui, const QString& detalhe) {
    constexpr int LARGURA = 282;
    constexpr int TOPO_DETALHE = 80;
    constexpr int TOPO_BOTOES_SEM_DETALHE = 90;
    constexpr int MARGEM = 10;
    constexpr int ABAIXO_DOS_BOTOES = 21;

    QLabel* texto = ui.label_Detalhe;
    texto->setText(detalhe);
    texto->setVisible(!detalhe.isEmpty());
    int topo_botoes = TOPO_BOTOES_SEM_DETALHE;
    if (!detalhe.isEmpty()) {
        const int altura = texto->heightForWidth(texto->width());
        texto->resize(texto->width(), altura);
        // With a detail 40 pixels high the buttons start at 80 + 40 + 10 = 130; if they are 25
        // high, the window becomes 130 + 25 + 21 = 176.
        topo_botoes = TOPO_DETALHE + altura + MARGEM;
    }
    for (QPushButton* botao : {ui.pushButton_Error_Yes, ui.pushButton_Error_No})
        botao->move(botao->x(), topo_botoes);
    const int altura_janela = topo_botoes + ui.pushButton_Error_Yes->height() + ABAIXO_DOS_BOTOES;
    ui.widget_Painel->resize(LARGURA, altura_janela);
    janela.resize(LARGURA, altura_janela);
}

void Janela_Erro_Comunicacao::Fecha() {
    if (QMainWindow* janela = tela_.janela_se_construida())
        janela->close();
}

Janela_Erro_Ok::Janela_Erro_Ok() {
    tela_.Ao_Construir([this](QMainWindow& janela, Ui_Mesg_erro_ok& ui) {
        janela.setWindowIcon(Icone_Imagem("../Imagem/warning.png"));
        ui.label_Imagem->setPixmap(Pixmap_Imagem("../Imagem/warning.png"));
        // A null text means none was given yet, and the label keeps what the form put there.
        if (!texto_.isNull())
            ui.label_Msg->setText(texto_);
        QObject::connect(ui.pushButton_ok, &QPushButton::clicked, &janela, &QWidget::close);
    });
}

Janela_Erro_Ok::~Janela_Erro_Ok() = default;

void Janela_Erro_Ok::Texto(const QString& texto) {
    texto_ = texto;
    // Before the form exists only texto_ changes and the callback applies it later; this call does
    // not build the window.
    if (Ui_Mesg_erro_ok* ui = tela_.form_se_construido())
        ui->label_Msg->setText(texto);
}

void Janela_Erro_Ok::Mostra() {
    QMainWindow* janela = Janela();
    janela->close();
    janela->show();
}

QMainWindow* Janela_Erro_Comunicacao::Janela() { return tela_.janela(); }

Ui_Messagem_error* Janela_Erro_Comunicacao::Ui() { return tela_.form(); }

QMainWindow* Janela_Erro_Ok::Janela() { return tela_.janela(); }

Ui_Mesg_erro_ok* Janela_Erro_Ok::Ui() { return tela_.form(); }
