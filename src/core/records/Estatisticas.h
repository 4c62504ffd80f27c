#pragma once
// Temperature statistics of the TQ4 kept in memory: the time spent in each
// temperature band per sensor, the fan and transformer running times, and the
// extremes of every read record (fields Maxima/Minima of the register table).
//
// Fed live by the poll worker (Verifica_Temperaturas_Atingida and GravaLogDados)
// and by the replay of the cloud gateway's datalogger (Temperatura_Registrada,
// Mudanca_Registrada), all on the worker's thread. The screens read the tables
// on the GUI thread and the history screen resets extremes and timers there.
// Every entry is an atomic, read and written whole, so a screen may show a
// table between two of its updates. Each group (the extremes, one band table,
// one timer) is updated and reset under a lock of its own: an update loads
// entries and stores them again, and a reset made in between would otherwise
// be overwritten with the values from before it.

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Read_Registro;

namespace tq::records {

// --- band tables --------------------------------------------------------------

// Entries of a band table, in order. Each is a number of seconds, except
// Anterior, the time key of the previous reading (0 = none yet).
inline constexpr std::size_t TEMP_DIC_TAMANHO = 19;
inline constexpr std::array<std::string_view, TEMP_DIC_TAMANHO> temp_Dic_Chaves = {
    "Anterior", "Total", "OFF",    "0-10",    "10-20",   "20-30",   "30-40",   "40-50",   "50-60",  "60-70",
    "70-80",    "80-90", "90-100", "100-110", "110-120", "120-130", "130-140", "140-150", "150-200"};

// Indices into temp_Dic.
enum : std::size_t {
    TEMP_ANTERIOR = 0,
    TEMP_TOTAL = 1,
    TEMP_OFF = 2,
    TEMP_0_10 = 3,  // 0 < v < 100; then one entry per 10 degrees
    TEMP_150_200 = 18,
};

struct temp_Dic {
    std::array<std::atomic<long long>, TEMP_DIC_TAMANHO> Entrada{};

    std::atomic<long long>& operator[](std::size_t i) { return Entrada.at(i); }
    const std::atomic<long long>& operator[](std::size_t i) const { return Entrada.at(i); }
    // By key text ("Total", "20-30", ...); throws std::out_of_range for others.
    std::atomic<long long>& operator[](std::string_view chave);
    const std::atomic<long long>& operator[](std::string_view chave) const;

    void Zera();  // every entry to 0, Anterior and Total included

    // Held by Passo_Faixa and Zera for the whole step or reset.
    std::mutex Trava;
};

// One table per TQ4 sensor; Tabela_TQ4(SENSOR1) is TEMPERATURA_TQ4_S1 and so on.
extern temp_Dic TEMPERATURA_TQ4_S1;
extern temp_Dic TEMPERATURA_TQ4_S2;
extern temp_Dic TEMPERATURA_TQ4_S3;
extern temp_Dic TEMPERATURA_TQ4_S4;
temp_Dic& Tabela_TQ4(int sensor);  // 0..3, std::out_of_range otherwise

// Band entry of a raw value (tenths of a degree): TEMP_OFF for 0, TEMP_0_10 for
// 1..99, ... TEMP_150_200 for 1500..1999; -1 for a value below 0 or from 2000 up.
int Faixa_Temperatura(long long v);

// Band step: the interval since the previous reading goes to Total and to the
// band of v, when Anterior is set and smaller than K; otherwise (first reading,
// same second, key gone backwards) only Anterior takes K.
void Passo_Faixa(temp_Dic& B, long long K, long long v);

// --- running timers -------------------------------------------------------------

// Fan running time. Valor is 1 while a replayed history has the fan on.
struct Timer_RESF_Dic {
    std::atomic<long long> Valor{0};
    std::atomic<long long> Dia{0};
    std::atomic<long long> Horas{0};
    std::atomic<long long> Minuto{0};
    std::atomic<long long> Segundos{0};
    std::atomic<long long> Anterior{0};
    std::mutex Trava;  // held by every step, sum, replay and reset of the timer
};

// Transformer running time: time during which the fan-status register was read.
struct Timer_TRAFO_Dic {
    std::atomic<long long> Dia{0};
    std::atomic<long long> Horas{0};
    std::atomic<long long> Minuto{0};
    std::atomic<long long> Segundos{0};
    std::atomic<long long> Anterior{0};
    std::mutex Trava;  // held by every step, sum and reset of the timer
};

extern Timer_RESF_Dic TIMER_TQ4_RESF;
extern Timer_TRAFO_Dic TIMER_TQ4_TRAFO;

// Adds seconds and carries into minutes (60 s), hours (60 min) and days (24 h).
void Soma_Timer(Timer_RESF_Dic& R, long long segundos);
void Soma_Timer(Timer_TRAFO_Dic& R, long long segundos);

// Timer step: when c holds and Anterior is set and smaller than K, the interval
// is added; otherwise only Anterior takes K.
void Passo_Timer(Timer_RESF_Dic& R, long long K, bool c);
void Passo_Timer(Timer_TRAFO_Dic& R, long long K, bool c);

// Dia, Horas, Minuto, Segundos and Anterior to 0 (the fan timer's Valor stays).
void Zera_Timer(Timer_RESF_Dic& R);
void Zera_Timer(Timer_TRAFO_Dic& R);

// --- operations --------------------------------------------------------------------

// Held by every update and reset of the extremes (Maxima, Minima and their
// timestamps) of the read records; a reader that wants an extreme together with
// its timestamp takes it too.
std::mutex& Trava_Extremos();

// TQ4 sensor (0..3) whose temperature slot reads this register, first match; -1 if none.
int Sensor_TQ4_Do_Registro(int Registry);

// New extremes of a read record for a value read at Timestamp, under
// Trava_Extremos: a value above 0 and above Maxima is the new maximum, one
// below Minima the new minimum; each takes the timestamp. Returns which.
struct Extremos_Novos {
    bool maxima = false;
    bool minima = false;
};
Extremos_Novos Atualiza_Extremos(Read_Registro& r, int value, double Timestamp);

// Extremes of the read record of slot Posicao after its Value was stored: a new
// maximum (above 0) or minimum takes the timestamp and writes an event line
// (GravaLogEvento). Throws std::out_of_range for a slot outside the table, and
// whatever the event writer throws.
void Verifica_Temperaturas_Atingida(int Posicao, double Timestamp);

// One replayed temperature: extremes (values above 0 only) and band step of the
// TQ4 sensor whose slot reads Registry. Other registers change nothing. No event
// line. Throws std::out_of_range for a timestamp without a local time.
void Verifica_Valor_Temparatura(int Registry, int Temperatura, double Timestamp);

// Rebuilds the four band tables (all entries reset first) and updates the TQ4
// extremes from log lines. A malformed line (see Interpreta_Linha_Log) throws
// Erro_Linha_Log and ends the replay; lines with at most one field are skipped.
void Temperatura_Registrada(const std::vector<std::string>& lines);

// Rebuilds the fan running time from log lines of the fan-status register:
// with item 0 the fan timer is reset, then every on-period (a non-zero value
// after a zero) up to the next zero is added. Other registers are ignored;
// malformed lines throw Erro_Linha_Log.
void Mudanca_Registrada(const std::vector<std::string>& lines, int item = 0);

// Resets every statistics table and timer (band tables, both timers). The
// extremes live in the register table and are not touched. For tests and a
// fresh start.
void Zera_Estatisticas();

// The value that Verifica_Temperaturas_Atingida last took from slot Posicao,
// that is the last value read from the relay there; nothing before the first
// reading (and after Zera_Estatisticas).
std::optional<int> Ultima_Leitura(int Posicao);

// The history screen's resets. The minimum (maximum) of each of the four TQ4
// temperature slots becomes the slot's current Value when that is a reading:
// the TQ4 is scanned (tq4_em_scan) and the Value is the one last read there.
// Otherwise (a stopped relay's initial or simulated value, a slot not read
// since) it goes back to its start value, "no extreme yet", which the next
// reading replaces. The timestamps stay.
void Reset_Temperatura_Minima_TQ4(bool tq4_em_scan);
void Reset_Temperatura_Maxima_TQ4(bool tq4_em_scan);
// The fan running time (TIMER_TQ4_RESF) back to zero: Zera_Timer.
void Reset_Horimetro_Ventilacao_TQ4();

}  // namespace tq::records
