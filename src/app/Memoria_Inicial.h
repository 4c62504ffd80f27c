// The first window's memory made present ahead of its use.
//
// On the GUI thread every new page of memory is a page fault of its own, and
// at start-up the heap's growth and the first window's backing store are
// hundreds of them. Memoria_Inicial grows the heap by a reserve at once and
// makes the reserve's pages present on a thread of its own while the start
// goes on; until Restaura(), allocations up to the reserve's size (the backing
// store among them) come from the heap instead of a fresh mapping each.
// Restaura() returns the allocator to its defaults, and the heap gives back
// what it does not use at its next trim. Only with glibc on Linux; elsewhere,
// and under the sanitizers' own allocators, it does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

class Memoria_Inicial {
public:
    static constexpr std::size_t RESERVA_PADRAO = 4 * 1024 * 1024;

    explicit Memoria_Inicial(std::size_t reserva = RESERVA_PADRAO);
    ~Memoria_Inicial();
    Memoria_Inicial(const Memoria_Inicial&) = delete;
    Memoria_Inicial& operator=(const Memoria_Inicial&) = delete;

    // Whether the reserve was made (and is being made present).
    bool Ativa() const { return fim_ > inicio_; }
    // The reserve's pages, [inicio, fim).
    std::uintptr_t Inicio() const { return inicio_; }
    std::uintptr_t Fim() const { return fim_; }
    // Until the thread has made the reserve present.
    void Espera();

    // The allocator's defaults again, where they were changed.
    void Restaura();

private:
    bool mudou_ = false;
    std::uintptr_t inicio_ = 0;
    std::uintptr_t fim_ = 0;
    std::thread thread_;
};
