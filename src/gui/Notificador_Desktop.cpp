#include "Notificador_Desktop.h"

#include "Imagem.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"

#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QVariantMap>

#ifdef TQ_COM_DBUS
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#endif

namespace {

#ifdef TQ_COM_DBUS
const QString SERVICO = QStringLiteral("org.freedesktop.Notifications");
const QString CAMINHO = QStringLiteral("/org/freedesktop/Notifications");
#endif

// A notice nobody closes goes away by itself after this (milliseconds).
constexpr int DURACAO_MS = 10000;

}  // namespace

Notificador_Desktop::Notificador_Desktop(QObject* parent) : QObject(parent) {}

// At the first notice, not at start: the program starts as fast without a
// desktop, and a session without a bus address never launches one.
void Notificador_Desktop::Escolhe_Meio() {
    escolhido_ = true;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        meio_ = Meio::Bandeja;
        return;
    }
#ifdef TQ_COM_DBUS
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool endereco = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
                          (!runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/bus"));
    if (!endereco)
        return;
    barramento_ = QDBusConnection::sessionBus();
    if (barramento_->isConnected())
        meio_ = Meio::DBus;
#endif
}

#ifdef TQ_COM_DBUS
Notificador_Desktop::Notificador_Desktop(const QDBusConnection& barramento, QObject* parent)
    : QObject(parent),
      escolhido_(true),
      meio_(barramento.isConnected() ? Meio::DBus : Meio::Nenhum),
      barramento_(barramento) {}
#endif

Notificador_Desktop::~Notificador_Desktop() = default;

int Notificador_Desktop::Pendentes() const {
    int n = 0;
#ifdef TQ_COM_DBUS
    for (const QDBusPendingCallWatcher* w : findChildren<QDBusPendingCallWatcher*>())
        n += !w->isFinished();
#endif
    return n;
}

Notificador_Desktop::Meio Notificador_Desktop::Meio_Usado() {
    if (!escolhido_)
        Escolhe_Meio();
    return meio_;
}

void Notificador_Desktop::Mostra(const QString& titulo, const QString& texto) {
    if (!escolhido_)
        Escolhe_Meio();
    switch (meio_) {
    case Meio::Nenhum:
        return;
    case Meio::Bandeja:
        // The tray icon appears with the first notice.
        if (!bandeja_) {
            bandeja_ = std::make_unique<QSystemTrayIcon>(Icone_Imagem("logo_oltrix7.png"));
            bandeja_->setToolTip(QStringLiteral("Alarmes"));
            bandeja_->show();
        }
        bandeja_->showMessage(titulo, texto, QSystemTrayIcon::Warning, DURACAO_MS);
        return;
    case Meio::DBus:
        break;
    }
#ifdef TQ_COM_DBUS
    QDBusMessage chamada = QDBusMessage::createMethodCall(SERVICO, CAMINHO, SERVICO, QStringLiteral("Notify"));
    chamada << QStringLiteral("TQ Supervisório") << 0u << QString() << titulo << texto << QStringList()
            << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)}} << DURACAO_MS;
    auto* espera = new QDBusPendingCallWatcher(barramento_->asyncCall(chamada), this);
    connect(espera, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        if (w->isError() && !erro_avisado_) {
            erro_avisado_ = true;
            Console_Line("Aviso na área de trabalho não entregue: " + Texto_Visivel(w->error().message().toStdString()));
        }
        w->deleteLater();
    });
#endif
}
