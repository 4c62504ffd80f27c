#pragma once
// Fixtures of the update tests: tar.gz archives built entry by entry, an
// installed program in a temporary folder, a snapshot of a folder tree, and
// publishing a signed manifest on the local server.

#include "Assinatura.h"
#include "Manifesto.h"
#include "Servidor_Atualizacao.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct Entrada_Tar {
    enum Tipo { Arquivo, Pasta, Link, Link_Duro, Dispositivo, Fifo } tipo = Arquivo;
    std::string caminho;
    std::string conteudo;  // file contents, or the target of a link
    unsigned modo = 0644;
};

// A tar.gz holding `entradas` in order.
std::string Monta_Tar_Gz(const std::vector<Entrada_Tar>& entradas);

// The archive of a good version folder of `app`: the program (executable),
// the marker and an image.
std::string Tar_Versao(const std::string& app, const std::string& conteudo_programa);

// A temporary folder removed at the end.
class Pasta_Temporaria {
public:
    Pasta_Temporaria();
    ~Pasta_Temporaria();
    const std::filesystem::path& caminho() const { return caminho_; }

private:
    std::filesystem::path caminho_;
};

// <raiz>/<app>/versions/<versao>/{<app>, tq-pacote, Imagem/logo.png}, current -> it.
// Returns the program's path.
std::filesystem::path Instala_Versao(const std::filesystem::path& raiz, const std::string& app,
                                     const std::string& versao, const std::string& conteudo_programa);

// Every path under `raiz` with its kind and contents (file bytes, link target).
std::map<std::string, std::string> Retrato(const std::filesystem::path& raiz);

// Manifest + signature of `arquivo` under <prefixo><canal>/ on the server
// (the archive too, unless publicar_arquivo is false). Returns the manifest.
struct Publicacao {
    std::string app = "Doza_TQ4";
    std::string canal = "stable";
    std::string versao = "1.0.6";
    std::string nome_arquivo = "Doza_TQ4-1.0.6.tar.gz";
    std::string arquivo;
};
Manifesto Manifesto_De(const Publicacao& p);
void Publica_Assinado(Servidor_Atualizacao& s, const std::string& prefixo, const Manifesto& m,
                      const std::string& arquivo, const std::string& secreta, bool publicar_arquivo = true);
std::string Sha256_Hex(const std::string& dados);
