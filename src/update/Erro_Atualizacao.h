#pragma once
// The failures of the update client. Each says which promise stopped the
// update; none leaves the running version changed.

#include <stdexcept>
#include <string>

enum class Motivo_Falha {
    Configuracao,  // a bad public key or URL in the client's configuration
    Rede,          // no answer, a time-out, a trickle, a refused redirect, an HTTP error
    Assinatura,    // a missing or wrong manifest signature
    Manifesto,     // a signed but malformed manifest
    Aplicacao,     // a manifest of another application or channel
    Download,      // an archive of another size or hash
    Arquivo,       // an archive entry that may not be unpacked, or an unusable archive
    Instalacao,    // no packaged installation, or the switch to the new version failed
    Cancelado,     // the operator cancelled the download
};

class Erro_Atualizacao : public std::runtime_error {
public:
    Erro_Atualizacao(Motivo_Falha motivo, const std::string& texto) : std::runtime_error(texto), motivo_(motivo) {}
    Motivo_Falha motivo() const { return motivo_; }

private:
    Motivo_Falha motivo_;
};
