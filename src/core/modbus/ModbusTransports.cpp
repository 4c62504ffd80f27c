#include "ModbusTransports.h"

#include "ModbusException.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>

#ifndef Q_OS_WIN
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

int toMs(double seconds) {
    if (!(seconds > 0))
        return 0;
    return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2.0e9));
}

int remainingMs(const QElapsedTimer& timer, int totalMs) {
    return std::max(0, totalMs - static_cast<int>(timer.elapsed()));
}

}  // namespace

// ---------------------------------------------------------------- serial

SerialTransport::SerialTransport(std::string portName) { settings_.portName = std::move(portName); }

SerialTransport::~SerialTransport() { SerialTransport::close(); }

void SerialTransport::configureSerial(const SerialSettings& settings) { settings_ = settings; }

void SerialTransport::open() {
    close();
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(settings_.portName));
    port->setBaudRate(settings_.baudrate);
    port->setDataBits(QSerialPort::Data8);
    port->setFlowControl(QSerialPort::NoFlowControl);
    switch (settings_.parity) {
    case 0:
        port->setParity(QSerialPort::EvenParity);
        break;
    case 1:
        port->setParity(QSerialPort::OddParity);
        break;
    default:
        port->setParity(QSerialPort::NoParity);
        break;
    }
    switch (settings_.stopbits) {
    case 1:
        port->setStopBits(QSerialPort::TwoStop);
        break;
#ifdef Q_OS_WIN
    case 2:
        port->setStopBits(QSerialPort::OneAndHalfStop);
        break;
#else
    // termios has no one-and-a-half stop bits; a UART with 8 data bits sends two.
    case 2:
        port->setStopBits(QSerialPort::TwoStop);
        break;
#endif
    default:
        port->setStopBits(QSerialPort::OneStop);
        break;
    }
    if (!port->open(QIODevice::ReadWrite))
        throw TransportError(port->errorString().toStdString());
    // Bytes nobody asked for are dropped, not kept without bound.
    port->setReadBufferSize(static_cast<qint64>(kMaxDrainBytes) + 1);
    port_ = std::move(port);
}

void SerialTransport::close() {
    if (port_) {
        port_->close();
        port_.reset();
    }
}

bool SerialTransport::isOpen() const { return port_ && port_->isOpen(); }

void SerialTransport::fail() {
    // A port whose other end vanished reports ReadError again and again: close it,
    // so the next request fails at once with "serial port not opened".
    const std::string text = port_ ? port_->errorString().toStdString() : std::string("serial port not opened");
    close();
    throw TransportError(text);
}

void SerialTransport::send(const std::vector<uint8_t>& frame) {
    if (!isOpen())
        throw TransportError("serial port not opened");
    const qint64 n = port_->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    if (n != static_cast<qint64>(frame.size()))
        fail();
    // A request fits the port's kernel buffer: it goes out now, without first
    // polling the port for room; only what did not fit is waited for.
    port_->flush();
    const int totalMs = std::max(toMs(settings_.timeout), 1);
    QElapsedTimer timer;
    timer.start();
    while (port_->bytesToWrite() > 0) {
        const int left = remainingMs(timer, totalMs);
        if (left == 0 || !port_->waitForBytesWritten(left)) {
            if (port_->error() == QSerialPort::TimeoutError || port_->error() == QSerialPort::NoError) {
                port_->clearError();
                throw TransportError("Write timeout");
            }
            fail();
        }
    }
}

std::vector<uint8_t> SerialTransport::receive(std::size_t count, double timeoutSec) {
    std::vector<uint8_t> out;
    if (!isOpen())
        return out;
    out.reserve(count);
    const int totalMs = toMs(timeoutSec);
    QElapsedTimer timer;
    timer.start();
    while (out.size() < count) {
        const qint64 avail = port_->bytesAvailable();
        if (avail > 0) {
            const std::size_t take = std::min(count - out.size(), static_cast<std::size_t>(avail));
            const std::size_t at = out.size();
            out.resize(at + take);
            const qint64 got = port_->read(reinterpret_cast<char*>(out.data() + at), static_cast<qint64>(take));
            out.resize(at + static_cast<std::size_t>(std::max<qint64>(got, 0)));
            if (got < 0)
                fail();
            continue;
        }
        const int left = remainingMs(timer, totalMs);
        if (left == 0)
            break;
        if (!port_->waitForReadyRead(left)) {
            const auto err = port_->error();
            if (err == QSerialPort::TimeoutError || err == QSerialPort::NoError) {
                port_->clearError();
                continue;  // loop re-checks the clock
            }
            fail();
        }
    }
    return out;
}

void SerialTransport::discardInput() {
    if (!isOpen())
        return;
    // Qt's buffer holds what earlier waits pulled in; the kernel's is flushed.
    const std::size_t dropped = static_cast<std::size_t>(port_->readAll().size());
    port_->clear(QSerialPort::Input);
    if (dropped > kMaxDrainBytes)
        throw InputFloodException("serial line floods: more than " + std::to_string(kMaxDrainBytes) +
                                  " unsolicited bytes");
}

// ---------------------------------------------------------------- TCP

TcpTransport::TcpTransport(std::string host, int port) : host_(std::move(host)), port_(port) {}

TcpTransport::~TcpTransport() { TcpTransport::close(); }

void TcpTransport::configureTcp(const std::string& host, int port) {
    host_ = host;
    port_ = port;
}

void TcpTransport::open() {
    close();
    if (port_ < 0 || port_ > 65535)
        throw TransportError("Invalid TCP port " + std::to_string(port_));
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
    if (!socket->waitForConnected(kTimeoutMs)) {
        const std::string text = socket->errorString().toStdString();
        socket->abort();
        throw TransportError(text);
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A peer that floods the line must not grow Qt's buffer without bound.
    socket->setReadBufferSize(static_cast<qint64>(kMaxDrainBytes));
    socket_ = std::move(socket);
}

void TcpTransport::close() {
    if (socket_) {
#ifndef Q_OS_WIN
        if (socket_->socketDescriptor() >= 0)
            ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_RDWR);
#endif
        socket_->abort();
        socket_.reset();
    }
    pending_.clear();
}

bool TcpTransport::isOpen() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

void TcpTransport::send(const std::vector<uint8_t>& frame) {
    if (!isOpen())
        throw TransportError("Modbus TCP socket is not connected");
#ifndef Q_OS_WIN
    // Qt's write buffer is never used: the frame goes to the kernel here.
    const int fd = static_cast<int>(socket_->socketDescriptor());
    std::size_t sent = 0;
    QElapsedTimer timer;
    timer.start();
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = remainingMs(timer, kTimeoutMs);
            pollfd p{fd, POLLOUT, 0};
            if (left > 0 && ::poll(&p, 1, left) >= 0)
                continue;
            failDirect(left > 0 ? std::strerror(errno) : "Timed out writing to the Modbus TCP server");
        }
        failDirect(n < 0 ? std::strerror(errno) : "Nothing written to the Modbus TCP server");
    }
#else
    const qint64 n = socket_->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    if (n != static_cast<qint64>(frame.size())) {
        const std::string text = socket_->errorString().toStdString();
        close();
        throw TransportError(text);
    }
    QElapsedTimer timer;
    timer.start();
    while (socket_->bytesToWrite() > 0) {
        const int left = remainingMs(timer, kTimeoutMs);
        if (left == 0 || !socket_->waitForBytesWritten(left)) {
            const std::string text = socket_->errorString().toStdString();
            close();
            throw TransportError(text);
        }
    }
#endif
}

std::vector<uint8_t> TcpTransport::receive(std::size_t count, double timeoutSec) {
    if (!isOpen())
        throw TransportError("Modbus TCP socket is not connected");
    const std::size_t cap = std::min(count, kMaxFrame);
    const int totalMs = toMs(std::min(timeoutSec, kTimeoutMs / 1000.0));
#ifndef Q_OS_WIN
    return receiveDirect(cap, totalMs);
#else
    std::vector<uint8_t> out;
    std::size_t want = std::min<std::size_t>(7, cap);  // the MBAP header first
    QElapsedTimer timer;
    timer.start();
    out.reserve(cap);
    while (out.size() < want) {
        const qint64 avail = socket_->bytesAvailable();
        if (avail > 0) {
            const std::size_t take = std::min(want - out.size(), static_cast<std::size_t>(avail));
            const std::size_t at = out.size();
            out.resize(at + take);
            const qint64 got = socket_->read(reinterpret_cast<char*>(out.data() + at), static_cast<qint64>(take));
            out.resize(at + static_cast<std::size_t>(std::max<qint64>(got, 0)));
            if (out.size() == 7 && want == 7) {
                const std::size_t length = static_cast<std::size_t>(out[4]) << 8 | out[5];
                // A header that cannot start a reply goes back as it is: waiting
                // for the bytes it announces would only run into the time-out.
                if (out[2] != 0 || out[3] != 0 || length < 2 || length > 254)
                    return out;
                want = std::min(cap, 6 + length);
            }
            continue;
        }
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            close();
            throw TransportError("Connection closed by the Modbus TCP server");
        }
        const int left = remainingMs(timer, totalMs);
        if (left == 0)
            break;
        if (!socket_->waitForReadyRead(left)) {
            if (socket_->error() == QAbstractSocket::SocketTimeoutError)
                continue;
            std::string text = socket_->errorString().toStdString();
            if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
                text = "Connection closed by the Modbus TCP server";
            close();
            throw TransportError(text);
        }
    }
    return out;
#endif
}

void TcpTransport::discardInput() {
    if (!socket_)
        return;
    // Without an event loop Qt only pulls bytes from the kernel inside waitFor...:
    // drain both Qt's buffer and what is already waiting in the kernel, but no
    // more than kMaxDrainBytes and kMaxDrainMs: a peer that keeps sending fails
    // this exchange instead of holding the worker.
    std::size_t dropped = static_cast<std::size_t>(socket_->readAll().size()) + pending_.size();
    pending_.clear();
    QElapsedTimer timer;
    timer.start();
#ifndef Q_OS_WIN
    // Qt's buffer is empty now, so reading the descriptor directly loses nothing.
    const int fd = static_cast<int>(socket_->socketDescriptor());
    char scratch[256];
    bool more = fd >= 0;
    while (more && dropped <= kMaxDrainBytes && timer.elapsed() <= kMaxDrainMs) {
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        more = n > 0;
        if (more)
            dropped += static_cast<std::size_t>(n);
    }
#else
    bool more = true;
    while (more && dropped <= kMaxDrainBytes && timer.elapsed() <= kMaxDrainMs) {
        more = socket_->state() == QAbstractSocket::ConnectedState && socket_->waitForReadyRead(0);
        if (more)
            dropped += static_cast<std::size_t>(socket_->readAll().size());
    }
#endif
    if (more)
        throw InputFloodException("Modbus TCP peer floods the connection: more than " + std::to_string(kMaxDrainBytes) +
                                  " unsolicited bytes");
}

#ifndef Q_OS_WIN
void TcpTransport::failDirect(const std::string& text) {
    close();
    throw TransportError(text);
}

std::vector<uint8_t> TcpTransport::receiveDirect(std::size_t cap, int totalMs) {
    const int fd = static_cast<int>(socket_->socketDescriptor());
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // One whole frame waiting? The MBAP header first, then the bytes it announces.
        std::size_t want = std::min<std::size_t>(7, cap);
        if (pending_.size() >= 7 && want == 7) {
            const std::size_t length = static_cast<std::size_t>(pending_[4]) << 8 | pending_[5];
            // A header that cannot start a reply goes back as it is: waiting
            // for the bytes it announces would only run into the time-out.
            if (pending_[2] == 0 && pending_[3] == 0 && length >= 2 && length <= 254)
                want = std::min(cap, 6 + length);
        }
        const int left = remainingMs(timer, totalMs);
        if (pending_.size() >= want || left == 0) {
            // A frame, or at the time-out what arrived of it.
            const std::size_t take = std::min(want, pending_.size());
            std::vector<uint8_t> out(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
            return out;
        }
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR)
            failDirect(std::strerror(errno));
        if (r <= 0)
            continue;
        // Reads stop once a frame is whole, so at most two frames' worth is held;
        // the rest of a flood stays in the kernel until discardInput sees it.
        std::uint8_t buffer[kMaxFrame];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            pending_.insert(pending_.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0)
            failDirect("Connection closed by the Modbus TCP server");
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            failDirect(std::strerror(errno));
    }
}
#endif
