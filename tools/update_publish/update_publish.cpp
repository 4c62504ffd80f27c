// Publishing tool of the self-update:
//
//   update_publish keygen <secret-key-file>
//       makes an Ed25519 key pair, writes the secret key (base64) to the file
//       (mode 0600, never over an existing file) and prints the public key,
//       the value of the CMake cache variable TQ_UPDATE_PUBLIC_KEY.
//   update_publish publish <secret-key-file> <application> <channel> <version> <archive> <folder>
//       writes <folder>/manifest for the archive (its size and SHA-256),
//       <folder>/manifest.sig and a copy of the archive under its own name:
//       the folder is what the update server serves as <base URL>/<channel>/.

#include "Assinatura.h"
#include "Manifesto.h"
#include "Versao.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

int Uso() {
    std::cerr << "usage: update_publish keygen <secret-key-file>\n"
                 "       update_publish publish <secret-key-file> <application> <channel> <version> <archive> "
                 "<folder>\n";
    return 2;
}

bool Le(const fs::path& p, std::string& dados) {
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return false;
    dados.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool Escreve(const fs::path& p, const std::string& dados) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << dados;
    return static_cast<bool>(f.flush());
}

int Keygen(const fs::path& arquivo) {
    const Par_Chaves par = Gera_Par_Chaves();
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::cerr << "update_publish: cannot create " << arquivo << " (it must not exist)\n";
        return 1;
    }
    const std::string texto = par.secreta + "\n";
    const bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    ::close(fd);
    if (!ok) {
        std::cerr << "update_publish: cannot write " << arquivo << "\n";
        return 1;
    }
    std::cout << par.publica << "\n";
    return 0;
}

int Publica(const fs::path& chave, const std::string& app, const std::string& canal, const std::string& versao,
            const fs::path& arquivo, const fs::path& pasta) {
    std::string secreta, dados;
    if (!Le(chave, secreta)) {
        std::cerr << "update_publish: cannot read the key " << chave << "\n";
        return 1;
    }
    if (!Le(arquivo, dados)) {
        std::cerr << "update_publish: cannot read the archive " << arquivo << "\n";
        return 1;
    }
    Manifesto m;
    m.aplicacao = app;
    m.canal = canal;
    m.versao = versao;
    m.arquivo = arquivo.filename().string();
    m.tamanho = dados.size();
    Sha256 h;
    h.Adiciona(dados.data(), dados.size());
    m.sha256 = h.Hex();
    const std::string texto = Escreve_Manifesto(m);
    std::string erro;
    if (!Le_Manifesto(texto, &erro)) {
        std::cerr << "update_publish: " << erro << "\n";
        return 1;
    }
    const auto assinatura = Assina(texto, secreta);
    if (!assinatura) {
        std::cerr << "update_publish: " << chave << " is no secret key\n";
        return 1;
    }
    std::error_code ec;
    fs::create_directories(pasta, ec);
    if (!Escreve(pasta / m.arquivo, dados) || !Escreve(pasta / "manifest", texto) ||
        !Escreve(pasta / "manifest.sig", *assinatura + "\n")) {
        std::cerr << "update_publish: cannot write into " << pasta << "\n";
        return 1;
    }
    std::cout << texto;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string comando = argc > 1 ? argv[1] : "";
    if (comando == "keygen" && argc == 3)
        return Keygen(argv[2]);
    if (comando == "publish" && argc == 8)
        return Publica(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7]);
    return Uso();
}
