// The real wxWidgets question of the update check, on a virtual display
// (the test runs under xvfb-run): its parent frame, title, text and buttons,
// and how each answer is taken. Its answers come from wxTEST_DIALOG.

#include "Apoio_Atualizacao.h"
#include "Dialogo_wx.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/testing.h>
#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

// wxTEST_DIALOG's failures become test failures.
class Gancho_Teste : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg.utf8_string(); }
};
#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS Gancho_Teste

struct Visto {
    int vezes = 0;
    std::string titulo, texto, titulo_pai;
    long estilo = 0;
    bool pai_visivel = true;
    bool pai_e_frame = false;
};

class Espera_Pergunta : public wxExpectModalBase<wxMessageDialog, Espera_Pergunta> {
public:
    Espera_Pergunta(int resposta, Visto* visto) : resposta_(resposta), visto_(visto) {}

protected:
    int OnInvoked(wxMessageDialog* d) const override {
        ++visto_->vezes;
        visto_->titulo = d->GetTitle().utf8_string();
        visto_->texto = d->GetMessage().utf8_string();
        visto_->estilo = d->GetMessageDialogStyle();
        // The frame made for the question (wx does not take a hidden window
        // as a modal dialog's parent, so it is looked up among the top-level ones).
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* f = dynamic_cast<wxFrame*>(w); f && w != d) {
                visto_->titulo_pai = f->GetTitle().utf8_string();
                visto_->pai_visivel = f->IsShown();
                visto_->pai_e_frame = true;
            }
        }
        return resposta_;
    }

private:
    int resposta_;
    Visto* visto_;
};

const std::string TEXTO = "Você está executando a versão 1.0.5 a versão 1.0.6 está disponível. Gostaria de atualizar?";

}  // namespace

TEST(DialogoWx, AsksOnAHiddenFrameWithYesAsDefault) {
    struct Caso {
        const char* nome;
        int resposta;
        bool sim;
    } casos[] = {{"Yes", wxID_YES, true}, {"No", wxID_NO, false}, {"closed otherwise", wxID_CANCEL, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Dialogo_wx dialogo;
        dialogo.Cria_Janela("Doza_TQ4 1.0.5");
        ASSERT_TRUE(wxTheApp);
        Visto visto;
        bool resposta = !c.sim;
        wxTEST_DIALOG(resposta = dialogo.Pergunta("Doza_TQ4 Updater", TEXTO), Espera_Pergunta(c.resposta, &visto));
        EXPECT_EQ(resposta, c.sim);
        EXPECT_EQ(visto.vezes, 1);
        EXPECT_EQ(visto.titulo, "Doza_TQ4 Updater");
        EXPECT_EQ(visto.texto, TEXTO);
        EXPECT_TRUE(visto.estilo & wxYES_NO);
        EXPECT_FALSE(visto.estilo & wxNO_DEFAULT);
        EXPECT_TRUE(visto.estilo & wxSTAY_ON_TOP);
        EXPECT_TRUE(visto.pai_e_frame);
        EXPECT_EQ(visto.titulo_pai, "Doza_TQ4 1.0.5");
        EXPECT_FALSE(visto.pai_visivel);
    }
}

TEST(DialogoWx, TheTq3FrameAndQuestion) {
    Dialogo_wx dialogo;
    dialogo.Cria_Janela("Relé TQ3 1.0.3");
    Visto visto;
    const std::string texto =
        "Você está executando a versão 1.0.3, a versão 1.0.6 está disponível. Gostaria de atualizar?";
    wxTEST_DIALOG(dialogo.Pergunta("Relé TQ3 Updater", texto), Espera_Pergunta(wxID_NO, &visto));
    EXPECT_EQ(visto.titulo_pai, "Relé TQ3 1.0.3");
    EXPECT_EQ(visto.titulo, "Relé TQ3 Updater");
    EXPECT_EQ(visto.texto, texto);
}

// The whole check of a development run of Doza_TQ4 through the real dialog:
// Yes prints "not frozen" and downloads nothing.
TEST(DialogoWx, DevelopmentRunWithTheRealDialog) {
    Pasta_Temporaria pasta;
    Servidor_Atualizacao servidor;
    const Par_Chaves chaves = Gera_Par_Chaves();
    Publicacao pub;
    pub.arquivo = Tar_Versao("Doza_TQ4", "new");
    Publica_Assinado(servidor, "/Doza_Tq4/", Manifesto_De(pub), pub.arquivo, chaves.secreta);

    Perfil_Atualizacao p = *Perfil_Do_Produto("Doza_TQ4", "1.0.5");
    p.config.UPDATE_URLS = {servidor.url("/Doza_Tq4/")};
    p.config.PUBLIC_KEY = chaves.publica;
    Cliente_Atualizacao cliente(p.config, p.refresh, pasta.caminho() / "dados");
    Dialogo_wx dialogo;
    std::ostringstream console;
    Visto visto;
    wxTEST_DIALOG(Verifica_Atualizacao_Inicio(p, cliente, "Doza_TQ4", "1.0.5", "stable", dialogo, console),
                  Espera_Pergunta(wxID_YES, &visto));
    EXPECT_EQ(console.str(), "downloaded Disponivel\nnot frozen\n");
    EXPECT_EQ(visto.texto, TEXTO);
    EXPECT_EQ(servidor.Pedidos("/Doza_Tq4/stable/Doza_TQ4-1.0.6.tar.gz"), 0);
}

// The download's progress: a window on the hidden frame with the question's
// title, the text and a Cancel button; after Cancel, Progresso says false.
TEST(DialogoWx, ProgressWindowWithCancel) {
    Dialogo_wx dialogo;
    dialogo.Cria_Janela("Doza_TQ4 1.0.5");
    dialogo.Inicia_Progresso("Doza_TQ4 Updater", "Baixando a versão 1.0.6...");
    auto progresso = [] {
        wxGenericProgressDialog* achado = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* p = dynamic_cast<wxGenericProgressDialog*>(w))
                achado = p;
        return achado;
    };
    wxGenericProgressDialog* janela = progresso();
    ASSERT_TRUE(janela);
    EXPECT_TRUE(janela->IsShown());
    EXPECT_EQ(janela->GetTitle().utf8_string(), "Doza_TQ4 Updater");
    EXPECT_EQ(janela->GetMessage().utf8_string(), "Baixando a versão 1.0.6...");
    ASSERT_TRUE(janela->GetParent());
    EXPECT_EQ(janela->GetParent()->GetLabel().utf8_string(), "Doza_TQ4 1.0.5");

    EXPECT_TRUE(dialogo.Progresso(0, 2000));
    EXPECT_TRUE(dialogo.Progresso(1000, 2000));
    EXPECT_EQ(janela->GetValue() * 2, janela->GetRange());
    auto* cancelar = dynamic_cast<wxButton*>(janela->FindWindow(wxID_CANCEL));
    ASSERT_TRUE(cancelar);
    EXPECT_TRUE(cancelar->IsShown() && cancelar->IsEnabled());
    wxCommandEvent clique(wxEVT_BUTTON, wxID_CANCEL);
    clique.SetEventObject(cancelar);
    cancelar->GetEventHandler()->ProcessEvent(clique);
    EXPECT_FALSE(dialogo.Progresso(1500, 2000));
    dialogo.Fim_Progresso();
    EXPECT_FALSE(progresso());
}

// Run without a display (ctest runs this case apart, with DISPLAY unset): the
// dialog cannot start and says so by an exception, each time it is tried,
// which the program's start takes as "go on to the GUI".
TEST(DialogoWxSemTela, FailsWithAnExceptionWithoutADisplay) {
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
    for (int i = 0; i < 2; ++i) {
        Dialogo_wx dialogo;
        EXPECT_THROW(dialogo.Cria_Janela("Doza_TQ4 1.0.5"), std::runtime_error);
        EXPECT_THROW(dialogo.Pergunta("Doza_TQ4 Updater", TEXTO), std::exception);
    }
}
