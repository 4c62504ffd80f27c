/*
 * Fills the TQ4 history window from the statistics the rest of the program keeps: the extremes in
 * Read_Registro_RS485, the two running timers and the time tables of each sensor. Mostra prepares
 * the chart area and the table, then shows the window, while Atualiza copies the current numbers
 * into the widgets. Atualiza may be called at any time, because it returns when the form does not
 * exist yet. The menu actions change nothing here themselves; they pass a reset code to the
 * application object.
 */
#include "screens/Historico_TQ4.h"

#include "Imagem.h"
#include "VisualizerApp.h"
#include "Graficos.h"
#include "graphs/Grafico_Faixas.h"  // the type only: the code is the graph side's
#include "records/Estatisticas.h"
#include "registers/Equipamentos.h"
#include "ui_Historico_V1_0.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <array>
#include <mutex>

using namespace tq::records;

namespace {

// Temperatures are kept in tenths of a degree: 853 becomes "85.3 ºC".
QString Texto_Temperatura(int raw) { return QString::number(raw / 10.0, 'f', 1) + QStringLiteral(" ºC"); }

// An extreme still at its start value was never reached by a reading.
void Mostra_Extremo(QLineEdit* valor, QLineEdit* hora, int extremo, int inicial, double quando) {
    if (extremo == inicial) {
        valor->setText(QStringLiteral("--"));
        hora->setText(QStringLiteral("--:--"));
    } else {
        valor->setText(Texto_Temperatura(extremo));
        hora->setText(VisualizerApp::Convert_Timestemp_Data_Hora(quando));
    }
}

// "1 dia", "2 dias", "0 dias": singular for one only.
QString Quantidade(long long n, const char* singular, const char* plural) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? singular : plural));
}

// A template, so that one body serves any timer with these four members. A timer holding 1, 0, 5
// and 7 reads "1 dia - 0 horas - 5 minutos - 7 seg"; the seconds alone have no singular form.
template <class Timer>
QString Texto_Timer(const Timer& t) {
    return QStringLiteral("%1 - %2 - %3 - %4 seg")
        .arg(Quantidade(t.Dia.load(), "dia", "dias"))
        .arg(Quantidade(t.Horas.load(), "hora", "horas"))
        .arg(Quantidade(t.Minuto.load(), "minuto", "minutos"))
        .arg(t.Segundos.load());
}

void Celula(QTableWidget* tabela, int linha, int coluna, const QString& texto) {
    // A cell has no item until one is set. The first write creates it and hands it to the table,
    // which owns it from then on; later writes change only the text, so the alignment is kept and
    // no item is made per refresh.
    QTableWidgetItem* item = tabela->item(linha, coluna);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        tabela->setItem(linha, coluna, item);
    }
    item->setText(texto);
}

// Must agree with the time tables: Atualiza reads this many consecutive keys from TEMP_OFF on, one
// for each row.
constexpr int LINHAS_FAIXA = 17;  // "OFF", "0-10", ... "150-200"

}  // namespace

Historico_TQ4::Historico_TQ4(VisualizerApp& app) : app_(app) {
    // The three reset connections use the application object as context, so Qt drops them if it is
    // destroyed. The closing Atualiza gives a new window its numbers at once instead of leaving
    // the form's texts until the next refresh.
    tela_.Ao_Construir([this](QMainWindow& janela, Ui_Show_Historico& ui) {
        janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
        VisualizerApp* a = &app_;
        QObject::connect(ui.action_Reset_Temperatura_Minima, &QAction::triggered, a,
                         [a] { a->Reset_Grandeza(EQ_TQ4, 0); });
        QObject::connect(ui.action_Reset_Temperatura_Maxima, &QAction::triggered, a,
                         [a] { a->Reset_Grandeza(EQ_TQ4, 1); });
        QObject::connect(ui.action_Reset_Horimetro_Ventilacao, &QAction::triggered, a,
                         [a] { a->Reset_Grandeza(EQ_TQ4, 2); });
        QObject::connect(ui.action_Fechar, &QAction::triggered, &janela, &QWidget::close);
        Atualiza();
    });
}

Historico_TQ4::~Historico_TQ4() = default;

void Historico_TQ4::Mostra() {
    QMainWindow* janela = Janela();
    Ui_Show_Historico* ui = Ui();
    // A window already open is closed first, so that the show at the end opens it anew.
    janela->close();

    // grafico_ is a QPointer and turns null if its widget is destroyed. It also stays null when
    // the graph code could not be loaded, so each opening tries again until a chart exists.
    if (!grafico_) {
        // Made once; without the graph code its place says why.
        auto* area = ui->Area_TQ4_Faixa_Temp_S1;
        // The cast is unchecked: if the form gives this area a layout, it must be a QGridLayout.
        auto* grade = area->layout() ? static_cast<QGridLayout*>(area->layout()) : new QGridLayout(area);
        grade->setContentsMargins(0, 0, 0, 0);
        QString erro;
        if (Graficos* graficos = app_.Graficos_Carregados(&erro)) {
            // Removes the message left by an earlier failed opening, because the chart takes the
            // same grid cell. Deleting a null pointer does nothing, so the first successful
            // opening needs no test.
            delete falta_grafico_;
            grafico_ = graficos->Faixas(area);
            grade->addWidget(grafico_, 0, 0);
        } else if (!falta_grafico_) {
            // Made once: after further failures the label already in place stays, with the text of
            // the first one.
            falta_grafico_ = new QLabel(erro, area);
            falta_grafico_->setObjectName(QStringLiteral("Falta_Grafico_Faixas"));
            falta_grafico_->setWordWrap(true);
            falta_grafico_->setAlignment(Qt::AlignCenter);
            grade->addWidget(falta_grafico_, 0, 0);
        }
    }

    // Centres the items that exist already; those that Celula creates are centred when they are
    // made.
    QTableWidget* faixas = ui->Relatorio_Temeperatura_X_Tempo;
    for (int linha = 0; linha < faixas->rowCount(); ++linha)
        for (int coluna = 0; coluna < faixas->columnCount(); ++coluna)
            if (QTableWidgetItem* item = faixas->item(linha, coluna))
                item->setTextAlignment(Qt::AlignCenter);
    for (int coluna = 0; coluna < faixas->columnCount(); ++coluna)
        faixas->setColumnWidth(coluna, 160);

    // In the cloud mode the next cycle downloads the gateway's history.
    if (app_.Scan_Equipamento())
        app_.FlagAtualizaDadosFirebase.store(EQ_TQ4);

    janela->show();
}

void Historico_TQ4::Atualiza() {
    Ui_Show_Historico* h = tela_.form_se_construido();
    if (!h)
        return;
    const std::array<QLineEdit*, 4> minimas = {h->lineEdit_TQ4_T_Min_S1, h->lineEdit_TQ4_T_Min_S2,
                                               h->lineEdit_TQ4_T_Min_S3, h->lineEdit_TQ4_T_Min_S4};
    const std::array<QLineEdit*, 4> horas_min = {h->lineEdit_TQ4_Timerstamp_Min_S1, h->lineEdit_TQ4_Timerstamp_Min_S2,
                                                 h->lineEdit_TQ4_Timerstamp_Min_S3, h->lineEdit_TQ4_Timerstamp_Min_S4};
    const std::array<QLineEdit*, 4> maximas = {h->lineEdit_TQ4_T_Max_S1, h->lineEdit_TQ4_T_Max_S2,
                                               h->lineEdit_TQ4_T_Max_S3, h->lineEdit_TQ4_T_Max_S4};
    const std::array<QLineEdit*, 4> horas_max = {h->lineEdit_TQ4_Timerstamp_Max_S1, h->lineEdit_TQ4_Timerstamp_Max_S2,
                                                 h->lineEdit_TQ4_Timerstamp_Max_S3, h->lineEdit_TQ4_Timerstamp_Max_S4};
    // s serves both as index into the four-element arrays and as offset from the first temperature
    // slot, so the sensor constants must run from 0 to 3 and the slots must be consecutive.
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        const Read_Registro& r = Read_Registro_RS485[Read_TQ4_TEMP_S1 + s];
        int minima = 0, maxima = 0;
        double quando_min = 0, quando_max = 0;
        {
            // Each extreme with its own time.
            std::lock_guard<std::mutex> lock(Trava_Extremos());
            // Only the copying is done under the lock; the widgets are written after its release,
            // so whoever updates the extremes does not wait for the screen.
            minima = r.Minima.load();
            maxima = r.Maxima.load();
            quando_min = r.Timestamp_Min.load();
            quando_max = r.Timestamp_Max.load();
        }
        // Read_Registro_Dic supplies the start values that Mostra_Extremo compares with, so a
        // sensor without readings shows dashes.
        Mostra_Extremo(minimas[s], horas_min[s], minima, Read_Registro_Dic.Minima, quando_min);
        Mostra_Extremo(maximas[s], horas_max[s], maxima, Read_Registro_Dic.Maxima, quando_max);
    }
    h->lineEdit_TQ4_Time_RESF->setText(Texto_Timer(TIMER_TQ4_RESF));
    h->lineEdit_TQ4_Timer_Trafo->setText(Texto_Timer(TIMER_TQ4_TRAFO));

    QTableWidget* faixas = h->Relatorio_Temeperatura_X_Tempo;
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        // The tables count seconds and the screen shows hours: 5400 becomes "1.50". Sensor s goes
        // to column s + 1, which leaves column 0 untouched.
        const temp_Dic& tabela = Tabela_TQ4(s);
        for (int linha = 0; linha < LINHAS_FAIXA; ++linha)
            Celula(faixas, linha, s + 1, QString::number(tabela[TEMP_OFF + linha].load() / 3600.0, 'f', 2));
    }
}

QMainWindow* Historico_TQ4::Janela() { return tela_.janela(); }

Ui_Show_Historico* Historico_TQ4::Ui() { return tela_.form(); }
