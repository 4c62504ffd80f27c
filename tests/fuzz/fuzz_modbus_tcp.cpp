// libFuzzer: arbitrary bytes as the Modbus TCP server's answer to every kind of request.
#include "fuzz_modbus_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return fuzzmodbus::run(data, size, ModbusClient::Mode::TCP);
}
