#pragma once
// A window and its generated form, built the first time the window is needed.
//
// A window that is never opened costs nothing at start. The owner sets what the
// new window needs (pictures, connections made once, its first redraw) in
// Ao_Construir, which runs once, right after setupUi.

#include <functional>
#include <memory>
#include <utility>

template <class Janela_T, class Form>
class Janela_Form {
public:
    Janela_Form() = default;
    explicit Janela_Form(std::function<void(Janela_T&, Form&)> ao_construir) : ao_construir_(std::move(ao_construir)) {}
    ~Janela_Form() {
        // The form only points into the window: drop the window first.
        janela_.reset();
        form_.reset();
    }
    Janela_Form(const Janela_Form&) = delete;
    Janela_Form& operator=(const Janela_Form&) = delete;

    void Ao_Construir(std::function<void(Janela_T&, Form&)> f) { ao_construir_ = std::move(f); }

    Janela_T* janela() {
        Constroi();
        return janela_.get();
    }
    Form* form() {
        Constroi();
        return form_.get();
    }
    // nullptr while the window has not been needed yet.
    Janela_T* janela_se_construida() const { return janela_.get(); }
    Form* form_se_construido() const { return janela_ ? form_.get() : nullptr; }
    bool construida() const { return janela_ != nullptr; }

private:
    void Constroi() {
        if (janela_)
            return;
        janela_ = std::make_unique<Janela_T>();
        form_ = std::make_unique<Form>();
        form_->setupUi(janela_.get());
        if (ao_construir_)
            ao_construir_(*janela_, *form_);
    }

    std::function<void(Janela_T&, Form&)> ao_construir_;
    std::unique_ptr<Janela_T> janela_;
    std::unique_ptr<Form> form_;
};
