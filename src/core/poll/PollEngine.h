#pragma once
// The body of a scan: opens the link of the current communication mode and runs
// that mode's poll loop (serial, TCP or cloud) until the scan flag drops.
//
// Runs on the worker thread and never touches a widget. What the screens must
// show is emitted as a signal; the controller connects them queued to the GUI
// thread.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class Supervisorio_Modbus;
struct Write_Pendente;
namespace tq::nuvem {
class Acesso_Firebase;
}

class PollEngine : public QObject {
    Q_OBJECT
public:
    explicit PollEngine(Supervisorio_Modbus& link, QObject* parent = nullptr);
    ~PollEngine() override;

    // The poll loop runs while this is true. Written by the GUI thread (Play,
    // Pause, Stop) and by the worker (a link that fails); read before every slot.
    bool Scan_Equipamento() const { return scan_.load(); }
    void Scan_Equipamento(bool on) { scan_.store(on); }

    // Relays taking part in the scan (written on the GUI thread, read by the worker).
    std::atomic<bool> Set_Scan_Equipamento_TQ3{false};
    std::atomic<bool> Set_Scan_Equipamento_TQ4{false};
    std::atomic<bool> Set_Scan_Equipamento_TQ9{false};

    // Communication mode of the scan in progress, set when the worker starts.
    std::string Set_Scan_Equipamento_Serial() const;

    // Transmitted-message counter of the TQ4 (counterMsgTx), TQ3 and TQ9 at
    // that relay's last good answer; the GUI also sets it when the relay enters
    // the scan and when its statistics are reset.
    std::atomic<int> counterMsgTx{0};
    std::atomic<int> counterMsgTx_TQ3{0};
    std::atomic<int> counterMsgTx_TQ9{0};

    // The relay answered at least once since it entered the scan. Cleared on the
    // GUI thread when the relay enters the scan (with the counter above), set by
    // the worker at a good answer.
    std::atomic<bool> Respondeu_TQ3{false};
    std::atomic<bool> Respondeu_TQ4{false};
    std::atomic<bool> Respondeu_TQ9{false};

    // On-line state of a model's relay: true once it answered since it entered
    // the scan, while no more than the retry count of requests went unanswered
    // since its last good answer; false once more went unanswered; no state
    // while it has not answered yet and the retry count has not run out. Only
    // `true` is "On Line". In the serial and TCP modes the worker forgets a
    // relay's readings before its counters say it is off line, so a screen
    // that finds it off line finds none of its readings either. The cloud
    // cycle keeps them (see Conta_Envio): whatever shows the table's readings
    // asks for this state as well.
    std::optional<bool> Estado_Linha(int device) const;

    // Poll state, written by the worker during a scan.
    std::atomic<int> Eddress_Show{1};
    std::atomic<int> Retry_write{3};
    double Delay_Config = 0;  // get_Monotonic() at the start of the last read cycle

    // Worker body of one scan (see execute_this_fn in the controller).
    void execute_this_fn();

    void Scan_Eddress_Serial();
    void Scan_Equipamentos_Serial();
    void Scan_Equipamentos_Write_Serial();
    void Scan_Eddress_TCP();
    void Scan_Equipamentos_TCP();
    void Scan_Equipamentos_Write_TCP();

    void Scan_Eddress_Firebase();
    void Scan_Equipamentos_Firebase();
    void Scan_Equipamentos_Write_Firebase();

    // The cloud gateway access the cloud cycle uses.
    tq::nuvem::Acesso_Firebase& Nuvem() { return *nuvem_; }

    // Model code of a graph window waiting for the cloud log (0: none). Set on
    // the GUI thread, served and cleared by the cloud cycle. The controller
    // hands its own field with Usa_Pedido_Grafico.
    std::atomic<int>& FlagAtualizaDadosFirebase() { return *pedidoGrafico_; }
    void Usa_Pedido_Grafico(std::atomic<int>* flag) { pedidoGrafico_ = flag ? flag : &pedidoProprio_; }

    void Set_Atualiza_Tela(int address);
    void Atualiza_Msg_RX_Error(int address, int Tipo = 0);

signals:
    // The worker started: the home indicator goes on line and the start controls
    // of the relays in the scan show "running".
    void scanStarted(bool tq3, bool tq4, bool tq9);
    // The home screen's overall indicator (lineEdit_Online_Super).
    void superOnline(bool on);
    // Text of the error message window (label_Msg) after a TCP link failure.
    void linkErrorMessage(const QString& text);
    // The loop ended by itself: the controller runs Set_Scan_Stop.
    void stopRequested();
    // The serial port could not be opened, or the TCP link not connected: the
    // communication error window, with the relay of the scan whose settings
    // "Yes" opens (a model code; 0 when none was in it), the port or address
    // and the reason.
    void linkFailed(int device, const QString& detalhe);
    // The cloud gateway is considered down (true) or alive: the TQ4's gateway indicator.
    void gatewayStatus(bool erro);
    // The cloud log was rewritten: the graph of the model code reloads it.
    void graficoNuvem(int device);

private:
    // A model's message counters and answer state.
    struct Contas_Modelo {
        std::atomic<long long>& tx;
        std::atomic<long long>& rx;
        std::atomic<long long>& erro;
        std::atomic<int>& tx_resposta;
        std::atomic<bool>& respondeu;
    };
    std::optional<Contas_Modelo> Contas(int device) const;
    // The unit address of a model's relay in the settings (-1: no model).
    int Endereco(int device) const;
    // Estado_Linha with `tx` requests sent.
    std::optional<bool> Estado_Linha(const Contas_Modelo& c, long long tx) const;
    // A good read of slot n is kept as a reading only while the scan runs and
    // the slot is still read: a read that ends after the relay left the scan
    // leaves nothing behind.
    void Guarda_Leitura(int n, int valor);
    // Counts a request to the relays at `address` and raises their refresh
    // flags (Set_Atualiza_Tela). With `esquece`, a relay that is not on line
    // once it is counted loses its readings first. The cloud cycle does not
    // forget: there a poll with nothing new counts every register as failed
    // while the gateway still vouches for the relay's last values.
    void Conta_Envio(int address, bool esquece);

    void setMode(const std::string& mode);
    QString Detalhe_Falha_Link(bool serial) const;
    int Rele_Do_Scan() const;
    bool Escrita_Abandonada(int slot) const;
    bool Slot_Lido(int slot);
    void Envia_Escrita(const Write_Pendente& w, int registro, const char* corFalha, const char* corOk);
    void Registra_Em_Disco(int n, int address, int registro, int valor, double T);
    void Extremos_Nuvem(int n, double T);
    void Download_Datalogger(int device);

    Supervisorio_Modbus& link_;
    std::atomic<bool> scan_{false};
    mutable std::mutex modeMutex_;
    std::string mode_ = "COM_RS485";
    bool discoFalhando_ = false;  // worker only
    std::unique_ptr<tq::nuvem::Acesso_Firebase> nuvem_;
    std::atomic<int> pedidoProprio_{0};
    std::atomic<int>* pedidoGrafico_ = &pedidoProprio_;
};
