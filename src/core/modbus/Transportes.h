#pragma once
// Where the Modbus master gets its real transports (ModbusTransports.h) and the
// list of serial ports. A program links one of two makers:
//   tq_transportes         the transports linked in (the collector, tools, tests);
//   tq_transportes_modulo  the relay programs: the transports live in the
//                          module libtq_transportes.so beside the program,
//                          loaded when a link is first opened, so QtSerialPort,
//                          QtNetwork and the libraries under them are no part
//                          of the program's start.

#include "ModbusTransport.h"

#include <memory>
#include <string>
#include <vector>

std::unique_ptr<ModbusTransport> Cria_Transporte_Serial(const std::string& porta);
std::unique_ptr<ModbusTransport> Cria_Transporte_Tcp(const std::string& host, int porta);
// Names of the serial ports the system has now ("ttyUSB0", "COM3").
std::vector<std::string> Portas_Serie_Disponiveis();

// The module's table, returned by its extern "C" function TQ_TABELA_TRANSPORTES.
struct Tabela_Transportes {
    std::unique_ptr<ModbusTransport> (*serial)(const std::string& porta);
    std::unique_ptr<ModbusTransport> (*tcp)(const std::string& host, int porta);
    std::vector<std::string> (*portas_serie)();
};
#define TQ_TABELA_TRANSPORTES tq_tabela_transportes
inline constexpr char NOME_MODULO_TRANSPORTES[] = "libtq_transportes.so";
