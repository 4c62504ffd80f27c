/*
 * Accumulates running times and extremes from temperature and fan readings. A live reading enters
 * through Verifica_Temperaturas_Atingida, which remembers it, updates the extremes and logs new
 * ones; replayed log lines go through Temperatura_Registrada or Mudanca_Registrada. Band tables
 * and timers work on differences of a time key: when the key has moved forward, a step adds K
 * minus Anterior, then keeps K. Soma, Passo, Zera and Extremos_Sem_Trava expect the group's lock
 * to be held already. The mutexes are not recursive, so code that holds one must call these
 * helpers and not the public functions that lock it.
 */
#include "records/Estatisticas.h"

#include "records/LogArquivos.h"
#include "records/LogLine.h"
#include "registers/Escala.h"
#include "registers/Mapa_RS485.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace tq::records {

temp_Dic TEMPERATURA_TQ4_S1;
temp_Dic TEMPERATURA_TQ4_S2;
temp_Dic TEMPERATURA_TQ4_S3;
temp_Dic TEMPERATURA_TQ4_S4;
Timer_RESF_Dic TIMER_TQ4_RESF;
Timer_TRAFO_Dic TIMER_TQ4_TRAFO;

namespace {

// The position found in temp_Dic_Chaves is used directly as the index into Entrada, so the order
// of the keys defines the layout of the table.
std::size_t Indice_Chave(std::string_view chave) {
    for (std::size_t i = 0; i < TEMP_DIC_TAMANHO; ++i)
        if (temp_Dic_Chaves[i] == chave)
            return i;
    throw std::out_of_range("no band table entry \"" + std::string(chave) + "\"");
}

// Soma, Passo and Zera: the caller holds r.Trava.
template <class R>
void Soma(R& r, long long segundos) {
    // Carries from seconds up to days. With 23 h 59 min 50 s stored, adding 15 gives 65 s, so 5 s
    // stay and one minute carries; that fills the hour and then the day, leaving one more day, 0 h
    // 0 min 5 s.
    long long s = r.Segundos.load() + segundos;
    long long m = r.Minuto.load() + s / 60;
    s %= 60;
    long long h = r.Horas.load() + m / 60;
    m %= 60;
    const long long d = r.Dia.load() + h / 24;
    h %= 24;
    r.Segundos.store(s);
    r.Minuto.store(m);
    r.Horas.store(h);
    r.Dia.store(d);
}

// Anterior takes K in both branches, so time that passes while c is false is skipped and not added
// later. With Anterior 100 and c true, K 105 adds 5 seconds, while K 90 adds none and restarts
// from 90.
template <class R>
void Passo(R& r, long long K, bool c) {
    const long long anterior = r.Anterior.load();
    if (c && anterior != K && anterior != 0 && anterior < K) {
        r.Anterior.store(K);
        Soma(r, K - anterior);
    } else {
        r.Anterior.store(K);
    }
}

// Anterior goes to 0 as well, so the next Passo only sets it; otherwise the interval begun before
// the reset would still be added.
template <class R>
void Zera(R& r) {
    r.Dia.store(0);
    r.Horas.store(0);
    r.Minuto.store(0);
    r.Segundos.store(0);
    r.Anterior.store(0);
}

}  // namespace

// The local static is built on the first call, in a thread-safe way, so the mutex is ready even
// for a caller that runs during static initialization.
std::mutex& Trava_Extremos() {
    static std::mutex m;
    return m;
}

namespace {

// Last value read per slot, under Trava_Extremos; SEM_LEITURA before the first.
constexpr long long SEM_LEITURA = -1;
// The constructor marks each slot as not yet read. Zero could not serve as the mark, since it is a
// possible reading.
struct Leituras {
    std::array<std::atomic<long long>, DEFAULT_MAX_REGISTRE> slot;
    Leituras() {
        for (auto& l : slot)
            l.store(SEM_LEITURA);
    }
};
std::array<std::atomic<long long>, DEFAULT_MAX_REGISTRE>& Ultimas_Leituras() {
    static Leituras leituras;
    return leituras.slot;
}

}  // namespace

// A single atomic load is enough here, so Trava_Extremos is not taken.
std::optional<int> Ultima_Leitura(int Posicao) {
    if (!Slot_Valido(Posicao))
        return std::nullopt;
    const long long v = Ultimas_Leituras()[static_cast<std::size_t>(Posicao)].load();
    if (v == SEM_LEITURA)
        return std::nullopt;
    return static_cast<int>(v);
}

std::atomic<long long>& temp_Dic::operator[](std::string_view chave) { return Entrada[Indice_Chave(chave)]; }

const std::atomic<long long>& temp_Dic::operator[](std::string_view chave) const {
    return Entrada[Indice_Chave(chave)];
}

void temp_Dic::Zera() {
    std::lock_guard<std::mutex> lock(Trava);
    for (auto& e : Entrada)
        e.store(0);
}

temp_Dic& Tabela_TQ4(int sensor) {
    switch (sensor) {
    case SENSOR1:
        return TEMPERATURA_TQ4_S1;
    case SENSOR2:
        return TEMPERATURA_TQ4_S2;
    case SENSOR3:
        return TEMPERATURA_TQ4_S3;
    case SENSOR4:
        return TEMPERATURA_TQ4_S4;
    default:
        throw std::out_of_range("TQ4 has no sensor index " + std::to_string(sensor));
    }
}

int Faixa_Temperatura(long long v) {
    if (v < 0 || v >= 2000)
        return -1;
    // Zero must be caught before the division, which would put it in the 0-10 band.
    if (v == 0)
        return TEMP_OFF;
    // The last band is 50 degrees wide and needs its own test: 1723 would otherwise give 3 + 17 =
    // 20, past the last index, 18.
    if (v >= 1500)
        return TEMP_150_200;
    // 853 gives 3 + 8 = 11, the "80-90" entry; 1499 gives 17, "140-150".
    return static_cast<int>(TEMP_0_10 + v / 100);
}

// The whole interval goes to the band of the reading that ends it. With Anterior 1000, K 1010 and
// v 853, Total and "80-90" each gain 10. A value outside the bands adds to Total only, so the
// bands may sum to less than Total.
void Passo_Faixa(temp_Dic& B, long long K, long long v) {
    std::lock_guard<std::mutex> lock(B.Trava);
    const long long anterior = B[TEMP_ANTERIOR].load();
    if (anterior != K && anterior != 0 && anterior < K) {
        const long long d = K - anterior;
        B[TEMP_ANTERIOR].store(K);
        B[TEMP_TOTAL].fetch_add(d);
        const int faixa = Faixa_Temperatura(v);
        if (faixa >= 0)
            B[static_cast<std::size_t>(faixa)].fetch_add(d);
    } else {
        B[TEMP_ANTERIOR].store(K);
    }
}

void Soma_Timer(Timer_RESF_Dic& R, long long segundos) {
    std::lock_guard<std::mutex> lock(R.Trava);
    Soma(R, segundos);
}
void Soma_Timer(Timer_TRAFO_Dic& R, long long segundos) {
    std::lock_guard<std::mutex> lock(R.Trava);
    Soma(R, segundos);
}
void Passo_Timer(Timer_RESF_Dic& R, long long K, bool c) {
    std::lock_guard<std::mutex> lock(R.Trava);
    Passo(R, K, c);
}
void Passo_Timer(Timer_TRAFO_Dic& R, long long K, bool c) {
    std::lock_guard<std::mutex> lock(R.Trava);
    Passo(R, K, c);
}
void Zera_Timer(Timer_RESF_Dic& R) {
    std::lock_guard<std::mutex> lock(R.Trava);
    Zera(R);
}
void Zera_Timer(Timer_TRAFO_Dic& R) {
    std::lock_guard<std::mutex> lock(R.Trava);
    Zera(R);
}

// Relies on the four temperature slots standing in a row from Read_TQ4_TEMP_S1, in sensor order.
int Sensor_TQ4_Do_Registro(int Registry) {
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        if (Read_Registro_RS485[static_cast<std::size_t>(Read_TQ4_TEMP_S1 + s)].Registry == Registry)
            return s;
    return -1;
}

namespace {

// Atualiza_Extremos; the caller holds Trava_Extremos.
Extremos_Novos Extremos_Sem_Trava(Read_Registro& r, int value, double Timestamp) {
    Extremos_Novos novos;
    // The two tests are independent, so one value can set both extremes. A value equal to an
    // extreme changes nothing and the older timestamp stays.
    if (value > r.Maxima.load() && value > 0) {
        r.Maxima.store(value);
        r.Timestamp_Max.store(Timestamp);
        novos.maxima = true;
    }
    if (value < r.Minima.load()) {
        r.Minima.store(value);
        r.Timestamp_Min.store(Timestamp);
        novos.minima = true;
    }
    return novos;
}

}  // namespace

Extremos_Novos Atualiza_Extremos(Read_Registro& r, int value, double Timestamp) {
    std::lock_guard<std::mutex> lock(Trava_Extremos());
    return Extremos_Sem_Trava(r, value, Timestamp);
}

void Verifica_Temperaturas_Atingida(int Posicao, double Timestamp) {
    if (!Slot_Valido(Posicao))
        throw std::out_of_range("slot " + std::to_string(Posicao) + " outside the table");
    Read_Registro& r = Read_Registro_RS485[static_cast<std::size_t>(Posicao)];
    int value = 0;
    Extremos_Novos novos;
    {
        // The last reading and the extremes change under one lock, so Reset_Extremos_TQ4 cannot
        // run between them.
        std::lock_guard<std::mutex> lock(Trava_Extremos());
        value = r.Value.load();
        Ultimas_Leituras()[static_cast<std::size_t>(Posicao)].store(value);
        novos = Extremos_Sem_Trava(r, value, Timestamp);
    }
    // The event lines go to disk after the lock is released.
    if (novos.maxima)
        GravaLogEvento(Posicao, r.Address.load(), r.Registry, value, Timestamp);
    // A value that is both a new maximum and a new minimum writes two event lines.
    if (novos.minima)
        GravaLogEvento(Posicao, r.Address.load(), r.Registry, value, Timestamp);
}

void Verifica_Valor_Temparatura(int Registry, int Temperatura, double Timestamp) {
    // Computed before the register is looked up, so a timestamp without a local time throws before
    // anything changes, even for a register that is no TQ4 temperature.
    const long long K = Chave_Tempo(Timestamp);
    const int sensor = Sensor_TQ4_Do_Registro(Registry);
    if (sensor < 0)
        return;
    Read_Registro& r = Read_Registro_RS485[static_cast<std::size_t>(Read_TQ4_TEMP_S1 + sensor)];
    {
        std::lock_guard<std::mutex> lock(Trava_Extremos());
        // Unlike the live path, a replayed minimum must be above 0, so a logged zero does not
        // count.
        if (Temperatura < r.Minima.load() && Temperatura > 0) {
            r.Minima.store(Temperatura);
            r.Timestamp_Min.store(Timestamp);
        }
        if (Temperatura > r.Maxima.load() && Temperatura > 0) {
            r.Maxima.store(Temperatura);
            r.Timestamp_Max.store(Timestamp);
        }
    }
    // The extremes' lock is released by now, so it is not held together with the table's lock.
    Passo_Faixa(Tabela_TQ4(sensor), K, Temperatura);
}

void Temperatura_Registrada(const std::vector<std::string>& lines) {
    // Only the band tables start again; the extremes keep their values and the replay can only
    // widen them.
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        Tabela_TQ4(s).Zera();
    for (const std::string& line : lines) {
        const auto leitura = Interpreta_Linha_Log(line);
        if (leitura)
            Verifica_Valor_Temparatura(leitura->Registry, leitura->Value, leitura->Timestamp);
    }
}

void Mudanca_Registrada(const std::vector<std::string>& lines, int item) {
    Timer_RESF_Dic& R = TIMER_TQ4_RESF;
    // The whole replay under the timer's lock: a reset between an "on" and its
    // "off" would otherwise leave Anterior at 0 and count the key itself.
    std::lock_guard<std::mutex> lock(R.Trava);
    if (item == 0) {
        R.Valor.store(0);
        Zera(R);
    }
    const int fan = Read_Registro_RS485[Read_TQ4_ST_TAR].Registry;
    // A history that ends with the fan on leaves Valor at 1, Anterior at the start of that period
    // and its time not added.
    for (const std::string& line : lines) {
        const auto leitura = Interpreta_Linha_Log(line);
        // Parsing comes first, so a malformed line throws even when item is not 0; apart from
        // that, such a call changes nothing.
        if (!leitura || item != 0 || leitura->Registry != fan)
            continue;
        const long long K = leitura->Chave;
        if (leitura->Value != 0) {
            // Further "on" lines do not move Anterior: on at 100, on again at 160 and off at 220
            // add 120 seconds once.
            if (R.Valor.load() == 0) {  // the fan turns on
                R.Anterior.store(K);
                R.Valor.store(1);
            }
        } else if (R.Valor.load() == 1) {  // the fan turns off
            const long long d = K - R.Anterior.load();
            R.Valor.store(0);
            // An off-period that crosses the change of month has no measurable
            // length on the day-of-month key; count nothing rather than a negative time.
            if (d > 0)
                Soma(R, d);
        } else {
            R.Anterior.store(K);
        }
    }
}

void Zera_Estatisticas() {
    for (int s = SENSOR1; s <= SENSOR4; ++s)
        Tabela_TQ4(s).Zera();
    {
        // Valor is cleared together with the timer in one locked step, because Zera does not touch
        // it.
        std::lock_guard<std::mutex> lock(TIMER_TQ4_RESF.Trava);
        TIMER_TQ4_RESF.Valor.store(0);
        Zera(TIMER_TQ4_RESF);
    }
    Zera_Timer(TIMER_TQ4_TRAFO);
    std::lock_guard<std::mutex> lock(Trava_Extremos());
    for (auto& l : Ultimas_Leituras())
        l.store(SEM_LEITURA);
}

namespace {

// Minima (minima true) or Maxima of the four TQ4 temperature slots to their
// Value when it is a reading, else to the start value. A copied initial 0 would
// otherwise be a minimum that no reading ever goes below.
void Reset_Extremos_TQ4(bool minima, bool em_scan) {
    std::lock_guard<std::mutex> lock(Trava_Extremos());
    for (int s = SENSOR1; s <= SENSOR4; ++s) {
        const int slot = Read_TQ4_TEMP_S1 + s;
        Read_Registro& r = Read_Registro_RS485[static_cast<std::size_t>(slot)];
        const int valor = r.Value.load();
        const long long lida = Ultimas_Leituras()[static_cast<std::size_t>(slot)].load();
        // If the last reading was 853 and Value now holds 700, the Value did not come from that
        // reading and the start value is used instead.
        const bool leitura = em_scan && lida == valor && !Leitura_Falhou(valor);
        if (minima)
            r.Minima.store(leitura ? valor : Read_Registro_Dic.Minima);
        else
            r.Maxima.store(leitura ? valor : Read_Registro_Dic.Maxima);
    }
}

}  // namespace

void Reset_Temperatura_Minima_TQ4(bool tq4_em_scan) { Reset_Extremos_TQ4(true, tq4_em_scan); }
void Reset_Temperatura_Maxima_TQ4(bool tq4_em_scan) { Reset_Extremos_TQ4(false, tq4_em_scan); }
// Anterior becomes 0 too, so the first timer step after this reset adds nothing.
void Reset_Horimetro_Ventilacao_TQ4() { Zera_Timer(TIMER_TQ4_RESF); }

}  // namespace tq::records
