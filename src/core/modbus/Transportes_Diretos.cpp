// The transports linked into the program (Transportes.h).

#include "Transportes.h"

#include "ModbusTransports.h"

#include <QSerialPortInfo>

// Reached through the module's table, this runs when the deferred transport first needs a real
// one, on open, send or receive.
std::unique_ptr<ModbusTransport> Cria_Transporte_Serial(const std::string& porta) {
    return std::make_unique<SerialTransport>(porta);
}

std::unique_ptr<ModbusTransport> Cria_Transporte_Tcp(const std::string& host, int porta) {
    return std::make_unique<TcpTransport>(host, porta);
}

// Enumerates again on each call; with no ports the vector comes back empty.
std::vector<std::string> Portas_Serie_Disponiveis() {
    std::vector<std::string> nomes;
    // portName() is the short name, without the "/dev/" that systemLocation() carries on Linux.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        nomes.push_back(info.portName().toStdString());
    return nomes;
}
