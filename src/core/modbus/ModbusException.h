#pragma once
// Error family of the Modbus master.

#include <stdexcept>
#include <string>

class ModbusException : public std::runtime_error {
public:
    ModbusException(std::string expression, std::string message)
        : std::runtime_error(message), expression(std::move(expression)), message(std::move(message)) {}
    explicit ModbusException(const std::string& message) : ModbusException(message, message) {}

    std::string expression;
    std::string message;
};

#define TQ_MODBUS_EXCEPTION(Name)               \
    class Name : public ModbusException {       \
    public:                                     \
        using ModbusException::ModbusException; \
    };

TQ_MODBUS_EXCEPTION(SerialPortNotOpenedException)
TQ_MODBUS_EXCEPTION(ConnectionException)  // declared for completeness, never raised
TQ_MODBUS_EXCEPTION(FunctionCodeNotSupportedException)
TQ_MODBUS_EXCEPTION(QuantityInvalidException)
TQ_MODBUS_EXCEPTION(StartingAddressInvalidException)
TQ_MODBUS_EXCEPTION(CRCCheckFailedException)
// An RTU response shorter than expected within the time-out ("Read timeout Exception").
TQ_MODBUS_EXCEPTION(TimeoutError)

// A reply that cannot answer the request: another transaction, unit or function,
// a byte count or length that does not fit.
TQ_MODBUS_EXCEPTION(InvalidReplyException)
// More unsolicited input than one exchange may drain; the exchange is abandoned.
TQ_MODBUS_EXCEPTION(InputFloodException)

#undef TQ_MODBUS_EXCEPTION

// Failure of the serial port or socket itself (port missing, refused connection,
// send failure, peer closed); carries the platform's text.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
