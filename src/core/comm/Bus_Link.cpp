// The bus link: opening the serial or TCP link with the current settings and
// single register reads and writes for the poll cycles. In the serial mode the
// request goes to the unit selected in viewAddress; in every other mode to
// unit 1 (a Modbus TCP server presents the whole register table).

#include "Defaut_Setup.h"

#include "Console.h"
#include "registers/Escala.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#include <time.h>
#endif

std::atomic<int> Error{0};
std::atomic<int> Scan{0};

namespace {
std::atomic<double> escalaPausas{1.0};

constexpr int UNIDADE_LIMPEZA = 47;
constexpr int REGISTRO_LIMPEZA = 255;
}  // namespace

void Set_Escala_Pausas(double escala) { escalaPausas = escala < 0 ? 0.0 : escala; }

double Get_Escala_Pausas() { return escalaPausas; }

void Pausa_Link(double segundos) {
    const double s = segundos * escalaPausas.load();
    if (s > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// desde is a get_Monotonic() stamp and the scaled pause counts from it, so time already used is
// not waited again: desde 100.000, pause 0.005 and now 100.003 sleep about 2 ms. A deadline
// already past returns at once.
void Pausa_Link_Desde(double desde, double segundos) {
    const double s = segundos * escalaPausas.load();
    if (!(s > 0))
        return;
    const double prazo = desde + s;
#ifdef __linux__
    // The kernel may otherwise wake the thread up to 50 us late on each pause:
    // the line's pauses are a few milliseconds, many per cycle.
    thread_local const bool folga = [] { return ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0) == 0; }();
    (void)folga;
    // get_Monotonic() is steady_clock, which is CLOCK_MONOTONIC here.
    double inteiro = 0;
    const double fracao = std::modf(prazo, &inteiro);
    timespec t{};
    t.tv_sec = static_cast<time_t>(inteiro);
    t.tv_nsec = static_cast<long>(fracao * 1e9);
    // The deadline is absolute, so a wait broken by a signal resumes with the same t and does not
    // grow longer.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
#else
    const double falta = prazo - get_Monotonic();
    if (falta > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(falta));
#endif
}

namespace {
std::atomic<double> desvioRelogio{0.0};
}  // namespace

void Set_Desvio_Relogio(double segundos) { desvioRelogio = segundos; }

// Wall-clock seconds since the epoch plus the set offset. get_Monotonic() leaves the offset out,
// so changing it does not disturb the pauses or the reopening interval.
double get_Time() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() + desvioRelogio.load();
}

double get_Monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Texto_Visivel(const std::string& texto) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(texto.size());
    for (const char ch : texto) {
        // Unsigned, because with a signed char the bytes from 0x80 up would compare below 0x20 and
        // be escaped; as it stands, UTF-8 text goes through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

double dif_Time(double tempo) {
    const double agora = get_Time();
    // More than 60 s ahead (the clock was set back) or no time at all: long
    // expired, or an edited field would stay frozen until the clock catches up.
    if (!std::isfinite(tempo) || tempo > agora + 60.0)
        return std::numeric_limits<double>::infinity();
    // Up to 60 s ahead, the result is 60 less the lead: a time 10 s ahead gives 50, one 60 s ahead
    // gives 0.
    if (tempo > agora)
        return agora + (60.0 - tempo);
    return agora - tempo;
}

void Print_Error() {
    const int erros = ++Error;
    Console_Line("\x1b[41m " + std::to_string(erros) + " erros ->\x1b[42m " + std::to_string(Scan.load()) +
                 "!!\x1b[0;0;0m");
}

// ---- link state -------------------------------------------------------------

std::string Supervisorio_Modbus::Ultima_Falha_Link() const {
    std::lock_guard<std::mutex> lock(_mutex_falha);
    return _ultima_falha;
}

void Supervisorio_Modbus::Registra_Falha(const std::string& motivo) {
    std::lock_guard<std::mutex> lock(_mutex_falha);
    _ultima_falha = motivo;
}

std::string Supervisorio_Modbus::Descricao_Link() const {
    if (viewConfig && viewConfig->mode() == ModbusClient::Mode::TCP)
        return "Conexao TCP " + Texto_Visivel(Get_TCP_IP()) + ":" + std::to_string(viewPortTCP.load());
    return "Conexao serial " + Texto_Visivel(Get_SerialPort());
}

// Called after a failed request to tell a lost link from a mere bad answer: while the port is
// still open, nothing is reported. _link_perdido limits the message to one per loss, until
// Garante_Link or a new set-up clears it.
void Supervisorio_Modbus::Verifica_Perda(const std::string& motivo) {
    if (!_link_ativo || _link_perdido || !viewConfig || viewConfig->port_open())
        return;
    _link_perdido = true;
    Console_Line(Descricao_Link() + " perdida: " + Texto_Visivel(motivo));
}

// Gate of the register reads and writes. True means that the request may go ahead, not that the
// port is open.
bool Supervisorio_Modbus::Garante_Link() {
    if (!viewConfig)
        return false;
    // Only a link this object opened is opened again; before that the request
    // fails as it always did.
    if (!_link_ativo || viewConfig->port_open())
        return true;
    if (viewConfig->mode() == ModbusClient::Mode::RTU) {
        // A vanished adapter is tried again at most once per interval.
        const double agora = get_Monotonic();
        if (agora - _ultima_reabertura < Intervalo_Reabertura.load())
            return false;
        // Stamped before the attempt, so a failed connect also uses up the interval. TCP skips
        // this test and tries to connect at every request that finds the port closed.
        _ultima_reabertura = agora;
    }
    try {
        viewConfig->connect();
    } catch (const std::exception& e) {
        Registra_Falha(e.what());
        if (!_link_perdido) {
            _link_perdido = true;
            Console_Line(Descricao_Link() + " perdida: " + Texto_Visivel(e.what()));
        }
        return false;
    }
    if (_link_perdido) {
        _link_perdido = false;
        Console_Line(Descricao_Link() + " de volta");
    }
    return true;
}

// ---- link set-up ------------------------------------------------------------

bool Supervisorio_Modbus::Open_Port_Serial() {
    // Prepares a client without connecting it. It is built aside and moved in at the end, so if
    // the constructor or the baud rate throws, the previous viewConfig stays as it was. With
    // _link_ativo false, Garante_Link will not open the port.
    try {
        auto cliente = std::make_unique<ModbusClient>(Get_SerialPort());
        cliente->baudrate(viewBaudrate);
        viewConfig = std::move(cliente);
        _link_ativo = false;
        _link_perdido = false;
        return true;
    } catch (const std::exception& e) {
        Registra_Falha(e.what());
        Console_Line("Porta serial " + Texto_Visivel(Get_SerialPort()) + " nao preparada: " + Texto_Visivel(e.what()));
        return false;
    }
}

// Opens the port and takes charge of the link. On failure the old client is already gone and
// _link_ativo stays false, so later requests do not try to reopen.
bool Supervisorio_Modbus::conect_Serial() {
    _link_ativo = false;
    _link_perdido = false;
    try {
        // The old client goes first, so that its port is closed before the new
        // one opens the same port.
        viewConfig.reset();
        viewConfig = std::make_unique<ModbusClient>(Get_SerialPort());
        viewConfig->timeout(viewtimeout);
        viewConfig->parity(viewParity);
        viewConfig->baudrate(viewBaudrate);
        viewConfig->stopbits(viewStopbits);
        if (!viewConfig->is_connected())
            viewConfig->connect();
    } catch (const std::exception& e) {
        Registra_Falha(e.what());
        Console_Line("Porta serial " + Texto_Visivel(Get_SerialPort()) + " nao aberta: " + Texto_Visivel(e.what()));
        return false;
    }
    Registra_Falha("");
    _link_ativo = true;
    // Counts the opening as the last attempt, so a port lost right after it waits a full interval
    // before the first reopening.
    _ultima_reabertura = get_Monotonic();
    return true;
}

// True replaces the client and connects; false closes the port but keeps the client. Clearing
// _link_ativo first makes a deliberate close final: Garante_Link would otherwise take the closed
// port for a loss and connect again.
bool Supervisorio_Modbus::Open_Port_TCP(bool Enable) {
    _link_ativo = false;
    _link_perdido = false;
    try {
        if (Enable) {
            viewConfig.reset();
            viewConfig = std::make_unique<ModbusClient>(Get_TCP_IP(), viewPortTCP.load());
            if (!viewConfig->is_connected())
                viewConfig->connect();
            _link_ativo = viewConfig->mode() == ModbusClient::Mode::TCP;
        } else if (viewConfig) {
            viewConfig->close();
        }
    } catch (const std::exception& e) {
        Registra_Falha(e.what());
        Console_Line("Link TCP " + Texto_Visivel(Get_TCP_IP()) + ":" + std::to_string(viewPortTCP.load()) +
                     " nao aberto: " + Texto_Visivel(e.what()));
        return false;
    }
    Registra_Falha("");
    return true;
}

bool Supervisorio_Modbus::Test_Port_Serial(const std::string& Port) {
    // Tries the port with a client of its own, leaving viewConfig and the link flags alone; only
    // the failure text is recorded.
    try {
        ModbusClient teste(Port);
        teste.connect();
        teste.close();
        return true;
    } catch (const std::exception& e) {
        Registra_Falha(e.what());
        return false;
    }
}

// ---- unit selection -----------------------------------------------------------

void Supervisorio_Modbus::config_Address_Read(int address, double Time) {
    // Only the field changes: the reads put the unit on the client themselves before each request.
    viewAddress = address;
    Pausa_Link(Time);
}

void Supervisorio_Modbus::config_Address_Write(int address) {
    viewAddress = address;
    // WriteSingleRegister does not set the unit in the serial mode, so it has to be put on the
    // client here, before the write.
    if (viewConfig)
        viewConfig->unitidentifier(address);
    Pausa_Link(0.5);
}

// ---- register access ------------------------------------------------------------

Leitura_Registro Supervisorio_Modbus::readHoldingRegistersSingle(int registro) {
    // A failure of the link or of the request throws; std::nullopt is kept for an answer that
    // Leitura_Falhou marks as failed.
    if (!viewConfig)
        throw SerialPortNotOpenedException("serial port not opened");
    if (!Garante_Link()) {
        const std::string motivo = Ultima_Falha_Link();
        if (viewConfig->mode() == ModbusClient::Mode::TCP)
            throw TransportError("Modbus TCP socket is not connected" + (motivo.empty() ? "" : ": " + motivo));
        throw SerialPortNotOpenedException("serial port not opened" + (motivo.empty() ? "" : ": " + motivo));
    }
    // Set at every read, since Limpa_Buffer and config_Address_Write leave their own unit on the
    // client.
    viewConfig->unitidentifier(Modo_Serial() ? viewAddress.load() : 1);
    std::vector<int> valores;
    try {
        valores = viewConfig->read_holdingregisters(registro, 1);
    } catch (const std::exception& e) {
        Registra_Falha(e.what());
        Verifica_Perda(e.what());
        throw;
    }
    if (valores.empty())
        throw ModbusException(ERROR_READING);
    if (Leitura_Falhou(valores[0]))
        return std::nullopt;
    return valores[0];
}

Leitura_Bloco Supervisorio_Modbus::readHoldingRegistersMultiple(int registro, int quantidade) {
    // Unlike in the single read, a failed link or request comes back as std::nullopt, with the
    // reason kept for Ultima_Falha_Link.
    try {
        if (!viewConfig || !Garante_Link())
            return std::nullopt;
        viewConfig->unitidentifier(Modo_Serial() ? viewAddress.load() : 1);
        std::vector<int> valores = viewConfig->read_holdingregisters(registro, quantidade);
        // A short answer is refused whole, so a result that is returned holds exactly quantidade
        // values.
        if (static_cast<int>(valores.size()) != quantidade)
            return std::nullopt;
        return valores;
    } catch (const std::exception& e) {
        Registra_Falha(e.what());
        Verifica_Perda(e.what());
        return std::nullopt;
    }
}

Leitura_Registro Supervisorio_Modbus::readHoldingRegistersMax(int Dado, int Max) {
    // Max itself is out: with Max 100, 99 is kept and 100 gives std::nullopt. There is no lower
    // limit.
    if (Dado >= Max)
        return std::nullopt;
    return Dado;
}

bool Supervisorio_Modbus::WriteSingleRegister(int registro, int dado) {
    try {
        Pausa_Link(1.0);
        if (!viewConfig || !Garante_Link())
            return false;
        // The serial request goes to the unit last set on the client, so config_Address_Write must
        // come just before: a Limpa_Buffer, or a read of another unit, in between would redirect
        // it.
        if (Modo_Serial()) {
            const bool ok = viewConfig->write_single_register(registro, dado);
            Pausa_Link(0.5);
            return ok;
        }
        viewConfig->unitidentifier(1);
        return viewConfig->write_single_register(registro, dado);
    } catch (const std::exception& e) {
        Registra_Falha(e.what());
        Verifica_Perda(e.what());
        return false;
    }
}

void Supervisorio_Modbus::Limpa_Buffer() {
    // A port that is gone has no line to clear; reopening it is left to the reads.
    if (!Modo_Serial() || !viewConfig || !viewConfig->port_open())
        return;
    try {
        // The client is left on this unit afterwards, so the next serial write needs
        // config_Address_Write again.
        viewConfig->unitidentifier(UNIDADE_LIMPEZA);
        (void)viewConfig->read_holdingregisters(REGISTRO_LIMPEZA, 1);
    } catch (const std::exception& e) {
        // the line is clear once the request has run out; a port that vanished
        // meanwhile is noted
        Verifica_Perda(e.what());
    } catch (...) {
    }
}
