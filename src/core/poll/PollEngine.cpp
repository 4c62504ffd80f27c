// Serial, TCP and cloud poll cycles. Everything here runs on the worker thread; the
// register table, counters and refresh flags are shared with the GUI thread
// through atomics, and widget changes leave as signals.

#include "PollEngine.h"

#include "cloud/Acesso_Firebase.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "records/Estatisticas.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"
#include "registers/Equipamentos.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

constexpr double poll_interval = 0.001;   // loop step, seconds
constexpr int TCP_BLOCK_QUANTITY = 100;   // registers 0..99 of the TCP server
constexpr int ADDRESS_AFTER_WRITE = 255;  // no relay uses it: the next read selects again

// Code points of a UTF-8 text (the labels carry "ç", "ã" ...).
std::size_t Largura(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// {x:w} for a number: right-aligned in w characters.
std::string Dir(long long v, std::size_t w) {
    std::string s = std::to_string(v);
    return s.size() < w ? std::string(w - s.size(), ' ') + s : s;
}

// {x:w} for a text: left-aligned in w characters.
std::string Esq(const std::string& s, std::size_t w) {
    const std::size_t n = Largura(s);
    return n < w ? s + std::string(w - n, ' ') : s;
}

const char* const RESET = "\x1b[0;0;0m";

// t0 and every interval of the loops are on the monotonic clock: a wall clock
// stepped back must neither stall the loop nor hold its cycles back.
void Espera_Passo(double t0) {
    while (get_Monotonic() - t0 < poll_interval)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// A write whose slot is not polled is dropped by the read cycle only when its
// relay is out of the scan. The write of a scanned relay is left to the write
// passes: dropping it at a slot that is not read would lose the value after a
// single failed attempt, without a word to the operator.
bool PollEngine::Escrita_Abandonada(int slot) const {
    switch (Modelo_Do_Slot(slot)) {
    case EQ_TQ3:
        return !Set_Scan_Equipamento_TQ3.load();
    case EQ_TQ4:
        return !Set_Scan_Equipamento_TQ4.load();
    case EQ_TQ9:
        return !Set_Scan_Equipamento_TQ9.load();
    default:
        return true;
    }
}

// Every read cycle's first step at a slot: a slot that is not enabled is not
// read, and its write is given up when Escrita_Abandonada says so.
bool PollEngine::Slot_Lido(int slot) {
    if (Read_Registro_RS485[slot].Enable.load())
        return true;
    if (Escrita_Abandonada(slot))
        Cancel_Write(slot);
    return false;
}

namespace {

void Linha_Leitura(int n, const Read_Registro& r, int valor) {
    Console_Line("Read " + Dir(n, 3) + ": " + Dir(r.Registry, 3) + " -> " + Esq(r.Msg, 15) + ": " + Dir(valor, 3));
}

void Linha_Falha_Serial(int n, const Read_Registro& r) {
    Console_Line("\x1b[41m I: " + Dir(n, 3) + " - Addres: " + std::to_string(r.Address.load()) +
                 " - Registro: " + std::to_string(r.Registry) + ": Error " + Esq(r.Msg, 15) + " " + RESET);
}

void Linha_Falha_TCP(int n, const Read_Registro& r) {
    Console_Line("\x1b[41m " + Dir(n, 3) + " - " + std::to_string(r.Registry) + ": Error " + Esq(r.Msg, 15) + " " +
                 RESET);
}

void Linha_Cancel(int n) { Console_Line("\x1b[41m Cancel " + Write_Registro_RS485[n].Msg + RESET); }

// Failed and succeeded write lines; `falha` / `ok` are the background colours
// of the mode (serial: magenta and blue, TCP: red and green).
void Linha_Escrita_Falhou(const char* cor, int n) {
    const Write_Registro& w = Write_Registro_RS485[n];
    Console_Line(std::string(cor) + " " + Dir(n, 3) + " Error write - " + Dir(w.Registry, 3) + " :" + w.Msg + RESET);
}

void Linha_Escrita_Ok(const char* cor, int n, int valor) {
    const Write_Registro& w = Write_Registro_RS485[n];
    Console_Line(std::string(cor) + " " + Dir(n, 3) + " write ok -" + w.Msg + " Registro: " + Dir(w.Registry, 3) +
                 " - valor:" + Dir(valor, 4) + RESET);
}

}  // namespace

PollEngine::PollEngine(Supervisorio_Modbus& link, QObject* parent)
    : QObject(parent), link_(link), nuvem_(std::make_unique<tq::nuvem::Acesso_Firebase>(link)) {
    Inicializa_Mapa_Registros();
}

PollEngine::~PollEngine() = default;

std::string PollEngine::Set_Scan_Equipamento_Serial() const {
    std::lock_guard<std::mutex> lock(modeMutex_);
    return mode_;
}

void PollEngine::setMode(const std::string& mode) {
    std::lock_guard<std::mutex> lock(modeMutex_);
    mode_ = mode;
}

// ---------------------------------------------------------------------------
// Worker body

void PollEngine::execute_this_fn() {
    Error = 0;
    Scan = 0;
    emit scanStarted(Set_Scan_Equipamento_TQ3.load(), Set_Scan_Equipamento_TQ4.load(), Set_Scan_Equipamento_TQ9.load());

    const std::string mode = link_.Get_SerialEnable();
    if (mode == COM_RS485) {
        setMode(mode);
        Eddress_Show = 1;
        link_.viewAddress = 1;
        try {
            link_.Open_Port_Serial();
        } catch (const std::exception&) {
            Print_Error();
            emit linkFailed(Rele_Do_Scan(), Detalhe_Falha_Link(true));
            return;
        }
        Scan_Eddress_Serial();
    } else if (mode == COM_TCP) {
        setMode(mode);
        Eddress_Show = 1;
        bool aberto = false;
        try {
            aberto = link_.Open_Port_TCP(Scan_Equipamento());
        } catch (const std::exception&) {
            Print_Error();
            return;
        }
        if (!aberto) {
            Print_Error();
            emit superOnline(false);
            emit linkErrorMessage(QString::fromUtf8(" Erro de Comunicação \n Address: ") +
                                  QString::fromStdString(link_.Get_TCP_IP()) + QString(" \n Porta: ") +
                                  QString::number(link_.Get_PORT_TCP_IP()) + QString(" "));
            Scan_Equipamento(false);
            link_.viewError(1);
            emit linkFailed(Rele_Do_Scan(), Detalhe_Falha_Link(false));
        }
        Scan_Eddress_TCP();
        // Always a close: a Play that came during the wind-down must not make
        // this ending worker connect again.
        link_.Open_Port_TCP(false);
    } else if (mode == COM_FIREBASE) {
        setMode(mode);
        Scan_Eddress_Firebase();
    }
}

// The relay whose settings answer a link that failed: the one in the scan, or
// with several on the one link, the first of them.
int PollEngine::Rele_Do_Scan() const {
    if (Set_Scan_Equipamento_TQ3.load())
        return EQ_TQ3;
    if (Set_Scan_Equipamento_TQ4.load())
        return EQ_TQ4;
    if (Set_Scan_Equipamento_TQ9.load())
        return EQ_TQ9;
    return 0;
}

// The port or address of the link and the platform's reason for its failure,
// for the communication error window.
QString PollEngine::Detalhe_Falha_Link(bool serial) const {
    const QString onde = serial ? QStringLiteral("Porta serial: ") + QString::fromStdString(link_.Get_SerialPort())
                                : QString::fromUtf8("Endereço: ") + QString::fromStdString(link_.Get_TCP_IP()) +
                                      QStringLiteral(":") + QString::number(link_.Get_PORT_TCP_IP());
    const std::string motivo = link_.Ultima_Falha_Link();
    return motivo.empty() ? onde : onde + QStringLiteral("\n") + QString::fromStdString(motivo);
}

// ---------------------------------------------------------------------------
// Message accounting

std::optional<PollEngine::Contas_Modelo> PollEngine::Contas(int device) const {
    // The engine's own fields are written through these only by its non-const
    // members; Estado_Linha only loads them.
    auto& eu = const_cast<PollEngine&>(*this);
    switch (device) {
    case EQ_TQ3:
        return Contas_Modelo{Msg_TQ3_TX, Msg_TQ3_RX, Msg_TQ3_Error, eu.counterMsgTx_TQ3, eu.Respondeu_TQ3};
    case EQ_TQ4:
        return Contas_Modelo{Msg_TQ4_TX, Msg_TQ4_RX, Msg_TQ4_Error, eu.counterMsgTx, eu.Respondeu_TQ4};
    case EQ_TQ9:
        return Contas_Modelo{Msg_TQ9_TX, Msg_TQ9_RX, Msg_TQ9_Error, eu.counterMsgTx_TQ9, eu.Respondeu_TQ9};
    default:
        return std::nullopt;
    }
}

int PollEngine::Endereco(int device) const {
    return device == EQ_TQ3   ? link_.Get_Address_TQ3()
           : device == EQ_TQ4 ? link_.Get_Address_TQ4()
           : device == EQ_TQ9 ? link_.Get_Address_TQ9()
                              : -1;
}

std::optional<bool> PollEngine::Estado_Linha(const Contas_Modelo& c, long long tx) const {
    if (c.tx_resposta.load() + static_cast<long long>(link_.Get_Retries_Comunicacao()) < tx)
        return false;
    if (!c.respondeu.load())
        return std::nullopt;
    return true;
}

std::optional<bool> PollEngine::Estado_Linha(int device) const {
    const std::optional<Contas_Modelo> c = Contas(device);
    if (!c)
        return false;
    return Estado_Linha(*c, c->tx.load());
}

void PollEngine::Set_Atualiza_Tela(int address) { Conta_Envio(address, true); }

void PollEngine::Conta_Envio(int address, bool esquece) {
    for (int device : {EQ_TQ3, EQ_TQ4, EQ_TQ9}) {
        if (Endereco(device) != address)
            continue;
        const Contas_Modelo c = *Contas(device);
        // A relay that is not on line once this request is counted has nothing
        // to show: its readings go first, so whoever sees its counters say so
        // finds none of them.
        if (esquece && Estado_Linha(c, c.tx.load() + 1) != true)
            Esquece_Leituras(device);
        ++c.tx;
        Atualiza_Equipamento[Indice_Atualiza(device)] = true;
    }
}

void PollEngine::Atualiza_Msg_RX_Error(int address, int Tipo) {
    // A good answer also notes the model's sent count: the screens tell from it
    // that the relay stopped answering. It comes before the answer's reading is
    // kept, so a reading is never there while its relay counts as off line.
    for (int device : {EQ_TQ3, EQ_TQ4, EQ_TQ9}) {
        if (Endereco(device) != address)
            continue;
        const Contas_Modelo c = *Contas(device);
        if (Tipo == 0) {
            ++c.rx;
            c.tx_resposta = static_cast<int>(c.tx.load());
            c.respondeu = true;
        } else {
            ++c.erro;
        }
    }
}

void PollEngine::Guarda_Leitura(int n, int valor) {
    if (Scan_Equipamento() && Read_Registro_RS485[n].Enable.load())
        Registra_Leitura(n, valor);
    else
        Registra_Falha_Leitura(n);
}

// ---------------------------------------------------------------------------
// Serial mode

// Statistics and log line of a good reading. A disk that fails is not a bus
// that fails: the reading stays good, and the operator gets one line when
// writing starts to fail and one when a log line is written again.
void PollEngine::Registra_Em_Disco(int n, int address, int registro, int valor, double T) {
    try {
        tq::records::Verifica_Temperaturas_Atingida(n, T);
        tq::records::GravaLogDados(n, address, registro, valor, T);
    } catch (const std::exception& e) {
        if (!discoFalhando_) {
            discoFalhando_ = true;
            Console_Line("\x1b[43m Registro em disco falhou: " + Texto_Visivel(e.what()) + " " + RESET);
        }
        return;
    }
    if (discoFalhando_ && tq::records::Modelo_Temperatura(n, registro) != 0) {
        discoFalhando_ = false;
        Console_Line("Registro em disco de volta: " + Texto_Visivel(tq::records::Pasta_Log().u8string()));
    }
}

void PollEngine::Scan_Eddress_Serial() {
    Retry_write = 3;
    Delay_Config = 0;
    const std::optional<double> ms = Converte_Decimal(link_.Get_Pulling_RS485());
    if (!ms)
        throw std::invalid_argument("serial poll interval is not a number: '" + link_.Get_Pulling_RS485() + "'");
    const double P = *ms / 1000.0;

    if (!link_.conect_Serial()) {
        // The link printed why; the scan control reports it and ends the scan.
        Scan_Equipamento(false);
        Print_Error();
        emit linkFailed(Rele_Do_Scan(), Detalhe_Falha_Link(true));
        return;
    }
    Delay_Config = get_Monotonic() - P - 1.0;  // the first cycle runs at once
    while (Scan_Equipamento()) {
        const double t0 = get_Monotonic();
        if (t0 - Delay_Config > P) {
            Delay_Config = t0;
            Scan_Equipamentos_Serial();
        } else {
            Scan_Equipamentos_Write_Serial();
        }
        Espera_Passo(t0);
    }
}

// One attempt of a taken write, settled in the write table and counted; the
// failed and succeeded lines carry the mode's colours.
void PollEngine::Envia_Escrita(const Write_Pendente& w, int registro, const char* corFalha, const char* corOk) {
    if (!link_.WriteSingleRegister(registro, w.Value)) {
        ++Error;
        Write_Failed(w);
        Linha_Escrita_Falhou(corFalha, w.slot);
        Pausa_Link(1.0);
    } else {
        Linha_Escrita_Ok(corOk, w.slot, w.Value);
        Write_Done(w);
        ++Scan;
    }
}

void PollEngine::Scan_Equipamentos_Write_Serial() {
    for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO_WRITE; ++n) {
        if (Write_Pending(n)) {
            const int address = Write_Registro_RS485[n].Address.load();
            Eddress_Show = address;
            link_.config_Address_Write(address);
            // Take the request only now: a newer value queued during the unit
            // selection is the one that goes out.
            Write_Pendente w;
            if (Take_Write(n, w))
                Envia_Escrita(w, w.Registry, "\x1b[45m", "\x1b[44m");
        }
        if (!Scan_Equipamento())
            break;
    }
}

void PollEngine::Scan_Equipamentos_Serial() {
    Scan_Equipamentos_Write_Serial();
    const double T = tq::records::Timestamp_Agora();
    // Since when the line has been quiet: the pauses before a read count from
    // the end of the exchange before it, so the work done on its answer (the
    // console line, the log) is not added to them.
    double silencio = get_Monotonic();

    for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO; ++n) {
        if (!Slot_Lido(n))
            continue;
        Read_Registro& r = Read_Registro_RS485[n];

        // A write waiting anywhere goes out before this read.
        for (int k = 0; k < TOTAL_SCAN_EQUIPAMENTO_WRITE; ++k) {
            if (Write_Pending(k) && Write_Registro_RS485[k].Retry.load() > 0) {
                Use_Write_Retry(k);
                Scan_Equipamentos_Write_Serial();
                Pausa_Link(0.5);
                Eddress_Show = ADDRESS_AFTER_WRITE;
                silencio = get_Monotonic();
                break;
            }
        }

        if (!Write_Pending(n)) {
            const int address = r.Address.load();
            double pausa = r.Sleep.load();
            if (address != Eddress_Show.load()) {
                link_.config_Address_Read(address, 0.0);
                pausa += r.Inter_Device.load();
                Eddress_Show = address;
            }
            Pausa_Link_Desde(silencio, pausa);
            bool ok = false;
            int lido = 0;
            try {
                const Leitura_Registro valor = link_.readHoldingRegistersSingle(r.Registry);
                silencio = get_Monotonic();
                if (valor) {
                    lido = *valor;
                    ok = true;
                }
            } catch (const std::exception&) {
                ok = false;
            }
            if (ok) {
                Atualiza_Msg_RX_Error(Eddress_Show, 0);
                Guarda_Leitura(n, lido);
                Linha_Leitura(n, r, lido);
                Registra_Em_Disco(n, address, r.Registry, lido, T);
            } else {
                Registra_Falha_Leitura(n);
                Linha_Falha_Serial(n, r);
                Pausa_Link(1.0);
                link_.Limpa_Buffer();
                Atualiza_Msg_RX_Error(Eddress_Show, 1);
                silencio = get_Monotonic();
            }
        } else if (Retry_write.load() == 0) {
            if (Cancel_Write(n))
                Linha_Cancel(n);
        } else {
            --Retry_write;
            return;
        }

        Set_Atualiza_Tela(Eddress_Show);
        if (!Scan_Equipamento())
            break;
    }
}

// ---------------------------------------------------------------------------
// TCP mode

void PollEngine::Scan_Eddress_TCP() {
    Retry_write = 3;
    Delay_Config = 0;
    if (!link_.viewConfig || !link_.viewConfig->is_connected()) {
        Scan_Equipamento(false);
        return;
    }
    const double P = link_.Get_Pulling_TCP();
    Delay_Config = get_Monotonic() - P - 1.0;  // the first cycle runs at once
    while (Scan_Equipamento()) {
        const double t0 = get_Monotonic();
        if (t0 - Delay_Config > P) {
            Delay_Config = t0;
            Scan_Equipamentos_TCP();
            Espera_Passo(t0);
        } else {
            // Between read cycles only the clock and the scan flag are watched.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    emit stopRequested();
    emit superOnline(false);
}

void PollEngine::Scan_Equipamentos_Write_TCP() {
    for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO_WRITE; ++n) {
        Write_Pendente w;
        // The TCP server presents the register table: slot n is register n.
        if (Take_Write(n, w))
            Envia_Escrita(w, n, "\x1b[41m", "\x1b[42m");
        if (!Scan_Equipamento())
            break;
    }
}

void PollEngine::Scan_Equipamentos_TCP() {
    Scan_Equipamentos_Write_TCP();
    Pausa_Link(1.0);

    const Leitura_Bloco bloco = link_.readHoldingRegistersMultiple(0, TCP_BLOCK_QUANTITY);
    for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO; ++n) {
        if (!Slot_Lido(n))
            continue;
        Read_Registro& r = Read_Registro_RS485[n];
        const int address = r.Address.load();
        if (address != Eddress_Show.load())
            Eddress_Show = address;

        // A failed block read (no answer within the time-out, or a refused
        // one) leaves no slot a reading: every enabled slot holds none and
        // counts as sent and not answered, so the screens see the relay go quiet.
        const Leitura_Registro valor = (bloco && n < static_cast<int>(bloco->size()))
                                           ? Supervisorio_Modbus::readHoldingRegistersMax((*bloco)[n])
                                           : Leitura_Registro{};
        if (valor) {
            Atualiza_Msg_RX_Error(Eddress_Show, 0);
            Guarda_Leitura(n, *valor);
            Linha_Leitura(n, r, *valor);
        } else {
            Registra_Falha_Leitura(n);
            Linha_Falha_TCP(n, r);
            Atualiza_Msg_RX_Error(Eddress_Show, 1);
        }
        Set_Atualiza_Tela(Eddress_Show);
        if (!Scan_Equipamento())
            break;
    }
}

// ---------------------------------------------------------------------------
// Cloud mode

// The cloud loop reads the registers once per cloud poll interval and, between
// two reads, serves queued writes and a graph waiting for the datalogger. The
// interval is at least one second: 0 or less would poll the database without
// a pause.
void PollEngine::Scan_Eddress_Firebase() {
    Retry_write = 3;
    Delay_Config = 0;
    const double P = std::max(1, link_.Get_Pulling_Firebaise());
    Delay_Config = get_Monotonic() - P - 1.0;  // the first cycle runs at once
    while (Scan_Equipamento()) {
        const double t0 = get_Monotonic();
        if (t0 - Delay_Config > P) {
            Delay_Config = t0;
            Scan_Equipamentos_Firebase();
            Espera_Passo(t0);
        } else {
            Pausa_Link(0.5);
            Scan_Equipamentos_Write_Firebase();
            if (FlagAtualizaDadosFirebase().load() != 0)
                Scan_Equipamentos_Firebase();
        }
    }
    emit stopRequested();
    emit superOnline(false);
}

void PollEngine::Scan_Equipamentos_Write_Firebase() {
    for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO_WRITE; ++n) {
        Write_Pendente w;
        if (Take_Write(n, w)) {
            if (!nuvem_->WriteSingleRegister_Firebase(w.Address, w.Registry, w.Value)) {
                ++Error;
                Write_Failed(w);
                Linha_Escrita_Falhou("\x1b[45m", n);
                Pausa_Link(1.0);
            } else {
                Linha_Escrita_Ok("\x1b[44m", n, w.Value);
                Write_Done(w);
                ++Scan;
            }
        }
        if (!Scan_Equipamento())
            break;
    }
}

// Extremes of a value read from the cloud; a failing event file is reported
// like a failing log file and does not fail the reading.
void PollEngine::Extremos_Nuvem(int n, double T) {
    try {
        tq::records::Verifica_Temperaturas_Atingida(n, T);
    } catch (const std::exception& e) {
        if (!discoFalhando_) {
            discoFalhando_ = true;
            Console_Line("\x1b[43m Registro em disco falhou: " + Texto_Visivel(e.what()) + " " + RESET);
        }
    }
}

// A stop during the download ends it early and leaves the cloud log and the
// band tables as they were; the graph's request stays for the next scan.
void PollEngine::Download_Datalogger(int device) {
    nuvem_->continuar = [this] { return Scan_Equipamento(); };
    std::vector<std::string> linhas = nuvem_->Read_Dados_Log_Firebase();
    nuvem_->continuar = nullptr;
    if (!Scan_Equipamento())
        return;
    link_.Lista_Log_Firebase = std::move(linhas);
    tq::records::Temperatura_Registrada(link_.Lista_Log_Firebase);
    tq::records::Mudanca_Registrada({}, 0);
    nuvem_->Write_Log_Firebase();
    emit graficoNuvem(device);
    // A request made during the download is served by it as well.
    FlagAtualizaDadosFirebase().store(0);
}

void PollEngine::Scan_Equipamentos_Firebase() {
    const int pedido = FlagAtualizaDadosFirebase().load();
    if (pedido != 0) {
        Download_Datalogger(pedido);
        return;
    }

    const tq::nuvem::Buffer_Firebase registros = nuvem_->Read_Holding_Firebase();
    emit gatewayStatus(nuvem_->Error_Gateway());
    // Nothing new at a gateway that is alive: the relay's last values are still
    // its latest readings (the poll still counts as failed for the statistics).
    const bool nada_novo = registros.empty() && !nuvem_->Error_Gateway();

    for (int n = 0; n < TOTAL_SCAN_EQUIPAMENTO; ++n) {
        if (!Slot_Lido(n))
            continue;
        Read_Registro& r = Read_Registro_RS485[n];
        const int address = r.Address.load();
        if (address != Eddress_Show.load())
            Eddress_Show = address;

        const auto valor = tq::nuvem::Acesso_Firebase::Verifica_Firabase_Registers(registros, address, r.Registry,
                                                                                   "Value", REGISTRO_FALHA_LEITURA - 1);
        const auto tempo = tq::nuvem::Acesso_Firebase::Verifica_Firabase_Timestemp(registros, address, r.Registry);
        if (valor && *valor && tempo) {
            const int v = static_cast<int>(**valor);
            r.Timestamp = *tempo;
            Atualiza_Msg_RX_Error(Eddress_Show, 0);
            Guarda_Leitura(n, v);
            Linha_Leitura(n, r, v);
            Extremos_Nuvem(n, static_cast<double>(*tempo) / 100.0);
        } else {
            if (!nada_novo)
                Registra_Falha_Leitura(n);
            Linha_Falha_TCP(n, r);
            Atualiza_Msg_RX_Error(Eddress_Show, 1);
        }
        Conta_Envio(Eddress_Show, false);
        if (!Scan_Equipamento())
            break;
    }
}
