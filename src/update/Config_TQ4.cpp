/*
 * Builds the update settings and the question texts of a product from its name. Perfil_Do_Produto
 * picks the product's settings, which all come from Config_Base and differ only in name and server
 * path, then adds the refresh flag and the texts. Without the key or the server defined,
 * compilation stops.
 */
#include "Config_TQ4.h"

#include <cstdlib>

#ifndef TQ_UPDATE_PUBLIC_KEY
#error "TQ_UPDATE_PUBLIC_KEY (the release key) must be defined by the build"
#endif
#ifndef TQ_UPDATE_SERVER
#error "TQ_UPDATE_SERVER (the update server's https://host) must be defined by the build"
#endif

namespace {

ClientConfig Config_Base(const std::string& app, const std::string& caminho) {
    ClientConfig c;
    c.APP_NAME = app;
    c.COMPANY_NAME = "Oltrix";
    const char* url = std::getenv("TQ_UPDATE_URL");
    // A non-empty variable is taken as the whole base URL, so caminho is not appended to it; unset
    // or empty gives the built-in server plus caminho.
    c.UPDATE_URLS = {url && *url ? std::string(url) : std::string(TQ_UPDATE_SERVER) + caminho};
    c.PUBLIC_KEY = TQ_UPDATE_PUBLIC_KEY;
    c.HTTP_TIMEOUT = 2;
    c.MAX_DOWNLOAD_RETRIES = 2;
    return c;
}

}  // namespace

const char* Chave_Publica_Release() { return TQ_UPDATE_PUBLIC_KEY; }

ClientConfig Config_TQ4() { return Config_Base("Doza_TQ4", "/software/oficial/Doza_Tq4/"); }
ClientConfig Config_TQ3() { return Config_Base("Doza_TQ3", "/software/oficial/Doza_Tq3/"); }
ClientConfig Config_TQ9() { return Config_Base("Doza_TQ9", "/software/oficial/Doza_Tq9/"); }

std::optional<Perfil_Atualizacao> Perfil_Do_Produto(const std::string& produto, const std::string& versao) {
    Perfil_Atualizacao p;
    if (produto == "Doza_TQ4") {
        p.config = Config_TQ4();
        p.refresh = false;
    } else if (produto == "Doza_TQ9") {
        p.config = Config_TQ9();
        p.refresh = true;
    } else if (produto == "Doza_TQ3") {
        p.config = Config_TQ3();
        p.refresh = false;
        p.titulo_janela = "Relé TQ3 " + versao;
        p.titulo_dialogo = "Relé TQ3 Updater";
        p.modelo_texto = "Você está executando a versão {}, a versão {} está disponível. Gostaria de atualizar?";
        p.so_empacotado = true;
        // Returns here because the shared texts below would overwrite these titles and this
        // wording.
        return p;
    } else {
        return std::nullopt;
    }
    p.titulo_janela = produto + " " + versao;
    p.titulo_dialogo = produto + " Updater";
    p.modelo_texto = "Você está executando a versão {} a versão {} está disponível. Gostaria de atualizar?";
    return p;
}
