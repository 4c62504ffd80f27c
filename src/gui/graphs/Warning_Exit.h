#pragma once
// Main window that asks before it closes (the graph windows).

#include <QMainWindow>

#include <functional>

class Warning_Exit : public QMainWindow {
    Q_OBJECT
public:
    explicit Warning_Exit(QWidget* parent = nullptr);

    // Run after the operator confirmed the closing (the graph object stops its
    // live plot here).
    std::function<void()> Ao_Fechar;

protected:
    void closeEvent(QCloseEvent* event) override;
};
