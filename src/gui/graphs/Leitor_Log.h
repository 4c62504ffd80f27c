#pragma once
// Reading a temperature log for the log plot: the lines of one model's sensor
// registers, per sensor, in file order. Widget-free.

#include <QVector>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class Supervisorio_Modbus;

// What tells the three models' graphs apart.
struct Modelo_Grafico {
    int Device;             // EQ_TQ3, EQ_TQ4, EQ_TQ9
    const char* nome;       // "TQ4"
    int sensores;           // 3, 4, 9
    int primeiro_registro;  // register key of sensor 1 without its "R": 29 or 100
    int primeiro_slot;      // read-table slot of sensor 1's temperature
    int deslocamento;       // raw value of 0 °C: 0, or 1000 on the TQ9
    bool carrega_ao_abrir;  // the window loads the log when it opens
    const char* titulo;     // window title
    int largura;            // initial window width
    int (Supervisorio_Modbus::*Get_Address)() const;
};

inline constexpr int MAX_SENSORES_GRAFICO = 9;

const Modelo_Grafico& Modelo_Grafico_TQ3();
const Modelo_Grafico& Modelo_Grafico_TQ4();
const Modelo_Grafico& Modelo_Grafico_TQ9();
// nullptr for a code that is no model.
const Modelo_Grafico* Modelo_Grafico_Do(int Device);

// Degrees Celsius of a raw temperature of the model.
inline double Graus(const Modelo_Grafico& m, int raw) { return (raw - m.deslocamento) / 10.0; }

// One selected log line. The register is the key of the list that holds it.
struct Registro_Log {
    int Address;  // the first field without its "A"; -1 when that is no integer
    int Value;    // raw register value
    double TimeStamp;
};

struct Dados_Log {
    std::array<std::vector<Registro_Log>, MAX_SENSORES_GRAFICO> registros;
    std::array<QVector<double>, MAX_SENSORES_GRAFICO> tempos;   // seconds since the epoch
    std::array<QVector<double>, MAX_SENSORES_GRAFICO> valores;  // degrees Celsius
    std::array<bool, MAX_SENSORES_GRAFICO> ordenado{};          // times never go back
};

// Memory that a reload may still take, in bytes; nothing when the platform does
// not tell. The platform's measure unless a test put in its own; the previous
// one is returned.
using Memoria_Disponivel_Fn = std::function<std::optional<std::uint64_t>()>;
Memoria_Disponivel_Fn Troca_Memoria_Disponivel(Memoria_Disponivel_Fn medida);
std::optional<std::uint64_t> Memoria_Disponivel();
// The most a reload of a file of this size takes: every line a stored point of
// the shortest line the log writer writes, plus the read block.
std::uint64_t Memoria_Recarga(std::uint64_t tamanho_arquivo);

// Parses a log held in memory (any line ends). False, with `dados` in an
// unspecified state, when a selected line has a field that does not convert or
// fewer than four fields.
class Leitor_Log {
public:
    explicit Leitor_Log(const Modelo_Grafico& modelo);
    // Feeds whole lines; the text may end without a line end (taken as a line).
    bool Linhas(std::string_view texto);
    // Reads a file in large blocks. False when it cannot be opened or read, or
    // when a line fails; also, with one console line, when the reload would
    // need more memory than there is. A line longer than a block is no log
    // line: its first block counts as the line, the rest is skipped.
    bool Arquivo(const std::filesystem::path& caminho);
    Dados_Log& Dados() { return dados_; }

private:
    bool Linha(std::string_view linha);

    const Modelo_Grafico& modelo_;
    Dados_Log dados_;
};
