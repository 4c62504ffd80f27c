/*
 * Turns the table state of the scanned relays into alarm events and hands each event to the file
 * recorder, the list and, for some rises, the desktop notifier. Passo drives it: it takes in the
 * history if ready, asks one detector per model for the changes, passes them through Trata, then
 * refreshes the window and the status bars. The old events are read in the background and cross
 * over through a future, so the list is touched only from the caller's thread.
 */
#include "Supervisao_Alarmes.h"

#include "Indicadores.h"
#include "Modelos_GUI.h"
#include "Notificador_Desktop.h"
#include "VisualizerApp.h"
#include "comm/Defaut_Setup.h"
#include "records/LogArquivos.h"
#include "screens/Tela_Rele.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace {

// Dereferenced without a check: every row of Modelos_GUI() needs an alarm model for its Device
// code.
const tq::alarmes::Modelo_Alarmes& Modelo(const Modelo_GUI& m) { return *tq::alarmes::Modelo_Alarmes_De(m.Device); }

QString Titulo(const tq::alarmes::Evento_Alarme& e) {
    const tq::alarmes::Modelo_Alarmes* m = tq::alarmes::Modelo_Alarmes_De(e.device);
    return QStringLiteral("%1 (endereço %2): %3")
        .arg(QString::fromUtf8(m ? m->modelo : "TQ"))
        .arg(e.endereco)
        .arg(QString::fromStdString(e.nome));
}

// A negative sensor marks an event of the relay as a whole. Sensors count from 0 but are shown
// from 1: sensor 0 at 85.5 gives "Sensor 1: 85.5 ºC", and without a temperature just "Sensor 1".
QString Texto(const tq::alarmes::Evento_Alarme& e) {
    if (e.sensor < 0)
        return QStringLiteral("O relé não responde.");
    QString t = QStringLiteral("Sensor %1").arg(e.sensor + 1);
    if (e.temperatura)
        t += QStringLiteral(": ") + QString::number(*e.temperatura, 'f', 1) + QStringLiteral(" ºC");
    return t;
}

}  // namespace

Supervisao_Alarmes::Supervisao_Alarmes(VisualizerApp& app, std::unique_ptr<Notificador_Desktop> notificador,
                                       tq::alarmes::Limite_Notificacao limite)
    : app_(app),
      limite_(std::move(limite)),
      notificador_(notificador ? std::move(notificador) : std::make_unique<Notificador_Desktop>()),
      janela_(lista_, [this] { Atualiza_Barras(); }) {
    std::vector<std::tuple<std::filesystem::path, int, int>> arquivos;
    for (const Modelo_GUI& m : Modelos_GUI()) {
        // Filled in row order but read in Passo by m.indice, so a row's position and its indice
        // must agree.
        detectores_.emplace_back(Modelo(m));
        const int endereco = (app_.Link().*m.Get_Address)();
        arquivos.emplace_back(tq::records::Pasta_Log() / tq::records::Nome_Alarmes(m.Device, endereco), m.Device,
                              endereco);
    }
    // The list of files is captured by copy, with the addresses already read, so the thread uses
    // nothing of this object.
    auto le = [arquivos] {
        std::vector<tq::alarmes::Evento_Alarme> eventos;
        for (const auto& [arquivo, device, endereco] : arquivos) {
            std::vector<tq::alarmes::Evento_Alarme> v = tq::records::Le_Arquivo_Alarmes(arquivo, device, endereco);
            eventos.insert(eventos.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
        }
        return eventos;
    };
    try {
        historico_ = std::async(std::launch::async, le);
    } catch (const std::system_error&) {
        // No thread to be had: the reading is bounded, do it here.
        std::promise<std::vector<tq::alarmes::Evento_Alarme>> agora;
        // The future is ready at once, so Recebe_Historico treats both ways of reading alike.
        agora.set_value(le());
        historico_ = agora.get_future();
    }
}

// A future from std::async waits for its thread when destroyed, so closing before the history was
// taken lasts until the reading ends.
Supervisao_Alarmes::~Supervisao_Alarmes() = default;

bool Supervisao_Alarmes::Recebe_Historico() {
    if (!historico_.valid())
        return true;
    // A zero wait only asks whether the result is there; the tick never blocks on it.
    if (historico_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    // get() rethrows what the reading threw and leaves the future invalid either way, so the
    // history is tried once and later calls return true above.
    try {
        lista_.Carrega_Historico(historico_.get());
    } catch (const std::exception&) {
        // Memory ran out on the way: the list starts without the history.
    }
    return true;
}

void Supervisao_Alarmes::Passo(double agora) {
    Recebe_Historico();
    for (const Modelo_GUI& m : Modelos_GUI()) {
        const auto i = static_cast<std::size_t>(m.indice);
        const bool varrendo = app_.Varrendo(m.Device);
        if (!varrendo) {
            // Out of the scan nothing more is known: the next scan starts afresh.
            if (varrendo_[i]) {
                detectores_[i].Esquece();
                lista_.Fim_Da_Varredura(m.Device, agora);
            }
            varrendo_[i] = false;
            continue;
        }
        varrendo_[i] = true;
        const int endereco = (app_.Link().*m.Get_Address)();
        const tq::alarmes::Estado_Rele estado = tq::alarmes::Le_Estado_Tabela(Modelo(m), app_.Estado_Linha(m.Device));
        // The new events enter the list before Resolve_Pendentes compares it with the same state.
        Trata(detectores_[i].Passo(estado, endereco, agora));
        lista_.Resolve_Pendentes(Modelo(m), endereco, estado, agora);
    }
    janela_.Atualiza();
    Atualiza_Barras();
}

void Supervisao_Alarmes::Trata(const std::vector<tq::alarmes::Evento_Alarme>& eventos) {
    for (const tq::alarmes::Evento_Alarme& e : eventos) {
        gravador_.Grava(e);
        lista_.Acrescenta(e);
        // Permite is asked last, so falls and kinds without a notice never reach the limiter.
        if (e.ligado && tq::alarmes::Tipo_Notifica(e.tipo) && limite_.Permite(e.device, e.endereco, e.tipo))
            notificador_->Mostra(Titulo(e), Texto(e));
    }
}

void Supervisao_Alarmes::Atualiza_Barras() {
    for (const Modelo_GUI& m : Modelos_GUI()) {
        // A screen not yet built is skipped, not built just for its label.
        if (QMainWindow* janela = app_.Tela(m).Janela_Se_Construida())
            Texto_Campo_Alarmes(janela->findChild<QLabel*>(QStringLiteral("label_Alarmes_") + QString::fromLatin1(m.nome)),
                                Janela_Alarmes::Texto_Barra(lista_.Ativas_Nao_Reconhecidas(m.Device)));
    }
}
