#include "registers/Mapa_RS485.h"

std::array<Read_Registro, DEFAULT_MAX_REGISTRE> Read_Registro_RS485;
std::array<Write_Registro, DEFAULT_MAX_REGISTRE> Write_Registro_RS485;

void Registra_Leitura(Read_Registro& r, int value) {
    r.Value.store(value);
    r.Lido.store(true, std::memory_order_release);
}

void Registra_Falha_Leitura(Read_Registro& r) { r.Lido.store(false); }

void Registra_Leitura(int slot, int value) {
    if (Slot_Valido(slot))
        Registra_Leitura(Read_Registro_RS485[slot], value);
}

void Registra_Falha_Leitura(int slot) {
    if (Slot_Valido(slot))
        Registra_Falha_Leitura(Read_Registro_RS485[slot]);
}

bool Leitura_Valida(int slot) {
    return Slot_Valido(slot) && Read_Registro_RS485[slot].Lido.load(std::memory_order_acquire);
}

// Queued writes.
//
// Flag holds a generation number. A writer first marks the slot busy with its
// new generation (top bit set), stores Value and Retry = 3, and then publishes
// the bare generation. The worker only takes a published generation, and
// settles it by compare-exchange, so a newer request is never cleared by the
// settling of an older one. Whenever the worker changes Retry it re-checks Flag
// afterwards and puts Retry back to 3 if another request has appeared: a request
// queued during an attempt thus always starts with its full retries.
// All Flag and Retry accesses are sequentially consistent (which includes the
// release of the publishing store and the acquire of the taking load); the
// argument above relies on that single order.

namespace {

constexpr std::uint64_t OCUPADO = std::uint64_t{1} << 63;  // writer still storing
constexpr int RETRY_INICIAL = 3;

std::atomic<std::uint64_t> Proxima_Geracao{0};

std::uint64_t Nova_Geracao() {
    std::uint64_t g;
    do {
        g = (Proxima_Geracao.fetch_add(1, std::memory_order_relaxed) + 1) & ~OCUPADO;
    } while (g == 0);
    return g;
}

// After the worker changed Retry on behalf of generation g: if another request
// has been queued since, give Retry back to it.
void Devolve_Retry_Se_Substituido(Write_Registro& r, std::uint64_t g) {
    const std::uint64_t agora = r.Flag.load();
    if (agora != g && agora != 0)
        r.Retry.store(RETRY_INICIAL);
}

}  // namespace

std::uint64_t Enfileira_Escrita(Write_Registro& w, int value) {
    const std::uint64_t g = Nova_Geracao();
    w.Flag.store(g | OCUPADO);
    w.Value.store(value);
    w.Retry.store(RETRY_INICIAL);
    w.Flag.store(g);  // publishes Value and Retry
    return g;
}

bool Queue_Write(int slot, int value, int device, bool copia_leitura) {
    if (!Slot_Valido(slot))
        return false;
    Enfileira_Escrita(Write_Registro_RS485[slot], value);

    const int idx = Indice_Atualiza(device);
    if (idx >= 0)
        Atualiza_Equipamento[idx].store(true);
    if (copia_leitura)
        Read_Registro_RS485[slot].Value.store(value);
    return true;
}

bool Take_Write(int slot, Write_Pendente& out) {
    return Slot_Valido(slot) && Take_Write(Write_Registro_RS485[slot], slot, out);
}

bool Take_Write(Write_Registro& w, int slot, Write_Pendente& out) {
    const std::uint64_t g = w.Flag.load();  // acquire: sees the Value stored before it, or newer
    if (g == 0 || (g & OCUPADO) != 0)
        return false;
    out.slot = slot;
    out.Flag = g;
    out.Value = w.Value.load();
    out.Address = w.Address.load();
    out.Registry = w.Registry;
    out.Retry = w.Retry.load();
    return true;
}

bool Write_Done(const Write_Pendente& w) {
    return Slot_Valido(w.slot) && Write_Done(Write_Registro_RS485[w.slot], w);
}

bool Write_Done(Write_Registro& r, const Write_Pendente& w) {
    if (w.Flag == 0)
        return false;
    r.Retry.store(0);
    std::uint64_t esperado = w.Flag;
    if (r.Flag.compare_exchange_strong(esperado, 0))
        return true;
    if (esperado != 0)  // a newer value was queued meanwhile: it stays pending
        r.Retry.store(RETRY_INICIAL);
    return false;
}

bool Write_Failed(const Write_Pendente& w) {
    return Slot_Valido(w.slot) && Write_Failed(Write_Registro_RS485[w.slot], w);
}

bool Write_Failed(Write_Registro& r, const Write_Pendente& w) {
    if (w.Flag == 0)
        return false;
    if (r.Flag.load() != w.Flag)
        return false;  // replaced by a newer request (with its own retries) or cancelled
    int retry = r.Retry.load();
    if (retry > 0) {
        r.Retry.compare_exchange_strong(retry, retry - 1);
        Devolve_Retry_Se_Substituido(r, w.Flag);
        return false;
    }
    std::uint64_t esperado = w.Flag;
    return r.Flag.compare_exchange_strong(esperado, 0);
}

bool Cancel_Write(int slot) { return Slot_Valido(slot) && Cancel_Write(Write_Registro_RS485[slot]); }

bool Cancel_Write(Write_Registro& r) {
    std::uint64_t g = r.Flag.load();
    // A request still being stored is left alone; it is published right after.
    while (g != 0 && (g & OCUPADO) == 0) {
        if (r.Flag.compare_exchange_weak(g, 0))
            return true;
    }
    return false;
}

bool Use_Write_Retry(int slot) {
    if (!Slot_Valido(slot))
        return false;
    Write_Registro& r = Write_Registro_RS485[slot];
    const std::uint64_t g = r.Flag.load();
    if (g == 0 || (g & OCUPADO) != 0)
        return false;
    int retry = r.Retry.load();
    while (retry > 0) {
        if (r.Retry.compare_exchange_weak(retry, retry - 1)) {
            Devolve_Retry_Se_Substituido(r, g);
            return true;
        }
    }
    return false;
}

bool Write_Pending(int slot) { return Slot_Valido(slot) && Write_Registro_RS485[slot].Pendente(); }
