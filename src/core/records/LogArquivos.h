#pragma once
// Temperature log files and the TQ4 event file.
//
// Folders: "Log" and "Event" under the base folder, by default the parent of
// the working directory; created with their parents when missing. Each line is
// one open (append), one write of the whole line and one close, so a reader
// sees whole lines only (apart from the one being written) and nothing stays open.
// A failure to create, open or write throws std::system_error (a
// std::filesystem::filesystem_error for the folder).

#include <filesystem>
#include <string>
#include <string_view>

namespace tq::records {

// Base folder of "Log" and "Event". An empty path returns to the default, the
// parent of the current working directory (taken at each write). Thread-safe.
void Set_Diretorio_Registros(const std::filesystem::path& base);
std::filesystem::path Get_Diretorio_Registros();

std::filesystem::path Pasta_Log();     // <base>/Log
std::filesystem::path Pasta_Evento();  // <base>/Event

// "LogAddress_{Address}.TQ3" / ".TQ4" / ".TQ9" by model code (EQ_TQ3, EQ_TQ4,
// EQ_TQ9) and "Historico_{Address}.TQ4".
std::string Nome_Log(int device, long long Address);
std::string Nome_Evento(long long Address);

// Model code (EQ_TQ3, EQ_TQ4, EQ_TQ9) when the slot lies in that model's block
// and the register is one of that model's temperature registers, else 0.
int Modelo_Temperatura(int Posicao, int Registry);

// Appends one whole line (already ending in its line end) to the file, creating
// the folder first. Throws std::system_error on failure.
void Acrescenta_Linha(const std::filesystem::path& folder, const std::string& file, std::string_view line);

// Log line of a reading to its model's log when it is a temperature of its
// model; then, for the TQ4 block, the band step of the sensor's table and the
// fan and transformer timers on the fan-status register (only while that slot
// is enabled). Called by the serial read cycle for every value read.
void GravaLogDados(int Posicao, int Address, int Registry, int Value, double Timestamps);

// Event line of a new TQ4 temperature extreme to "Historico_{Address}.TQ4";
// nothing for other slots or registers.
void GravaLogEvento(int Posicao, int Address, int Registry, int Value, double Timestamps);

}  // namespace tq::records
