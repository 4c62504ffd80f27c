/*
 * Turns a temperature log into lists of times and values per sensor. Arquivo first compares the
 * memory a reload could need with what is available, then reads in blocks and hands whole lines to
 * Linhas, which passes them one by one to Linha. Linha picks the lines of the model's registers
 * and appends to dados_, which gathers everything fed to the same reader. A line of another
 * register is passed over, while a damaged line of a wanted register ends the whole read.
 */
#include "graphs/Leitor_Log.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "records/LogLine.h"
#include "registers/Equipamentos.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using tq::records::Campos_Linha_Log;
using tq::records::Converte_Inteiro_Log;
using tq::records::Converte_Numero_Log;

// The three accessors below take these rows by index, so the order must stay. The offset shifts
// the TQ9's raw values: 1253 becomes (1253 - 1000) / 10 = 25.3 degrees, while 253 gives the same
// on the other two.
const Modelo_Grafico MODELOS[3] = {
    {EQ_TQ3, "TQ3", 3, 29, Read_TQ3_TEMP_S1, 0, true, "Gráfico Tq3", 640, &Supervisorio_Modbus::Get_Address_TQ3},
    {EQ_TQ4, "TQ4", 4, 29, Read_TQ4_TEMP_S1, 0, true, "Gráfico Tq4", 640, &Supervisorio_Modbus::Get_Address_TQ4},
    {EQ_TQ9, "TQ9", 9, 100, Read_TQ9_TEMP_S1, 1000, false, "Gráfico Tq9", 972, &Supervisorio_Modbus::Get_Address_TQ9},
};

// The token without any occurrence of `letra`; `resto` holds the text when a
// copy is needed (a letter not only in front).
std::string_view Sem_Letra(std::string_view token, char letra, std::string& resto) {
    // The usual case needs no copy: "V253" becomes a view of "253" inside the token itself.
    if (!token.empty() && token.front() == letra)
        token.remove_prefix(1);
    if (token.find(letra) == std::string_view::npos)
        return token;
    // Letters further in are dropped too, so "1V2V" gives "12". The view returned then points into
    // `resto` and holds only until that string changes.
    resto.clear();
    for (char c : token)
        if (c != letra)
            resto.push_back(c);
    return resto;
}

// "A1  ,R29 ,V0    ,T0                 " and a line feed: the shortest line the
// log writer writes.
constexpr std::uint64_t BYTES_POR_LINHA = 38;
// A stored point: its record, its time and value lists, and the curve's copy.
constexpr std::uint64_t BYTES_POR_PONTO = sizeof(Registro_Log) + 2 * sizeof(double) + 2 * sizeof(double);
// Size of one read, 1 MiB, and also the longest piece of a line that is kept.
constexpr std::size_t BLOCO = 1 << 20;

std::optional<std::uint64_t> Memoria_Da_Plataforma() {
#ifdef _WIN32
    MEMORYSTATUSEX estado{};
    estado.dwLength = sizeof(estado);
    if (!GlobalMemoryStatusEx(&estado))
        return std::nullopt;
    // The smaller of the two counts, since a process can run out of address space while physical
    // memory is still free.
    return std::min<std::uint64_t>(estado.ullAvailPhys, estado.ullAvailVirtual);
#else
    // What the kernel counts as available without swapping, cache included.
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char linha[128];
        unsigned long long kb = 0;
        bool achou = false;
        // Reads line by line until the label matches; sscanf returns 1 only when both the label
        // and its number were found.
        while (!achou && std::fgets(linha, sizeof linha, f))
            achou = std::sscanf(linha, "MemAvailable: %llu kB", &kb) == 1;
        std::fclose(f);
        if (achou)
            return static_cast<std::uint64_t>(kb) * 1024;
    }
    // Reached when the file cannot be opened or lacks that line. Free pages leave out the cache,
    // so this is a lower figure.
    const long paginas = ::sysconf(_SC_AVPHYS_PAGES);
    const long pagina = ::sysconf(_SC_PAGESIZE);
    if (paginas <= 0 || pagina <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(paginas) * static_cast<std::uint64_t>(pagina);
#endif
}

// One replaceable measure for the whole process, set to the platform's at the first use.
Memoria_Disponivel_Fn& Medida_Memoria() {
    static Memoria_Disponivel_Fn medida = &Memoria_Da_Plataforma;
    return medida;
}

// Adds half a megabyte before the shift, so it rounds to the nearest: 1.5 MB is shown as 2 MB.
std::string Megas(std::uint64_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MB"; }

}  // namespace

Memoria_Disponivel_Fn Troca_Memoria_Disponivel(Memoria_Disponivel_Fn medida) {
    Memoria_Disponivel_Fn antes = std::move(Medida_Memoria());
    // An empty function puts the platform's measure back, so the stored one can always be called.
    Medida_Memoria() = medida ? std::move(medida) : Memoria_Disponivel_Fn(&Memoria_Da_Plataforma);
    return antes;
}

std::optional<std::uint64_t> Memoria_Disponivel() { return Medida_Memoria()(); }

std::uint64_t Memoria_Recarga(std::uint64_t tamanho_arquivo) {
    // With the usual 16-byte record a point takes 48 bytes: a file of 3800 bytes counts as 3800 /
    // 38 + 1 = 101 points, or 4848 bytes plus the block. The extra point covers a rest shorter
    // than a full line.
    return (tamanho_arquivo / BYTES_POR_LINHA + 1) * BYTES_POR_PONTO + BLOCO;
}

const Modelo_Grafico& Modelo_Grafico_TQ3() { return MODELOS[0]; }
const Modelo_Grafico& Modelo_Grafico_TQ4() { return MODELOS[1]; }
const Modelo_Grafico& Modelo_Grafico_TQ9() { return MODELOS[2]; }
const Modelo_Grafico* Modelo_Grafico_Do(int Device) {
    for (const Modelo_Grafico& m : MODELOS)
        if (m.Device == Device)
            return &m;
    return nullptr;
}

// Each list counts as ordered until a line proves otherwise, so an empty one is ordered too.
Leitor_Log::Leitor_Log(const Modelo_Grafico& modelo) : modelo_(modelo) { dados_.ordenado.fill(true); }

// True means "go on", for a stored line as well as for one passed over. Nothing is appended until
// the value and the time have converted, so a failing line leaves no half point.
bool Leitor_Log::Linha(std::string_view linha) {
    std::string_view campos[4];
    const std::size_t n = Campos_Linha_Log(linha, campos, 4);
    if (n < 2)
        return true;

    // The key exactly as written: "R" and the register number, no sign, no
    // leading zero.
    const std::string_view chave = campos[1];
    // At most five digits are let through, so the number below cannot overflow an int.
    if (chave.size() < 2 || chave.size() > 6 || chave[0] != 'R' || chave[1] == '0')
        return true;
    int registro = 0;
    for (std::size_t i = 1; i < chave.size(); ++i) {
        if (chave[i] < '0' || chave[i] > '9')
            return true;
        registro = registro * 10 + (chave[i] - '0');
    }
    // Zero-based place of the sensor: on the TQ4, R31 gives 31 - 29 = 2, the third sensor, and R33
    // gives 4 and is passed over.
    const int sensor = registro - modelo_.primeiro_registro;
    if (sensor < 0 || sensor >= modelo_.sensores)
        return true;

    // Checked only after the register, so a cut line of some other register does not fail the
    // read.
    if (n < 4)
        return false;
    std::string copia;
    Registro_Log r{-1, 0, 0};
    int endereco = 0;
    // An address that does not convert leaves -1 and the line is still used; a bad value or time
    // rejects it. The three conversions share `copia`, so each result is used before the next call
    // overwrites it.
    if (Converte_Inteiro_Log(Sem_Letra(campos[0], 'A', copia), endereco))
        r.Address = endereco;
    if (!Converte_Inteiro_Log(Sem_Letra(campos[2], 'V', copia), r.Value))
        return false;
    if (!Converte_Numero_Log(Sem_Letra(campos[3], 'T', copia), r.TimeStamp))
        return false;

    auto& tempos = dados_.tempos[sensor];
    // Equal times keep the list ordered. One step back clears the flag for good, but the point is
    // still stored in its place in the file.
    if (!tempos.isEmpty() && r.TimeStamp < tempos.constLast())
        dados_.ordenado[sensor] = false;
    // The three lists grow together, so one index means the same point in all of them.
    dados_.registros[sensor].push_back(r);
    tempos.append(r.TimeStamp);
    dados_.valores[sensor].append(Graus(modelo_, r.Value));
    return true;
}

bool Leitor_Log::Linhas(std::string_view texto) {
    while (!texto.empty()) {
        const std::size_t fim = texto.find('\n');
        // What remains has no line end and counts as a line. Text that ends in a line feed leaves
        // nothing over, so no extra empty line is parsed.
        if (fim == std::string_view::npos)
            return Linha(texto);
        if (!Linha(texto.substr(0, fim)))
            return false;
        texto.remove_prefix(fim + 1);
    }
    return true;
}

bool Leitor_Log::Arquivo(const std::filesystem::path& caminho) {
    if (caminho.empty())
        return false;
#ifdef _WIN32
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(_wfopen(caminho.c_str(), L"rb"), &std::fclose);
#else
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(caminho.c_str(), "rb"), &std::fclose);
#endif
    if (!f)
        return false;
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(caminho, ec);
    // If the size cannot be told, the check and the reservation are both skipped and the file is
    // read all the same.
    if (!ec) {
        // Refused before anything is read: an allocation that outgrows the
        // memory ends the program, or has the system end it.
        const std::uint64_t precisa = Memoria_Recarga(tamanho);
        const auto livre = Memoria_Disponivel();
        // Unknown memory does not stop the reload; only a known shortage does.
        if (livre && precisa > *livre) {
            Console_Line("Log não carregado: " + Texto_Visivel(caminho.u8string()) + " tem " + Megas(tamanho) +
                         "; a recarga precisaria de " + Megas(precisa) + " e há " + Megas(*livre) + " livres");
            return false;
        }
        // A first guess of the number of lines of each sensor spares most of
        // the vectors' regrowth.
        const std::uint64_t linhas = tamanho / BYTES_POR_LINHA / static_cast<unsigned>(modelo_.sensores) + 16;
        // Capped at 2^30 before the cast, so a huge file cannot give a negative count.
        const int estimativa = static_cast<int>(std::min<std::uint64_t>(linhas, 1u << 30));
        for (int s = 0; s < modelo_.sensores; ++s) {
            dados_.registros[s].reserve(static_cast<std::size_t>(estimativa));
            dados_.tempos[s].reserve(estimativa);
            dados_.valores[s].reserve(estimativa);
        }
    }

    std::string buffer(BLOCO, '\0');
    std::size_t guardado = 0;  // start of a line cut by the end of the last block
    bool pulando = false;      // inside the rest of a line longer than a block
    for (;;) {
        // The buffer is full without a line end. It must be emptied here: a read of zero bytes
        // would look like the end of the file.
        if (guardado == buffer.size()) {
            if (!Linha(std::string_view(buffer.data(), guardado)))
                return false;
            guardado = 0;
            pulando = true;
        }
        const std::size_t lidos = std::fread(&buffer[guardado], 1, buffer.size() - guardado, f.get());
        if (lidos == 0) {
            // A read of nothing means either an error or the end. At the end, the kept piece is
            // the last line, unless it belongs to a line being skipped.
            if (std::ferror(f.get()))
                return false;
            return pulando || Linhas(std::string_view(buffer.data(), guardado));
        }
        std::string_view texto(buffer.data(), guardado + lidos);
        if (pulando) {
            const std::size_t fim = texto.find('\n');
            if (fim == std::string_view::npos)
                continue;  // guardado stays 0: the block is reused
            pulando = false;
            texto.remove_prefix(fim + 1);
        }
        const std::size_t ultimo = texto.rfind('\n');
        if (ultimo == std::string_view::npos) {
            // Moves the unfinished line to the front, where the next read continues it. After a
            // skipped line the text starts inside the buffer, so source and target may overlap.
            std::memmove(&buffer[0], texto.data(), texto.size());
            guardado = texto.size();
            continue;
        }
        if (!Linhas(texto.substr(0, ultimo + 1)))
            return false;
        // Keeps what follows the last line feed: a block ending in "\nA1,R2" carries 5 bytes over
        // to the next read.
        guardado = texto.size() - (ultimo + 1);
        std::memmove(&buffer[0], texto.data() + ultimo + 1, guardado);
    }
}
