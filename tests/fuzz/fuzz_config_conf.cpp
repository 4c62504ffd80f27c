// Arbitrary bytes as the text of Config.Conf: split into entries and applied
// to a communication object. Nothing may crash, and the entries and the file
// written from the result keep their shape.

#include "comm/Defaut_Setup.h"

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

Supervisorio_Modbus& objeto() {
    static Supervisorio_Modbus* o = [] {
        std::string modelo = (fs::temp_directory_path() / "tq_fuzz_conf_XXXXXX").string();
        if (!mkdtemp(modelo.data()))
            std::abort();
        static std::string pasta = modelo;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(pasta, ec);
        });
        return new Supervisorio_Modbus(modelo);
    }();
    return *o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // the problems of every input are reported on the console; keep it quiet
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    objeto();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string texto(reinterpret_cast<const char*>(data), size);
    const auto linhas = Supervisorio_Modbus::Read_Config_Save(texto);

    std::size_t total = 0;
    for (const auto& l : linhas) {
        if (l.empty() || l.find('\n') != std::string::npos)
            __builtin_trap();
        total += l.size() + 1;
    }
    if (total > size)
        __builtin_trap();

    Supervisorio_Modbus& o = objeto();
    const int problemas = o.Aplica_Config(linhas);
    if (problemas < 0 || (linhas.size() < 25 && problemas == 0))
        __builtin_trap();

    const auto lista = o.List_Setup_Comunicacion();
    if (lista.size() != 28)
        __builtin_trap();
    std::size_t bytes = 0;
    for (const auto& l : lista)
        bytes += l.size();

    // what the object holds now is a valid starting point: the settings stay
    // convertible when read back
    const auto relidas = Supervisorio_Modbus::Read_Config_Save(std::string().append(lista[2]).append(lista[6]));
    if (relidas.size() != 2 || !Converte_Inteiro(relidas[0]) || !Converte_Decimal(relidas[1]))
        __builtin_trap();
    static volatile std::size_t sink;
    sink = bytes + static_cast<std::size_t>(problemas);
    return 0;
}
