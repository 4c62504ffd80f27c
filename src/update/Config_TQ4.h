#pragma once
// The update configuration of each relay program: the client's settings, the
// refresh flag and the texts of the question at start.

#include "Cliente_Atualizacao.h"

#include <optional>
#include <string>

struct Perfil_Atualizacao {
    ClientConfig config;
    bool refresh = false;
    std::string titulo_janela;   // the hidden frame's title
    std::string titulo_dialogo;  // "<name> Updater"
    std::string modelo_texto;    // the question; "{}" for the running, then the new version
    // Show the question only in a packaged run (a development run with an
    // update shows and prints nothing).
    bool so_empacotado = false;
};

// The configuration of Doza_TQ4, Doza_TQ3 and Doza_TQ9 (nullopt for any other
// product: Software_TQ does not update itself). The environment variable
// TQ_UPDATE_URL, when set, replaces the base URL (tests, private servers); the
// public key is the compiled-in release key.
std::optional<Perfil_Atualizacao> Perfil_Do_Produto(const std::string& produto, const std::string& versao);

// The compiled-in release key (base64, 43 characters).
const char* Chave_Publica_Release();

ClientConfig Config_TQ4();
ClientConfig Config_TQ3();
ClientConfig Config_TQ9();
