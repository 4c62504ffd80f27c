// Set-point editing on the relay screens. A change of a field marks its
// register as being edited (Selec_Config_*); finishing the edit commits it
// (Grava_Alteracao_*) only while the mark is still set, so an edit the screen
// redraw has already reset is dropped. The conversions and the queued write
// itself are the relay layer's (Altera_Setpoint, Queue_Write). What the
// operator types is checked against the field's range before the commit
// (screens/Entrada_Setpoint).

#include "VisualizerApp.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "dialogs/Mensagens.h"
#include "dialogs/Simulador_TQ4.h"
#include "dialogs/Monitor_Modbus.h"
#include "dialogs/Sobre.h"
#include "registers/Equipamentos.h"
#include "relay/Altera_Valor.h"
#include "screens/Entrada_Setpoint.h"
#include "screens/Tela_Rele.h"
#include "screens/Tela_TQ4.h"
#include "Versoes_Programas.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QSpinBox>
#include <QUrl>

using tela::Nome_Campo_Setpoint;

namespace {

void Marca(int slot) {
    if (slot >= 0)
        Altera_Setpoint::Marca_Edicao(slot, get_Time());
}

// Commit: nothing without the field or without the editing mark; else the
// field's value goes to `grava`.
template <class Campo, class Grava>
void Commit(QAbstractSpinBox* widget, int slot, const Grava& grava) {
    auto* campo = qobject_cast<Campo*>(widget);
    if (slot < 0 || !campo || !Altera_Setpoint::Termina_Edicao(slot))
        return;
    grava(campo->value());
}

const char* Grandeza_Ventilacao(int Device, int Grupo) {
    if (Device == EQ_TQ9)
        return Grupo == 2 ? "TAR2" : "TAR1";
    return "TAR";
}

}  // namespace

QAbstractSpinBox* VisualizerApp::Campo_Setpoint(int Device, const QString& nome) const {
    const Modelo_GUI* m = Modelo_GUI_Do(Device);
    if (!m)
        return nullptr;
    QMainWindow* janela = const_cast<VisualizerApp*>(this)->Tela(*m).Janela_Se_Construida();
    return janela ? janela->findChild<QAbstractSpinBox*>(nome) : nullptr;
}

void VisualizerApp::Selec_Config_Alarme(int Device, int Sensor) { Marca(Altera_Setpoint::Slot_Alarme(Device, Sensor)); }

void VisualizerApp::Grava_Alteracao_Alarme(int Device, int Sensor) {
    Commit<QDoubleSpinBox>(Campo_Setpoint(Device, Nome_Campo_Setpoint("doubleSpinBox", Device, "ATA", Sensor)),
                           Altera_Setpoint::Slot_Alarme(Device, Sensor),
                           [&](double v) { Altera_Setpoint::Grava_Alarme(Device, Sensor, v); });
}

void VisualizerApp::Selec_Config_Histerese_ATA(int Device) { Marca(Altera_Setpoint::Slot_Histerese_ATA(Device)); }

void VisualizerApp::Grava_Alteracao_Histerese_ATA(int Device) {
    Commit<QDoubleSpinBox>(Campo_Setpoint(Device, Nome_Campo_Setpoint("doubleSpinBox", Device, "HDA")),
                           Altera_Setpoint::Slot_Histerese_ATA(Device),
                           [&](double v) { Altera_Setpoint::Grava_Histerese_ATA(Device, v); });
}

void VisualizerApp::Selec_Config_Desligamento(int Device, int Sensor) {
    Marca(Altera_Setpoint::Slot_Desligamento(Device, Sensor));
}

void VisualizerApp::Grava_Alteracao_Desligamento(int Device, int Sensor) {
    Commit<QDoubleSpinBox>(Campo_Setpoint(Device, Nome_Campo_Setpoint("doubleSpinBox", Device, "DTA", Sensor)),
                           Altera_Setpoint::Slot_Desligamento(Device, Sensor),
                           [&](double v) { Altera_Setpoint::Grava_Desligamento(Device, Sensor, v); });
}

void VisualizerApp::Selec_Config_Tempo_DTA(int Device) { Marca(Altera_Setpoint::Slot_Tempo_DTA(Device)); }

void VisualizerApp::Grava_Alteracao_Tempo_DTA(int Device) {
    Commit<QSpinBox>(Campo_Setpoint(Device, Nome_Campo_Setpoint("spinBox", Device, "TRD")),
                     Altera_Setpoint::Slot_Tempo_DTA(Device),
                     [&](int v) { Altera_Setpoint::Grava_Tempo_DTA(Device, v); });
}

void VisualizerApp::Selec_Config_Ventilacao(int Device, int Sensor, int Grupo) {
    Marca(Altera_Setpoint::Slot_Ventilacao(Device, Sensor, Grupo));
}

void VisualizerApp::Grava_Alteracao_Ventilacao(int Device, int Sensor, int Grupo) {
    Commit<QDoubleSpinBox>(Campo_Setpoint(Device, Nome_Campo_Setpoint("doubleSpinBox", Device,
                                                                      Grandeza_Ventilacao(Device, Grupo), Sensor)),
                           Altera_Setpoint::Slot_Ventilacao(Device, Sensor, Grupo),
                           [&](double v) { Altera_Setpoint::Grava_Ventilacao(Device, Sensor, Grupo, v); });
}

void VisualizerApp::Selec_Config_Histerese_TAR(int Device) { Marca(Altera_Setpoint::Slot_Histerese_TAR(Device)); }

void VisualizerApp::Grava_Alteracao_Histerese_TAR(int Device) {
    Commit<QDoubleSpinBox>(Campo_Setpoint(Device, Nome_Campo_Setpoint("doubleSpinBox", Device, "HDR")),
                           Altera_Setpoint::Slot_Histerese_TAR(Device),
                           [&](double v) { Altera_Setpoint::Grava_Histerese_TAR(Device, v); });
}

// TQ4: 1 while the toolbar action is checked, else 0. TQ9: flips the group's
// bit of RESF. Other models and groups: nothing.
void VisualizerApp::Set_Ventilacao_Forcada(int Device, int Grupo) {
    if (Device == EQ_TQ4)
        Altera_Setpoint::Grava_Ventilacao_Forcada(EQ_TQ4, Grupo, tq4_->Ventilacao_Forcada());
    else if (Device == EQ_TQ9)
        Altera_Setpoint::Grava_Ventilacao_Forcada(EQ_TQ9, Grupo, false);
}

void VisualizerApp::Simula_Temperatura(int Device, int Sensor, int Value_Config) {
    ::Simula_Temperatura(Device, Sensor, Value_Config, Set_Scan_Equipamento_TQ9());
}

void VisualizerApp::Show_Tela_Simulacao(int Device) {
    if (Device == EQ_TQ4)
        simulador_tq4_->Mostra();
}

// ---- messages and About ---------------------------------------------------------

// The running program names its own version (its entry sets the
// application's name and version); the others' come from the same table.
QString Versao_Programa(int Device) {
    const char* programa = "Software_TQ";
    const char* versao = VERSAO_Software_TQ;
    switch (Device) {
    case EQ_TQ3:
        programa = "Doza_TQ3";
        versao = VERSAO_Doza_TQ3;
        break;
    case EQ_TQ4:
        programa = "Doza_TQ4";
        versao = VERSAO_Doza_TQ4;
        break;
    case EQ_TQ9:
        programa = "Doza_TQ9";
        versao = VERSAO_Doza_TQ9;
        break;
    default:
        break;
    }
    if (QCoreApplication::applicationName() == QLatin1String(programa) &&
        !QCoreApplication::applicationVersion().isEmpty())
        return QCoreApplication::applicationVersion();
    return QString::fromLatin1(versao);
}

void VisualizerApp::Show_Msg_Erro_ok() {
    if (link_.viewError() != 1)
        return;
    Set_Scan_Stop();
    erro_ok_->Mostra();
    link_.viewError(0);
    Console_Line("Pause Error!");
}

void VisualizerApp::Show_Tela_Error_Comunicacao(int Device, const QString& detalhe) {
    erro_comunicacao_->Mostra(Device, detalhe);
}

void VisualizerApp::Exit_Tela_Error() { erro_comunicacao_->Fecha(); }

void VisualizerApp::Sobre_Equipamento(int Device) { sobre_->Mostra(Device); }

void VisualizerApp::Show_Monitor() { monitor_->Mostra(); }

void VisualizerApp::Abre_Web_site() {
    if (!QDesktopServices::openUrl(QUrl(QString::fromLatin1(SITE_FABRICANTE))))
        QMessageBox::warning(nullptr, QStringLiteral("Open Url"), QStringLiteral("Could not open url"));
}
