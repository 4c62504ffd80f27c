// The module libtq_aviso_dbus.so: desktop notices over D-Bus (Aviso_DBus.h).

#include "Aviso_DBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>

namespace {

const QString SERVICO = QStringLiteral("org.freedesktop.Notifications");
const QString CAMINHO = QStringLiteral("/org/freedesktop/Notifications");

// An empty address gives the session bus shared by the process, any other a separate connection.
// Qt returns the existing connection when a name is reused, so the counter keeps them apart:
// tq_aviso_1, then tq_aviso_2.
QDBusConnection Barramento(const QString& endereco) {
    if (endereco.isEmpty())
        return QDBusConnection::sessionBus();
    // One connection name per object: a test may make several over one bus.
    static std::atomic<int> serie{0};
    return QDBusConnection::connectToBus(endereco, QStringLiteral("tq_aviso_%1").arg(++serie));
}

class Envio : public Envio_Aviso_DBus {
public:
    Envio(const QString& endereco, std::function<void(const QString&)> ao_erro)
        : barramento_(Barramento(endereco)), proprio_(!endereco.isEmpty()), ao_erro_(std::move(ao_erro)) {}
    ~Envio() override {
        // The calls still waiting go with their watchers.
        dono_.reset();
        // Other code in the process may be using the session bus, so only a connection opened for
        // this object is closed.
        if (proprio_)
            QDBusConnection::disconnectFromBus(barramento_.name());
    }

    bool Conectado() const override { return barramento_.isConnected(); }

    void Envia(const QString& titulo, const QString& texto, int duracao_ms) override {
        QDBusMessage chamada = QDBusMessage::createMethodCall(SERVICO, CAMINHO, SERVICO, QStringLiteral("Notify"));
        // D-Bus arguments are typed: 0u travels as an unsigned 32-bit number and the urgency as a
        // single byte. A plain int would send another type.
        chamada << QStringLiteral("TQ Supervisório") << 0u << QString() << titulo << texto << QStringList()
                << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)}} << duracao_ms;
        auto* espera = new QDBusPendingCallWatcher(barramento_.asyncCall(chamada), dono_.get());
        // dono_ is the context object, so the connection ends with it and the captured this is not
        // used after the destructor.
        QObject::connect(espera, &QDBusPendingCallWatcher::finished, dono_.get(), [this](QDBusPendingCallWatcher* w) {
            if (w->isError() && ao_erro_)
                ao_erro_(w->error().message());
            w->deleteLater();
        });
    }

    int Pendentes() const override {
        int n = 0;
        // A finished watcher stays a child until its deleteLater runs, so it has to be left out of
        // the count.
        for (const QDBusPendingCallWatcher* w : dono_->findChildren<QDBusPendingCallWatcher*>())
            n += !w->isFinished();
        return n;
    }

private:
    QDBusConnection barramento_;
    bool proprio_;
    std::function<void(const QString&)> ao_erro_;
    // Parent of the calls' watchers.
    std::unique_ptr<QObject> dono_ = std::make_unique<QObject>();
};

}  // namespace

// The unmangled, exported name lets a loader find this function by its text. The caller owns the
// returned object.
extern "C" __attribute__((visibility("default"))) Envio_Aviso_DBus* TQ_CRIA_ENVIO_AVISO_DBUS(
    const QString& endereco, const std::function<void(const QString&)>& ao_erro) {
    return new Envio(endereco, ao_erro);
}
