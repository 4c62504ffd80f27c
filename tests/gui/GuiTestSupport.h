#pragma once
// Shared pieces of the GUI tests: the communication object in a temporary
// working directory (the tests never touch the repository's folders), the shared
// register state back to a fresh start, widget lookup by object name and a
// console capture.

#include "comm/Defaut_Setup.h"
#include "registers/Equipamentos.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace guitest {

// Working directory of the whole test program: a temporary folder holding the
// communication object's "Log" and "Conf".
class AmbienteTemporario {
public:
    AmbienteTemporario() : anterior_(QDir::currentPath()) {
        if (!dir_.isValid() || !QDir::setCurrent(dir_.path()))
            throw std::runtime_error("temporary working directory unavailable");
        Inicia_Supervisorio_Modbus();
    }
    ~AmbienteTemporario() {
        Encerra_Supervisorio_Modbus();
        QDir::setCurrent(anterior_);
    }
    QString path() const { return dir_.path(); }

private:
    QString anterior_;
    QTemporaryDir dir_;
};

// Shared tables and counters as a fresh program has them.
inline void Estado_Inicial() {
    Inicializa_Mapa_Registros();
    Configura_Valores_Iniciais();
    Configura_Endereco_Equipamento();
    for (auto* c : {&Msg_TQ3_TX, &Msg_TQ3_RX, &Msg_TQ3_Error, &Msg_TQ4_TX, &Msg_TQ4_RX, &Msg_TQ4_Error, &Msg_TQ9_TX,
                    &Msg_TQ9_RX, &Msg_TQ9_Error})
        c->store(0);
    for (auto& f : Atualiza_Equipamento)
        f.store(true);
    for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n) {
        Cancel_Write(n);
        Read_Registro_RS485[n].Write = false;  // no field being edited
        Read_Registro_RS485[n].Time = 0.0;
    }
}

template <class T>
T* Widget(QWidget* janela, const char* nome) {
    T* w = janela->findChild<T*>(QString::fromLatin1(nome));
    if (!w)
        throw std::runtime_error(std::string("widget not found: ") + nome);
    return w;
}

// Everything written to std::cout while it lives.
class CapturaConsole {
public:
    CapturaConsole() : antigo_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CapturaConsole() { std::cout.rdbuf(antigo_); }
    std::string texto() const { return buffer_.str(); }
    int conta(const std::string& linha) const {
        int n = 0;
        std::istringstream in(buffer_.str());
        for (std::string l; std::getline(in, l);)
            n += (l == linha);
        return n;
    }

private:
    std::ostringstream buffer_;
    std::streambuf* antigo_;
};

}  // namespace guitest
