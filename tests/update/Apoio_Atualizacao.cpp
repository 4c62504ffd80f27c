/*
 * Builds what update tests work on: gzip-compressed tar archives in memory, installed version
 * trees on disk, and manifests published with a signature. An archive made here can go into a
 * Publicacao, from which Manifesto_De derives a manifest that Publica_Assinado then signs and
 * serves. On the disk side, Pasta_Temporaria owns a scratch directory, Instala_Versao can fill it
 * with an installed version, and Retrato turns a tree into a map, so two states can be compared
 * with a plain equality check.
 */
#include "Apoio_Atualizacao.h"

#include "Instalacao.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

// Entries are written in the order given, with names and link targets taken as they are, so a
// caller can also describe unusual archives. Throws if libarchive does not accept a header with
// ARCHIVE_OK.
std::string Monta_Tar_Gz(const std::vector<Entrada_Tar>& entradas) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    std::string saida;
    archive_write_open(
        a, &saida, nullptr,
        [](archive*, void* u, const void* buf, size_t n) -> la_ssize_t {
            static_cast<std::string*>(u)->append(static_cast<const char*>(buf), n);
            // Returning n tells libarchive that the whole block was consumed.
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const Entrada_Tar& e : entradas) {
        archive_entry* en = archive_entry_new();
        archive_entry_set_pathname(en, e.caminho.c_str());
        archive_entry_set_perm(en, e.modo);
        // A fixed time keeps entry metadata independent of the clock.
        archive_entry_set_mtime(en, 1700000000, 0);
        switch (e.tipo) {
        case Entrada_Tar::Arquivo:
            archive_entry_set_filetype(en, AE_IFREG);
            // The tar header precedes the data and carries its length, so the size must be set
            // before the header is written.
            archive_entry_set_size(en, static_cast<la_int64_t>(e.conteudo.size()));
            break;
        case Entrada_Tar::Pasta:
            archive_entry_set_filetype(en, AE_IFDIR);
            break;
        case Entrada_Tar::Link:
            archive_entry_set_filetype(en, AE_IFLNK);
            // For both kinds of link, conteudo holds the target rather than file data.
            archive_entry_set_symlink(en, e.conteudo.c_str());
            break;
        case Entrada_Tar::Link_Duro:
            archive_entry_set_filetype(en, AE_IFREG);
            archive_entry_set_hardlink(en, e.conteudo.c_str());
            break;
        case Entrada_Tar::Dispositivo:
            archive_entry_set_filetype(en, AE_IFCHR);
            archive_entry_set_rdev(en, makedev(1, 3));
            break;
        case Entrada_Tar::Fifo:
            archive_entry_set_filetype(en, AE_IFIFO);
            break;
        }
        if (archive_write_header(a, en) != ARCHIVE_OK)
            throw std::runtime_error(std::string("tar: ") + archive_error_string(a));
        if (e.tipo == Entrada_Tar::Arquivo && !e.conteudo.empty())
            archive_write_data(a, e.conteudo.data(), e.conteudo.size());
        archive_entry_free(en);
    }
    // Closing writes the end of the archive and flushes the compressor into saida, which is
    // incomplete until then.
    archive_write_close(a);
    archive_write_free(a);
    return saida;
}

std::string Tar_Versao(const std::string& app, const std::string& conteudo_programa) {
    return Monta_Tar_Gz({{Entrada_Tar::Arquivo, app, conteudo_programa, 0755},
                         {Entrada_Tar::Arquivo, MARCADOR_PACOTE, "", 0644},
                         {Entrada_Tar::Pasta, "Imagem", "", 0755},
                         {Entrada_Tar::Arquivo, "Imagem/logo.png", "png of " + conteudo_programa, 0644}});
}

Pasta_Temporaria::Pasta_Temporaria() {
    std::string modelo = (fs::temp_directory_path() / "tq-update-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so modelo then holds the real directory name.
    if (!::mkdtemp(modelo.data()))
        throw std::runtime_error("mkdtemp failed");
    caminho_ = fs::canonical(modelo);
}

Pasta_Temporaria::~Pasta_Temporaria() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters because an exception
    // leaving a destructor ends the process.
    fs::remove_all(caminho_, ec);
}

fs::path Instala_Versao(const fs::path& raiz, const std::string& app, const std::string& versao,
                        const std::string& conteudo_programa) {
    const fs::path pasta = raiz / app / "versions" / versao;
    fs::create_directories(pasta / "Imagem");
    std::ofstream(pasta / app, std::ios::binary) << conteudo_programa;
    fs::permissions(pasta / app, fs::perms(0755));
    std::ofstream(pasta / MARCADOR_PACOTE) << "";
    std::ofstream(pasta / "Imagem" / "logo.png", std::ios::binary) << "png of " << conteudo_programa;
    // The target is relative to the link's own folder, so the tree stays valid if raiz moves.
    // Creation throws if "current" already exists, so call this once per raiz and app.
    fs::create_symlink(fs::path("versions") / versao, raiz / app / "current");
    return fs::canonical(pasta / app);
}

std::map<std::string, std::string> Retrato(const fs::path& raiz) {
    std::map<std::string, std::string> r;
    for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path p = it->path();
        const std::string chave = fs::relative(p, raiz).string();
        // symlink_status does not follow links, so "current" is recorded as a link with its
        // target, not as a directory.
        const auto st = fs::symlink_status(p);
        if (fs::is_symlink(st))
            r[chave] = "link:" + fs::read_symlink(p).string();
        else if (fs::is_directory(st))
            r[chave] = "dir";
        else {
            std::ifstream f(p, std::ios::binary);
            // Permissions appear in decimal: mode 0755 with content "abc" gives "file:493:abc".
            r[chave] = "file:" + std::to_string(static_cast<unsigned>(st.permissions())) + ":" +
                       std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
    }
    return r;
}

std::string Sha256_Hex(const std::string& dados) {
    Sha256 h;
    h.Adiciona(dados.data(), dados.size());
    return h.Hex();
}

Manifesto Manifesto_De(const Publicacao& p) {
    Manifesto m;
    m.aplicacao = p.app;
    m.canal = p.canal;
    m.versao = p.versao;
    m.arquivo = p.nome_arquivo;
    // Size and hash come from the same bytes, so the manifest matches p.arquivo.
    m.tamanho = p.arquivo.size();
    m.sha256 = Sha256_Hex(p.arquivo);
    return m;
}

void Publica_Assinado(Servidor_Atualizacao& s, const std::string& prefixo, const Manifesto& m,
                      const std::string& arquivo, const std::string& secreta, bool publicar_arquivo) {
    const std::string texto = Escreve_Manifesto(m);
    const std::string pasta = prefixo + m.canal + "/";
    s.Publica(pasta + "manifest", texto);
    // The signature covers exactly the published text; the newline is added after signing.
    // Assina's result is dereferenced unchecked, so secreta must be a key it can sign with.
    s.Publica(pasta + "manifest.sig", *Assina(texto, secreta) + "\n");
    if (publicar_arquivo)
        s.Publica(pasta + m.arquivo, arquivo);
}
