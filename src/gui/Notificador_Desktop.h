#pragma once
// Desktop notices: a message of the system tray icon when the desktop has a
// tray, else the freedesktop notification service over the session bus, else
// nothing. The bus call is asynchronous: a service that is missing or hangs
// never holds the GUI thread (its answer, or its error, arrives later and is
// dropped). The bus is reached through the module of Aviso_DBus.h, loaded at
// the first notice that needs it. Without it (Windows, where the tray is always
// there) the tray only.

#include <QObject>
#include <QString>

#include <memory>

class Envio_Aviso_DBus;
class QSystemTrayIcon;

class Notificador_Desktop : public QObject {
    Q_OBJECT
public:
    enum class Meio { Nenhum, Bandeja, DBus };

    // Picks the tray or the session bus as the desktop offers them, at the first notice.
    explicit Notificador_Desktop(QObject* parent = nullptr);
#ifdef TQ_COM_DBUS
    // The bus at `endereco`, through the module at `modulo`, and no tray (tests).
    Notificador_Desktop(const QString& endereco, const QString& modulo, QObject* parent = nullptr);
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
    void Conecta_Barramento(const QString& endereco, const QString& modulo);
    std::unique_ptr<Envio_Aviso_DBus> barramento_;
#endif
    std::unique_ptr<QSystemTrayIcon> bandeja_;
    bool erro_avisado_ = false;
};
