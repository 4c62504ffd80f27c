#pragma once
// The freedesktop notification service over a D-Bus bus, as the desktop
// notices use it. It lives in a module of its own (libtq_aviso_dbus.so, beside
// the programs) that Notificador_Desktop loads at the first notice sent over
// the bus: Qt D-Bus and the libraries under it (libdbus, libsystemd and theirs)
// are then no part of the program's start.

#include <QString>

#include <functional>

class QObject;

class Envio_Aviso_DBus {
public:
    virtual ~Envio_Aviso_DBus() = default;
    virtual bool Conectado() const = 0;
    // Asynchronous: returns at once; an error answer arrives later through
    // the function given at creation, an answer that never arrives costs nothing.
    virtual void Envia(const QString& titulo, const QString& texto, int duracao_ms) = 0;
    // Calls sent whose answer has not arrived yet.
    virtual int Pendentes() const = 0;
};

// The module's factory, extern "C" under this name. `endereco` empty: the
// session bus; else the bus at that address. The object made is owned by the
// caller; `ao_erro` receives the text of each call answered with an error.
#define TQ_CRIA_ENVIO_AVISO_DBUS tq_cria_envio_aviso_dbus
using Cria_Envio_Aviso_DBus = Envio_Aviso_DBus* (*)(const QString& endereco,
                                                    const std::function<void(const QString&)>& ao_erro);
inline constexpr char NOME_MODULO_AVISO_DBUS[] = "libtq_aviso_dbus.so";
