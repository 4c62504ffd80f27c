// The bus link: opening the serial or TCP link with the current settings and
// single register reads and writes for the poll cycles. In the serial mode the
// request goes to the unit selected in viewAddress; in every other mode to
// unit 1 (a Modbus TCP server presents the whole register table).

#include "Defaut_Setup.h"

#include "Console.h"
#include "registers/Escala.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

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

double get_Time() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double dif_Time(double tempo) {
    const double agora = get_Time();
    // More than 60 s ahead (the clock was set back) or no time at all: long
    // expired, or an edited field would stay frozen until the clock catches up.
    if (!std::isfinite(tempo) || tempo > agora + 60.0)
        return std::numeric_limits<double>::infinity();
    if (tempo > agora)
        return agora + (60.0 - tempo);
    return agora - tempo;
}

void Print_Error() {
    const int erros = ++Error;
    Console_Line("\x1b[41m " + std::to_string(erros) + " erros ->\x1b[42m " + std::to_string(Scan.load()) +
                 "!!\x1b[0;0;0m");
}

// ---- link set-up ------------------------------------------------------------

bool Supervisorio_Modbus::Open_Port_Serial() {
    try {
        auto cliente = std::make_unique<ModbusClient>(Get_SerialPort());
        cliente->baudrate(viewBaudrate);
        viewConfig = std::move(cliente);
        return true;
    } catch (...) {
        return false;
    }
}

bool Supervisorio_Modbus::conect_Serial() {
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
        return true;
    } catch (...) {
        return false;
    }
}

bool Supervisorio_Modbus::Open_Port_TCP(bool Enable) {
    try {
        if (Enable) {
            viewConfig.reset();
            viewConfig = std::make_unique<ModbusClient>(Get_TCP_IP(), viewPortTCP.load());
            if (!viewConfig->is_connected())
                viewConfig->connect();
        } else if (viewConfig) {
            viewConfig->close();
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool Supervisorio_Modbus::Test_Port_Serial(const std::string& Port) {
    try {
        ModbusClient teste(Port);
        teste.connect();
        teste.close();
        return true;
    } catch (...) {
        return false;
    }
}

// ---- unit selection -----------------------------------------------------------

void Supervisorio_Modbus::config_Address_Read(int address, double Time) {
    viewAddress = address;
    Pausa_Link(Time);
}

void Supervisorio_Modbus::config_Address_Write(int address) {
    viewAddress = address;
    if (viewConfig)
        viewConfig->unitidentifier(address);
    Pausa_Link(0.5);
}

// ---- register access ------------------------------------------------------------

Leitura_Registro Supervisorio_Modbus::readHoldingRegistersSingle(int registro) {
    if (!viewConfig)
        throw SerialPortNotOpenedException("serial port not opened");
    viewConfig->unitidentifier(Modo_Serial() ? viewAddress.load() : 1);
    const std::vector<int> valores = viewConfig->read_holdingregisters(registro, 1);
    if (valores.empty())
        throw ModbusException(ERROR_READING);
    if (Leitura_Falhou(valores[0]))
        return std::nullopt;
    return valores[0];
}

Leitura_Bloco Supervisorio_Modbus::readHoldingRegistersMultiple(int registro, int quantidade) {
    try {
        if (!viewConfig)
            return std::nullopt;
        viewConfig->unitidentifier(Modo_Serial() ? viewAddress.load() : 1);
        std::vector<int> valores = viewConfig->read_holdingregisters(registro, quantidade);
        if (static_cast<int>(valores.size()) != quantidade)
            return std::nullopt;
        return valores;
    } catch (...) {
        return std::nullopt;
    }
}

Leitura_Registro Supervisorio_Modbus::readHoldingRegistersMax(int Dado, int Max) {
    if (Dado >= Max)
        return std::nullopt;
    return Dado;
}

bool Supervisorio_Modbus::WriteSingleRegister(int registro, int dado) {
    try {
        Pausa_Link(1.0);
        if (!viewConfig)
            return false;
        if (Modo_Serial()) {
            const bool ok = viewConfig->write_single_register(registro, dado);
            Pausa_Link(0.5);
            return ok;
        }
        viewConfig->unitidentifier(1);
        return viewConfig->write_single_register(registro, dado);
    } catch (...) {
        return false;
    }
}

void Supervisorio_Modbus::Limpa_Buffer() {
    if (!Modo_Serial() || !viewConfig)
        return;
    try {
        viewConfig->unitidentifier(UNIDADE_LIMPEZA);
        (void)viewConfig->read_holdingregisters(REGISTRO_LIMPEZA, 1);
    } catch (...) {
        // the line is clear once the request has run out; nothing else to do
    }
}
