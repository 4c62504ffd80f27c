#pragma once
// Desktop notices: a message of the system tray icon when the desktop has a
// tray, else the freedesktop notification service over the session bus, else
// nothing. The bus call is asynchronous: a service that is missing or hangs
// never holds the GUI thread (its answer, or its error, arrives later and is
// dropped). Without Qt D-Bus (Windows, where the tray is always there) the tray only.

#include <QObject>
#include <QString>

#include <memory>

#ifdef TQ_COM_DBUS
#include <QDBusConnection>

#include <optional>
#endif

class QSystemTrayIcon;

class Notificador_Desktop : public QObject {
    Q_OBJECT
public:
    enum class Meio { Nenhum, Bandeja, DBus };

    // Picks the tray or the session bus as the desktop offers them, at the first notice.
    explicit Notificador_Desktop(QObject* parent = nullptr);
#ifdef TQ_COM_DBUS
    // A given bus and no tray (tests).
    Notificador_Desktop(const QDBusConnection& barramento, QObject* parent = nullptr);
#endif
    ~Notificador_Desktop() override;

    // Chosen at the first notice (or this call).
    Meio Meio_Usado();
    void Mostra(const QString& titulo, const QString& texto);

    // Calls sent to the bus whose answer has not arrived yet.
    int Pendentes() const;

private:
    void Escolhe_Meio();

    bool escolhido_ = false;
    Meio meio_ = Meio::Nenhum;
#ifdef TQ_COM_DBUS
    // Made at the first notice: a connection object, even an unconnected one,
    // starts Qt's bus thread, which the program's start need not wait for.
    std::optional<QDBusConnection> barramento_;
#endif
    std::unique_ptr<QSystemTrayIcon> bandeja_;
    bool erro_avisado_ = false;
};
