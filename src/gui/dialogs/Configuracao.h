#pragma once
// The communication settings window; its contents are made when it opens.

#include <QMainWindow>

#include <memory>

class Janela_Configuracao {
public:
    QMainWindow* Janela() {
        if (!janela_) {
            janela_ = std::make_unique<QMainWindow>();
            janela_->setObjectName(QStringLiteral("Tela_App_Config"));
        }
        return janela_.get();
    }

private:
    std::unique_ptr<QMainWindow> janela_;
};
