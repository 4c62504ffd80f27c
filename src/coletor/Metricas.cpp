/*
 * Renders the collector's current figures as one page in the Prometheus text format.
 * Texto_Metricas first takes a snapshot of each relay and spreads its readings by slot, then
 * writes family after family: relays, lines, the MQTT bridge when there is one, and the log
 * writer. Relay readings come from the snapshots, while the read totals and the line, bridge and
 * log figures are fetched as they are written, so they can be slightly newer. The helpers append
 * to the string they are given; a family's header precedes its samples, and the caller ends each
 * sample with a value and a newline.
 */
#include "coletor/Metricas.h"

#include "coletor/Coletor.h"
#include "coletor/Ponte_Mqtt.h"
#include "registers/Escala.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace tq::coletor {

namespace {

// The status registers per model; fan: up to two groups (-1 none).
struct Status_Metricas {
    // Plain ints of one type, so that the bits table in Texto_Metricas can pick a field through a
    // pointer to member.
    int habilitados, alarme, desligamento, contagem, falha;
    int ventilacao[2];
};

// Returns a static table, or nullptr for a model other than the three; callers then write no
// status samples for that relay.
const Status_Metricas* Status_De(int modelo) {
    static const Status_Metricas tq3{Read_TQ3_ST_SEN, Read_TQ3_ST_ATA, Read_TQ3_ST_DTA, Read_TQ3_ST_PRE_DES,
                                     Read_TQ3_ST_FALHA, {-1, -1}};
    static const Status_Metricas tq4{Read_TQ4_ST_SEN, Read_TQ4_ST_ATA, Read_TQ4_ST_DTA, Read_TQ4_ST_PRE_DES,
                                     Read_TQ4_ST_FALHA, {Read_TQ4_ST_TAR, -1}};
    static const Status_Metricas tq9{Read_TQ9_ST_SEN, Read_TQ9_ST_ATA, Read_TQ9_ST_DTA, Read_TQ9_ST_PRE_DES,
                                     Read_TQ9_ST_FALHA, {Read_TQ9_ST_TAR1, Read_TQ9_ST_TAR2}};
    return modelo == EQ_TQ3 ? &tq3 : modelo == EQ_TQ4 ? &tq4 : modelo == EQ_TQ9 ? &tq9 : nullptr;
}

// A relay's readings by slot (nothing where not read or the relay said the
// reading failed), from its snapshot.
struct Rele_Lido {
    // Points into the vector of snapshots, which therefore must not grow or go away while this
    // object is in use.
    const Instantaneo_Rele* s = nullptr;
    std::string rotulos;  // site="..",line="..",relay="..",model=".."
    std::array<std::optional<int>, DEFAULT_MAX_REGISTRE> slots;
    // Checks the range first, so a slot of -1 gives nothing instead of indexing outside the array.
    std::optional<int> Slot(int slot) const {
        return Slot_Valido(slot) ? slots[static_cast<std::size_t>(slot)] : std::nullopt;
    }
};

// Label values escape just the backslash, the double quote and the newline, each of which would
// otherwise break the quoted value or the line. Other bytes, UTF-8 included, pass unchanged.
void Escapa(std::string& o, const std::string& v) {
    for (char ch : v) {
        if (ch == '\\' || ch == '"')
            o += '\\', o += ch;
        else if (ch == '\n')
            o += "\\n";
        else
            o += ch;
    }
}

// Writes its comma in front, so a list of labels starts with primeiro = true and is then extended
// freely, including by the extra labels added later.
void Rotulo(std::string& o, const char* nome, const std::string& v, bool primeiro = false) {
    if (!primeiro)
        o += ',';
    o += nome;
    o += "=\"";
    Escapa(o, v);
    o += '"';
}

void Inteiro(std::string& o, std::uint64_t v) {
    // The largest 64-bit value has 20 digits, so to_chars always succeeds.
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    o.append(b, r.ptr);
}

void Real(std::string& o, double v) {
    // Without a format, to_chars gives the shortest text that reads back as the same double, at
    // most 24 characters. It does not depend on the locale, so the decimal separator is always a
    // point; large round values may come out with an exponent.
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    o.append(b, r.ptr);
}

// Tenths as a decimal number ("-12.5").
void Decimos(std::string& o, int d) {
    // The sign is written apart because the integer division would lose it between -0.9 and -0.1:
    // -5 must give "-0.5", though -5 / 10 is 0. After that d is not negative and d % 10 is a
    // single digit.
    if (d < 0)
        o += '-', d = -d;
    Inteiro(o, static_cast<std::uint64_t>(d / 10));
    o += '.';
    o += static_cast<char>('0' + d % 10);
}

// The help text is written without escaping, so it must not contain a newline or a backslash.
// Called once per family, before its first sample.
void Familia(std::string& o, const char* nome, const char* tipo, const char* ajuda) {
    o += "# HELP ";
    o += nome;
    o += ' ';
    o += ajuda;
    o += "\n# TYPE ";
    o += nome;
    o += ' ';
    o += tipo;
    o += '\n';
}

// name{labels[,extra]} 
void Amostra(std::string& o, const char* nome, const std::string& rotulos, const char* extra = nullptr) {
    // Ends with "} " ready for the value. A caller that needs one more label removes those two
    // characters, adds the label and writes them again. extra has to bring its own leading comma,
    // as in ",result=\"ok\"".
    o += nome;
    o += '{';
    o += rotulos;
    if (extra)
        o += extra;
    o += "} ";
}

// Starts with a comma, as it is always appended after other labels.
void Sensor(std::string& o, int n) {
    o += ",sensor=\"";
    Inteiro(o, static_cast<std::uint64_t>(n));
    o += '"';
}

// One status register's bits: per sensor and the relay's output bit.
void Bits(std::string& o, const char* nome, const Rele_Lido& r, int slot, const char* grupo = nullptr) {
    // A register that was not read gives no samples at all. The series then shows a gap instead of
    // a false 0.
    const auto v = r.Slot(slot);
    if (!v)
        return;
    const int n = Numero_Sensores(r.s->modelo);
    for (int i = 0; i < n; ++i) {
        Amostra(o, nome, r.rotulos, grupo);
        // Takes back the "} " that Amostra wrote, so that the sensor label goes inside the braces.
        o.pop_back();
        o.pop_back();
        Sensor(o, i + 1);
        o += "} ";
        o += Sensor_Ativo(*v, i) ? '1' : '0';
        o += '\n';
    }
    // The output bit shares the metric with the sensors under sensor="relay", so a sum over the
    // sensor label has to leave it out.
    Amostra(o, nome, r.rotulos, grupo);
    o.pop_back();
    o.pop_back();
    o += ",sensor=\"relay\"} ";
    o += Rele_Ativo(r.s->modelo, *v) ? '1' : '0';
    o += '\n';
}

}  // namespace

std::string Texto_Metricas(Coletor& coletor, const Ponte_Mqtt* ponte) {
    const Configuracao& cfg = coletor.Config();
    // One snapshot per relay serves all the gauges below, so a relay's temperature, failure and
    // enabled bits on the same page come from the same moment. The vector is complete before
    // pointers into it are taken.
    std::vector<Instantaneo_Rele> fotos;
    fotos.reserve(coletor.Reles().size());
    for (const auto& r : coletor.Reles())
        fotos.push_back(r->Instantaneo());
    std::vector<Rele_Lido> reles(fotos.size());
    for (std::size_t k = 0; k < fotos.size(); ++k) {
        Rele_Lido& l = reles[k];
        l.s = &fotos[k];
        // Site, line, relay and model go in this order on each relay sample; the text is made once
        // and reused. Only the first label goes without a comma.
        Rotulo(l.rotulos, "site", cfg.site, true);
        Rotulo(l.rotulos, "line", fotos[k].linha);
        Rotulo(l.rotulos, "relay", fotos[k].nome);
        Rotulo(l.rotulos, "model", Nome_Modelo(fotos[k].modelo));
        const auto& mapa = Registros_Modelo(fotos[k].modelo);
        // Position i means the same register in the model's list and in the snapshot. Both lengths
        // bound the loop, so a shorter snapshot leaves the remaining slots empty.
        for (std::size_t i = 0; i < mapa.size() && i < fotos[k].registros.size(); ++i) {
            const auto& reg = fotos[k].registros[i];
            if (Slot_Valido(mapa[i].slot) && reg.lido && !Leitura_Falhou(reg.valor))
                l.slots[static_cast<std::size_t>(mapa[i].slot)] = reg.valor;
        }
    }
    std::string o;
    // An estimate that avoids repeated reallocation: one relay and one line reserve 3000 + 2000 +
    // 4096 = 9096 bytes. The string still grows if the text is longer.
    o.reserve(reles.size() * 3000 + coletor.Linhas().size() * 2000 + 4096);

    Familia(o, "tq_relay_online", "gauge", "1 while the relay answers its reads; 0 after three cycles without any.");
    for (const auto& r : reles) {
        Amostra(o, "tq_relay_online", r.rotulos);
        o += r.s->em_linha ? "1\n" : "0\n";
    }
    Familia(o, "tq_relay_temperature_celsius", "gauge",
            "A sensor's temperature as last read; absent while not read, failed or disabled.");
    for (const auto& r : reles) {
        const Status_Metricas* st = Status_De(r.s->modelo);
        // The first sensor's slot; the others follow it one by one, so sensor index i is at
        // primeiro + i.
        const int primeiro = r.s->modelo == EQ_TQ3   ? Read_TQ3_TEMP_S1
                             : r.s->modelo == EQ_TQ4 ? Read_TQ4_TEMP_S1
                                                     : Read_TQ9_TEMP_S1;
        const auto falha = st ? r.Slot(st->falha) : std::nullopt;
        const auto habilitados = st ? r.Slot(st->habilitados) : std::nullopt;
        for (int i = 0; i < Numero_Sensores(r.s->modelo); ++i) {
            const auto raw = r.Slot(primeiro + i);
            // The same rule as in the MQTT state: a failed or disabled sensor is left out, but a
            // status register that was not read hides nothing. The two must stay alike, or the
            // page and the broker would disagree about a sensor.
            if (!raw || (falha && Sensor_Ativo(*falha, i)) || (habilitados && !Sensor_Ativo(*habilitados, i)))
                continue;
            Amostra(o, "tq_relay_temperature_celsius", r.rotulos);
            o.pop_back();
            o.pop_back();
            Sensor(o, i + 1);
            o += "} ";
            // Subtracts the model's offset while still in tenths: a difference of 253 is written
            // as 25.3.
            Decimos(o, *raw - Offset_Temperatura(r.s->modelo));
            o += '\n';
        }
    }
    // One row per metric with the same layout; campo selects which status register of the model
    // feeds it. A new metric of this kind needs only a row and a field filled in for each model.
    struct {
        const char* nome;
        const char* ajuda;
        int Status_Metricas::*campo;
    } const bits[] = {
        {"tq_relay_alarm", "Alarm bit per sensor (sensor=\"relay\": the alarm output); absent while not read.",
         &Status_Metricas::alarme},
        {"tq_relay_trip", "Trip bit per sensor (sensor=\"relay\": the trip output); absent while not read.",
         &Status_Metricas::desligamento},
        {"tq_relay_countdown", "Trip countdown bit per sensor; absent while not read.", &Status_Metricas::contagem},
        {"tq_relay_failure", "Sensor failure bit (sensor=\"relay\": the failure output); absent while not read.",
         &Status_Metricas::falha},
    };
    // All samples of a family have to stand together under its header, so the metrics form the
    // outer loop and the relays the inner one.
    for (const auto& b : bits) {
        Familia(o, b.nome, "gauge", b.ajuda);
        for (const auto& r : reles)
            if (const Status_Metricas* st = Status_De(r.s->modelo))
                Bits(o, b.nome, r, st->*b.campo);
    }
    Familia(o, "tq_relay_fan", "gauge",
            "Fan bit per sensor and fan group (sensor=\"relay\": the group's output); absent while not read.");
    for (const auto& r : reles)
        if (const Status_Metricas* st = Status_De(r.s->modelo))
            for (int g = 0; g < 2; ++g)
                if (st->ventilacao[g] >= 0)
                    Bits(o, "tq_relay_fan", r, st->ventilacao[g], g == 0 ? ",group=\"1\"" : ",group=\"2\"");
    Familia(o, "tq_relay_reads_total", "counter",
            "Reads of the relay's block: ok (at least one register read) or failed.");
    // Goes by index because these totals are not in the snapshot but in the relay object; position
    // k is the same relay in both lists.
    for (std::size_t k = 0; k < reles.size(); ++k) {
        const Rele& rele = *coletor.Reles()[k];
        Amostra(o, "tq_relay_reads_total", reles[k].rotulos, ",result=\"ok\"");
        Inteiro(o, rele.Leituras_Ok());
        o += '\n';
        Amostra(o, "tq_relay_reads_total", reles[k].rotulos, ",result=\"failed\"");
        Inteiro(o, rele.Leituras_Falhas());
        o += '\n';
    }
    Familia(o, "tq_relay_requests_total", "counter", "Modbus requests sent to the relay.");
    for (const auto& r : reles) {
        Amostra(o, "tq_relay_requests_total", r.rotulos);
        Inteiro(o, static_cast<std::uint64_t>(r.s->tx));
        o += '\n';
    }
    Familia(o, "tq_relay_request_failures_total", "counter", "Modbus requests to the relay that failed.");
    for (const auto& r : reles) {
        Amostra(o, "tq_relay_request_failures_total", r.rotulos);
        Inteiro(o, static_cast<std::uint64_t>(r.s->falhas));
        o += '\n';
    }
    Familia(o, "tq_relay_last_read_timestamp_seconds", "gauge",
            "Time of the relay's last good read (seconds since the epoch); absent before the first.");
    for (const auto& r : reles) {
        // Zero or less means there has been no good read, and a sample would show as a date in
        // 1970.
        if (r.s->tempo <= 0)
            continue;
        Amostra(o, "tq_relay_last_read_timestamp_seconds", r.rotulos);
        // Rounded to milliseconds, which keeps the printed number short: 1700000000.12345 is
        // written as 1700000000.123.
        Real(o, std::round(r.s->tempo * 1000.0) / 1000.0);
        o += '\n';
    }

    // Lines.
    std::vector<std::string> rotulos_linha;
    // Made once, in the order of coletor.Linhas(), as the loops below pair label k with line k.
    for (const auto& l : coletor.Linhas()) {
        std::string s;
        Rotulo(s, "site", cfg.site, true);
        Rotulo(s, "line", l->Config().nome);
        rotulos_linha.push_back(std::move(s));
    }
    // Writes a whole family with one sample per line. valor takes the line and returns an unsigned
    // integer, so it suits counters and 0/1 states, not fractions.
    const auto por_linha = [&](const char* nome, const char* tipo, const char* ajuda, auto valor) {
        Familia(o, nome, tipo, ajuda);
        for (std::size_t k = 0; k < coletor.Linhas().size(); ++k) {
            Amostra(o, nome, rotulos_linha[k]);
            Inteiro(o, valor(*coletor.Linhas()[k]));
            o += '\n';
        }
    };
    // The declared return type turns the state into 0 or 1, the form Inteiro writes.
    por_linha("tq_line_open", "gauge", "1 while the line (serial port or gateway connection) is open.",
              [](const Linha& l) -> std::uint64_t { return l.Aberta(); });
    por_linha("tq_line_reopens_total", "counter", "Times the line was opened again after a loss.",
              [](const Linha& l) -> std::uint64_t { return l.Figuras().reaberturas.load(); });
    por_linha("tq_line_requests_total", "counter", "Modbus requests sent on the line.",
              [](const Linha& l) -> std::uint64_t { return l.Figuras().pedidos.load(); });
    por_linha("tq_line_timeouts_total", "counter", "Requests on the line no answer came to in time.",
              [](const Linha& l) -> std::uint64_t { return l.Figuras().tempos_esgotados.load(); });
    por_linha("tq_line_sent_bytes_total", "counter", "Bytes sent on the line (whole frames).",
              [](const Linha& l) -> std::uint64_t { return l.Figuras().bytes_enviados.load(); });
    por_linha("tq_line_received_bytes_total", "counter", "Bytes received on the line.",
              [](const Linha& l) -> std::uint64_t { return l.Figuras().bytes_recebidos.load(); });
    Familia(o, "tq_line_cycle_duration_seconds", "histogram",
            "Duration of a full cycle over every relay of the line, the pause excluded.");
    for (std::size_t k = 0; k < coletor.Linhas().size(); ++k) {
        const Figuras_Linha& f = coletor.Linhas()[k]->Figuras();
        // Loaded before the buckets, while the line may go on working, so the sum and the counts
        // are not one atomic reading and can differ by a cycle that ends in between.
        const double soma = f.duracao_total_ciclos.load();
        std::uint64_t acumulado = 0;
        // One step more than there are limits: the last counter holds the cycles longer than the
        // greatest limit and becomes the +Inf bucket.
        for (std::size_t i = 0; i <= std::size(Figuras_Linha::LIMITES_CICLO); ++i) {
            // The line counts each cycle in one bucket, whereas the format wants each bucket to
            // include the smaller ones: counts of 3, 2, 0, 1 are written as 3, 5, 5, 6.
            acumulado += f.ciclos_ate[i].load();
            Amostra(o, "tq_line_cycle_duration_seconds_bucket", rotulos_linha[k]);
            o.pop_back();
            o.pop_back();
            o += ",le=\"";
            if (i < std::size(Figuras_Linha::LIMITES_CICLO))
                Real(o, Figuras_Linha::LIMITES_CICLO[i]);
            else
                o += "+Inf";
            o += "\"} ";
            Inteiro(o, acumulado);
            o += '\n';
        }
        Amostra(o, "tq_line_cycle_duration_seconds_sum", rotulos_linha[k]);
        Real(o, soma);
        o += '\n';
        Amostra(o, "tq_line_cycle_duration_seconds_count", rotulos_linha[k]);
        // Uses the running total rather than a counter of its own, so that _count equals the +Inf
        // bucket, as a histogram requires, even when a cycle ends during the loop.
        Inteiro(o, acumulado);
        o += '\n';
    }

    std::string site;
    Rotulo(site, "site", cfg.site, true);
    // For figures with a single value per site. familia = false omits the header, for a further
    // sample of the family just written.
    const auto do_site = [&](const char* nome, const char* tipo, const char* ajuda, std::uint64_t v,
                             const char* extra = nullptr, bool familia = true) {
        if (familia)
            Familia(o, nome, tipo, ajuda);
        Amostra(o, nome, site, extra);
        Inteiro(o, v);
        o += '\n';
    };
    // Without a bridge the MQTT families are absent altogether, headers included, so "not
    // configured" differs from "not connected", which is 0.
    if (ponte) {
        const Figuras_Mqtt& f = ponte->Figuras();
        do_site("tq_mqtt_connected", "gauge", "1 while the collector is connected to the broker.", ponte->Conectada());
        do_site("tq_mqtt_queue_messages", "gauge", "Messages in the on-disk queue not yet confirmed by the broker.",
                ponte->Na_Fila());
        do_site("tq_mqtt_queue_bytes", "gauge", "Bytes of the messages queued, not confirmed (replaced states not counted).", ponte->Bytes_Na_Fila());
        do_site("tq_mqtt_events_dropped_total", "counter",
                "Oldest messages dropped from the queue when it reached cache_max_mb.", f.descartados.load());
        do_site("tq_mqtt_commands_total", "counter", "Set-point commands: accepted (queued as writes) or refused.",
                f.comandos.load(), ",result=\"accepted\"");
        // The second sample of the same family: repeating HELP and TYPE would be invalid, so they
        // are suppressed and the empty help text goes unused. It has to follow the accepted sample
        // directly.
        do_site("tq_mqtt_commands_total", "counter", "", f.recusas.load(), ",result=\"refused\"", false);
    }
    // Written whether or not there is an MQTT bridge, as the log files do not depend on it.
    Escritor_Logs& e = coletor.Escritor();
    do_site("tq_log_lines_waiting", "gauge", "Log file lines not yet written to disk.", e.Pendentes());
    do_site("tq_log_write_failures_total", "counter", "Failed attempts to write the log files.", e.Falhas_Escrita());
    return o;
}

}  // namespace tq::coletor
