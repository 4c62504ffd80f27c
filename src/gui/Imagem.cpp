#include "Imagem.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPixmapCache>

static void Inicia_Recursos_Imagem() {
    // The images are compiled into this static library; make sure the resource
    // object is linked and registered before the first lookup.
    static const bool feito = [] {
        Q_INIT_RESOURCE(Imagem);
        return true;
    }();
    (void)feito;
}

QString Caminho_Imagem(const QString& nome) {
    Inicia_Recursos_Imagem();
    const QString arquivo = QFileInfo(nome).fileName();
    const QString local = QDir::current().filePath(QStringLiteral("Imagem/") + arquivo);
    if (QFileInfo(local).isFile())
        return local;
    return QStringLiteral(":/Imagem/") + arquivo;
}

// Each picture is decoded once: the panels and icons appear on several windows
// (the relay pictures also on the home screen's buttons), and decoding them
// again is most of the program's start-up time.
QPixmap Pixmap_Imagem(const QString& nome) {
    const QString caminho = Caminho_Imagem(nome);
    QPixmap pixmap;
    if (!QPixmapCache::find(caminho, &pixmap)) {
        pixmap.load(caminho);
        QPixmapCache::insert(caminho, pixmap);
    }
    return pixmap;
}

QIcon Icone_Imagem(const QString& nome) { return QIcon(Pixmap_Imagem(nome)); }

namespace {

// Sets a picture on its widget the first time the widget is shown, then goes.
class Imagem_No_Primeiro_Show : public QObject {
public:
    Imagem_No_Primeiro_Show(QWidget* alvo, QString nome) : QObject(alvo), nome_(std::move(nome)) {
        alvo->installEventFilter(this);
    }

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Show) {
            if (auto* label = qobject_cast<QLabel*>(objeto))
                label->setPixmap(Pixmap_Imagem(nome_));
            else if (auto* botao = qobject_cast<QAbstractButton*>(objeto))
                botao->setIcon(Icone_Imagem(nome_));
            objeto->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QString nome_;
};

}  // namespace

void Pixmap_Ao_Mostrar(QLabel* label, const QString& nome) { new Imagem_No_Primeiro_Show(label, nome); }

void Icone_Ao_Mostrar(QAbstractButton* botao, const QString& nome) { new Imagem_No_Primeiro_Show(botao, nome); }
