/*
 * Turns each reading into an appended text line and, for the TQ4 block, into statistics steps.
 * GravaLogDados asks Modelo_Temperatura which model the slot and register belong to, builds
 * folder, file name and text, and hands them to Acrescenta_Linha; GravaLogEvento takes the same
 * path with its own folder and a narrower filter. The base folder is the only state kept here; it
 * is looked up again for each line, so a change applies from the next one.
 */
#include "records/LogArquivos.h"

#include "records/Estatisticas.h"
#include "records/LogLine.h"
#include "registers/Mapa_RS485.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tq::records {

namespace {

// Guards g_base, which can be set on one thread while another builds a path.
std::mutex g_baseMutex;
fs::path g_base;  // empty: parent of the working directory

// Takes the error code as an argument because building the message or closing the file could
// change errno before the throw.
[[noreturn]] void Falha(int err, const std::string& what, const fs::path& file) {
    throw std::system_error(err, std::generic_category(), what + " " + file.string());
}

}  // namespace

void Set_Diretorio_Registros(const fs::path& base) {
    std::lock_guard<std::mutex> lock(g_baseMutex);
    g_base = base;
}

fs::path Get_Diretorio_Registros() {
    {
        // The inner block releases the lock before the file system is asked for the working
        // directory; the return copies g_base while the lock is still held.
        std::lock_guard<std::mutex> lock(g_baseMutex);
        if (!g_base.empty())
            return g_base;
    }
    return fs::current_path().parent_path();
}

fs::path Pasta_Log() { return Get_Diretorio_Registros() / "Log"; }
fs::path Pasta_Evento() { return Get_Diretorio_Registros() / "Event"; }

std::string Nome_Log(int device, long long Address) {
    // A code other than EQ_TQ3 and EQ_TQ4 gets ".TQ9".
    const char* ext = device == EQ_TQ3 ? ".TQ3" : device == EQ_TQ4 ? ".TQ4" : ".TQ9";
    return "LogAddress_" + std::to_string(Address) + ext;
}

std::string Nome_Evento(long long Address) { return "Historico_" + std::to_string(Address) + ".TQ4"; }

int Modelo_Temperatura(int Posicao, int Registry) {
    int device = 0, first = 0, count = 0;
    if (Posicao >= Read_TQ3 && Posicao < Read_TQ4) {
        device = EQ_TQ3, first = Read_TQ3_TEMP_S1, count = 3;
    } else if (Posicao >= Read_TQ4 && Posicao < Read_TQ9) {
        device = EQ_TQ4, first = Read_TQ4_TEMP_S1, count = 4;
    } else if (Posicao >= Read_TQ9) {
        device = EQ_TQ9, first = Read_TQ9_TEMP_S1, count = 9;
    } else {
        return 0;
    }
    // The slot only selects the model; the register is then compared with that model's whole
    // sensor group, so it need not be the register of Posicao itself.
    for (int i = 0; i < count; ++i)
        if (Read_Registro_RS485[static_cast<std::size_t>(first + i)].Registry == Registry)
            return device;
    return 0;
}

void Acrescenta_Linha(const fs::path& folder, const std::string& file, std::string_view line) {
    fs::create_directories(folder);  // throws filesystem_error
    const fs::path path = folder / file;
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"ab");
    if (!f)
        Falha(errno, "cannot open", path);
    const std::size_t n = std::fwrite(line.data(), 1, line.size(), f);
    const int werr = errno;
    const int cerr = std::fclose(f);
    if (n != line.size())
        Falha(werr ? werr : EIO, "cannot write", path);
    if (cerr != 0)
        Falha(errno ? errno : EIO, "cannot close", path);
#else
    // An open interrupted by a signal is tried again; other failures throw.
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        Falha(errno, "cannot open", path);
    // One write() of the whole line: appends of a regular file land whole.
    const char* p = line.data();
    // A write may accept fewer bytes than asked, so the loop continues from the first unwritten
    // byte: 39 bytes with 30 accepted leaves 9 for the next pass.
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, since close may overwrite errno.
            const int err = errno;
            ::close(fd);
            Falha(err, "cannot write", path);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // EINTR is tolerated because the bytes were already accepted by write.
    if (::close(fd) != 0 && errno != EINTR)
        Falha(errno, "cannot close", path);
#endif
}

void GravaLogDados(int Posicao, int Address, int Registry, int Value, double Timestamps) {
    const int device = Modelo_Temperatura(Posicao, Registry);
    if (device != 0)
        Acrescenta_Linha(Pasta_Log(), Nome_Log(device, Address),
                         Formata_Linha_Log(Address, Registry, Value, Timestamps));

    // Statistics of the TQ4 block.
    if (Posicao < Read_TQ4 || Posicao >= Read_TQ9)
        return;
    const int sensor = Sensor_TQ4_Do_Registro(Registry);
    const bool fan =
        Registry == Read_Registro_RS485[Read_TQ4_ST_TAR].Registry && Read_Registro_RS485[Read_TQ4_ST_TAR].Enable.load();
    if (sensor < 0 && !fan)
        return;
    // Computed after the log line is appended: a timestamp Chave_Tempo rejects throws here with
    // the line already in the file, and a failed append leaves the statistics untouched.
    const long long K = Chave_Tempo(Timestamps);
    if (sensor >= 0)
        Passo_Faixa(Tabela_TQ4(sensor), K, Value);
    if (fan) {
        // The two timers share one key but not one state: RESF follows whether Value is nonzero,
        // while TRAFO is stepped as running on each enabled fan-status reading, even when Value is
        // 0.
        Passo_Timer(TIMER_TQ4_RESF, K, Value != 0);
        Passo_Timer(TIMER_TQ4_TRAFO, K, true);
    }
}

void GravaLogEvento(int Posicao, int Address, int Registry, int Value, double Timestamps) {
    if (Posicao < Read_TQ4 || Posicao >= Read_TQ9)
        return;
    if (Sensor_TQ4_Do_Registro(Registry) < 0)
        return;
    Acrescenta_Linha(Pasta_Evento(), Nome_Evento(Address), Formata_Linha_Log(Address, Registry, Value, Timestamps));
}

}  // namespace tq::records
