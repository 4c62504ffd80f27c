#include "Notificador_Desktop.h"

#include "Imagem.h"
#include "comm/Console.h"
#include "comm/Defaut_Setup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSystemTrayIcon>

#ifdef TQ_COM_DBUS
#include "Aviso_DBus.h"

#include <QLibrary>
#endif

namespace {

#define TQ_TEXTO_(x) #x
#define TQ_TEXTO(x) TQ_TEXTO_(x)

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
    Conecta_Barramento(QString(), QCoreApplication::applicationDirPath() + '/' + NOME_MODULO_AVISO_DBUS);
#endif
}

#ifdef TQ_COM_DBUS
Notificador_Desktop::Notificador_Desktop(const QString& endereco, const QString& modulo, QObject* parent)
    : QObject(parent), escolhido_(true) {
    Conecta_Barramento(endereco, modulo);
}

void Notificador_Desktop::Conecta_Barramento(const QString& endereco, const QString& modulo) {
    // The module stays loaded for the life of the process (QLibrary does not
    // unload it when it goes).
    QLibrary biblioteca(modulo);
    const auto cria = reinterpret_cast<Cria_Envio_Aviso_DBus>(biblioteca.resolve(TQ_TEXTO(TQ_CRIA_ENVIO_AVISO_DBUS)));
    if (!cria) {
        Console_Line("Avisos na área de trabalho desligados: " + Texto_Visivel(biblioteca.errorString().toStdString()));
        return;
    }
    barramento_.reset(cria(endereco, [this](const QString& erro) {
        if (!erro_avisado_) {
            erro_avisado_ = true;
            Console_Line("Aviso na área de trabalho não entregue: " + Texto_Visivel(erro.toStdString()));
        }
    }));
    if (barramento_ && barramento_->Conectado())
        meio_ = Meio::DBus;
}
#endif

Notificador_Desktop::~Notificador_Desktop() = default;

int Notificador_Desktop::Pendentes() const {
    int n = 0;
#ifdef TQ_COM_DBUS
    if (barramento_)
        n = barramento_->Pendentes();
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
    barramento_->Envia(titulo, texto, DURACAO_MS);
#endif
}
