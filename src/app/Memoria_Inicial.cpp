#include "Memoria_Inicial.h"

#include <cstdlib>
#include <system_error>

#if defined(__GLIBC__) && __has_include(<sys/mman.h>)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
// glibc's defaults for both.
constexpr int TOP_PAD_PADRAO = 128 * 1024;
constexpr int LIMIAR_MMAP_PADRAO = 128 * 1024;
}  // namespace

Memoria_Inicial::Memoria_Inicial(std::size_t reserva) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    // The sanitizers' allocators answer 0 (not done): nothing is changed.
    if (!mallopt(M_MMAP_THRESHOLD, static_cast<int>(reserva)))
        return;
    mudou_ = true;
    if (!mallopt(M_TOP_PAD, static_cast<int>(reserva)))
        return;
    const auto pagina = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // A block larger than what is left at the heap's top: the heap grows by
    // the reserve besides, and keeps it when the block is given back. Through
    // a volatile pointer, or the compiler drops the pair.
    void* volatile bloco = std::malloc(256 * 1024);
    std::free(bloco);
    const auto fim = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(pagina - 1);
    // Only where the heap (the one arena before any other thread allocates)
    // is one piece below its end at least as large as the reserve: below the
    // heap lies the program.
    if (mallinfo2().arena < reserva + pagina)
        return;
    try {
        thread_ = std::thread([inicio = fim - reserva, reserva] {
            // Present as if written, without writing: blocks already in use
            // keep their contents.
            ::madvise(reinterpret_cast<void*>(inicio), reserva, MADV_POPULATE_WRITE);
        });
    } catch (const std::system_error&) {
        return;  // no thread to spare: the pages come as they are used
    }
    inicio_ = fim - reserva;
    fim_ = fim;
#else
    (void)reserva;
#endif
}

Memoria_Inicial::~Memoria_Inicial() { Espera(); }

void Memoria_Inicial::Espera() {
    if (thread_.joinable())
        thread_.join();
}

void Memoria_Inicial::Restaura() {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    if (!mudou_)
        return;
    mudou_ = false;
    mallopt(M_TOP_PAD, TOP_PAD_PADRAO);
    mallopt(M_MMAP_THRESHOLD, LIMIAR_MMAP_PADRAO);
#endif
}
