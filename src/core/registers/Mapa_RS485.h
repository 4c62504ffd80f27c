// Register table shared by the GUI thread and the poll worker.
//
// Two tables of DEFAULT_MAX_REGISTRE records: Read_Registro_RS485 keeps the last
// value read from each relay register with the poll settings of that register,
// Write_Registro_RS485 is the queue of pending single-register writes. A slot
// number is the same in both tables for the same register (one exception: the
// TQ9 firmware slot). In Modbus TCP mode the slot number is the gateway's
// holding-register address, so the layout below must never be renumbered.
//
// Threads: every field that both threads touch is a std::atomic and is read and
// written whole. Registry and Msg are filled once by Inicializa_Mapa_Registros()
// before any thread is started and never change afterwards, so they are plain
// members. Nothing may touch the tables from a static initialiser: the program
// start (and every test) calls Inicializa_Mapa_Registros() first.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

// --- tables and sizes -------------------------------------------------------

inline constexpr int DEFAULT_MAX_REGISTRE = 200;          // records per table
inline constexpr int TOTAL_SCAN_EQUIPAMENTO = 100;        // a read cycle walks slots 0..99
inline constexpr int TOTAL_SCAN_EQUIPAMENTO_WRITE = 100;  // a write pass walks slots 0..99

// --- model codes ------------------------------------------------------------

inline constexpr int EQ_TQ3 = 3;
inline constexpr int EQ_TQ4 = 5;
inline constexpr int EQ_TQ9 = 7;

// --- record templates -------------------------------------------------------

// Plain values of a fresh read record, in field order.
struct Read_Registro_Valores {
    bool Enable;
    int Address;
    int Registry;
    int Value;
    const char* Msg;
    int Error;
    int Scan;
    double Sleep;         // seconds
    double Inter_Device;  // seconds
    bool Write;
    double Time;             // seconds since the epoch
    std::int64_t Timestamp;  // hundredths of a second since the epoch
    double Timestamp_Min;    // seconds since the epoch
    double Timestamp_Max;    // seconds since the epoch
    int Maxima;
    int Minima;
    double TimeOut;  // seconds; set by the per-model time-out operation, never read
};

// Plain values of a fresh write record, in field order.
struct Write_Registro_Valores {
    bool Flag;
    int Address;
    int Registry;
    int Value;
    const char* Msg;
    int Retry;
};

inline constexpr Read_Registro_Valores Read_Registro_Dic{true,  0,   0, 0,   "str", 0, 0,    0.002, 0.5,
                                                         false, 0.0, 0, 0.0, 0.0,   0, 2000, 0.0};

inline constexpr Write_Registro_Valores Write_Registro_Dic{false, 0, 0, 0, "str", 3};

// --- records ----------------------------------------------------------------

struct Read_Registro {
    std::atomic<bool> Enable{Read_Registro_Dic.Enable};
    std::atomic<int> Address{Read_Registro_Dic.Address};
    int Registry = Read_Registro_Dic.Registry;        // fixed at load
    std::atomic<int> Value{Read_Registro_Dic.Value};  // raw register value; 65535 = failed read
    std::string Msg = Read_Registro_Dic.Msg;          // console label, fixed at load
    std::atomic<int> Error{Read_Registro_Dic.Error};
    std::atomic<int> Scan{Read_Registro_Dic.Scan};
    std::atomic<double> Sleep{Read_Registro_Dic.Sleep};
    std::atomic<double> Inter_Device{Read_Registro_Dic.Inter_Device};
    std::atomic<bool> Write{Read_Registro_Dic.Write};
    std::atomic<double> Time{Read_Registro_Dic.Time};
    std::atomic<std::int64_t> Timestamp{Read_Registro_Dic.Timestamp};
    std::atomic<double> Timestamp_Min{Read_Registro_Dic.Timestamp_Min};
    std::atomic<double> Timestamp_Max{Read_Registro_Dic.Timestamp_Max};
    std::atomic<int> Maxima{Read_Registro_Dic.Maxima};
    std::atomic<int> Minima{Read_Registro_Dic.Minima};
    std::atomic<double> TimeOut{Read_Registro_Dic.TimeOut};
    // Value was read from the relay since the model's reading was last switched
    // on or off, and the slot's last read succeeded. Use the functions below.
    std::atomic<bool> Lido{false};
};

// A pending write is published through Flag. Flag holds a generation number:
// 0 = nothing pending, anything else = pending (test it as a boolean, or use
// Pendente()). Every queued request publishes a new generation after storing
// Value and Retry (while it stores them, Flag already reads as pending but the
// worker does not take it yet), and the worker clears Flag only by
// compare-exchange against the generation it took. A value queued while the
// worker is sending the previous one of the same slot therefore stays pending
// with its full retries: it may be sent twice, it is never lost, and an older
// value is never sent after a newer one. Queue, take and settle writes with the
// functions below, not through the fields.
struct Write_Registro {
    std::atomic<std::uint64_t> Flag{0};
    std::atomic<int> Address{Write_Registro_Dic.Address};
    int Registry = Write_Registro_Dic.Registry;  // fixed at load
    std::atomic<int> Value{Write_Registro_Dic.Value};
    std::string Msg = Write_Registro_Dic.Msg;  // console label, fixed at load
    std::atomic<int> Retry{Write_Registro_Dic.Retry};

    bool Pendente() const { return Flag.load(std::memory_order_acquire) != 0; }
};

extern std::array<Read_Registro, DEFAULT_MAX_REGISTRE> Read_Registro_RS485;
extern std::array<Write_Registro, DEFAULT_MAX_REGISTRE> Write_Registro_RS485;

// Readings. Only a value read from the relay is shown as a reading: the table's
// initial values, and the last value of a slot whose read has failed since, are
// not. The poll worker stores a good read with Registra_Leitura (Value, then
// Lido with release) and a failed one with Registra_Falha_Leitura; a reader
// loads Leitura_Valida (acquire) before Value. The per-model initial-value and
// read-enable operations forget the model's readings.
void Registra_Leitura(int slot, int value);
void Registra_Falha_Leitura(int slot);
bool Leitura_Valida(int slot);
// The same on a record of its own (the site collector keeps one set per relay).
void Registra_Leitura(Read_Registro& r, int value);
void Registra_Falha_Leitura(Read_Registro& r);
inline bool Leitura_Valida(const Read_Registro& r) { return r.Lido.load(std::memory_order_acquire); }

// Fills Registry and Msg of every model slot (the relay register maps).
// Idempotent and thread-safe; the program start calls it before anything else
// touches the tables, and the per-model operations call it too.
void Inicializa_Mapa_Registros();

// True for 0 <= slot < DEFAULT_MAX_REGISTRE.
inline constexpr bool Slot_Valido(int slot) { return slot >= 0 && slot < DEFAULT_MAX_REGISTRE; }

// --- slot layout ------------------------------------------------------------

// TQ3: slots 0 to 16
inline constexpr int Read_TQ3 = 0;
inline constexpr int Write_TQ3 = 0;
inline constexpr int Read_TQ3_ATA_S1 = Read_TQ3 + 0;
inline constexpr int Read_TQ3_ATA_S2 = Read_TQ3 + 1;
inline constexpr int Read_TQ3_ATA_S3 = Read_TQ3 + 2;
inline constexpr int Read_TQ3_HDA = Read_TQ3 + 3;
inline constexpr int Read_TQ3_DTA_S1 = Read_TQ3 + 4;
inline constexpr int Read_TQ3_DTA_S2 = Read_TQ3 + 5;
inline constexpr int Read_TQ3_DTA_S3 = Read_TQ3 + 6;
inline constexpr int Read_TQ3_TRD = Read_TQ3 + 7;
inline constexpr int Read_TQ3_TEMP_S1 = Read_TQ3 + 8;
inline constexpr int Read_TQ3_TEMP_S2 = Read_TQ3 + 9;
inline constexpr int Read_TQ3_TEMP_S3 = Read_TQ3 + 10;
inline constexpr int Read_TQ3_ST_SEN = Read_TQ3 + 11;
inline constexpr int Read_TQ3_ST_ATA = Read_TQ3 + 12;
inline constexpr int Read_TQ3_ST_PRE_DES = Read_TQ3 + 13;
inline constexpr int Read_TQ3_ST_DTA = Read_TQ3 + 14;
inline constexpr int Read_TQ3_ST_FALHA = Read_TQ3 + 15;
inline constexpr int Read_TQ3_FIRMWARE = Read_TQ3 + 16;
inline constexpr int Write_TQ3_ATA_S1 = Write_TQ3 + 0;
inline constexpr int Write_TQ3_ATA_S2 = Write_TQ3 + 1;
inline constexpr int Write_TQ3_ATA_S3 = Write_TQ3 + 2;
inline constexpr int Write_TQ3_HDA = Write_TQ3 + 3;
inline constexpr int Write_TQ3_DTA_S1 = Write_TQ3 + 4;
inline constexpr int Write_TQ3_DTA_S2 = Write_TQ3 + 5;
inline constexpr int Write_TQ3_DTA_S3 = Write_TQ3 + 6;
inline constexpr int Write_TQ3_TRD = Write_TQ3 + 7;
inline constexpr int Write_TQ3_TEMP_S1 = Write_TQ3 + 8;
inline constexpr int Write_TQ3_TEMP_S2 = Write_TQ3 + 9;
inline constexpr int Write_TQ3_TEMP_S3 = Write_TQ3 + 10;
inline constexpr int Write_TQ3_ST_SEN = Write_TQ3 + 11;
inline constexpr int Write_TQ3_ST_ATA = Write_TQ3 + 12;
inline constexpr int Write_TQ3_ST_PRE_DES = Write_TQ3 + 13;
inline constexpr int Write_TQ3_ST_DTA = Write_TQ3 + 14;
inline constexpr int Write_TQ3_ST_FALHA = Write_TQ3 + 15;
inline constexpr int Write_TQ3_FIRMWARE = Write_TQ3 + 16;

// TQ4: slots 17 to 43
inline constexpr int Read_TQ4 = 17;
inline constexpr int Write_TQ4 = 17;
inline constexpr int Read_TQ4_ATA_S1 = Read_TQ4 + 0;
inline constexpr int Read_TQ4_ATA_S2 = Read_TQ4 + 1;
inline constexpr int Read_TQ4_ATA_S3 = Read_TQ4 + 2;
inline constexpr int Read_TQ4_ATA_S4 = Read_TQ4 + 3;
inline constexpr int Read_TQ4_HDA = Read_TQ4 + 4;
inline constexpr int Read_TQ4_DTA_S1 = Read_TQ4 + 5;
inline constexpr int Read_TQ4_DTA_S2 = Read_TQ4 + 6;
inline constexpr int Read_TQ4_DTA_S3 = Read_TQ4 + 7;
inline constexpr int Read_TQ4_DTA_S4 = Read_TQ4 + 8;
inline constexpr int Read_TQ4_TRD = Read_TQ4 + 9;
inline constexpr int Read_TQ4_TAR_S1 = Read_TQ4 + 10;
inline constexpr int Read_TQ4_TAR_S2 = Read_TQ4 + 11;
inline constexpr int Read_TQ4_TAR_S3 = Read_TQ4 + 12;
inline constexpr int Read_TQ4_TAR_S4 = Read_TQ4 + 13;
inline constexpr int Read_TQ4_HDR = Read_TQ4 + 14;
inline constexpr int Read_TQ4_RESF = Read_TQ4 + 15;
inline constexpr int Read_TQ4_TEMP_S1 = Read_TQ4 + 16;
inline constexpr int Read_TQ4_TEMP_S2 = Read_TQ4 + 17;
inline constexpr int Read_TQ4_TEMP_S3 = Read_TQ4 + 18;
inline constexpr int Read_TQ4_TEMP_S4 = Read_TQ4 + 19;
inline constexpr int Read_TQ4_ST_SEN = Read_TQ4 + 20;
inline constexpr int Read_TQ4_ST_ATA = Read_TQ4 + 21;
inline constexpr int Read_TQ4_ST_PRE_DES = Read_TQ4 + 22;
inline constexpr int Read_TQ4_ST_DTA = Read_TQ4 + 23;
inline constexpr int Read_TQ4_ST_TAR = Read_TQ4 + 24;
inline constexpr int Read_TQ4_ST_FALHA = Read_TQ4 + 25;
inline constexpr int Read_TQ4_FIRMWARE = Read_TQ4 + 26;
inline constexpr int Write_TQ4_ATA_S1 = Write_TQ4 + 0;
inline constexpr int Write_TQ4_ATA_S2 = Write_TQ4 + 1;
inline constexpr int Write_TQ4_ATA_S3 = Write_TQ4 + 2;
inline constexpr int Write_TQ4_ATA_S4 = Write_TQ4 + 3;
inline constexpr int Write_TQ4_HDA = Write_TQ4 + 4;
inline constexpr int Write_TQ4_DTA_S1 = Write_TQ4 + 5;
inline constexpr int Write_TQ4_DTA_S2 = Write_TQ4 + 6;
inline constexpr int Write_TQ4_DTA_S3 = Write_TQ4 + 7;
inline constexpr int Write_TQ4_DTA_S4 = Write_TQ4 + 8;
inline constexpr int Write_TQ4_TRD = Write_TQ4 + 9;
inline constexpr int Write_TQ4_TAR_S1 = Write_TQ4 + 10;
inline constexpr int Write_TQ4_TAR_S2 = Write_TQ4 + 11;
inline constexpr int Write_TQ4_TAR_S3 = Write_TQ4 + 12;
inline constexpr int Write_TQ4_TAR_S4 = Write_TQ4 + 13;
inline constexpr int Write_TQ4_HDR = Write_TQ4 + 14;
inline constexpr int Write_TQ4_RESF = Write_TQ4 + 15;
inline constexpr int Write_TQ4_TEMP_S1 = Write_TQ4 + 16;
inline constexpr int Write_TQ4_TEMP_S2 = Write_TQ4 + 17;
inline constexpr int Write_TQ4_TEMP_S3 = Write_TQ4 + 18;
inline constexpr int Write_TQ4_TEMP_S4 = Write_TQ4 + 19;
inline constexpr int Write_TQ4_ST_SEN = Write_TQ4 + 20;
inline constexpr int Write_TQ4_ST_ATA = Write_TQ4 + 21;
inline constexpr int Write_TQ4_ST_PRE_DES = Write_TQ4 + 22;
inline constexpr int Write_TQ4_ST_DTA = Write_TQ4 + 23;
inline constexpr int Write_TQ4_ST_TAR = Write_TQ4 + 24;
inline constexpr int Write_TQ4_ST_FALHA = Write_TQ4 + 25;
inline constexpr int Write_TQ4_FIRMWARE = Write_TQ4 + 26;

// TQ9: slots 44 to 99
inline constexpr int Read_TQ9 = 44;
inline constexpr int Write_TQ9 = 44;
inline constexpr int Read_TQ9_ATA_S1 = Read_TQ9 + 0;
inline constexpr int Read_TQ9_ATA_S2 = Read_TQ9 + 1;
inline constexpr int Read_TQ9_ATA_S3 = Read_TQ9 + 2;
inline constexpr int Read_TQ9_ATA_S4 = Read_TQ9 + 3;
inline constexpr int Read_TQ9_ATA_S5 = Read_TQ9 + 4;
inline constexpr int Read_TQ9_ATA_S6 = Read_TQ9 + 5;
inline constexpr int Read_TQ9_ATA_S7 = Read_TQ9 + 6;
inline constexpr int Read_TQ9_ATA_S8 = Read_TQ9 + 7;
inline constexpr int Read_TQ9_ATA_S9 = Read_TQ9 + 8;
inline constexpr int Read_TQ9_HDA = Read_TQ9 + 9;
inline constexpr int Read_TQ9_DTA_S1 = Read_TQ9 + 10;
inline constexpr int Read_TQ9_DTA_S2 = Read_TQ9 + 11;
inline constexpr int Read_TQ9_DTA_S3 = Read_TQ9 + 12;
inline constexpr int Read_TQ9_DTA_S4 = Read_TQ9 + 13;
inline constexpr int Read_TQ9_DTA_S5 = Read_TQ9 + 14;
inline constexpr int Read_TQ9_DTA_S6 = Read_TQ9 + 15;
inline constexpr int Read_TQ9_DTA_S7 = Read_TQ9 + 16;
inline constexpr int Read_TQ9_DTA_S8 = Read_TQ9 + 17;
inline constexpr int Read_TQ9_DTA_S9 = Read_TQ9 + 18;
inline constexpr int Read_TQ9_TRD = Read_TQ9 + 19;
inline constexpr int Read_TQ9_TAR1_S1 = Read_TQ9 + 20;
inline constexpr int Read_TQ9_TAR1_S2 = Read_TQ9 + 21;
inline constexpr int Read_TQ9_TAR1_S3 = Read_TQ9 + 22;
inline constexpr int Read_TQ9_TAR1_S4 = Read_TQ9 + 23;
inline constexpr int Read_TQ9_TAR1_S5 = Read_TQ9 + 24;
inline constexpr int Read_TQ9_TAR1_S6 = Read_TQ9 + 25;
inline constexpr int Read_TQ9_TAR1_S7 = Read_TQ9 + 26;
inline constexpr int Read_TQ9_TAR1_S8 = Read_TQ9 + 27;
inline constexpr int Read_TQ9_TAR1_S9 = Read_TQ9 + 28;
inline constexpr int Read_TQ9_TAR2_S1 = Read_TQ9 + 29;
inline constexpr int Read_TQ9_TAR2_S2 = Read_TQ9 + 30;
inline constexpr int Read_TQ9_TAR2_S3 = Read_TQ9 + 31;
inline constexpr int Read_TQ9_TAR2_S4 = Read_TQ9 + 32;
inline constexpr int Read_TQ9_TAR2_S5 = Read_TQ9 + 33;
inline constexpr int Read_TQ9_TAR2_S6 = Read_TQ9 + 34;
inline constexpr int Read_TQ9_TAR2_S7 = Read_TQ9 + 35;
inline constexpr int Read_TQ9_TAR2_S8 = Read_TQ9 + 36;
inline constexpr int Read_TQ9_TAR2_S9 = Read_TQ9 + 37;
inline constexpr int Read_TQ9_HDR = Read_TQ9 + 38;
inline constexpr int Read_TQ9_RESF = Read_TQ9 + 39;
inline constexpr int Read_TQ9_ST_SEN = Read_TQ9 + 40;
inline constexpr int Read_TQ9_TEMP_S1 = Read_TQ9 + 41;
inline constexpr int Read_TQ9_TEMP_S2 = Read_TQ9 + 42;
inline constexpr int Read_TQ9_TEMP_S3 = Read_TQ9 + 43;
inline constexpr int Read_TQ9_TEMP_S4 = Read_TQ9 + 44;
inline constexpr int Read_TQ9_TEMP_S5 = Read_TQ9 + 45;
inline constexpr int Read_TQ9_TEMP_S6 = Read_TQ9 + 46;
inline constexpr int Read_TQ9_TEMP_S7 = Read_TQ9 + 47;
inline constexpr int Read_TQ9_TEMP_S8 = Read_TQ9 + 48;
inline constexpr int Read_TQ9_TEMP_S9 = Read_TQ9 + 49;
inline constexpr int Read_TQ9_ST_ATA = Read_TQ9 + 50;
inline constexpr int Read_TQ9_ST_DTA = Read_TQ9 + 51;
inline constexpr int Read_TQ9_ST_PRE_DES = Read_TQ9 + 52;
inline constexpr int Read_TQ9_ST_TAR1 = Read_TQ9 + 53;
inline constexpr int Read_TQ9_ST_TAR2 = Read_TQ9 + 54;
inline constexpr int Read_TQ9_ST_FALHA = Read_TQ9 + 55;
inline constexpr int Read_TQ9_FIRMWARE = Read_TQ9 + 57;  // slot 101, outside the walked slots
inline constexpr int Write_TQ9_ATA_S1 = Write_TQ9 + 0;
inline constexpr int Write_TQ9_ATA_S2 = Write_TQ9 + 1;
inline constexpr int Write_TQ9_ATA_S3 = Write_TQ9 + 2;
inline constexpr int Write_TQ9_ATA_S4 = Write_TQ9 + 3;
inline constexpr int Write_TQ9_ATA_S5 = Write_TQ9 + 4;
inline constexpr int Write_TQ9_ATA_S6 = Write_TQ9 + 5;
inline constexpr int Write_TQ9_ATA_S7 = Write_TQ9 + 6;
inline constexpr int Write_TQ9_ATA_S8 = Write_TQ9 + 7;
inline constexpr int Write_TQ9_ATA_S9 = Write_TQ9 + 8;
inline constexpr int Write_TQ9_HDA = Write_TQ9 + 9;
inline constexpr int Write_TQ9_DTA_S1 = Write_TQ9 + 10;
inline constexpr int Write_TQ9_DTA_S2 = Write_TQ9 + 11;
inline constexpr int Write_TQ9_DTA_S3 = Write_TQ9 + 12;
inline constexpr int Write_TQ9_DTA_S4 = Write_TQ9 + 13;
inline constexpr int Write_TQ9_DTA_S5 = Write_TQ9 + 14;
inline constexpr int Write_TQ9_DTA_S6 = Write_TQ9 + 15;
inline constexpr int Write_TQ9_DTA_S7 = Write_TQ9 + 16;
inline constexpr int Write_TQ9_DTA_S8 = Write_TQ9 + 17;
inline constexpr int Write_TQ9_DTA_S9 = Write_TQ9 + 18;
inline constexpr int Write_TQ9_TRD = Write_TQ9 + 19;
inline constexpr int Write_TQ9_TAR1_S1 = Write_TQ9 + 20;
inline constexpr int Write_TQ9_TAR1_S2 = Write_TQ9 + 21;
inline constexpr int Write_TQ9_TAR1_S3 = Write_TQ9 + 22;
inline constexpr int Write_TQ9_TAR1_S4 = Write_TQ9 + 23;
inline constexpr int Write_TQ9_TAR1_S5 = Write_TQ9 + 24;
inline constexpr int Write_TQ9_TAR1_S6 = Write_TQ9 + 25;
inline constexpr int Write_TQ9_TAR1_S7 = Write_TQ9 + 26;
inline constexpr int Write_TQ9_TAR1_S8 = Write_TQ9 + 27;
inline constexpr int Write_TQ9_TAR1_S9 = Write_TQ9 + 28;
inline constexpr int Write_TQ9_TAR2_S1 = Write_TQ9 + 29;
inline constexpr int Write_TQ9_TAR2_S2 = Write_TQ9 + 30;
inline constexpr int Write_TQ9_TAR2_S3 = Write_TQ9 + 31;
inline constexpr int Write_TQ9_TAR2_S4 = Write_TQ9 + 32;
inline constexpr int Write_TQ9_TAR2_S5 = Write_TQ9 + 33;
inline constexpr int Write_TQ9_TAR2_S6 = Write_TQ9 + 34;
inline constexpr int Write_TQ9_TAR2_S7 = Write_TQ9 + 35;
inline constexpr int Write_TQ9_TAR2_S8 = Write_TQ9 + 36;
inline constexpr int Write_TQ9_TAR2_S9 = Write_TQ9 + 37;
inline constexpr int Write_TQ9_HDR = Write_TQ9 + 38;
inline constexpr int Write_TQ9_RESF = Write_TQ9 + 39;
inline constexpr int Write_TQ9_ST_SEN = Write_TQ9 + 40;
inline constexpr int Write_TQ9_TEMP_S1 = Write_TQ9 + 41;
inline constexpr int Write_TQ9_TEMP_S2 = Write_TQ9 + 42;
inline constexpr int Write_TQ9_TEMP_S3 = Write_TQ9 + 43;
inline constexpr int Write_TQ9_TEMP_S4 = Write_TQ9 + 44;
inline constexpr int Write_TQ9_TEMP_S5 = Write_TQ9 + 45;
inline constexpr int Write_TQ9_TEMP_S6 = Write_TQ9 + 46;
inline constexpr int Write_TQ9_TEMP_S7 = Write_TQ9 + 47;
inline constexpr int Write_TQ9_TEMP_S8 = Write_TQ9 + 48;
inline constexpr int Write_TQ9_TEMP_S9 = Write_TQ9 + 49;
inline constexpr int Write_TQ9_ST_ATA = Write_TQ9 + 50;
inline constexpr int Write_TQ9_ST_DTA = Write_TQ9 + 51;
inline constexpr int Write_TQ9_ST_PRE_DES = Write_TQ9 + 52;
inline constexpr int Write_TQ9_ST_TAR1 = Write_TQ9 + 53;
inline constexpr int Write_TQ9_ST_TAR2 = Write_TQ9 + 54;
inline constexpr int Write_TQ9_ST_FALHA = Write_TQ9 + 55;
inline constexpr int Write_TQ9_FIRMWARE = Write_TQ9 + 56;  // slot 100: the one write slot apart from its read slot

// --- shared constants and state ---------------------------------------------

inline constexpr int BIT_0 = 1 << 0;
inline constexpr int BIT_1 = 1 << 1;
inline constexpr int BIT_2 = 1 << 2;
inline constexpr int BIT_3 = 1 << 3;
inline constexpr int BIT_4 = 1 << 4;
inline constexpr int BIT_5 = 1 << 5;
inline constexpr int BIT_6 = 1 << 6;
inline constexpr int BIT_7 = 1 << 7;
inline constexpr int BIT_8 = 1 << 8;
inline constexpr int BIT_9 = 1 << 9;
inline constexpr int BIT_10 = 1 << 10;
inline constexpr int BIT_11 = 1 << 11;
inline constexpr int BIT_12 = 1 << 12;
inline constexpr int BIT_13 = 1 << 13;
inline constexpr int BIT_14 = 1 << 14;
inline constexpr int BIT_15 = 1 << 15;

// Sensor indices: added to the _S1 slot of a group (Read_TQ4_ATA_S1 + SENSOR3).
inline constexpr int SENSOR1 = 0;
inline constexpr int SENSOR2 = 1;
inline constexpr int SENSOR3 = 2;
inline constexpr int SENSOR4 = 3;
inline constexpr int SENSOR5 = 4;
inline constexpr int SENSOR6 = 5;
inline constexpr int SENSOR7 = 6;
inline constexpr int SENSOR8 = 7;
inline constexpr int SENSOR9 = 8;

// Per-sensor enable state as the relay screens see it: 0 = disabled.
inline std::atomic<int> STATUS_SENSOR_TQ3[3] = {1, 1, 1};
inline std::atomic<int> STATUS_SENSOR_TQ4[4] = {1, 1, 1, 1};
inline std::atomic<int> STATUS_SENSOR_TQ9[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};

// Screen refresh flags: entry 1 TQ3, 2 TQ4, 3 TQ9; entries 0, 4 and 5 unused.
inline std::atomic<bool> Atualiza_Equipamento[6] = {true, true, true, true, true, true};

// Entry of Atualiza_Equipamento that belongs to a model code, or -1.
inline constexpr int Indice_Atualiza(int device) {
    return device == EQ_TQ3 ? 1 : device == EQ_TQ4 ? 2 : device == EQ_TQ9 ? 3 : -1;
}

// Seconds after which a screen refresh abandons an unfinished set-point edit.
inline constexpr int TIMER_CHANGE = 2;

inline constexpr char FALHA_SENSOR_TQ[] = "FAL";
inline constexpr char Registro_Falha_TQ[] = "Falha";

inline constexpr char Mensagem_GR1_ON[] = "Ventilação GR1 - On ";
inline constexpr char Mensagem_GR1_OFF[] = "Ventilação GR1 - Off";
inline constexpr char Mensagem_GR2_ON[] = "Ventilação GR2 - On ";
inline constexpr char Mensagem_GR2_OFF[] = "Ventilação GR2 - Off";

// --- queued writes ----------------------------------------------------------
//
// Writers (set-point editing, the simulator, the cloud mode) all go through
// Queue_Write. The poll worker drains with Take_Write and settles each attempt
// with Write_Done or Write_Failed; the read cycle cancels with Cancel_Write.

// Queues a write of the raw value to the slot: write Value, Retry = 3, then a
// new Flag generation (published last), the model's refresh flag and the read
// record's Value. A request for a slot with a pending write replaces its value
// and restarts its retries. Returns false (and does nothing) for a slot outside
// the table. An unknown device raises no refresh flag.
// `copia_leitura` false leaves the read record alone (the TQ9 simulator's
// cleared slider sends 0 to the relay but keeps the value shown).
bool Queue_Write(int slot, int value, int device, bool copia_leitura = true);

// What the worker took from a write record.
struct Write_Pendente {
    int slot = -1;
    std::uint64_t Flag = 0;  // the generation taken; settles only this request
    int Address = 0;
    int Registry = 0;
    int Value = 0;
    int Retry = 0;
};

// Takes the pending write of a slot: loads Flag (acquire), then Value, Address,
// Registry and Retry. Returns false when nothing is pending.
bool Take_Write(int slot, Write_Pendente& out);

// The write was sent: clears Flag and sets Retry to 0, unless a newer value was
// queued meanwhile, which then stays pending with its own retries. Returns true
// when the slot is no longer pending because of this call.
bool Write_Done(const Write_Pendente& w);

// The write failed: while Retry is above 0 it is decremented; at 0 the write is
// given up and Flag cleared. A newer value queued meanwhile is never dropped and
// keeps its retries. Returns true when the write was given up.
bool Write_Failed(const Write_Pendente& w);

// Clears the slot's Flag (the read cycle does this when the slot's read record is
// disabled), retries left or not. Returns true when a pending write was cancelled.
bool Cancel_Write(int slot);

// Uses up one retry of a pending write without an attempt (the serial read cycle
// does this when it breaks off for a pending write). Returns true when Retry was
// above 0 and has been decremented.
bool Use_Write_Retry(int slot);

// True when the slot has a write pending.
bool Write_Pending(int slot);

// The same protocol on a write record of its own (the site collector keeps one
// set per relay); the slot functions above are these on the shared table.
// Enfileira_Escrita stores Value and Retry and publishes a new generation,
// which it returns (never 0): the request's ticket, settled by the calls below.
std::uint64_t Enfileira_Escrita(Write_Registro& r, int value);
bool Take_Write(Write_Registro& r, int slot, Write_Pendente& out);
bool Write_Done(Write_Registro& r, const Write_Pendente& w);
bool Write_Failed(Write_Registro& r, const Write_Pendente& w);
bool Cancel_Write(Write_Registro& r);
