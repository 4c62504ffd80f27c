// Arbitrary bytes as a file of the collector's on-disk MQTT queue: never a
// crash; every message read back is one the queue could have written; the
// queue goes on after whatever it found, and reads the same again.

#include "coletor/Fila_Disco.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using tq::coletor::Fila_Disco;

namespace {

// The run's folder, memory-backed when the system has one (the queue flushes
// files when it closes them), removed when the run ends.
struct Pasta_Execucao {
    fs::path caminho;
    Pasta_Execucao() {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string modelo = (base / "tq_fuzz_fila_XXXXXX").string();
        if (!::mkdtemp(modelo.data()))
            std::abort();
        caminho = modelo;
    }
    ~Pasta_Execucao() {
        std::error_code ec;
        fs::remove_all(caminho, ec);
    }
};

const fs::path& Pasta() {
    static const Pasta_Execucao p;
    return p.caminho;
}

bool Iguais(const std::vector<std::pair<std::uint64_t, tq::coletor::Mensagem_Mqtt>>& a,
            const std::vector<std::pair<std::uint64_t, tq::coletor::Mensagem_Mqtt>>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || a[i].second.topico != b[i].second.topico ||
            a[i].second.carga != b[i].second.carga || a[i].second.qos != b[i].second.qos ||
            a[i].second.retida != b[i].second.retida || a[i].second.evento != b[i].second.evento)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path pasta = Pasta() / "q";
    fs::remove_all(pasta);
    fs::create_directories(pasta);
    std::ofstream(pasta / "segmento-000000000001.fila", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::vector<std::pair<std::uint64_t, tq::coletor::Mensagem_Mqtt>> lidas;
    {
        std::string erro;
        auto f = Fila_Disco::Abre(pasta, 1u << 20, &erro);
        if (!f)
            std::abort();
        lidas = f->Proximas(size + 1);
        if (lidas.size() != f->Tamanho())
            std::abort();
        std::uint64_t anterior = 0;
        for (std::size_t i = 0; i < lidas.size(); ++i) {
            const auto& [id, m] = lidas[i];
            if (id <= anterior || m.qos < 0 || m.qos > 2)
                std::abort();
            anterior = id;
            for (std::size_t j = 0; j < i; ++j)  // one state per topic
                if (!m.evento && !lidas[j].second.evento && lidas[j].second.topico == m.topico)
                    std::abort();
        }
        if (!f->Acrescenta({"t", "after", 1, false, true}))
            std::abort();
    }
    std::string erro;
    auto f = Fila_Disco::Abre(pasta, 1u << 20, &erro);
    if (!f)
        std::abort();
    auto de_novo = f->Proximas(size + 2);
    if (de_novo.empty() || de_novo.back().second.carga != "after" ||
        (!lidas.empty() && de_novo.back().first <= lidas.back().first))
        std::abort();
    de_novo.pop_back();
    if (!Iguais(lidas, de_novo))
        std::abort();
    return 0;
}
