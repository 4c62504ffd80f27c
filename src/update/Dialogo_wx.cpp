#include "Dialogo_wx.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <algorithm>
#include <stdexcept>

struct Dialogo_wx::Estado {
    wxFrame* janela = nullptr;
    wxProgressDialog* progresso = nullptr;
};

namespace {

// Started once per process, never cleaned up: the frame and the application
// object are left as they are when the check ends.
void Inicia_wx() {
    static bool iniciado = false;
    if (iniciado)
        return;
    wxApp::SetInstance(new wxApp());
    static char nome[] = "tq-update";
    static char* argv[] = {nome, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv)) {
        // wxEntryStart has already deleted the application object.
        wxApp::SetInstance(nullptr);
        throw std::runtime_error("wxWidgets could not start (no display?)");
    }
    if (!wxTheApp->CallOnInit())
        throw std::runtime_error("wxWidgets application did not initialise");
    iniciado = true;
}

}  // namespace

Dialogo_wx::Dialogo_wx() : estado_(std::make_unique<Estado>()) {}
Dialogo_wx::~Dialogo_wx() { Fim_Progresso(); }

void Dialogo_wx::Cria_Janela(const std::string& titulo_janela) {
    Inicia_wx();
    estado_->janela = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(titulo_janela));
}

bool Dialogo_wx::Pergunta(const std::string& titulo, const std::string& texto) {
    if (!estado_->janela)
        throw std::logic_error("Pergunta before Cria_Janela");
    auto* dialogo = new wxMessageDialog(estado_->janela, wxString::FromUTF8(texto), wxString::FromUTF8(titulo),
                                        wxYES_NO | wxYES_DEFAULT | wxSTAY_ON_TOP | wxCENTRE);
    const int resposta = dialogo->ShowModal();
    dialogo->Destroy();
    return resposta != wxID_NO;
}

// The bar counts in thousandths of the archive: wx takes an int.
constexpr int ESCALA_PROGRESSO = 1000;

void Dialogo_wx::Inicia_Progresso(const std::string& titulo, const std::string& texto) {
    if (!estado_->janela)
        throw std::logic_error("Inicia_Progresso before Cria_Janela");
    Fim_Progresso();
    estado_->progresso = new wxProgressDialog(wxString::FromUTF8(titulo), wxString::FromUTF8(texto), ESCALA_PROGRESSO,
                                              estado_->janela,
                                              wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_SMOOTH);
}

bool Dialogo_wx::Progresso(std::uint64_t recebidos, std::uint64_t total) {
    if (!estado_->progresso)
        return true;
    const int valor = total == 0 ? 0
                                 : static_cast<int>(std::min<std::uint64_t>(recebidos, total) * ESCALA_PROGRESSO / total);
    // Update also handles the window's events, the Cancel button's among them.
    return estado_->progresso->Update(std::min(valor, ESCALA_PROGRESSO - 1));
}

void Dialogo_wx::Fim_Progresso() {
    if (!estado_ || !estado_->progresso)
        return;
    delete estado_->progresso;
    estado_->progresso = nullptr;
}
