/*
 * Keeps the alarm occurrences in one deque and moves each from pending or active to ended. Live
 * events enter at the front through Acrescenta, while file events are paired up first and go to
 * the back through Carrega_Historico. Pending occurrences from the files are settled by a matching
 * rise or by Resolve_Pendentes. Changes to the list raise revisao_, by which a reader can tell
 * that its copy is stale.
 */
#include "relay/Lista_Alarmes.h"

#include "registers/Escala.h"

#include <algorithm>

namespace tq::alarmes {

namespace {

// Compares the name and not the kind, because the TQ9's two fan groups share the kind Ventilacao
// and differ only in name.
bool Mesma_Origem(const Evento_Alarme& a, const Evento_Alarme& b) {
    return a.device == b.device && a.endereco == b.endereco && a.nome == b.nome && a.sensor == b.sensor;
}

}  // namespace

void Lista_Alarmes::Acrescenta(const Evento_Alarme& e) {
    if (e.ligado) {
        for (Ocorrencia& o : lista_) {
            if (o.pendente && Mesma_Origem(o.inicio, e)) {
                o.pendente = false;  // still on: the occurrence of the file goes on
                ++revisao_;
                return;
            }
        }
        Ocorrencia o;
        o.id = proximo_id_++;
        o.inicio = e;
        lista_.push_front(std::move(o));
        ++revisao_;
        Limita();
        return;
    }
    for (Ocorrencia& o : lista_) {
        const Evento_Alarme& i = o.inicio;
        if (o.Ativa() && Mesma_Origem(i, e)) {
            o.fim = e.tempo;
            ++revisao_;
            return;
        }
    }
}

// Matches by model alone, whatever the address. Pending occurrences are not active, so they stay
// pending, and the acknowledged flag is left as it was.
void Lista_Alarmes::Fim_Da_Varredura(int device, double tempo) {
    for (Ocorrencia& o : lista_) {
        if (o.Ativa() && o.inicio.device == device) {
            o.fim = tempo;
            o.fim_da_varredura = true;
            ++revisao_;
        }
    }
}

void Lista_Alarmes::Carrega_Historico(std::vector<Evento_Alarme> eventos) {
    // Pairing needs rises before their falls. The stable sort keeps events with equal times in the
    // order they were given.
    std::stable_sort(eventos.begin(), eventos.end(),
                     [](const Evento_Alarme& a, const Evento_Alarme& b) { return a.tempo < b.tempo; });
    std::deque<Ocorrencia> lidas;  // newest first
    for (Evento_Alarme& e : eventos) {
        // Finds at most one match, since a second rise of an open origin is skipped below and a
        // fall closes the open one.
        const auto aberta = std::find_if(lidas.begin(), lidas.end(), [&](const Ocorrencia& o) {
            return o.pendente && Mesma_Origem(o.inicio, e);
        });
        if (e.ligado) {
            // A second rise without a fall between (the program stopped meanwhile) goes on the same occurrence.
            if (aberta != lidas.end())
                continue;
            Ocorrencia o;
            o.inicio = std::move(e);
            o.pendente = true;
            lidas.push_front(std::move(o));
        } else if (aberta != lidas.end()) {
            aberta->fim = e.tempo;
            aberta->pendente = false;
            aberta->historico = true;
            aberta->reconhecida = true;
        }
    }
    if (lidas.empty())
        return;
    for (Ocorrencia& o : lidas) {
        // Read back after the scan already found it on: the live occurrence is this one going on.
        if (o.pendente) {
            // The live occurrence keeps its id and acknowledgement and takes over only the earlier
            // start: a file rise at 100 and a live one at 160 leave a single occurrence since 100.
            const auto viva = std::find_if(lista_.begin(), lista_.end(), [&](const Ocorrencia& v) {
                return v.Ativa() && Mesma_Origem(v.inicio, o.inicio) && v.inicio.tempo >= o.inicio.tempo;
            });
            if (viva != lista_.end()) {
                viva->inicio.tempo = o.inicio.tempo;
                viva->inicio.temperatura = o.inicio.temperatura;
                continue;
            }
        }
        // Ids are given only to occurrences that are really added. As lidas is newest first,
        // appending in this order keeps the file's part newest first too.
        o.id = proximo_id_++;
        lista_.push_back(std::move(o));
    }
    ++revisao_;
    Limita();
}

void Lista_Alarmes::Resolve_Pendentes(const Modelo_Alarmes& m, int endereco, const Estado_Rele& e, double tempo) {
    for (Ocorrencia& o : lista_) {
        if (!o.pendente || o.inicio.device != m.device || o.inicio.endereco != endereco)
            continue;
        // Stays empty when this look did not read the register or link state concerned; the
        // occurrence then remains pending for a later reading.
        std::optional<bool> ligado;
        if (o.inicio.tipo == Tipo_Evento::Fora_De_Linha) {
            if (e.em_linha)
                ligado = !*e.em_linha;
        } else {
            for (int r = 0; r < m.n_registros; ++r) {
                const auto i = static_cast<std::size_t>(r);
                if (o.inicio.nome == m.registros[i].nome && e.status[i])
                    ligado = Sensor_Ativo(*e.status[i], o.inicio.sensor);
            }
        }
        if (!ligado)
            continue;
        o.pendente = false;
        if (!*ligado) {
            // The real time of the fall is unknown, so the time of this reading stands in, marked
            // by fim_na_leitura.
            o.fim = tempo;
            o.fim_na_leitura = true;
            o.historico = true;
            o.reconhecida = true;
        }
        ++revisao_;
    }
}

bool Lista_Alarmes::Reconhece(std::uint64_t id) {
    for (Ocorrencia& o : lista_) {
        if (o.id == id) {
            if (o.reconhecida)
                return false;
            o.reconhecida = true;
            ++revisao_;
            return true;
        }
    }
    return false;
}

int Lista_Alarmes::Reconhece_Todas() {
    int n = 0;
    for (Ocorrencia& o : lista_) {
        if (!o.reconhecida) {
            o.reconhecida = true;
            ++n;
        }
    }
    if (n > 0)
        ++revisao_;
    return n;
}

int Lista_Alarmes::Ativas_Nao_Reconhecidas(int device) const {
    int n = 0;
    for (const Ocorrencia& o : lista_)
        if (o.Ativa() && !o.reconhecida && o.inicio.device == device && Tipo_E_Alarme(o.inicio.tipo))
            ++n;
    return n;
}

// Drops the oldest ended occurrences beyond the limit; active and pending ones stay.
void Lista_Alarmes::Limita() {
    // Walks from the oldest end. erase returns the element after the removed one, so the decrement
    // at the top of the next round lands on the next newer entry. With a limit of 500 and 502
    // entries, the two oldest ended ones go; if none has ended, the list stays longer than the
    // limit.
    for (auto it = lista_.end(); lista_.size() > maximo_ && it != lista_.begin();) {
        --it;
        if (it->fim)
            it = lista_.erase(it);
    }
}

}  // namespace tq::alarmes
