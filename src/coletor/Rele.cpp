/*
 * Keeps one relay's readings, set-point writes and line status, and turns each finished poll cycle
 * into transitions, snapshots and alarm events. Writes enter through Escreve, which gives a
 * ticket; the polling side takes them with Toma_Escritas and gives each back through
 * Escrita_Enviada or Escrita_Nao_Tentada. Readings enter through Conclui_Leitura, which stores
 * them, compares status bits, judges the link and then runs the alarm detector. The per-register
 * arrays share the index of the register map, so index i means the same register in all of them.
 * trava_ guards the tickets and counters, and is released before the observer is called.
 */
#include "coletor/Rele.h"

#include "coletor/Linha.h"
#include "coletor/Registro_Servico.h"
#include "registers/Escala.h"

namespace tq::coletor {

namespace {

constexpr std::size_t MAX_TICKETS = 4096;  // outcomes kept per relay, oldest dropped

// The status registers of each model and what their bits say.
struct Status_Modelo {
    // Position in the register map's slot numbering, not the register number on the wire.
    int slot;
    Sinal sinal;
};

// The two TQ9 fan registers share one signal; the register number in the transition tells them
// apart. An unlisted model gets an empty table, so it reports no bit transitions.
const std::vector<Status_Modelo>& Status_Do_Modelo(int modelo) {
    static const std::vector<Status_Modelo> tq3 = {{Read_TQ3_ST_ATA, Sinal::Alarme},
                                                   {Read_TQ3_ST_DTA, Sinal::Desligamento},
                                                   {Read_TQ3_ST_PRE_DES, Sinal::Contagem},
                                                   {Read_TQ3_ST_FALHA, Sinal::Falha}};
    static const std::vector<Status_Modelo> tq4 = {{Read_TQ4_ST_ATA, Sinal::Alarme},
                                                   {Read_TQ4_ST_DTA, Sinal::Desligamento},
                                                   {Read_TQ4_ST_PRE_DES, Sinal::Contagem},
                                                   {Read_TQ4_ST_TAR, Sinal::Ventilacao},
                                                   {Read_TQ4_ST_FALHA, Sinal::Falha}};
    static const std::vector<Status_Modelo> tq9 = {{Read_TQ9_ST_ATA, Sinal::Alarme},
                                                   {Read_TQ9_ST_DTA, Sinal::Desligamento},
                                                   {Read_TQ9_ST_PRE_DES, Sinal::Contagem},
                                                   {Read_TQ9_ST_TAR1, Sinal::Ventilacao},
                                                   {Read_TQ9_ST_TAR2, Sinal::Ventilacao},
                                                   {Read_TQ9_ST_FALHA, Sinal::Falha}};
    static const std::vector<Status_Modelo> nenhum;
    return modelo == EQ_TQ3 ? tq3 : modelo == EQ_TQ4 ? tq4 : modelo == EQ_TQ9 ? tq9 : nenhum;
}

}  // namespace

// Empty both for a register the model lacks and for one without a valid reading, so a 0 returned
// here was really read.
std::optional<int> Instantaneo_Rele::Valor(int registry) const {
    for (const auto& r : registros)
        if (r.registry == registry && r.lido)
            return r.valor;
    return std::nullopt;
}

// Sensors count from 0. The map and the snapshot are walked with one index, which works because
// Instantaneo fills registros in map order. A failure code stored as a value is refused before the
// conversion to degrees.
std::optional<double> Instantaneo_Rele::Temperatura(int sensor) const {
    if (sensor < 0 || sensor >= Numero_Sensores(modelo))
        return std::nullopt;
    const int primeiro = modelo == EQ_TQ3 ? Read_TQ3_TEMP_S1 : modelo == EQ_TQ4 ? Read_TQ4_TEMP_S1 : Read_TQ9_TEMP_S1;
    const auto& mapa = Registros_Modelo(modelo);
    for (std::size_t i = 0; i < mapa.size() && i < registros.size(); ++i)
        if (mapa[i].slot == primeiro + sensor && registros[i].lido && !Leitura_Falhou(registros[i].valor))
            return Raw_Para_Graus(modelo, registros[i].valor);
    return std::nullopt;
}

const char* Nome_Sinal(Sinal s) {
    switch (s) {
    case Sinal::Alarme:
        return "alarm";
    case Sinal::Desligamento:
        return "trip";
    case Sinal::Contagem:
        return "countdown";
    case Sinal::Ventilacao:
        return "fan";
    case Sinal::Falha:
        return "failure";
    case Sinal::EmLinha:
        return "online";
    }
    return "?";
}

const char* Nome_Estado_Escrita(Estado_Escrita e) {
    switch (e) {
    case Estado_Escrita::Pendente:
        return "pending";
    case Estado_Escrita::Feita:
        return "done";
    case Estado_Escrita::Desistida:
        return "given up";
    case Estado_Escrita::Substituida:
        return "replaced";
    case Estado_Escrita::Expirada:
        return "expired";
    case Estado_Escrita::Desconhecida:
        return "unknown";
    }
    return "?";
}

// The map is initialised before Registros() is used to size the arrays. A model without alarm
// rules leaves alarmes_ null, and Eventos_Alarme then returns nothing.
Rele::Rele(const Config_Rele& config) : config_(config) {
    Inicializa_Mapa_Registros();
    if (const tq::alarmes::Modelo_Alarmes* m = tq::alarmes::Modelo_Alarmes_De(config.modelo))
        alarmes_ = std::make_unique<tq::alarmes::Detector_Transicoes>(*m);
    const auto& mapa = Registros();
    leituras_ = std::make_unique<Read_Registro[]>(mapa.size());
    escritas_ = std::make_unique<Write_Registro[]>(mapa.size());
    enviando_.assign(mapa.size(), 0);
    ultimo_.assign(mapa.size(), 0);
    status_anterior_.assign(mapa.size(), std::nullopt);
    for (std::size_t i = 0; i < mapa.size(); ++i) {
        leituras_[i].Registry = mapa[i].registry;
        leituras_[i].Msg = mapa[i].texto;
        leituras_[i].Address.store(config.unidade);
        leituras_[i].Value.store(mapa[i].inicial);
        escritas_[i].Registry = mapa[i].registry;
        escritas_[i].Msg = mapa[i].texto;
        escritas_[i].Address.store(config.unidade);
    }
}

// The link state, counters and readings are copied under one lock, so they belong together. It
// takes trava_ itself: a caller already holding it would deadlock. A register without a valid
// reading is listed with lido false and value 0.
Instantaneo_Rele Rele::Instantaneo() const {
    Instantaneo_Rele s;
    s.nome = config_.nome;
    s.linha = config_.linha;
    s.modelo = config_.modelo;
    s.unidade = config_.unidade;
    const auto& mapa = Registros();
    s.registros.reserve(mapa.size());
    std::lock_guard<std::mutex> lock(trava_);
    s.em_linha = em_linha_.load();
    s.tempo = tempo_;
    s.tx = tx_, s.rx = rx_, s.falhas = falhas_;
    for (std::size_t i = 0; i < mapa.size(); ++i) {
        const bool lido = Leitura_Valida(leituras_[i]);
        s.registros.push_back({mapa[i].registry, mapa[i].texto, lido, lido ? leituras_[i].Value.load() : 0});
    }
    return s;
}

// Set-points only: the status registers, the temperatures and the firmware
// are the relay's own.
bool Rele::Gravavel(std::size_t i) const {
    const auto& mapa = Registros();
    const int slot = mapa[i].slot;
    if (!mapa[i].escrita || i + 1 == mapa.size())  // the firmware is last
        return false;
    for (const auto& st : Status_Do_Modelo(config_.modelo))
        if (st.slot == slot)
            return false;
    const int primeiro = config_.modelo == EQ_TQ3   ? Read_TQ3_TEMP_S1
                         : config_.modelo == EQ_TQ4 ? Read_TQ4_TEMP_S1
                                                    : Read_TQ9_TEMP_S1;
    // The sensors fill a half-open range of slots: with 3 sensors, primeiro to primeiro + 2 are
    // refused and primeiro + 3 is not.
    return slot < primeiro || slot >= primeiro + Numero_Sensores(config_.modelo);
}

// Gives a ticket for following the request, or nothing when the value does not fit 16 bits or the
// register is not a writable set-point. prazo is in monotonic seconds; zero or less means no
// deadline.
std::optional<std::uint64_t> Rele::Escreve(int registry, int valor, double prazo) {
    if (valor < 0 || valor > 65535)
        return std::nullopt;
    const auto& mapa = Registros();
    for (std::size_t i = 0; i < mapa.size(); ++i) {
        if (mapa[i].registry != registry || !Gravavel(i))
            continue;
        // Queueing and recording the ticket share one lock, so Toma_Escritas cannot take a request
        // whose ticket is still missing from tickets_.
        std::lock_guard<std::mutex> lock(trava_);
        const std::uint64_t t = Enfileira_Escrita(escritas_[i], valor);
        // The previous request of this register, not taken by the loop, is replaced.
        const std::uint64_t anterior = ultimo_[i];
        // If ticket 7 waits when 8 arrives, 7 becomes Substituida here. If 7 is being sent it
        // stays Pendente, as it may still reach the relay: Escrita_Enviada settles it as Feita or,
        // on failure, Substituida.
        if (anterior != 0 && anterior != enviando_[i]) {
            auto it = tickets_.find(anterior);
            if (it != tickets_.end() && it->second.r.estado == Estado_Escrita::Pendente)
                it->second.r.estado = Estado_Escrita::Substituida;
        }
        ultimo_[i] = t;
        tickets_[t] = {{t, config_.nome, registry, valor, Estado_Escrita::Pendente}, prazo};
        while (tickets_.size() > MAX_TICKETS)
            tickets_.erase(tickets_.begin());
        return t;
    }
    return std::nullopt;
}

// A ticket already dropped for MAX_TICKETS answers Desconhecida, the same as one never given.
Resultado_Escrita Rele::Resultado(std::uint64_t ticket) const {
    std::lock_guard<std::mutex> lock(trava_);
    const auto it = tickets_.find(ticket);
    if (it == tickets_.end())
        return {ticket, config_.nome, 0, 0, Estado_Escrita::Desconhecida};
    return it->second.r;
}

// trava_ held: the request of register i, its ticket `t` not being sent, is
// dropped when its deadline passed; the outcome goes to `expiradas`.
bool Rele::Expira_Se_Vencida(std::size_t i, std::uint64_t t, double agora, std::vector<Resultado_Escrita>& expiradas) {
    const auto it = tickets_.find(t);
    if (it == tickets_.end() || it->second.prazo <= 0 || agora < it->second.prazo ||
        it->second.r.estado != Estado_Escrita::Pendente || enviando_[i] == t)
        return false;
    std::uint64_t esperado = t;
    // The exchange clears the request only while the register still holds this very ticket, so a
    // newer request is never dropped for an older one's deadline.
    if (!escritas_[i].Flag.compare_exchange_strong(esperado, 0))
        return false;  // replaced meanwhile (or still being stored)
    it->second.r.estado = Estado_Escrita::Expirada;
    expiradas.push_back(it->second.r);
    return true;
}

void Rele::Expira_Escritas(double agora) {
    std::vector<Resultado_Escrita> expiradas;
    {
        std::lock_guard<std::mutex> lock(trava_);
        for (std::size_t i = 0; i < ultimo_.size(); ++i)
            if (ultimo_[i] != 0 && escritas_[i].Pendente())
                Expira_Se_Vencida(i, escritas_[i].Flag.load(), agora, expiradas);
    }
    // Told once the lock is released: an observer that asks for Resultado or Instantaneo from its
    // callback would otherwise block on trava_.
    for (const auto& r : expiradas)
        Avisa_Escrita(r);
}

std::vector<Rele::Escrita_Tomada> Rele::Toma_Escritas() {
    std::vector<Escrita_Tomada> v;
    std::vector<Resultado_Escrita> expiradas;
    const std::size_t n = Registros().size();
    bool alguma = false;
    // This unlocked look is only a hint; each register is checked again under the lock. A write
    // queued just after it waits for the next call.
    for (std::size_t i = 0; i < n && !alguma; ++i)
        alguma = escritas_[i].Pendente();
    if (!alguma)
        return v;  // the usual cycle: no lock, no clock
    const double agora = Agora_Monotonico();
    {
        std::lock_guard<std::mutex> lock(trava_);
        for (std::size_t i = 0; i < n; ++i) {
            if (!escritas_[i].Pendente())
                continue;
            Escrita_Tomada e{{}, static_cast<int>(i)};
            if (!Take_Write(escritas_[i], static_cast<int>(i), e.w))
                continue;
            // Last check before sending: a request whose deadline passed while it waited for its
            // turn is dropped, not written late.
            if (Expira_Se_Vencida(i, e.w.Flag, agora, expiradas))
                continue;
            // From here the ticket can neither expire nor be marked replaced, until
            // Escrita_Enviada or Escrita_Nao_Tentada releases it. The caller must therefore give
            // back each write it takes.
            enviando_[i] = e.w.Flag;
            v.push_back(e);
        }
    }
    for (const auto& r : expiradas)
        Avisa_Escrita(r);
    return v;
}

// Releases the register without an outcome: the ticket stays Pendente, and its deadline and
// replacement by a newer request apply again. The comparison keeps it from releasing a different
// ticket.
void Rele::Escrita_Nao_Tentada(const Escrita_Tomada& e) {
    std::lock_guard<std::mutex> lock(trava_);
    auto& enviando = enviando_[static_cast<std::size_t>(e.indice)];
    if (enviando == e.w.Flag)
        enviando = 0;
}

// A failed attempt that is neither given up nor replaced leaves the ticket Pendente for another
// try, and the observer is told nothing yet.
void Rele::Escrita_Enviada(const Escrita_Tomada& e, bool ok) {
    Write_Registro& r = escritas_[static_cast<std::size_t>(e.indice)];
    Estado_Escrita estado = Estado_Escrita::Pendente;
    if (ok) {
        Write_Done(r, e.w);
        estado = Estado_Escrita::Feita;  // this value reached the relay, a newer one may follow
    } else if (Write_Failed(r, e.w)) {
        estado = Estado_Escrita::Desistida;
    } else if (r.Flag.load() != e.w.Flag) {
        estado = Estado_Escrita::Substituida;
    }
    Resultado_Escrita res;
    {
        std::lock_guard<std::mutex> lock(trava_);
        enviando_[static_cast<std::size_t>(e.indice)] = 0;
        auto it = tickets_.find(e.w.Flag);
        // The outcome was already dropped for MAX_TICKETS: there is nothing to update or announce,
        // but the register has been released above.
        if (it == tickets_.end())
            return;
        it->second.r.estado = estado;
        res = it->second.r;
    }
    if (estado != Estado_Escrita::Pendente)
        Avisa_Escrita(res);
}

void Rele::Avisa_Escrita(const Resultado_Escrita& r) {
    if (observador_)
        observador_->Escrita(r);
}

void Rele::Conta(long long tx, long long rx, long long falhas) {
    std::lock_guard<std::mutex> lock(trava_);
    tx_ += tx, rx_ += rx, falhas_ += falhas;
}

// Acts only on a change, so repeated cycles with the same result log and report once.
void Rele::Marca_Em_Linha(bool on, double T) {
    // The first judgement is always said, off line included.
    if (julgado_ && em_linha_.load() == on)
        return;
    julgado_ = true;
    em_linha_.store(on);
    if (on)
        Info("relay " + config_.nome + " (line " + config_.linha + ", unit " + std::to_string(config_.unidade) +
             ") on line");
    else
        Aviso("relay " + config_.nome + " (line " + config_.linha + ", unit " + std::to_string(config_.unidade) +
              ") off line");
    if (observador_)
        observador_->Transicao({config_.nome, Sinal::EmLinha, -1, -1, on, T});
}

// Takes one cycle's values in map order; an empty or failed one counts as a failed read of that
// register. One good value is enough for the whole cycle to count as answered.
std::vector<tq::alarmes::Evento_Alarme> Rele::Conclui_Leitura(const std::vector<std::optional<int>>& valores,
                                                             bool respondeu, double T) {
    const auto& mapa = Registros();
    const auto& status = Status_Do_Modelo(config_.modelo);
    std::vector<Transicao_Rele> transicoes;
    bool algum = false;
    {
        std::lock_guard<std::mutex> lock(trava_);
        for (std::size_t i = 0; i < mapa.size() && i < valores.size(); ++i) {
            Read_Registro& r = leituras_[i];
            if (valores[i] && !Leitura_Falhou(*valores[i])) {
                algum = true;
                Registra_Leitura(r, *valores[i]);
                for (const auto& st : status) {
                    if (st.slot != mapa[i].slot)
                        continue;
                    // Against the last reading reported, however many reads
                    // failed since: a bit that cleared meanwhile is reported.
                    const int anterior = status_anterior_[i].value_or(0);
                    status_anterior_[i] = *valores[i];
                    // From 5 (bits 0 and 2) to 6 (bits 1 and 2) the difference is 3: bit 0 is
                    // reported off, bit 1 on, and bit 2 not at all.
                    const int mudou = *valores[i] ^ anterior;
                    for (int b = 0; b < 16; ++b)
                        if (mudou & (1 << b))
                            transicoes.push_back(
                                {config_.nome, st.sinal, mapa[i].registry, b, (*valores[i] & (1 << b)) != 0, T});
                }
            } else {
                Registra_Falha_Leitura(r);
            }
        }
        if (algum)
            tempo_ = T;
    }
    (void)respondeu;
    ++(algum ? leituras_ok_ : leituras_falhas_);
    if (algum) {
        ciclos_falhos = 0;
        // One good cycle puts the relay on line, while it takes three failed ones in a row to put
        // it off line, so a single lost answer raises no alert.
        Marca_Em_Linha(true, T);
    } else if (++ciclos_falhos >= 3) {
        Marca_Em_Linha(false, T);
    }
    // Observers get the link change first, then the bit transitions, then the snapshot.
    // Instantaneo locks trava_, so this must stay outside the block above.
    if (observador_) {
        for (const auto& t : transicoes)
            observador_->Transicao(t);
        if (algum)
            observador_->Leitura(Instantaneo());
    }
    // Runs after failed cycles too, and after the link was judged, so the detector sees the
    // current on-line state.
    return Eventos_Alarme(T);
}

// A cycle in which the line itself was unusable: all registers count as failed, so the third in a
// row marks the relay off line.
std::vector<tq::alarmes::Evento_Alarme> Rele::Ciclo_Sem_Linha(double T) {
    std::vector<std::optional<int>> nada(Registros().size());
    return Conclui_Leitura(nada, false, T);
}

// The relay's state as the desktop programs read it from their table: the
// registers holding a reading, on line once judged.
std::vector<tq::alarmes::Evento_Alarme> Rele::Eventos_Alarme(double T) {
    if (!alarmes_)
        return {};
    const auto& mapa = Registros();
    // Copied under the lock so that the detector works on one set of readings without holding it.
    // Slots without a valid reading are left out and reach the detector as unknown, not as 0.
    std::map<int, int> lidos;  // slot -> raw value
    {
        std::lock_guard<std::mutex> lock(trava_);
        for (std::size_t i = 0; i < mapa.size(); ++i)
            if (Leitura_Valida(leituras_[i]))
                lidos[mapa[i].slot] = leituras_[i].Value.load();
    }
    const auto estado = tq::alarmes::Le_Estado(
        alarmes_->Modelo(),
        [&](int slot) -> std::optional<int> {
            const auto it = lidos.find(slot);
            if (it == lidos.end())
                return std::nullopt;
            return it->second;
        },
        julgado_ ? std::optional<bool>(em_linha_.load()) : std::nullopt);
    return alarmes_->Passo(estado, config_.unidade, T);
}

}  // namespace tq::coletor
