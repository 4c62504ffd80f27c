#include "Imagem.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmapCache>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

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

namespace {

struct Decodificacao {
    std::mutex mutex;
    std::condition_variable pronta;
    std::set<QString> pendentes;  // paths still to decode
    std::map<QString, QImage> decodificadas;
    std::thread thread;

    // The program can end without leaving main (Qt calls exit() when the X
    // server goes away): a thread still joinable here would abort it.
    ~Decodificacao() {
        if (thread.joinable())
            thread.join();
    }
};

Decodificacao& decodificacao() {
    static Decodificacao d;
    return d;
}

// The picture decoded in the background for this path, if one was asked for;
// a null image otherwise (or when it could not be read that way).
QImage Toma_Decodificada(const QString& caminho) {
    Decodificacao& d = decodificacao();
    std::unique_lock<std::mutex> trava(d.mutex);
    d.pronta.wait(trava, [&] { return d.pendentes.count(caminho) == 0; });
    const auto it = d.decodificadas.find(caminho);
    if (it == d.decodificadas.end())
        return {};
    QImage imagem = std::move(it->second);
    d.decodificadas.erase(it);
    return imagem;
}

// What QPixmap::fromImage would make of the picture for a screen whose opaque
// pixmaps are RGB32: RGB32 when every pixel is opaque, premultiplied ARGB32
// otherwise. The same pixels, converted off the GUI thread.
QImage Pronta_Para_Pixmap(QImage imagem) {
    if (!imagem.hasAlphaChannel())
        return imagem.convertToFormat(QImage::Format_RGB32);
    imagem = std::move(imagem).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < imagem.height(); ++y) {
        const auto* linha = reinterpret_cast<const QRgb*>(imagem.constScanLine(y));
        for (int x = 0; x < imagem.width(); ++x)
            if (qAlpha(linha[x]) != 255)
                return imagem;
    }
    imagem.reinterpretAsFormat(QImage::Format_RGB32);
    return imagem;
}

}  // namespace

Pre_Carga_Imagens::Pre_Carga_Imagens(const QStringList& nomes) {
    Decodificacao& d = decodificacao();
    QStringList caminhos;
    for (const QString& nome : nomes)
        caminhos << Caminho_Imagem(nome);
    // A new pixmap takes the screen's opaque format. Where that is RGB32 the
    // pictures are converted on the thread as QPixmap::fromImage would convert
    // them, so making their pixmaps on the GUI thread copies nothing.
    const QImage::Format formato = QPixmap(1, 1).toImage().format();
    std::lock_guard<std::mutex> trava(d.mutex);
    if (d.thread.joinable())
        return;
    d.pendentes.insert(caminhos.begin(), caminhos.end());
    d.thread = std::thread([&d, caminhos, formato] {
        // Reading a file without naming its format loads every image plugin
        // to ask each whether it knows the file; the widget style does that
        // for its own icons when the first window's menu bar is made. Done
        // here, the GUI thread finds them loaded.
        if (!caminhos.isEmpty())
            QImageReader(caminhos.first()).format();
        for (const QString& caminho : caminhos) {
            // The format named from the suffix: nothing probes the image
            // plugins one by one for a file whose kind is known.
            QImageReader leitor(caminho, QFileInfo(caminho).suffix().toLatin1());
            QImage imagem = leitor.read();
            if (!imagem.isNull() && formato == QImage::Format_RGB32)
                imagem = Pronta_Para_Pixmap(std::move(imagem));
            std::lock_guard<std::mutex> trava(d.mutex);
            if (!imagem.isNull())
                d.decodificadas[caminho] = std::move(imagem);
            d.pendentes.erase(caminho);
            d.pronta.notify_all();
        }
    });
}

Pre_Carga_Imagens::~Pre_Carga_Imagens() {
    Decodificacao& d = decodificacao();
    std::thread thread;
    {
        std::lock_guard<std::mutex> trava(d.mutex);
        thread = std::move(d.thread);
    }
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> trava(d.mutex);
    d.decodificadas.clear();
}

// Each picture is decoded once: the panels and icons appear on several windows
// (the relay pictures also on the home screen's buttons), and decoding them
// again is most of the program's start-up time.
QPixmap Pixmap_Imagem(const QString& nome) {
    const QString caminho = Caminho_Imagem(nome);
    QPixmap pixmap;
    if (!QPixmapCache::find(caminho, &pixmap)) {
        QImage decodificada = Toma_Decodificada(caminho);
        if (decodificada.isNull())
            pixmap.load(caminho);
        else
            pixmap = QPixmap::fromImage(std::move(decodificada));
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
