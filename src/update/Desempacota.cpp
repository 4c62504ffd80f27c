/*
 * Unpacks an archive held in memory by reading it entry by entry with one libarchive handle and
 * writing to disk with another. For each entry the name, link target and type are checked first,
 * then the running size, and only then is the path moved under the destination and the data
 * copied. Every refusal is an exception thrown through Recusa, and the two handles are freed as it
 * unwinds. Entries written before it stay on disk.
 */
#include "Desempacota.h"

#include "Erro_Atualizacao.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Recusa(const std::string& texto) { throw Erro_Atualizacao(Motivo_Falha::Arquivo, texto); }

// Splits at '/' and drops empty parts and ".", so "./a//b/" gives "a" and "b". After the last part
// find returns npos, which is cut to the size; i then becomes size + 1 and the loop ends.
std::vector<std::string> Componentes(const std::string& caminho) {
    std::vector<std::string> partes;
    std::size_t i = 0;
    while (i <= caminho.size()) {
        const std::size_t j = std::min(caminho.find('/', i), caminho.size());
        const std::string p = caminho.substr(i, j - i);
        if (!p.empty() && p != ".")
            partes.push_back(p);
        i = j + 1;
    }
    return partes;
}

}  // namespace

bool Alvo_Link_Simples(const std::string& alvo) {
    if (alvo.empty() || alvo[0] == '/' || alvo.find('\\') != std::string::npos)
        return false;
    // Whole components are compared, so "a/..b" passes and "a/../b" does not.
    for (const std::string& p : Componentes(alvo))
        if (p == "..")
            return false;
    return true;
}

std::string Caminho_Seguro(const std::string& caminho) {
    if (caminho.empty())
        Recusa("entry without a name");
    if (caminho[0] == '/')
        Recusa("absolute path in the archive: " + caminho);
    if (caminho.find('\\') != std::string::npos)
        Recusa("backslash in an archive path: " + caminho);
    // The path is rebuilt from its components: "./bin//app" becomes "bin/app", and "./" stays
    // empty.
    std::string limpo;
    for (const std::string& p : Componentes(caminho)) {
        if (p == "..")
            Recusa("'..' in an archive path: " + caminho);
        limpo += (limpo.empty() ? "" : "/") + p;
    }
    return limpo;
}

void Desempacota(const std::string& arquivo, const fs::path& destino) {
    std::unique_ptr<archive, decltype(&archive_read_free)> leitor(archive_read_new(), archive_read_free);
    std::unique_ptr<archive, decltype(&archive_write_free)> disco(archive_write_disk_new(), archive_write_free);
    if (!leitor || !disco)
        Recusa("libarchive could not start");
    archive_read_support_format_tar(leitor.get());
    archive_read_support_filter_gzip(leitor.get());
    archive_read_support_filter_xz(leitor.get());
    archive_read_support_filter_zstd(leitor.get());
    // ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS cannot be added here: entries reach the disk writer
    // with absolute paths under base.
    archive_write_disk_set_options(disco.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                    ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_memory(leitor.get(), arquivo.data(), arquivo.size()) != ARCHIVE_OK)
        Recusa(std::string("not an archive: ") + archive_error_string(leitor.get()));

    const fs::path base = fs::absolute(destino);
    std::uint64_t total = 0;
    std::size_t entradas = 0;
    archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(leitor.get(), &e)) == ARCHIVE_OK) {
        // Counted before the test, so entry 10000 is still accepted and entry 10001 is refused.
        if (++entradas > DESEMPACOTA_MAX_ENTRADAS)
            Recusa("archive of more than " + std::to_string(DESEMPACOTA_MAX_ENTRADAS) + " entries");
        const char* nome_c = archive_entry_pathname(e);
        const std::string nome = nome_c ? nome_c : "";
        const std::string relativo = Caminho_Seguro(nome);
        const mode_t tipo = archive_entry_filetype(e);
        const char* duro = archive_entry_hardlink(e);
        // A hard link names its target from the archive root, so the target gets the same check
        // and the same move under base as an entry path. A symbolic link's target is relative to
        // the link's own folder and is left unchanged.
        if (duro) {
            const std::string alvo = Caminho_Seguro(duro);
            if (alvo.empty())
                Recusa("hard link to the archive root: " + nome);
            archive_entry_set_hardlink(e, (base / alvo).c_str());
        } else if (tipo == AE_IFLNK) {
            const char* alvo = archive_entry_symlink(e);
            if (!alvo || !Alvo_Link_Simples(alvo))
                Recusa("symbolic link that may lead out of the folder: " + nome + " -> " + (alvo ? alvo : ""));
        } else if (tipo != AE_IFREG && tipo != AE_IFDIR) {
            Recusa("special file in the archive: " + nome);
        }
        if (relativo.empty())
            continue;  // the folder itself
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > 0)
            total += static_cast<std::uint64_t>(archive_entry_size(e));
        // Tested on the declared size before the entry is written: with two entries of 1.5 GiB the
        // second brings the total to 3 GiB and is refused. Testing at every entry also keeps the
        // sum from wrapping around.
        if (total > DESEMPACOTA_MAX_BYTES)
            Recusa("archive unpacks to more than its limit");
        archive_entry_set_pathname(e, (base / relativo).c_str());
        // The mask turns 04777 into 0755 and 0666 into 0644.
        archive_entry_set_perm(e, archive_entry_perm(e) & 0755);
        // Anything but ARCHIVE_OK, a warning included, refuses the archive.
        if (archive_write_header(disco.get(), e) != ARCHIVE_OK)
            Recusa("cannot unpack " + nome + ": " + archive_error_string(disco.get()));
        const void* bloco = nullptr;
        size_t n = 0;
        la_int64_t deslocamento = 0;
        int rb;
        while ((rb = archive_read_data_block(leitor.get(), &bloco, &n, &deslocamento)) == ARCHIVE_OK) {
            if (archive_write_data_block(disco.get(), bloco, n, deslocamento) != ARCHIVE_OK)
                Recusa("cannot write " + nome + ": " + archive_error_string(disco.get()));
        }
        if (rb != ARCHIVE_EOF)
            Recusa("broken archive at " + nome + ": " + archive_error_string(leitor.get()));
        if (archive_write_finish_entry(disco.get()) != ARCHIVE_OK)
            Recusa("cannot finish " + nome + ": " + archive_error_string(disco.get()));
    }
    // The loop also ends on a read error; only ARCHIVE_EOF means the archive was read to its end.
    if (r != ARCHIVE_EOF)
        Recusa(std::string("broken archive: ") + archive_error_string(leitor.get()));
    // Closed explicitly because closing applies postponed work such as folder times, and a failure
    // inside the deleter would go unnoticed.
    if (archive_write_close(disco.get()) != ARCHIVE_OK)
        Recusa(std::string("cannot finish unpacking: ") + archive_error_string(disco.get()));
}
