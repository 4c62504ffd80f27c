#include "Imagem.h"

#include <QDir>
#include <QFileInfo>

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

QPixmap Pixmap_Imagem(const QString& nome) { return QPixmap(Caminho_Imagem(nome)); }

QIcon Icone_Imagem(const QString& nome) { return QIcon(Caminho_Imagem(nome)); }
