// The reference of the start-up benchmark: the least a Qt Widgets program does
// to show a window. Shows one empty main window of the TQ4 screen's size,
// prints "shown" at its first paint and quits.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>

#include <cstdio>

namespace {

class Janela : public QMainWindow {
protected:
    bool event(QEvent* e) override {
        const bool r = QMainWindow::event(e);
        if (e->type() == QEvent::Paint && !pintou_) {
            pintou_ = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::puts("shown");
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return r;
    }

private:
    bool pintou_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Janela janela;
    janela.resize(920, 626);
    janela.setWindowTitle(QStringLiteral("minimal"));
    janela.show();
    return app.exec();
}
