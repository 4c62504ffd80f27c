// libarchive's functions the update's unpacking calls, forwarding to
// libarchive loaded on the first call. Without the library every call fails as
// libarchive reports a failure (ARCHIVE_FATAL, no object), so the unpacking
// is refused.
#include <archive.h>
#include <archive_entry.h>

#include "Biblioteca_Tardia.h"

namespace {

// Holds the one library object the wrappers below share. The static is built on the first call,
// and C++ lets only one thread build it, so neither start-up order nor concurrent first calls
// matter. Building it only stores the name; Simbolo opens the library later.
Biblioteca_Tardia& Archive() {
    static Biblioteca_Tardia biblioteca(TQ_LIBARCHIVE_SONAME);
    return biblioteca;
}

}  // namespace

// Puts Archive() in front as the library argument and passes the rest on. Parameter and argument
// lists are given in parentheses so that their commas stay inside one macro argument: (a, e)
// counts as one, not two.
#define TQ_ARCHIVE(...) TQ_ENCAMINHA(Archive(), __VA_ARGS__)
#define TQ_ARCHIVE_VOID(...) TQ_ENCAMINHA_VOID(Archive(), __VA_ARGS__)

using Arquivo = struct archive;
using Entrada = struct archive_entry;

// Each entry becomes an extern "C" function that looks its address up by name on the first call
// and keeps the result, a null one included, so a failed load is not tried again. Here (void) is
// the parameter list, () the call and nullptr the answer without the library. The headers above
// declare the same names, so the compiler refuses a signature that differs.
TQ_ARCHIVE(Arquivo*, archive_read_new, (void), (), nullptr)
TQ_ARCHIVE(int, archive_read_support_format_tar, (Arquivo * a), (a), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_read_support_filter_gzip, (Arquivo * a), (a), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_read_support_filter_xz, (Arquivo * a), (a), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_read_support_filter_zstd, (Arquivo * a), (a), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_read_open_memory, (Arquivo * a, const void* dados, size_t tamanho), (a, dados, tamanho),
           ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_read_next_header, (Arquivo * a, Entrada** e), (a, e), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_read_data_block, (Arquivo * a, const void** bloco, size_t* tamanho, la_int64_t* posicao),
           (a, bloco, tamanho, posicao), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_read_free, (Arquivo * a), (a), ARCHIVE_FATAL)
TQ_ARCHIVE(Arquivo*, archive_write_disk_new, (void), (), nullptr)
TQ_ARCHIVE(int, archive_write_disk_set_options, (Arquivo * a, int flags), (a, flags), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_write_header, (Arquivo * a, Entrada* e), (a, e), ARCHIVE_FATAL)
TQ_ARCHIVE(la_ssize_t, archive_write_data_block, (Arquivo * a, const void* bloco, size_t tamanho, la_int64_t posicao),
           (a, bloco, tamanho, posicao), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_write_finish_entry, (Arquivo * a), (a), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_write_close, (Arquivo * a), (a), ARCHIVE_FATAL)
TQ_ARCHIVE(int, archive_write_free, (Arquivo * a), (a), ARCHIVE_FATAL)
TQ_ARCHIVE(const char*, archive_error_string, (Arquivo * a), (a), "libarchive not loaded")
TQ_ARCHIVE(const char*, archive_entry_pathname, (Entrada * e), (e), nullptr)
TQ_ARCHIVE(const char*, archive_entry_hardlink, (Entrada * e), (e), nullptr)
TQ_ARCHIVE(const char*, archive_entry_symlink, (Entrada * e), (e), nullptr)
TQ_ARCHIVE(mode_t, archive_entry_filetype, (Entrada * e), (e), 0)
TQ_ARCHIVE(mode_t, archive_entry_perm, (Entrada * e), (e), 0)
TQ_ARCHIVE(la_int64_t, archive_entry_size, (Entrada * e), (e), 0)
TQ_ARCHIVE(int, archive_entry_size_is_set, (Entrada * e), (e), 0)
TQ_ARCHIVE_VOID(archive_entry_set_pathname, (Entrada * e, const char* caminho), (e, caminho))
TQ_ARCHIVE_VOID(archive_entry_set_hardlink, (Entrada * e, const char* caminho), (e, caminho))
TQ_ARCHIVE_VOID(archive_entry_set_perm, (Entrada * e, mode_t modo), (e, modo))
