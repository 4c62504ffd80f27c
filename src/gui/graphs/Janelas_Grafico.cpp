/*
 * Builds a model's graph window and answers its actions. The first call of Janela() has the form
 * made, and Constroi then creates the graph object, puts its two plots on the tabs and connects
 * the controls. Sensor, clear, reload and close controls go through VisualizerApp, which comes
 * back here by Device; the export actions run directly on this object. Later methods reach widgets
 * by object name, so the names in the forms and the strings here must agree. The window holds the
 * plots, so it has to be destroyed before the graph object.
 */
#include "graphs/Janelas_Grafico.h"

#include "Imagem.h"
#include "Pasta_Exportacao.h"
#include "Rotulo_Elidido.h"
#include "VisualizerApp.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "graphs/Exporta_Grafico.h"
#include "records/LogArquivos.h"
#include "ui_Grafico_TQ3.h"
#include "ui_Grafico_TQ4.h"
#include "ui_Grafico_TQ9.h"

#include <qcustomplot.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

// Keeps only a reference to the model, so the model must outlive the window; the rows in
// Leitor_Log.cpp are static and do. Neither the window nor the graph object is made here.
Janela_Grafico::Janela_Grafico(VisualizerApp& app, const Modelo_Grafico& modelo, Fabrica fabrica)
    : app_(app), modelo_(modelo), fabrica_(std::move(fabrica)) {}

Janela_Grafico::~Janela_Grafico() = default;

Draw_Run_Plot& Janela_Grafico::Draw_Run() {
    // Called for its effect: draw_ is null until the window has been built, and building it sets
    // draw_.
    Janela();
    return *draw_;
}

QPushButton* Janela_Grafico::Botao_Sensor(int Sensor, int Opcao) {
    // Sensors count from 1, and each model has its own limit: sensor 4 gives nullptr on the TQ3
    // and a button on the TQ4.
    if (Sensor < 1 || Sensor > modelo_.sensores)
        return nullptr;
    const QString nome =
        (Opcao == 0 ? QStringLiteral("pushButton_Habilita_S%1") : QStringLiteral("pushButton_Log_S%1")).arg(Sensor);
    return Janela()->findChild<QPushButton*>(nome);
}

QCustomPlot* Janela_Grafico::Plot_Mostrado() {
    // Janela() comes first here too, since the next line uses draw_, which exists only once the
    // window is built.
    const auto* abas = Janela()->findChild<QTabWidget*>(QStringLiteral("Escolha_Tela"));
    return abas->currentIndex() == 0 ? draw_->get_scrolling_timestamp_plot_widget() : draw_->Plot_Log();
}

bool Janela_Grafico::Exporta_Csv(const QString& caminho) {
    QCustomPlot* plot = Plot_Mostrado();
    // The shown plot decides which family of curves is exported, so the columns and the time range
    // below come from the same tab.
    const bool ao_vivo = plot == draw_->get_scrolling_timestamp_plot_widget();
    std::vector<exporta_grafico::Coluna> colunas;
    for (int s = 1; s <= modelo_.sensores; ++s) {
        if (!draw_->show_graphic(s))
            continue;
        QCPGraph* curva = ao_vivo ? draw_->timestamp_Sensor(s) : draw_->timestamp_Log(s);
        // A shown sensor with no curve still gets its entry, with a null curve and a made-up name
        // such as "Sensor 4".
        colunas.push_back({curva ? curva->name() : QStringLiteral("Sensor %1").arg(s), curva});
    }
    // The range is read from the axis as it stands now, so zooming or scrolling changes what is
    // exported.
    const QCPRange faixa = plot->xAxis->range();
    return Conclui(caminho,
                   exporta_grafico::Grava_Arquivo(caminho, exporta_grafico::Csv(colunas, faixa.lower, faixa.upper)));
}

bool Janela_Grafico::Exporta_Imagem(const QString& caminho) {
    return Conclui(caminho, exporta_grafico::Grava_Imagem(*Plot_Mostrado(), caminho));
}

// Turns the error text of a writer into the export's result: empty means success, and any other
// text is shown to the user.
bool Janela_Grafico::Conclui(const QString& caminho, const QString& erro) {
    if (erro.isEmpty())
        return true;
    QWidget* janela = Janela();
    const QString nome = QStringLiteral("Mensagem_Exportacao");
    // The box is looked up by name among the window's direct children and used again, so repeated
    // failures rewrite one box instead of piling up several.
    auto* caixa = janela->findChild<QMessageBox*>(nome, Qt::FindDirectChildrenOnly);
    if (!caixa) {
        caixa = new QMessageBox(QMessageBox::Warning, QStringLiteral("Exportar"), QString(), QMessageBox::Ok, janela);
        // Without this name the search above would not find the box at the next failure.
        caixa->setObjectName(nome);
        caixa->setModal(false);  // the plots go on being drawn meanwhile
    }
    // Both texts go in with a single arg call, so a "%2" inside the path is not taken for the
    // place of the error.
    caixa->setText(QStringLiteral("Não foi possível gravar %1:\n%2").arg(QDir::toNativeSeparators(caminho), erro));
    caixa->show();
    caixa->raise();
    return false;
}

// "Grafico_TQ4_20260315_142501.csv" in the export folder (Pasta_Exportacao.h).
QString Janela_Grafico::Sugestao(const QString& extensao) const {
    return Sugestao_Exportacao(QStringLiteral("Grafico_%1_%2.%3")
                                   .arg(QString::fromLatin1(modelo_.nome),
                                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")),
                                        extensao));
}

void Janela_Grafico::Pede_Csv() {
    QString caminho = QFileDialog::getSaveFileName(Janela(), QStringLiteral("Exportar CSV"),
                                                   Sugestao(QStringLiteral("csv")), QStringLiteral("CSV (*.csv)"));
    // The dialog returns an empty path when cancelled; nothing is recorded or written then.
    if (caminho.isEmpty())
        return;
    Exportacao_Usada(caminho);
    // A suffix is added only where none was typed: "medidas" becomes "medidas.csv", while
    // "medidas.txt" stays as it is.
    if (QFileInfo(caminho).suffix().isEmpty())
        caminho += QStringLiteral(".csv");
    Exporta_Csv(caminho);
}

void Janela_Grafico::Pede_Imagem() {
    const QString png = QStringLiteral("PNG (*.png)");
    // Goes in as the preselected filter and comes back as the one the user left selected.
    QString filtro = png;
    QString caminho =
        QFileDialog::getSaveFileName(Janela(), QStringLiteral("Exportar imagem"), Sugestao(QStringLiteral("png")),
                                     png + QStringLiteral(";;PDF (*.pdf)"), &filtro);
    if (caminho.isEmpty())
        return;
    Exportacao_Usada(caminho);
    // The filter counts only for a name without a suffix: "curva" with the PDF filter becomes
    // "curva.pdf". A typed suffix is kept whatever the filter says.
    if (QFileInfo(caminho).suffix().isEmpty())
        caminho += filtro == png ? QStringLiteral(".png") : QStringLiteral(".pdf");
    Exporta_Imagem(caminho);
}

void Janela_Grafico::Escolhe_Arquivo() {
    Draw_Run_Plot& draw = Draw_Run();
    // Starts in the folder of the graph's current log path, and falls back to the general log
    // folder when that path has no folder or the folder is gone.
    QString pasta = QString::fromStdString(draw.pathfileSerial.parent_path().u8string());
    if (pasta.isEmpty() || !QDir(pasta).exists())
        pasta = QString::fromStdString(tq::records::Pasta_Log().u8string());
    const QString modelo = QString::fromLatin1(modelo_.nome);
    // Both "%1" are replaced by the one argument, which gives "Log do TQ4 (*.TQ4)" for the TQ4.
    const QString arquivo =
        QFileDialog::getOpenFileName(Janela(), QStringLiteral("Abrir log de temperatura"), pasta,
                                     QStringLiteral("Log do %1 (*.%1);;Todos os arquivos (*)").arg(modelo));
    if (arquivo.isEmpty())
        return;
    Console_Line(arquivo.toStdString());
    // The path must be set before the click, because clickMethod is given only the method and no
    // file.
    draw.Set_path(arquivo);
    draw.clickMethod(COM_RS485);
}

// Runs at each arquivoLido signal. After a failed read, the text gives the reason for `caminho`
// and also names the file whose curves are still on the plot, if there is one.
void Janela_Grafico::Mostra_Arquivo(const QString& caminho, bool lido) {
    auto* rotulo = Janela()->findChild<Rotulo_Elidido*>(QStringLiteral("label_Arquivo_Log"));
    if (!rotulo)
        return;
    const QString mostrado = QString::fromStdString(draw_->Arquivo_Mostrado().u8string());
    QString texto;
    if (lido) {
        texto = mostrado.isEmpty() ? QStringLiteral("Nenhum arquivo lido.")
                                   : QStringLiteral("Arquivo: ") + QDir::toNativeSeparators(mostrado);
    } else {
        // An empty path would leave a hole in the sentence, so it is written as a pair of quotes.
        const QString nome = QDir::toNativeSeparators(caminho);
        texto = caminho.isEmpty() || !QFileInfo::exists(caminho)
                    ? QStringLiteral("O arquivo %1 não existe").arg(caminho.isEmpty() ? QStringLiteral("\"\"") : nome)
                    : QStringLiteral("Não foi possível ler %1").arg(nome);
        // Appended as a separate text, so that "%" signs in the first path cannot disturb the
        // filling in of the second.
        texto += mostrado.isEmpty() ? QStringLiteral(".")
                                    : QStringLiteral("; o gráfico mostra %1.").arg(QDir::toNativeSeparators(mostrado));
    }
    rotulo->Texto(texto);
}

// Runs once, while the form is being built, and works on the window it is given. The graph object
// has to exist before the areas, the signal and the close hook below can use it.
void Janela_Grafico::Constroi(Warning_Exit& janela) {
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    janela.setWindowTitle(QString::fromUtf8(modelo_.titulo));
    // Narrow margins: the row of buttons fits the window's width with larger fonts too.
    for (QLayout* l : janela.centralWidget()->findChildren<QLayout*>()) {
        l->setContentsMargins(2, 2, 2, 2);
        l->setSpacing(4);
    }
    janela.centralWidget()->layout()->setContentsMargins(2, 2, 2, 2);
    janela.resize(modelo_.largura, 480);
    draw_ = fabrica_(app_.Link());
    // Captures the controller's address and the device code by value, so the callback does not
    // depend on this object.
    draw_->Leituras_Visiveis = [app = &app_, device = modelo_.Device] { return app->Leituras_Visiveis(device); };

    const QString nome = QString::fromLatin1(modelo_.nome);
    // Finds the area by prefix and model name, such as "Area_Log_TQ9". Adding the plot to the
    // layout makes it a child of that area, so the window deletes it.
    auto area = [&](const QString& prefixo, QWidget* plot) {
        QWidget* w = janela.findChild<QWidget*>(prefixo + nome);
        auto* grade = new QGridLayout(w);
        grade->setContentsMargins(0, 0, 0, 0);
        grade->addWidget(plot, 0, 0);
    };
    area(QStringLiteral("Area_Online_"), draw_->get_scrolling_timestamp_plot_widget());
    area(QStringLiteral("Area_Log_"), draw_->PlotGraphic());
    if (auto* rotulo = janela.findChild<Rotulo_Elidido*>(QStringLiteral("label_Arquivo_Log"))) {
        rotulo->Modo(Qt::ElideMiddle);
        rotulo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        rotulo->Texto(QStringLiteral("Nenhum arquivo lido: “Atualizar” lê o log do relé, “...” abre outro arquivo."));
    }
    // The window is the receiver, so the connection ends with it and the lambda cannot run on a
    // destroyed label.
    QObject::connect(draw_.get(), &Draw_Run_Plot::arquivoLido, &janela,
                     [this](const QString& caminho, bool lido) { Mostra_Arquivo(caminho, lido); });
    // Plot_Mostrado takes index 0 as the live plot, so the order of the tabs in the form matters.
    janela.findChild<QTabWidget*>(QStringLiteral("Escolha_Tela"))->setCurrentIndex(0);

    VisualizerApp* app = &app_;
    const int Device = modelo_.Device;
    auto botao = [&](const QString& n) { return janela.findChild<QPushButton*>(n); };
    for (int s = 1; s <= modelo_.sensores; ++s) {
        // Device and sensor are captured by value, so each button keeps its own number after the
        // loop ends. The last argument tells the handler which tab was pressed: 0 live, 1 log.
        QObject::connect(botao(QStringLiteral("pushButton_Habilita_S%1").arg(s)), &QPushButton::clicked, app,
                         [app, Device, s] { app->Habilita_Sensor(Device, s, 0); });
        QObject::connect(botao(QStringLiteral("pushButton_Log_S%1").arg(s)), &QPushButton::clicked, app,
                         [app, Device, s] { app->Habilita_Sensor(Device, s, 1); });
    }
    QObject::connect(botao(QStringLiteral("pushButton_Clear_Grafico")), &QPushButton::clicked, app,
                     [app, Device] { app->Clear_Graphic(Device, 0); });
    QObject::connect(botao(QStringLiteral("pushButton_Clear_Log")), &QPushButton::clicked, app,
                     [app, Device] { app->Clear_Graphic(Device, 1); });
    QObject::connect(botao(QStringLiteral("pushButton_Atualizar")), &QPushButton::clicked, app,
                     [app, Device] { app->Atualizar_Log_TQ(Device); });
    QObject::connect(botao(QStringLiteral("pushButton_Browse")), &QPushButton::clicked, app,
                     [app, Device] { app->Select_file(Device); });
    QObject::connect(janela.findChild<QAction*>(QStringLiteral("actionFechar")), &QAction::triggered, app,
                     [app, Device] { app->Close_Draw_TQ(Device); });
    // Exports need nothing from the controller, so they run here with the window as receiver.
    QObject::connect(janela.findChild<QAction*>(QStringLiteral("actionExportar_CSV")), &QAction::triggered, &janela,
                     [this] { Pede_Csv(); });
    QObject::connect(janela.findChild<QAction*>(QStringLiteral("actionExportar_Imagem")), &QAction::triggered, &janela,
                     [this] { Pede_Imagem(); });

    Draw_Run_Plot* draw = draw_.get();
    // Stops the live drawing if it is running. The hook holds a plain pointer, which stays valid
    // because the graph object is destroyed after the window.
    janela.Ao_Fechar = [draw] {
        if (draw->StartStopGraphic())
            draw->StartStopGraphic(false);
    };
}

template <class Ui>
Janela_Grafico_Form<Ui>::Janela_Grafico_Form(VisualizerApp& app, const Modelo_Grafico& modelo, Fabrica fabrica)
    : Janela_Grafico(app, modelo, std::move(fabrica)), tela_(std::make_unique<Janela_Form<Warning_Exit, Ui>>()) {
    // Only registers what to do when the window is built; the base part, with its model and
    // factory, is already complete by then.
    tela_->Ao_Construir([this](Warning_Exit& janela, Ui&) { Constroi(janela); });
}

template <class Ui>
Janela_Grafico_Form<Ui>::~Janela_Grafico_Form() {
    // The plots live in the window: the window goes first, then the graph object.
    tela_.reset();
    // The close hook and the plot widgets refer to this object or belong to the window, so it may
    // go only now.
    draw_.reset();
}

template <class Ui>
Warning_Exit* Janela_Grafico_Form<Ui>::Janela() {
    return tela_->janela();
}

template <class Ui>
Warning_Exit* Janela_Grafico_Form<Ui>::Janela_Se_Construida() const {
    return tela_->janela_se_construida();
}

template <class Ui>
Ui* Janela_Grafico_Form<Ui>::Form() {
    return tela_->form();
}

// The template's bodies are in this .cpp, so every form type in use must be instantiated here; a
// further model needs its own line.
template class Janela_Grafico_Form<Ui_Grafico_TQ3>;
template class Janela_Grafico_Form<Ui_Grafico_TQ4>;
template class Janela_Grafico_Form<Ui_Grafico_TQ9>;

// The factory fixes the concrete graph class. VisualizerApp::Draw_Run_TQ3 casts to that class
// without a check, so the two must change together; the same holds for the TQ4 and TQ9.
Janela_Grafico_TQ3::Janela_Grafico_TQ3(VisualizerApp& app)
    : Janela_Grafico_Form(app, Modelo_Grafico_TQ3(),
                          [](Supervisorio_Modbus& l) { return std::make_unique<Draw_Run_TQ3_Plot>(l); }) {}
Janela_Grafico_TQ4::Janela_Grafico_TQ4(VisualizerApp& app)
    : Janela_Grafico_Form(app, Modelo_Grafico_TQ4(),
                          [](Supervisorio_Modbus& l) { return std::make_unique<Draw_Run_TQ4_Plot>(l); }) {}
Janela_Grafico_TQ9::Janela_Grafico_TQ9(VisualizerApp& app)
    : Janela_Grafico_Form(app, Modelo_Grafico_TQ9(),
                          [](Supervisorio_Modbus& l) { return std::make_unique<Draw_Run_TQ9_Plot>(l); }) {}
