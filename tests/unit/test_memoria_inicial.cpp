// The start-up memory reserve: its pages made present on its thread, a window's
// backing store served from it, and the allocator's defaults back afterwards.
#include "Memoria_Inicial.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// Resident pages of [inicio, fim).
std::size_t Residentes(std::uintptr_t inicio, std::uintptr_t fim) {
    const auto pagina = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> estado((fim - inicio) / pagina);
    if (::mincore(reinterpret_cast<void*>(inicio), fim - inicio, estado.data()) != 0)
        return 0;
    std::size_t n = 0;
    for (unsigned char e : estado)
        n += e & 1u;
    return n;
}

}  // namespace

TEST(Memoria_Inicial, ReserveIsMadePresentServesTheBackingStoreAndIsGivenBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has no glibc heap to reserve in";
#endif
    Memoria_Inicial memoria;
    ASSERT_TRUE(memoria.Ativa());
    const std::size_t reserva = memoria.Fim() - memoria.Inicio();
    EXPECT_EQ(reserva, Memoria_Inicial::RESERVA_PADRAO);
    const auto pagina = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    memoria.Espera();
    EXPECT_EQ(Residentes(memoria.Inicio(), memoria.Fim()), reserva / pagina);

    // The TQ4 window's backing store: from the heap's reserve, not a mapping
    // of its own far above it.
    const std::size_t quadro = 920 * 626 * 4;
    void* bloco = std::malloc(quadro);
    ASSERT_NE(bloco, nullptr);
    const auto endereco = reinterpret_cast<std::uintptr_t>(bloco);
    EXPECT_LE(endereco + quadro, memoria.Fim());
    EXPECT_GE(endereco + quadro, memoria.Inicio());

    // Defaults again: the next such block is a mapping of its own, and the
    // heap gives the reserve back at its next trim.
    memoria.Restaura();
    std::free(bloco);
    void* outro = std::malloc(quadro);
    ASSERT_NE(outro, nullptr);
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(outro), memoria.Fim());
    std::free(outro);
    ::malloc_trim(0);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(::sbrk(0)), memoria.Inicio() + reserva / 2);
}
