/*
 * Builds the TQ9 relay's window, wires its controls to the application and redraws it from the
 * shared table of registers read. Constroi runs first, since the LED painter, status bar and
 * connections it makes are used by the rest. On each redraw Atualiza advances the sensor cycle and
 * hands over to Redesenha, which either blanks the screen through Sem_Leitura or paints the
 * sensor, the LEDs and just the tabs on view. em_linha_ ties the indicator to the readings:
 * Mostra_Online sets it, Atualiza requires it and Sem_Leitura clears it. Operator changes travel
 * the other way, from widget signals to the application.
 */
#include "screens/Tela_TQ9.h"

#include "VisualizerApp.h"
#include "registers/Equipamentos.h"
#include "relay/Altera_Valor.h"
#include "ui_Display_TQ9_V1_0.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

#include <cstdlib>
#include <utility>

using tela::Bits;
using tela::Lido;
using tela::Valor;

namespace {

// 511 is 2^9 - 1, so bits 0 to 8 are set. Masking with it ignores higher bits of a status
// register.
constexpr int TODOS = 511;  // bits of the nine sensors
// Temperature registers hold tenths of a degree plus 1000, which keeps negative temperatures
// positive in the table: 1235 is 23.5 degrees and 877 is -12.3. Subtract it before display or
// before positioning a slider.
constexpr int OFFSET = 1000;

// Test the stored state against 0 and nothing else: Status_Sensores stores a check state (0 or 2),
// while Aba_Temperaturas stores the sensor's bit of the relay's mask.
bool Habilitado(int s) { return STATUS_SENSOR_TQ9[s].load() != 0; }

// Value tabs and LED pages, by index.
enum Aba { ABA_TEMPERATURAS = 0, ABA_ALARME = 1, ABA_DESLIGAMENTO = 2, ABA_VENTILACAO = 3 };

// The front panel's two displays for a temperature in tenths of a degree: the
// whole degrees truncated toward zero ("-0" between -1 and 0 degrees) and the
// tenth digit, so that -12.3 reads "-12" and "3".
std::pair<QString, QString> Digitos_Display(int decimos) {
    // Integer division drops the sign when the result is 0: -5 / 10 gives 0, so the next line
    // restores it as "-0" and the panel reads "-0" and "5".
    const int inteiro = decimos / 10;
    const QString texto = (decimos < 0 && inteiro == 0) ? QStringLiteral("-0") : QString::number(inteiro);
    // The remainder takes the sign of the dividend (-123 % 10 is -3), hence the absolute value.
    return {texto, QString::number(std::abs(decimos % 10))};
}

}  // namespace

Tela_TQ9::Tela_TQ9(VisualizerApp& app) : Tela_Rele_Form(app, EQ_TQ9) {}
Tela_TQ9::~Tela_TQ9() = default;

// Finds one widget per sensor by object name, putting s + 1 in place of %1: index 0 is the widget
// ending in 1. findChild gives null for a name or type the form lacks, and callers use the entries
// directly, so formats must match the form's names. Each call searches the window again; nothing
// is cached.
template <class T>
std::array<T*, Tela_TQ9::SENSORES> Tela_TQ9::Lista(const char* formato) {
    std::array<T*, SENSORES> lista{};
    QMainWindow* janela = Janela();
    for (int s = 0; s < SENSORES; ++s)
        lista[s] = janela->findChild<T*>(QString::fromLatin1(formato).arg(s + 1));
    return lista;
}

void Tela_TQ9::Constroi(QMainWindow& janela, Ui_Show_TQ9& ui) {
    // Comes first because the LED loop below, Controle_Start and the redraws all paint through
    // led_.
    led_.emplace();
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    Pixmap_Ao_Mostrar(ui.Imagem_TQ9, "TQ9.png");
    ui.label_Imagem_Warning_TQ9->setPixmap(Pixmap_Imagem("warning3.png"));
    // Puts out every LED by name prefix. The scan LED shares that prefix, so it must get its real
    // state after the loop.
    for (QLabel* l : janela.findChildren<QLabel*>())
        if (l->objectName().startsWith(QLatin1String("Imagem_Led_TQ9_")))
            (*led_)(l, false);
    (*led_)(ui.Imagem_Led_TQ9_Scan, app_.Varrendo(EQ_TQ9));

    labels_ = std::make_unique<Label_divers_TQ>(&janela);
    const Label_divers_TQ& l = *labels_;
    online_ = Barra_Status(janela, ui.statusBar_TQ9, QStringLiteral("TQ9"),
                           {{l.label_Status_ATA, "ATA"},
                            {l.label_Status_Pre_DTA, "Pre_DTA"},
                            {l.label_Status_DTA, "DTA"},
                            {l.label_Status_Falha, "Falha"},
                            {l.label_Status_TAR1, "TAR1"},
                            {l.label_Status_TAR2, "TAR2"}});

    Conecta(janela, ui);

    // The state a window built at start would have reached by now.
    if (app_.Set_Scan_Equipamento_TQ9()) {
        // Same order as in normal running: Mostra_Online settles em_linha_, and Redesenha then
        // uses it to choose between readings and the blank screen.
        Controle_Start(true);
        Mostra_Online(true);
        Redesenha(sensor_mostrado_, em_linha_);
        app_.Atualiza_Estatistica(EQ_TQ9);
    }
}

// Lambdas capture the sensor and group numbers by value, as the loop variables are gone when the
// signals fire. Apart from the close action, the application object is the receiver.
void Tela_TQ9::Conecta(QMainWindow& janela, Ui_Show_TQ9& ui) {
    VisualizerApp* app = &app_;
    QObject::connect(ui.pushButtonStart_TQ9, &QPushButton::clicked, app, [app] { app->Start_Stop_Device(EQ_TQ9); });
    QObject::connect(ui.action_Status, &QAction::triggered, app, &VisualizerApp::Show_Tela_TQ9_Status);
    QObject::connect(ui.action_Mapa, &QAction::triggered, app, &VisualizerApp::Show_Mapa_TQ9);
    QObject::connect(ui.actionGrafico_TQ9, &QAction::triggered, app, [app] { app->Abre_Grafico_TQ(EQ_TQ9); });
    QObject::connect(ui.actionAlarmes, &QAction::triggered, app, [app] { app->Show_Alarmes(EQ_TQ9); });
    QObject::connect(ui.actionComunicao_TQ9, &QAction::triggered, app, [app] { app->Show_Tela_Configuracao(EQ_TQ9); });
    QObject::connect(ui.actionHome_Page, &QAction::triggered, app, &VisualizerApp::Abre_Web_site);
    QObject::connect(ui.actionSobre, &QAction::triggered, app, [app] { app->Sobre_Equipamento(EQ_TQ9); });
    QObject::connect(ui.action_Fechar, &QAction::triggered, &janela, &QWidget::close);
    QObject::connect(ui.action_Monitor, &QAction::triggered, app, &VisualizerApp::Show_Monitor);
    QObject::connect(ui.pushButton_TQ9_RESF_GR1, &QPushButton::clicked, app,
                     [app] { app->Set_Ventilacao_Forcada(EQ_TQ9, 1); });
    QObject::connect(ui.pushButton_TQ9_RESF_GR2, &QPushButton::clicked, app,
                     [app] { app->Set_Ventilacao_Forcada(EQ_TQ9, 2); });

    // clicked is raised by the operator and not by setChecked, so the redraw can tick these boxes
    // from the relay's mask without sending an enable command back.
    for (QCheckBox* caixa : Lista<QCheckBox>("checkBox_TQ9_Enable_S%1"))
        QObject::connect(caixa, &QCheckBox::clicked, app, &VisualizerApp::Status_Sensores_TQ9);
    const auto simulador = Lista<QCheckBox>("checkBox_TQ9_S%1");
    const auto sliders = Lista<QSlider>("verticalSlider_TQ9_S%1");
    for (int s = 0; s < SENSORES; ++s) {
        // stateChanged, unlike clicked, also fires for setChecked. Status_Sensores relies on this:
        // clearing the box of a disabled sensor runs Desabilita_Slider, which stops the
        // simulation.
        QObject::connect(simulador[s], &QCheckBox::stateChanged, app, [this, s] { Desabilita_Slider(s); });
        QObject::connect(sliders[s], &QSlider::valueChanged, app,
                         [app, s](int v) { app->Simula_Temperatura(EQ_TQ9, s, v); });
    }

    const auto ata = Lista<QDoubleSpinBox>("doubleSpinBox_TQ9_ATA_S%1");
    const auto dta = Lista<QDoubleSpinBox>("doubleSpinBox_TQ9_DTA_S%1");
    const auto tar1 = Lista<QDoubleSpinBox>("doubleSpinBox_TQ9_TAR1_S%1");
    const auto tar2 = Lista<QDoubleSpinBox>("doubleSpinBox_TQ9_TAR2_S%1");
    for (int s = 0; s < SENSORES; ++s) {
        // Each set-point field has two steps: a change calls the Selec_ method, and the end of the
        // edit (Enter or loss of focus) calls the Grava_ method. The redraw's own setValue also
        // counts as a change, which is why Aba_Setpoints clears the Write mark afterwards.
        tela::Ao_Mudar(ata[s], app, [app, s] { app->Selec_Config_Alarme(EQ_TQ9, s); });
        QObject::connect(ata[s], &QAbstractSpinBox::editingFinished, app,
                         [app, s] { app->Grava_Alteracao_Alarme(EQ_TQ9, s); });
        tela::Ao_Mudar(dta[s], app, [app, s] { app->Selec_Config_Desligamento(EQ_TQ9, s); });
        QObject::connect(dta[s], &QAbstractSpinBox::editingFinished, app,
                         [app, s] { app->Grava_Alteracao_Desligamento(EQ_TQ9, s); });
        for (int grupo : {1, 2}) {
            QDoubleSpinBox* campo = grupo == 1 ? tar1[s] : tar2[s];
            tela::Ao_Mudar(campo, app, [app, s, grupo] { app->Selec_Config_Ventilacao(EQ_TQ9, s, grupo); });
            QObject::connect(campo, &QAbstractSpinBox::editingFinished, app,
                             [app, s, grupo] { app->Grava_Alteracao_Ventilacao(EQ_TQ9, s, grupo); });
        }
    }
    tela::Ao_Mudar(ui.doubleSpinBox_TQ9_HDA, app, [app] { app->Selec_Config_Histerese_ATA(EQ_TQ9); });
    QObject::connect(ui.doubleSpinBox_TQ9_HDA, &QAbstractSpinBox::editingFinished, app,
                     [app] { app->Grava_Alteracao_Histerese_ATA(EQ_TQ9); });
    tela::Ao_Mudar(ui.spinBox_TQ9_TRD, app, [app] { app->Selec_Config_Tempo_DTA(EQ_TQ9); });
    QObject::connect(ui.spinBox_TQ9_TRD, &QAbstractSpinBox::editingFinished, app,
                     [app] { app->Grava_Alteracao_Tempo_DTA(EQ_TQ9); });
    tela::Ao_Mudar(ui.doubleSpinBox_TQ9_HDR, app, [app] { app->Selec_Config_Histerese_TAR(EQ_TQ9); });
    QObject::connect(ui.doubleSpinBox_TQ9_HDR, &QAbstractSpinBox::editingFinished, app,
                     [app] { app->Grava_Alteracao_Histerese_TAR(EQ_TQ9); });
}

void Tela_TQ9::Mostra() {
    QMainWindow* janela = Janela();
    // The window is shown again below, so it must not be set to delete itself on close.
    janela->close();
    // With no general scan running, the three TQ relays are taken out of the scan and the button
    // goes back to "Start". Otherwise the button follows this relay's own scan state.
    if (!app_.Scan_Equipamento()) {
        app_.Set_Scan_Equipamento_TQ3(false);
        app_.Set_Scan_Equipamento_TQ4(false);
        app_.Set_Scan_Equipamento_TQ9(false);
        Desabilita_leitura_TQ9(false);
        Controle_Start(false);
    } else {
        Controle_Start(app_.Set_Scan_Equipamento_TQ9());
    }
    janela->show();
}

void Tela_TQ9::Controle_Start(bool em_scan) {
    Ui_Show_TQ9* ui = Ui_Se_Construido();
    if (!ui)
        return;
    // The button names the action a click will take, the opposite of the current state. The LED
    // asks Varrendo instead of using em_scan.
    ui->pushButtonStart_TQ9->setText(em_scan ? QStringLiteral("Stop") : QStringLiteral("Start"));
    (*led_)(ui->Imagem_Led_TQ9_Scan, app_.Varrendo(EQ_TQ9));
}

// "On Line" while the relay is in the scan and answers.
// A relay in the scan that is not on line shows nothing of it as a reading from
// the moment its indicator says so, and until it says "On Line" again.
void Tela_TQ9::Mostra_Online(bool em_scan) {
    // The previous state is kept to detect the change from off line to on line. Only that change
    // requests a redraw; a relay that stays on line does not request one at every call.
    const bool antes = em_linha_;
    em_linha_ = em_scan && app_.Rele_Responde(EQ_TQ9);
    Indicador_Online(online_, em_linha_);
    // Out of the scan em_linha_ is false too, but nothing is blanked here: Atualiza has its own
    // branch for that case, which may show simulated values.
    if (em_scan && !em_linha_)
        Sem_Leitura();
    else if (em_linha_ && !antes)
        Atualiza_Equipamento[Indice_Atualiza(EQ_TQ9)] = true;  // its readings at the next redraw
}

// ---- redraw ------------------------------------------------------------------------

void Tela_TQ9::Atualiza() {
    Ui_Show_TQ9* ui = Ui_Se_Construido();
    if (ui)
        (*led_)(ui->Imagem_Led_TQ9_Scan, app_.Varrendo(EQ_TQ9));
    if (!app_.Set_Scan_Equipamento_TQ9()) {
        // Out of the scan there is no reading to show: the boxes and LEDs hold
        // only what the table has, which out of the scan is the simulator's.
        if (ui) {
            for (QLCDNumber* lcd : {ui->Display_TQ9, ui->Display_TQ9_Dec, ui->Display_TQ9_Sen})
                lcd->display(QStringLiteral("---"));
            // The set-point tabs are not touched out of the scan; just the temperatures tab and
            // the LED row on view are repainted.
            Leds_E_Status(false);
            if (ui->tabWidget_TQ9_Indicao->currentIndex() == ABA_TEMPERATURAS)
                Aba_Temperaturas();
            Leds_Da_Aba();
        }
        return;
    }
    // One look at the relay's state for the whole redraw; its readings are
    // shown only beside "On Line" (the indicator follows every third tick).
    const bool em_linha = em_linha_ && app_.Rele_Responde(EQ_TQ9);
    // The cycle advances even when the relay is off line or the window is not built. Both the
    // indicator's state and a fresh answer are required above, so a relay that stops answering is
    // blanked at once, while one that returns waits for the indicator.
    sensor_mostrado_ = Avanca_Ciclo();
    Redesenha(sensor_mostrado_, em_linha);
    app_.Atualiza_Estatistica(EQ_TQ9);
}

// Positions 1 to 8 of the counter stand for the first eight sensors and position 0 for the ninth.
// With only sensors 1 and 3 enabled, successive calls give 0, then 2 (position 2 skipped), then -1
// as positions 4 to 8 are skipped and the disabled ninth resets the counter.
int Tela_TQ9::Avanca_Ciclo() {
    int& cont = app_.cont_Scan_TQ9;
    ++cont;
    // One ascending pass is enough for a run of disabled sensors: each skip lands on k + 1, which
    // the next turn tests.
    for (int k = 1; k <= 8; ++k)
        if (!Habilitado(k - 1) && cont % SENSORES == k)
            ++cont;
    if (!Habilitado(SENSOR9) && cont % SENSORES == 0)
        cont = 0;
    const int posicao = cont % SENSORES;
    if (posicao >= 1)
        return posicao - 1;
    // Position 0 with a nonzero counter means a full turn reached the ninth sensor. A counter
    // already reset to 0 means that sensor is disabled.
    if (cont != 0) {
        cont = 0;
        return SENSOR9;
    }
    return -1;  // nothing shown on this redraw
}

void Tela_TQ9::Redesenha(int sensor, bool em_linha) {
    Ui_Show_TQ9* ui = Ui_Se_Construido();
    if (!ui)
        return;
    if (!em_linha) {
        Sem_Leitura();
        return;
    }
    // With -1 the displays keep the sensor shown before.
    if (sensor >= 0)
        Mostra_Sensor(sensor);

    // A sensor mask of 0 read from the relay leaves them as they are.
    if (!Lido(Read_TQ9_ST_SEN) || Valor(Read_TQ9_ST_SEN) != 0)
        Leds_E_Status(false);
    Atualiza_Linha_Temperatura();
}

// The general LEDs and the status boxes from the status registers read; the
// failure LED also lit for `sem_resposta`.
void Tela_TQ9::Leds_E_Status(bool sem_resposta) {
    // Bits outside the nine sensors do not light the ATA, DTA and failure LEDs, while TAR1 and
    // TAR2 light for any nonzero value.
    Ui_Show_TQ9* ui = Ui();
    const tela::Leds& led = *led_;
    led(ui->Imagem_Led_TQ9_ATA, (Bits(Read_TQ9_ST_ATA) & TODOS) != 0);
    led(ui->Imagem_Led_TQ9_DTA, (Bits(Read_TQ9_ST_DTA) & TODOS) != 0);
    led(ui->Imagem_Led_TQ9_Fail, (Bits(Read_TQ9_ST_FALHA) & TODOS) != 0 || sem_resposta);
    led(ui->Imagem_Led_TQ9_TAR1, Bits(Read_TQ9_ST_TAR1) != 0);
    led(ui->Imagem_Led_TQ9_TAR2, Bits(Read_TQ9_ST_TAR2) != 0);
    QMainWindow* janela = Janela();
    const std::pair<const char*, int> caixas[] = {
        {"lineEdit_TQ9_Status_ATA", Read_TQ9_ST_ATA},         {"lineEdit_TQ9_Status_DTA", Read_TQ9_ST_DTA},
        {"lineEdit_TQ9_Status_Pre_DTA", Read_TQ9_ST_PRE_DES}, {"lineEdit_TQ9_Status_Falha", Read_TQ9_ST_FALHA},
        {"lineEdit_TQ9_Status_TAR1", Read_TQ9_ST_TAR1},       {"lineEdit_TQ9_Status_TAR2", Read_TQ9_ST_TAR2},
    };
    for (const auto& [nome, slot] : caixas)
        janela->findChild<QLineEdit*>(QString::fromLatin1(nome))->setText(tela::Texto_Status(slot, TODOS));
}

// Whole degrees, the tenths and the sensor's number; "---" for a sensor whose
// temperature holds no reading.
void Tela_TQ9::Mostra_Sensor(int Sensor) {
    Ui_Show_TQ9* ui = Ui();
    // Set before the reading is checked, so "---" still appears beside the number of the sensor it
    // belongs to.
    ui->Display_TQ9_Sen->display(Sensor + 1);
    const int slot = Read_TQ9_TEMP_S1 + Sensor;
    if (!Lido(slot)) {
        ui->Display_TQ9->display(QStringLiteral("---"));
        ui->Display_TQ9_Dec->display(QStringLiteral("-"));
        return;
    }
    // A raw 877 becomes -123 tenths, shown as "-12" and "3".
    const auto [inteiro, decimo] = Digitos_Display(Valor(slot) - OFFSET);
    ui->Display_TQ9->display(inteiro);
    ui->Display_TQ9_Dec->display(decimo);
}

void Tela_TQ9::Atualiza_Linha_Temperatura() {
    Ui_Show_TQ9* ui = Ui_Se_Construido();
    if (!ui)
        return;
    // Hidden tabs are not refreshed; they catch up at the first redraw after being selected. The
    // enable states therefore follow the relay's mask only while the temperatures tab is on view.
    const int aba = ui->tabWidget_TQ9_Indicao->currentIndex();
    if (aba == ABA_TEMPERATURAS)
        Aba_Temperaturas();
    else
        Aba_Setpoints(aba);
    Leds_Da_Aba();
}

// The LED row of the signalling tab on view.
void Tela_TQ9::Leds_Da_Aba() {
    // The indexes must match the tab order in the form. The countdown row (1) comes before the
    // trip row (2), unlike the order of the Aba values.
    switch (Ui()->tabWidget_Sinalizador->currentIndex()) {
    case 0:
        Sinaliza_Led_Alarme();
        break;
    case 1:
        Sinaliza_Led_Cont_Desligamento();
        break;
    case 2:
        Sinaliza_Led_Desligamento();
        break;
    case 3:
        Sinaliza_Led_Falha();
        break;
    case 4:
        Sinaliza_Led_Ventilacao_GR1();
        break;
    case 5:
        Sinaliza_Led_Ventilacao_GR2();
        break;
    default:
        break;
    }
}

void Tela_TQ9::Aba_Temperaturas() {
    const auto habilita = Lista<QCheckBox>("checkBox_TQ9_Enable_S%1");
    const auto caixas = Lista<QLineEdit>("lineEdit_TQ9_Temp_S%1");
    const bool mascara_lida = Lido(Read_TQ9_ST_SEN);
    const int mascara = Valor(Read_TQ9_ST_SEN);
    // Ventilation counts as well as alarm and trip, so a sensor that has only started a fan group
    // also turns its box red.
    const int atuado = Bits(Read_TQ9_ST_ATA) | Bits(Read_TQ9_ST_DTA) | Bits(Read_TQ9_ST_TAR1) | Bits(Read_TQ9_ST_TAR2);
    const int falha = Bits(Read_TQ9_ST_FALHA);
    for (int s = 0; s < SENSORES; ++s) {
        // Until a mask has been read, the enables keep their present state instead of being taken
        // as all disabled.
        if (mascara_lida)
            STATUS_SENSOR_TQ9[s].store(mascara & Bit_Sensor(s));
        habilita[s]->setChecked(Habilitado(s));
        caixas[s]->setEnabled(Habilitado(s));
        // Disabled wins over failure, and failure over actuation: a failed sensor with its alarm
        // bit set shows the failure text in yellow, not a red temperature.
        if (!Habilitado(s)) {
            caixas[s]->setStyleSheet(tela::BRANCO_NO_PRETO);
            caixas[s]->setText(QStringLiteral("---"));
        } else if (falha & Bit_Sensor(s)) {
            caixas[s]->setStyleSheet(tela::AMARELO_NO_PRETO);
            caixas[s]->setText(QString::fromUtf8(Registro_Falha_TQ));
        } else {
            caixas[s]->setStyleSheet((atuado & Bit_Sensor(s)) ? tela::BRANCO_NO_VERMELHO : tela::BRANCO_NO_PRETO);
            caixas[s]->setText(tela::Texto_Temperatura_Slot(EQ_TQ9, Read_TQ9_TEMP_S1 + s));
        }
    }

    Ui_Show_TQ9* ui = Ui();
    // -1 stands for a register not yet read. It fails the range test below, as does a value above
    // 3, and the buttons keep their text.
    const int resf = Lido(Read_TQ9_RESF) ? Valor(Read_TQ9_RESF) : -1;
    if (resf >= 0 && resf <= 3) {
        // Bit 0 belongs to group 1 and bit 1 to group 2. A value of 1 puts the OFF message on the
        // first button and the ON message on the second.
        ui->pushButton_TQ9_RESF_GR1->setText(QString::fromUtf8((resf & 1) ? Mensagem_GR1_OFF : Mensagem_GR1_ON));
        ui->pushButton_TQ9_RESF_GR2->setText(QString::fromUtf8((resf & 2) ? Mensagem_GR2_OFF : Mensagem_GR2_ON));
    }
}

// The fields of one set-point tab follow the relay unless being edited;
// setting a field clears its mark.
void Tela_TQ9::Aba_Setpoints(int aba) {
    Ui_Show_TQ9* ui = Ui();
    // The order matters: setValue can raise the change signal that marks the field as edited, so
    // the mark is cleared after it. Cleared before, the relay's own value would look like an
    // operator's edit.
    const auto segue = [](int slot, auto* campo, double valor) {
        if (!tela::Campo_Livre(slot))
            return;
        campo->setValue(valor);
        Read_Registro_RS485[slot].Write.store(false);
    };
    const auto graus = [](int slot) { return Raw_Para_Graus(EQ_TQ9, Valor(slot)); };
    if (aba == ABA_ALARME) {
        const auto ata = Lista<QDoubleSpinBox>("doubleSpinBox_TQ9_ATA_S%1");
        for (int s = 0; s < SENSORES; ++s)
            segue(Read_TQ9_ATA_S1 + s, ata[s], graus(Read_TQ9_ATA_S1 + s));
        // The hysteresis is a difference, not a temperature, and has its own conversion.
        segue(Read_TQ9_HDA, ui->doubleSpinBox_TQ9_HDA, Raw_Para_Histerese(Valor(Read_TQ9_HDA)));
    } else if (aba == ABA_DESLIGAMENTO) {
        const auto dta = Lista<QDoubleSpinBox>("doubleSpinBox_TQ9_DTA_S%1");
        for (int s = 0; s < SENSORES; ++s)
            segue(Read_TQ9_DTA_S1 + s, dta[s], graus(Read_TQ9_DTA_S1 + s));
        // Written out apart from segue because this field takes the register's whole number, with
        // no conversion to degrees.
        if (tela::Campo_Livre(Read_TQ9_TRD)) {
            ui->spinBox_TQ9_TRD->setValue(Valor(Read_TQ9_TRD));
            Read_Registro_RS485[Read_TQ9_TRD].Write.store(false);
        }
    } else if (aba == ABA_VENTILACAO) {
        const auto tar1 = Lista<QDoubleSpinBox>("doubleSpinBox_TQ9_TAR1_S%1");
        const auto tar2 = Lista<QDoubleSpinBox>("doubleSpinBox_TQ9_TAR2_S%1");
        for (int s = 0; s < SENSORES; ++s) {
            segue(Read_TQ9_TAR1_S1 + s, tar1[s], graus(Read_TQ9_TAR1_S1 + s));
            segue(Read_TQ9_TAR2_S1 + s, tar2[s], graus(Read_TQ9_TAR2_S1 + s));
        }
        segue(Read_TQ9_HDR, ui->doubleSpinBox_TQ9_HDR, Raw_Para_Histerese(Valor(Read_TQ9_HDR)));
    }
}

void Tela_TQ9::Linha_Leds(int registro, const QString& tipo) {
    if (!Ui_Se_Construido())
        return;
    // Both places are filled in one pass, the second with a literal %1, giving
    // "Imagem_Led_TQ9_ATA_S%1" for Lista to number. The temporary text behind qPrintable lives
    // until the full expression ends, so Lista can read it.
    const auto leds =
        Lista<QLabel>(qPrintable(QStringLiteral("Imagem_Led_TQ9_%1_S%2").arg(tipo, QStringLiteral("%1"))));
    const int valor = Bits(registro);
    for (int s = 0; s < SENSORES; ++s)
        (*led_)(leds[s], (valor & Bit_Sensor(s)) != 0);
}

// The relay in the scan is not on line: nothing of it is a reading. The
// displays say "---" (the sensor's "-"), the boxes "Sem leitura", the status boxes are empty and
// every LED is off but the failure LED; the set-point fields keep what they show.
void Tela_TQ9::Sem_Leitura() {
    Ui_Show_TQ9* ui = Ui_Se_Construido();
    if (!ui)
        return;
    const tela::Leds& led = *led_;
    ui->Display_TQ9->display(QStringLiteral("---"));
    ui->Display_TQ9_Dec->display(QStringLiteral("-"));
    ui->Display_TQ9_Sen->display(QStringLiteral("-"));
    for (QLabel* l : {ui->Imagem_Led_TQ9_ATA, ui->Imagem_Led_TQ9_DTA, ui->Imagem_Led_TQ9_TAR1, ui->Imagem_Led_TQ9_TAR2})
        led(l, false);
    led(ui->Imagem_Led_TQ9_Fail, true);
    for (const char* nome : {"lineEdit_TQ9_Status_ATA", "lineEdit_TQ9_Status_DTA", "lineEdit_TQ9_Status_Pre_DTA",
                             "lineEdit_TQ9_Status_Falha", "lineEdit_TQ9_Status_TAR1", "lineEdit_TQ9_Status_TAR2"})
        Janela()->findChild<QLineEdit*>(QString::fromLatin1(nome))->clear();
    const auto caixas = Lista<QLineEdit>("lineEdit_TQ9_Temp_S%1");
    for (int s = 0; s < SENSORES; ++s) {
        caixas[s]->setStyleSheet(tela::BRANCO_NO_PRETO);
        caixas[s]->setText(Habilitado(s) ? tela::SEM_LEITURA : QStringLiteral("---"));
    }
    // All six rows are cleared, on view or not, so selecting another tab does not bring up LEDs
    // from an old reading.
    for (const char* tipo : {"ATA", "TRD", "DTA", "Fail", "TAR1", "TAR2"})
        for (QLabel* l : Lista<QLabel>(qPrintable(
                 QStringLiteral("Imagem_Led_TQ9_%1_S%2").arg(QString::fromLatin1(tipo), QStringLiteral("%1")))))
            led(l, false);
    Indicador_Online(online_, false);
    // Redesenha can arrive here before the next Mostra_Online. Clearing the state makes the
    // relay's return count as a change to on line, which requests the redraw that brings the
    // readings back.
    em_linha_ = false;
}

void Tela_TQ9::Sinaliza_Led_Alarme() { Linha_Leds(Read_TQ9_ST_ATA, QStringLiteral("ATA")); }
void Tela_TQ9::Sinaliza_Led_Cont_Desligamento() { Linha_Leds(Read_TQ9_ST_PRE_DES, QStringLiteral("TRD")); }
void Tela_TQ9::Sinaliza_Led_Desligamento() { Linha_Leds(Read_TQ9_ST_DTA, QStringLiteral("DTA")); }
void Tela_TQ9::Sinaliza_Led_Falha() { Linha_Leds(Read_TQ9_ST_FALHA, QStringLiteral("Fail")); }
void Tela_TQ9::Sinaliza_Led_Ventilacao_GR1() { Linha_Leds(Read_TQ9_ST_TAR1, QStringLiteral("TAR1")); }
void Tela_TQ9::Sinaliza_Led_Ventilacao_GR2() { Linha_Leds(Read_TQ9_ST_TAR2, QStringLiteral("TAR2")); }

// ---- the operator's enables and the simulator -------------------------------------

void Tela_TQ9::Status_Sensores() {
    if (!Ui_Se_Construido())
        return;
    const auto habilita = Lista<QCheckBox>("checkBox_TQ9_Enable_S%1");
    const auto caixas = Lista<QLineEdit>("lineEdit_TQ9_Temp_S%1");
    const auto simulador = Lista<QCheckBox>("checkBox_TQ9_S%1");
    int estados[SENSORES];
    for (int s = 0; s < SENSORES; ++s) {
        // The states are taken from the boxes and kept locally, so the command sent after the loop
        // carries what the operator sees, for all nine sensors at once.
        estados[s] = static_cast<int>(habilita[s]->checkState());  // 0 or 2
        STATUS_SENSOR_TQ9[s].store(estados[s]);
        caixas[s]->setEnabled(estados[s] != 0);
        if (estados[s] == 0)
            simulador[s]->setChecked(false);  // a checked box sends 0 as it clears
        simulador[s]->setEnabled(estados[s] != 0);
    }
    Altera_Valor_TQ9::TQ9_Habilita_Desabilita_Sensor(estados[0], estados[1], estados[2], estados[3], estados[4],
                                                     estados[5], estados[6], estados[7], estados[8]);
}

// Runs at each change of a simulator box, in both directions: clearing it disables the slider and
// sends 0, ticking it enables the slider and places it at the table's temperature.
void Tela_TQ9::Desabilita_Slider(int Sensor) {
    if (Sensor < 0 || Sensor >= SENSORES || !Ui_Se_Construido())
        return;
    QCheckBox* caixa = Lista<QCheckBox>("checkBox_TQ9_S%1")[Sensor];
    QSlider* slider = Lista<QSlider>("verticalSlider_TQ9_S%1")[Sensor];
    if (!caixa->isChecked()) {
        slider->setEnabled(false);
        app_.Simula_Temperatura(EQ_TQ9, Sensor, 0);
        return;
    }
    slider->setEnabled(true);
    // A new position raises the slider's value signal, which sends it. In the
    // scan a temperature never read from the relay is not sent back to it.
    const int slot = Read_TQ9_TEMP_S1 + Sensor;
    // The slider works in tenths of a degree without the offset: a table value of 1235 places it
    // at 235. If it already stands there, no signal is raised and nothing is sent.
    if (!app_.Set_Scan_Equipamento_TQ9() || Lido(slot))
        slider->setValue(Valor(slot) - OFFSET);
}
