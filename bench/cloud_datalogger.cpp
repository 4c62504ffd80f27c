// Reading a big datalogger: the gateway's history of one reading a minute for
// 70 days, 100 000 entries under one register node (about 5.8 MB), turned into
// log lines and written as the cloud log file, against parsing the same bytes
// into the plain JSON tree (keys in a std::map), in alternating rounds.
//
//   cloud_datalogger [entries, default 100000] [rounds, default 9]
#include "BenchRatio.h"
#include "cloud/Acesso_Firebase.h"
#include "cloud/Leitor_Datalogger.h"
#include "comm/Defaut_Setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Time of entry 0; each later entry adds 60000 ms, so entry 1 carries 1700000060000.
constexpr long long T0 = 1700000000000LL;  // ms

// Keys as the database makes them: 20 characters, ordered by time.
std::string Chave(long long i) {
    // The 64 characters stand in ascending ASCII order, so comparing two keys as text gives the
    // same order as comparing their indices.
    static const char alfabeto[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    std::string k(20, '-');
    // Base-64 digits are filled in from the right: i = 100 puts 100 % 64 = 36 ('Z') at position
    // 19, then 1 ('0') at 18. Stopping at position 2 leaves the two leading characters alone.
    for (int p = 19; p >= 2 && i > 0; --p, i /= 64)
        k[static_cast<std::size_t>(p)] = alfabeto[i % 64];
    k[1] = 'N';
    return k;
}

std::string Corpo(long long entradas) {
    std::string s = "{\"register: 29\":{";
    // An entry with its comma takes 58 bytes at the default size, so 60 apiece spares the string
    // from growing in the loop.
    s.reserve(static_cast<std::size_t>(entradas) * 60 + 32);
    for (long long i = 0; i < entradas; ++i) {
        if (i)
            s += ',';
        // Values run from 200 to 599 and start over at i = 400, which keeps them at three digits.
        s += '"' + Chave(i) + "\":{\"data\":" + std::to_string(T0 + i * 60000) +
             ",\"valor\":" + std::to_string(200 + i % 400) + '}';
    }
    return s + "}}";
}

double Agora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long long entradas = argc > 1 ? std::atoll(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    // Text that is not a number is read as 0 and ends here too.
    if (entradas < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: cloud_datalogger [entries >= 1] [rounds >= 1]\n");
        return 2;
    }
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char modelo[] = "/tmp/tq_bench_datalogger_XXXXXX";
    if (!mkdtemp(modelo)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path base = modelo;
    // Kept outside the block, whose end destroys link and acesso before the directory is removed.
    int resultado = 1;
    {
        Supervisorio_Modbus link(base);
        link.FirebaseAddress = 1;
        tq::nuvem::Acesso_Firebase acesso(link);
        const std::string corpo = Corpo(entradas);
        const fs::path arquivo = link.Get_Path_Log() / "LogAddress_1_Firebase.TQ";
        std::printf("datalogger of %lld entries, %.2f MB\n", entradas, corpo.size() / 1e6);

        const auto nosso = [&] {
            const double t = Agora();
            tq::nuvem::Datalogger_Lido d = tq::nuvem::Le_Datalogger(corpo, acesso.limites.profundidade_max);
            // Counted before the move below empties the list.
            const long long linhas = static_cast<long long>(d.linhas.size());
            link.Lista_Log_Firebase = std::move(d.linhas);
            if (!acesso.Write_Log_Firebase())
                std::exit(1);
            return Lado_Rodada{Agora() - t, linhas};
        };
        // The time is taken before arvore is destroyed, so freeing the tree is not counted.
        const auto deles = [&] {
            const double t = Agora();
            const nlohmann::json arvore = nlohmann::json::parse(corpo);
            long long n = 0;
            for (const auto& reg : arvore)
                n += static_cast<long long>(reg.size());
            return Lado_Rodada{Agora() - t, n};
        };
        const Rodadas r = Rodadas_Alternadas(rounds, nosso, deles);
        std::printf("ours (read and write the log): %.1f ms a round; plain JSON tree: %.1f ms a round\n",
                    r.nossos / rounds * 1e3, r.deles / rounds * 1e3);
        // This overload of file_size throws if the log file does not exist.
        std::printf("cloud log %.2f MB\n", static_cast<double>(fs::file_size(arquivo)) / 1e6);
        resultado = Imprime_Razao(r) ? 0 : 1;
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    return resultado;
}
