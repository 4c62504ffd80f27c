/*
 * Drives the TQ3 screen: it draws the relay's readings, carries set-point edits and sensor enables
 * to the controller and feeds the temperature simulator. Each redraw goes from the register table
 * through Atualiza, which picks the sensor for the display, takes the enables the relay reports
 * and hands over to Redesenha. Two shared states steer it: STATUS_SENSOR_TQ3, written by the
 * relay's mask and by the operator's boxes, and em_linha_, set by Mostra_Online and cleared by
 * Sem_Leitura. While em_linha_ is false, a relay in the scan shows no reading, so Mostra_Online
 * has to run before a redraw can show values.
 */
#include "screens/Tela_TQ3.h"

#include "VisualizerApp.h"
#include "registers/Equipamentos.h"
#include "relay/Altera_Valor.h"
#include "ui_Display_TQ3_V1_0.h"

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
#include <QTabBar>
#include <QTabWidget>

#include <cmath>
#include <utility>

using tela::Bits;
using tela::Lido;
using tela::Valor;

namespace {

constexpr int SENSORES = 3;
constexpr int TODOS = 7;  // bits of the three sensors

// Tests for non-zero, not for 1: the entry holds the sensor's own bit after Atualiza and Qt's
// check state 2 after Status_Sensores.
bool Habilitado(int s) { return STATUS_SENSOR_TQ3[s].load() != 0; }

bool Algum_Habilitado() {
    for (int s = 0; s < SENSORES; ++s)
        if (Habilitado(s))
            return true;
    return false;
}

}  // namespace

Tela_TQ3::Tela_TQ3(VisualizerApp& app) : Tela_Rele_Form(app, EQ_TQ3) {}
Tela_TQ3::~Tela_TQ3() = default;

// led_ is filled first because every LED drawn here and in the redraw dereferences it. The
// connections come before the first redraw, so signals raised by that redraw already reach the
// controller.
void Tela_TQ3::Constroi(QMainWindow& janela, Ui_Show_TQ3& ui) {
    led_.emplace();
    janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
    Pixmap_Ao_Mostrar(ui.Imagem_TQ3, "TQ3.png");
    ui.label_Imagem_Warning_TQ3->setPixmap(Pixmap_Imagem("warning3.png"));
    // Three long tab titles in a narrow column.
    QFont fonte_abas = ui.tabWidget_TQ3->tabBar()->font();
    // A 10 point font becomes 8.5 points.
    fonte_abas.setPointSizeF(fonte_abas.pointSizeF() * 0.85);
    ui.tabWidget_TQ3->tabBar()->setFont(fonte_abas);
    // Finds the LEDs by the two name prefixes the form uses, so a new LED named either way starts
    // off without being listed here. The sensor 1 and scan LEDs are set after the loop, which
    // would otherwise put them out.
    for (QLabel* l : janela.findChildren<QLabel*>())
        if (l->objectName().startsWith(QLatin1String("Imagem_TQ3_Led_")) ||
            l->objectName().startsWith(QLatin1String("Imagem_Led_TQ3_")))
            (*led_)(l, false);
    (*led_)(ui.Imagem_TQ3_Led_S1, true);
    (*led_)(ui.Imagem_TQ3_Led_Scan, app_.Varrendo(EQ_TQ3));

    // Has to exist before Barra_Status, which takes its "NetWork: " label from it.
    labels_ = std::make_unique<Label_divers_TQ>(&janela);
    const Label_divers_TQ& l = *labels_;
    // Each suffix becomes part of an object name, "ATA" giving "lineEdit_TQ3_Status_ATA".
    // Leds_E_Status and Sem_Leitura look the boxes up by these names, so a suffix changed here
    // must change there too.
    online_ = Barra_Status(janela, ui.statusBar, QStringLiteral("TQ3"),
                           {{l.label_Status_ATA, "ATA"},
                            {l.label_Status_Pre_DTA, "Pre_DTA"},
                            {l.label_Status_DTA, "DTA"},
                            {l.label_Status_Falha, "Falha"}});

    Conecta(janela, ui);

    // The state a window built at start would have reached by now.
    if (app_.Set_Scan_Equipamento_TQ3()) {
        // Mostra_Online comes before Redesenha because it sets the em_linha_ passed on. The redraw
        // repeats the sensor chosen last instead of calling Avanca_Ciclo, so building the window
        // does not move the cycle.
        Controle_Start(true);
        Mostra_Online(true);
        Redesenha(sensor_mostrado_, Algum_Habilitado(), em_linha_);
        app_.Atualiza_Estatistica(EQ_TQ3);
    }
}

void Tela_TQ3::Conecta(QMainWindow& janela, Ui_Show_TQ3& ui) {
    VisualizerApp* app = &app_;
    QObject::connect(ui.pushButtonStart_TQ3, &QPushButton::clicked, app, [app] { app->Start_Stop_Device(EQ_TQ3); });
    QObject::connect(ui.actionSobre, &QAction::triggered, app, [app] { app->Sobre_Equipamento(EQ_TQ3); });
    QObject::connect(ui.actionHomePage, &QAction::triggered, app, &VisualizerApp::Abre_Web_site);
    QObject::connect(ui.actionStatus, &QAction::triggered, app, &VisualizerApp::Show_Tela_TQ3_Status);
    QObject::connect(ui.actionMapa, &QAction::triggered, app, &VisualizerApp::Show_Mapa_TQ3);
    QObject::connect(ui.actionGrafico_TQ3, &QAction::triggered, app, [app] { app->Abre_Grafico_TQ(EQ_TQ3); });
    QObject::connect(ui.actionAlarmes, &QAction::triggered, app, [app] { app->Show_Alarmes(EQ_TQ3); });
    QObject::connect(ui.action_Comunicacao, &QAction::triggered, app, [app] { app->Show_Tela_Configuracao(EQ_TQ3); });
    QObject::connect(ui.action_Fechar, &QAction::triggered, &janela, &QWidget::close);
    QObject::connect(ui.actionTime, &QAction::triggered, app, &VisualizerApp::Show_Config_Time);
    QObject::connect(ui.action_Monitor, &QAction::triggered, app, &VisualizerApp::Show_Monitor);
    QObject::connect(ui.Button_TQ3_Down, &QPushButton::clicked, app, &VisualizerApp::Atualiza_tela_TQ3);
    QObject::connect(ui.Button_TQ3_UP, &QPushButton::clicked, app, &VisualizerApp::Atualiza_tela_TQ3);

    const auto caixas = Caixas_Simulador();
    const auto sliders = Sliders();
    for (int s = 0; s < SENSORES; ++s) {
        // stateChanged also fires when code clears the box, which Status_Sensores relies on to
        // stop the simulation of a sensor being disabled. The scan flag for the slider is read
        // when the signal arrives, not when it is connected.
        QObject::connect(caixas[s], &QCheckBox::stateChanged, app, [this, s] { Desabilita_Slider(s); });
        QObject::connect(sliders[s], &QSlider::valueChanged, app,
                         [app, s](int v) { Simula_Temperatura_Sensor(EQ_TQ3, s, v, app->Set_Scan_Equipamento_TQ3()); });
    }
    // `clicked` answers the operator alone. With stateChanged, the setChecked calls of the redraw
    // would send the enables back to the relay.
    for (QCheckBox* caixa : Caixas_Habilita())
        QObject::connect(caixa, &QCheckBox::clicked, app, &VisualizerApp::Status_Sensores_TQ3);

    const std::array<QDoubleSpinBox*, 3> ata = {ui.doubleSpinBox_TQ3_ATA_S1, ui.doubleSpinBox_TQ3_ATA_S2,
                                                ui.doubleSpinBox_TQ3_ATA_S3};
    const std::array<QDoubleSpinBox*, 3> dta = {ui.doubleSpinBox_TQ3_DTA_S1, ui.doubleSpinBox_TQ3_DTA_S2,
                                                ui.doubleSpinBox_TQ3_DTA_S3};
    // Editing has two stages: a changed value marks the register as being edited, and
    // editingFinished (Return or loss of focus) asks for the commit. setValue raises the same
    // change signal, so a new value written by Setpoints runs the first stage as well.
    for (int s = 0; s < SENSORES; ++s) {
        tela::Ao_Mudar(ata[s], app, [app, s] { app->Selec_Config_Alarme(EQ_TQ3, s); });
        QObject::connect(ata[s], &QAbstractSpinBox::editingFinished, app,
                         [app, s] { app->Grava_Alteracao_Alarme(EQ_TQ3, s); });
        tela::Ao_Mudar(dta[s], app, [app, s] { app->Selec_Config_Desligamento(EQ_TQ3, s); });
        QObject::connect(dta[s], &QAbstractSpinBox::editingFinished, app,
                         [app, s] { app->Grava_Alteracao_Desligamento(EQ_TQ3, s); });
    }
    // The hysteresis and the delay are one per relay, so these calls carry no sensor.
    tela::Ao_Mudar(ui.doubleSpinBox_TQ3_HDA, app, [app] { app->Selec_Config_Histerese_ATA(EQ_TQ3); });
    QObject::connect(ui.doubleSpinBox_TQ3_HDA, &QAbstractSpinBox::editingFinished, app,
                     [app] { app->Grava_Alteracao_Histerese_ATA(EQ_TQ3); });
    tela::Ao_Mudar(ui.spinBox_TQ3_TRD, app, [app] { app->Selec_Config_Tempo_DTA(EQ_TQ3); });
    QObject::connect(ui.spinBox_TQ3_TRD, &QAbstractSpinBox::editingFinished, app,
                     [app] { app->Grava_Alteracao_Tempo_DTA(EQ_TQ3); });
}

// Closing and showing again brings a window that is already open to the front.
void Tela_TQ3::Mostra() {
    QMainWindow* janela = Janela();
    janela->close();
    // When Scan_Equipamento() is false, all three models are taken out of the scan, not just this
    // one. Otherwise the button and the indicator are brought in line with this model's own
    // selection.
    if (!app_.Scan_Equipamento()) {
        app_.Set_Scan_Equipamento_TQ3(false);
        app_.Set_Scan_Equipamento_TQ4(false);
        app_.Set_Scan_Equipamento_TQ9(false);
        Desabilita_leitura_TQ3(false);
    } else {
        const bool em_scan = app_.Set_Scan_Equipamento_TQ3();
        Controle_Start(em_scan);
        Mostra_Online(em_scan);
    }
    janela->show();
}

// The button text follows the argument, but the scan LED asks the controller. Before the window is
// built there is nothing to set; Constroi makes this call itself for a relay in the scan.
void Tela_TQ3::Controle_Start(bool em_scan) {
    Ui_Show_TQ3* ui = Ui_Se_Construido();
    if (!ui)
        return;
    ui->pushButtonStart_TQ3->setText(em_scan ? QStringLiteral("Stop") : QStringLiteral("Start"));
    (*led_)(ui->Imagem_TQ3_Led_Scan, app_.Varrendo(EQ_TQ3));
}

// "On Line" while the relay is in the scan and answers.
// A relay in the scan that is not on line shows nothing of it as a reading from
// the moment its indicator says so, and until it says "On Line" again.
void Tela_TQ3::Mostra_Online(bool em_scan) {
    // The previous state is kept to detect the change from off to on. Only that change asks for a
    // redraw; a relay that stays on line asks for none here.
    const bool antes = em_linha_;
    em_linha_ = em_scan && app_.Rele_Responde(EQ_TQ3);
    Indicador_Online(online_, em_linha_);
    // Out of the scan neither branch runs: the out-of-scan part of Atualiza clears the display
    // instead.
    if (em_scan && !em_linha_)
        Sem_Leitura();
    else if (em_linha_ && !antes)
        Atualiza_Equipamento[Indice_Atualiza(EQ_TQ3)] = true;  // its readings at the next redraw
}

// ---- redraw ------------------------------------------------------------------------

void Tela_TQ3::Atualiza() {
    // Works without a window too: while the relay is in the scan the cycle, the enables and the
    // statistics still advance, so a window built later starts from current state.
    Ui_Show_TQ3* ui = Ui_Se_Construido();
    if (ui)
        (*led_)(ui->Imagem_TQ3_Led_Scan, app_.Varrendo(EQ_TQ3));
    // Returns before Avanca_Ciclo, so the cycle and the enables stay as they were while the relay
    // is out of the scan.
    if (!app_.Set_Scan_Equipamento_TQ3()) {
        // Out of the scan there is no reading to show: the boxes and LEDs hold
        // only what the table has, which out of the scan is the simulator's.
        if (ui) {
            ui->Display_TQ3->display(QStringLiteral("---"));
            for (QLabel* l : {ui->Imagem_TQ3_Led_S1, ui->Imagem_TQ3_Led_S2, ui->Imagem_TQ3_Led_S3})
                (*led_)(l, false);
            // Inside the window test because it uses Ui(), which would build the window.
            Leds_E_Status(false);
            Atualiza_Linha_Temperatura();
        }
        return;
    }
    // One look at the relay's state for the whole redraw; its readings are
    // shown only beside "On Line" (the indicator follows every third tick).
    const bool em_linha = em_linha_ && app_.Rele_Responde(EQ_TQ3);
    // The cycle and algum_habilitado use the enables from before this redraw's mask. A sensor the
    // relay has just enabled gets its box ticked now and joins the cycle at the next redraw.
    sensor_mostrado_ = Avanca_Ciclo();
    const bool algum_habilitado = Algum_Habilitado();
    // Without a current reading the last enables stay, so a lost relay does not disable its
    // sensors on the screen. With one, the relay's mask replaces what the operator ticked.
    if (em_linha && Lido(Read_TQ3_ST_SEN)) {
        const int mascara = Valor(Read_TQ3_ST_SEN);
        for (int s = 0; s < SENSORES; ++s)
            STATUS_SENSOR_TQ3[s].store(mascara & Bit_Sensor(s));
    }
    Redesenha(sensor_mostrado_, algum_habilitado, em_linha);
    app_.Atualiza_Estatistica(EQ_TQ3);
}

// Steps the controller's counter and turns it into a sensor: 1, 2 and 3 give sensors 1, 2 and 3,
// and 3 resets it to 0. The tests run in sequence, so one call can skip several disabled sensors:
// with only sensor 3 enabled, 0 goes to 1, 2, 3 and returns SENSOR3. With sensor 3 disabled, the
// step from 2 to 3 falls back to 0 and returns -1, a redraw with no new sensor. The result is also
// -1 when none is enabled.
int Tela_TQ3::Avanca_Ciclo() {
    int& cont = app_.cont_Scan_TQ3;
    ++cont;
    if (!Habilitado(SENSOR1) && cont % 3 == 1)
        ++cont;
    if (!Habilitado(SENSOR2) && cont % 3 == 2)
        ++cont;
    if (!Habilitado(SENSOR3) && cont % 3 == 0)
        cont = 0;
    const int posicao = cont % 3;
    if (posicao == 1)
        return SENSOR1;
    if (posicao == 2)
        return SENSOR2;
    if (posicao == 0 && cont != 0) {
        cont = 0;
        return SENSOR3;
    }
    if (!Algum_Habilitado())
        cont = 0;
    return -1;
}

// Nothing is drawn without a window, and a relay off line gets Sem_Leitura alone, which leaves the
// set-point fields as they are.
void Tela_TQ3::Redesenha(int sensor, bool algum_habilitado, bool em_linha) {
    Ui_Show_TQ3* ui = Ui_Se_Construido();
    if (!ui)
        return;
    if (!em_linha) {
        Sem_Leitura();
        return;
    }
    const tela::Leds& led = *led_;
    // With -1 and some sensor enabled neither branch runs, so the display keeps the sensor shown
    // before. The second branch is for no sensor enabled: the display shows 0 and these six LEDs
    // go off.
    if (sensor >= 0) {
        Mostra_Sensor(sensor);
    } else if (!algum_habilitado) {
        for (QLabel* l : {ui->Imagem_TQ3_Led_S1, ui->Imagem_TQ3_Led_S2, ui->Imagem_TQ3_Led_S3, ui->Imagem_TQ3_Led_Alarm,
                          ui->Imagem_TQ3_Led_Desl, ui->Imagem_TQ3_Led_Fail})
            led(l, false);
        ui->Display_TQ3->display(0);
    }

    // Skipped with no sensor enabled, or it could light again the general LEDs just put out.
    if (algum_habilitado)
        Leds_E_Status(false);

    // The "Enable" boxes and the temperature boxes follow the sensor enables.
    const auto habilita = Caixas_Habilita();
    const auto caixas = Caixas_Temperatura();
    for (int s = 0; s < SENSORES; ++s) {
        // Does not raise `clicked`, so Status_Sensores is not called and nothing is sent to the
        // relay.
        habilita[s]->setChecked(Habilitado(s));
        caixas[s]->setEnabled(Habilitado(s));
    }
    Gate_Simulador();
    Setpoints();
    Atualiza_Linha_Temperatura();
}

// The general LEDs and the status boxes from the status registers read; the
// failure LED also lit for `sem_resposta`.
void Tela_TQ3::Leds_E_Status(bool sem_resposta) {
    // Ui() and Janela() build the window if needed, so callers check for it first. A register with
    // no reading counts as 0: its LED is off and its box is empty.
    Ui_Show_TQ3* ui = Ui();
    const tela::Leds& led = *led_;
    led(ui->Imagem_TQ3_Led_Alarm, (Bits(Read_TQ3_ST_ATA) & TODOS) != 0);
    led(ui->Imagem_TQ3_Led_Desl, (Bits(Read_TQ3_ST_DTA) & TODOS) != 0);
    led(ui->Imagem_TQ3_Led_Fail, (Bits(Read_TQ3_ST_FALHA) & TODOS) != 0 || sem_resposta);
    QMainWindow* janela = Janela();
    // The mask drops bits above the three sensors: a register of 13 (binary 1101) shows "5".
    const std::pair<const char*, int> caixas[] = {
        {"lineEdit_TQ3_Status_ATA", Read_TQ3_ST_ATA},
        {"lineEdit_TQ3_Status_DTA", Read_TQ3_ST_DTA},
        {"lineEdit_TQ3_Status_Pre_DTA", Read_TQ3_ST_PRE_DES},
        {"lineEdit_TQ3_Status_Falha", Read_TQ3_ST_FALHA},
    };
    for (const auto& [nome, slot] : caixas)
        janela->findChild<QLineEdit*>(QString::fromLatin1(nome))->setText(tela::Texto_Status(slot, TODOS));
}

// Relies on the three temperature registers lying in consecutive slots, in sensor order.
void Tela_TQ3::Mostra_Sensor(int Sensor) {
    Ui_Show_TQ3* ui = Ui();
    const int slot = Read_TQ3_TEMP_S1 + Sensor;
    const bool falha = (Bits(Read_TQ3_ST_FALHA) & Bit_Sensor(Sensor)) != 0;
    const std::array<QLabel*, 3> leds = {ui->Imagem_TQ3_Led_S1, ui->Imagem_TQ3_Led_S2, ui->Imagem_TQ3_Led_S3};
    for (int s = 0; s < SENSORES; ++s)
        (*led_)(leds[s], s == Sensor);
    // A sensor failure wins over a missing reading, and both win over the number. The raw value is
    // in tenths and the display shows whole degrees rounded down: 253 gives 25, and -5 would give
    // -1 where a plain integer division gives 0.
    if (falha)
        ui->Display_TQ3->display(QString::fromLatin1(FALHA_SENSOR_TQ));
    else if (!Lido(slot))
        ui->Display_TQ3->display(QStringLiteral("---"));
    else
        ui->Display_TQ3->display(static_cast<int>(std::floor(Valor(slot) / 10.0)));
}

// Simulator gate: only a relay with the simulation firmware takes simulated
// temperatures; a box is given back to enabled sensors only, a slider to a
// checked box only.
void Tela_TQ3::Gate_Simulador() {
    // Reads the table without asking Lido, so the last firmware number stored counts even when its
    // latest read failed.
    const bool firmware = Valor(Read_TQ3_FIRMWARE) == FIRMWARE_SIMULACAO;
    const auto caixas = Caixas_Simulador();
    const auto sliders = Sliders();
    for (int s = 0; s < SENSORES; ++s) {
        const bool livre = firmware && Habilitado(s);
        caixas[s]->setEnabled(livre);
        sliders[s]->setEnabled(livre && caixas[s]->isChecked());
    }
}

// The fields follow the relay unless being edited. Unlike the other screens the
// mark stays set: it is cleared by a commit only, so finishing an edit later
// sends the value the field shows.
void Tela_TQ3::Setpoints() {
    Ui_Show_TQ3* ui = Ui();
    struct Par {
        int slot;
        QDoubleSpinBox* campo;
    };
    // The temperatures are in tenths, so 805 is shown as 80.5. The null field marks the delay,
    // which has an integer box and goes in unscaled.
    const Par pares[] = {
        {Read_TQ3_ATA_S1, ui->doubleSpinBox_TQ3_ATA_S1}, {Read_TQ3_ATA_S2, ui->doubleSpinBox_TQ3_ATA_S2},
        {Read_TQ3_ATA_S3, ui->doubleSpinBox_TQ3_ATA_S3}, {Read_TQ3_HDA, ui->doubleSpinBox_TQ3_HDA},
        {Read_TQ3_DTA_S1, ui->doubleSpinBox_TQ3_DTA_S1}, {Read_TQ3_DTA_S2, ui->doubleSpinBox_TQ3_DTA_S2},
        {Read_TQ3_DTA_S3, ui->doubleSpinBox_TQ3_DTA_S3}, {Read_TQ3_TRD, nullptr},
    };
    for (const Par& p : pares) {
        // A field being edited is skipped with its time stamp untouched, so the wait still runs
        // from that edit.
        if (!tela::Campo_Livre(p.slot))
            continue;
        if (p.campo)
            p.campo->setValue(Valor(p.slot) / 10.0);
        else
            ui->spinBox_TQ3_TRD->setValue(Valor(p.slot));
        // Matters while the mark stays set: Campo_Livre then looks at this time, so after one
        // refresh the field is left alone for another TIMER_CHANGE seconds before the relay's
        // value is written again.
        Read_Registro_RS485[p.slot].Time.store(get_Time());
    }
}

// Also refreshes the four rows of per-sensor LEDs, so Atualiza needs just this call for them when
// the relay is out of the scan. Disabled comes first, then failure, then the temperature, so an
// old failure bit of a disabled sensor is not shown in its box.
void Tela_TQ3::Atualiza_Linha_Temperatura() {
    if (!Ui_Se_Construido())
        return;
    const auto caixas = Caixas_Temperatura();
    // Alarm and shutdown colour the box alike, so their bits are joined: 1 and 4 give 5, which
    // turns two boxes red.
    const int atuado = Bits(Read_TQ3_ST_ATA) | Bits(Read_TQ3_ST_DTA);
    const int falha = Bits(Read_TQ3_ST_FALHA);
    for (int s = 0; s < SENSORES; ++s) {
        if (!Habilitado(s)) {
            caixas[s]->setStyleSheet(tela::BRANCO_NO_PRETO);
            caixas[s]->setText(QStringLiteral("---"));
        } else if (falha & Bit_Sensor(s)) {
            caixas[s]->setStyleSheet(tela::BRANCO_NO_VERMELHO);
            caixas[s]->setText(QString::fromUtf8(Registro_Falha_TQ));
        } else {
            caixas[s]->setStyleSheet((atuado & Bit_Sensor(s)) ? tela::BRANCO_NO_VERMELHO : tela::BRANCO_NO_PRETO);
            caixas[s]->setText(tela::Texto_Temperatura_Slot(EQ_TQ3, Read_TQ3_TEMP_S1 + s));
        }
    }
    Sinaliza_Led_Alarme();
    Sinaliza_Led_Desligamento();
    Sinaliza_Led_Cont_Desligamento();
    Sinaliza_Led_Falha();
}

// The position in the array selects the bit, so the LEDs must come in sensor order. A register
// without a reading puts the whole row out.
void Tela_TQ3::Linha_Leds(int registro, const std::array<QLabel*, 3>& leds) const {
    const int valor = Bits(registro);
    for (int s = 0; s < SENSORES; ++s)
        (*led_)(leds[s], (valor & Bit_Sensor(s)) != 0);
}

// Pastes the kind into the member names, ATA giving Imagem_Led_TQ3_ATA_S1 to _S3. It expects a
// local variable called `ui` wherever it is used.
#define TQ3_LEDS(tipo)                                                                                 \
    std::array<QLabel*, 3> {                                                                           \
        ui->Imagem_Led_TQ3_##tipo##_S1, ui->Imagem_Led_TQ3_##tipo##_S2, ui->Imagem_Led_TQ3_##tipo##_S3 \
    }

void Tela_TQ3::Sinaliza_Led_Alarme() {
    if (Ui_Show_TQ3* ui = Ui_Se_Construido())
        Linha_Leds(Read_TQ3_ST_ATA, TQ3_LEDS(ATA));
}
void Tela_TQ3::Sinaliza_Led_Desligamento() {
    if (Ui_Show_TQ3* ui = Ui_Se_Construido())
        Linha_Leds(Read_TQ3_ST_DTA, TQ3_LEDS(DTA));
}
// The LEDs named TRD show the ST_PRE_DES register, the same one the Pre_DTA status box shows.
void Tela_TQ3::Sinaliza_Led_Cont_Desligamento() {
    if (Ui_Show_TQ3* ui = Ui_Se_Construido())
        Linha_Leds(Read_TQ3_ST_PRE_DES, TQ3_LEDS(TRD));
}
void Tela_TQ3::Sinaliza_Led_Falha() {
    if (Ui_Show_TQ3* ui = Ui_Se_Construido())
        Linha_Leds(Read_TQ3_ST_FALHA, TQ3_LEDS(Fail));
}

// The relay in the scan is not on line: nothing of it is a reading. The
// display says "---", the boxes "Sem leitura", the status boxes are empty and
// every LED is off but the failure LED; the set-point fields keep what they show.
void Tela_TQ3::Sem_Leitura() {
    // Called from Mostra_Online as well as from the redraw, so it tests for the window itself.
    Ui_Show_TQ3* ui = Ui_Se_Construido();
    if (!ui)
        return;
    const tela::Leds& led = *led_;
    ui->Display_TQ3->display(QStringLiteral("---"));
    for (QLabel* l : {ui->Imagem_TQ3_Led_S1, ui->Imagem_TQ3_Led_S2, ui->Imagem_TQ3_Led_S3, ui->Imagem_TQ3_Led_Alarm,
                      ui->Imagem_TQ3_Led_Desl})
        led(l, false);
    led(ui->Imagem_TQ3_Led_Fail, true);
    for (const char* nome : {"lineEdit_TQ3_Status_ATA", "lineEdit_TQ3_Status_DTA", "lineEdit_TQ3_Status_Pre_DTA",
                             "lineEdit_TQ3_Status_Falha"})
        Janela()->findChild<QLineEdit*>(QString::fromLatin1(nome))->clear();
    const auto caixas = Caixas_Temperatura();
    for (int s = 0; s < SENSORES; ++s) {
        caixas[s]->setStyleSheet(tela::BRANCO_NO_PRETO);
        // A disabled sensor keeps its "---", so "Sem leitura" marks just those that should have a
        // value.
        caixas[s]->setText(Habilitado(s) ? tela::SEM_LEITURA : QStringLiteral("---"));
    }
    // The per-sensor failure LEDs go out too; the general one lit above stands for the silent
    // relay.
    for (const auto& linha : {TQ3_LEDS(ATA), TQ3_LEDS(DTA), TQ3_LEDS(TRD), TQ3_LEDS(Fail)})
        for (QLabel* l : linha)
            led(l, false);
    Indicador_Online(online_, false);
    // Lets Mostra_Online see a change from off to on when the relay answers again. If it stayed
    // true, that return would not ask for a redraw.
    em_linha_ = false;
}

#undef TQ3_LEDS

// ---- the operator's enables and the simulator -------------------------------------

void Tela_TQ3::Status_Sensores() {
    // Carries the enables from the boxes to STATUS_SENSOR_TQ3 and then to the relay. The
    // setChecked calls below do not raise `clicked`, so the method does not call itself.
    if (!Ui_Se_Construido())
        return;
    const auto habilita = Caixas_Habilita();
    // The relay never takes all its sensors disabled: the boxes come back at once.
    if (!habilita[0]->isChecked() && !habilita[1]->isChecked() && !habilita[2]->isChecked())
        for (QCheckBox* caixa : habilita)
            caixa->setChecked(true);
    const auto caixas = Caixas_Temperatura();
    const auto simulador = Caixas_Simulador();
    for (int s = 0; s < SENSORES; ++s) {
        const int estado = static_cast<int>(habilita[s]->checkState());  // 0 or 2
        // Stored per sensor before the command goes out, because the command is made from these
        // entries.
        STATUS_SENSOR_TQ3[s].store(estado);
        caixas[s]->setEnabled(estado != 0);
        if (estado == 0)
            simulador[s]->setChecked(false);  // a checked box sends 0 as it clears
        simulador[s]->setEnabled(estado != 0);
    }
    // Sent once after the loop with the three states together: unticking sensor 3 alone sends 2,
    // 2, 0.
    Altera_Valor_TQ3::TQ3_Habilita_Desabilita_Sensor(STATUS_SENSOR_TQ3[0].load(), STATUS_SENSOR_TQ3[1].load(),
                                                     STATUS_SENSOR_TQ3[2].load());
}

// Handles both states of the simulator box, not just the disabling. Clearing it locks the slider
// and sends 0 for that sensor.
void Tela_TQ3::Desabilita_Slider(int Sensor) {
    if (Sensor < 0 || Sensor >= SENSORES || !Ui_Se_Construido())
        return;
    const auto caixas = Caixas_Simulador();
    const auto sliders = Sliders();
    if (!caixas[Sensor]->isChecked()) {
        sliders[Sensor]->setEnabled(false);
        Simula_Temperatura_Sensor(EQ_TQ3, Sensor, 0, app_.Set_Scan_Equipamento_TQ3());
        return;
    }
    // The slider starts from the sensor's value in the table, limited to its own range. If it
    // already stands there, Qt raises no signal and nothing is sent until it moves.
    sliders[Sensor]->setEnabled(true);
    // A new position raises the slider's value signal, which sends it.
    sliders[Sensor]->setValue(Valor(Read_TQ3_TEMP_S1 + Sensor));
}

// ---- widget lists ------------------------------------------------------------------

std::array<QLineEdit*, 3> Tela_TQ3::Caixas_Temperatura() {
    // This and the lists below go in the order S1, S2, S3, since callers use the sensor number as
    // index. Ui() builds the window if needed, so callers outside the building check for it first.
    Ui_Show_TQ3* ui = Ui();
    return {ui->lineEdit_TQ3_Temp_S1, ui->lineEdit_TQ3_Temp_S2, ui->lineEdit_TQ3_Temp_S3};
}
std::array<QCheckBox*, 3> Tela_TQ3::Caixas_Habilita() {
    Ui_Show_TQ3* ui = Ui();
    return {ui->checkBox_TQ3_Enable_S1, ui->checkBox_TQ3_Enable_S2, ui->checkBox_TQ3_Enable_S3};
}
std::array<QCheckBox*, 3> Tela_TQ3::Caixas_Simulador() {
    // Conecta calls this while the window is still being built, so Ui() must already give the form
    // at that stage.
    Ui_Show_TQ3* ui = Ui();
    return {ui->checkBox_TQ3_S1, ui->checkBox_TQ3_S2, ui->checkBox_TQ3_S3};
}
std::array<QSlider*, 3> Tela_TQ3::Sliders() {
    // Slider and simulator box of the same index belong to one sensor; Gate_Simulador and
    // Desabilita_Slider pair them that way.
    Ui_Show_TQ3* ui = Ui();
    return {ui->verticalSlider_TQ3_S1, ui->verticalSlider_TQ3_S2, ui->verticalSlider_TQ3_S3};
}
