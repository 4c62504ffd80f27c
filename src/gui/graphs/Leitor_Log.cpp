#include "graphs/Leitor_Log.h"

#include "comm/Defaut_Setup.h"
#include "records/LogLine.h"
#include "registers/Equipamentos.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using tq::records::Campos_Linha_Log;
using tq::records::Converte_Inteiro_Log;
using tq::records::Converte_Numero_Log;

const Modelo_Grafico MODELOS[3] = {
    {EQ_TQ3, "TQ3", 3, 29, Read_TQ3_TEMP_S1, 0, true, "Gráfico Tq3", 640, &Supervisorio_Modbus::Get_Address_TQ3},
    {EQ_TQ4, "TQ4", 4, 29, Read_TQ4_TEMP_S1, 0, true, "Gráfico Tq4", 640, &Supervisorio_Modbus::Get_Address_TQ4},
    {EQ_TQ9, "TQ9", 9, 100, Read_TQ9_TEMP_S1, 1000, false, "Gráfico Tq9", 972, &Supervisorio_Modbus::Get_Address_TQ9},
};

// The token without any occurrence of `letra`; `resto` holds the text when a
// copy is needed (a letter not only in front).
std::string_view Sem_Letra(std::string_view token, char letra, std::string& resto) {
    if (!token.empty() && token.front() == letra)
        token.remove_prefix(1);
    if (token.find(letra) == std::string_view::npos)
        return token;
    resto.clear();
    for (char c : token)
        if (c != letra)
            resto.push_back(c);
    return resto;
}

}  // namespace

const Modelo_Grafico& Modelo_Grafico_TQ3() { return MODELOS[0]; }
const Modelo_Grafico& Modelo_Grafico_TQ4() { return MODELOS[1]; }
const Modelo_Grafico& Modelo_Grafico_TQ9() { return MODELOS[2]; }
const Modelo_Grafico* Modelo_Grafico_Do(int Device) {
    for (const Modelo_Grafico& m : MODELOS)
        if (m.Device == Device)
            return &m;
    return nullptr;
}

Leitor_Log::Leitor_Log(const Modelo_Grafico& modelo) : modelo_(modelo) { dados_.ordenado.fill(true); }

bool Leitor_Log::Linha(std::string_view linha) {
    std::string_view campos[4];
    const std::size_t n = Campos_Linha_Log(linha, campos, 4);
    if (n < 2)
        return true;

    // The key exactly as written: "R" and the register number, no sign, no
    // leading zero.
    const std::string_view chave = campos[1];
    if (chave.size() < 2 || chave.size() > 6 || chave[0] != 'R' || chave[1] == '0')
        return true;
    int registro = 0;
    for (std::size_t i = 1; i < chave.size(); ++i) {
        if (chave[i] < '0' || chave[i] > '9')
            return true;
        registro = registro * 10 + (chave[i] - '0');
    }
    const int sensor = registro - modelo_.primeiro_registro;
    if (sensor < 0 || sensor >= modelo_.sensores)
        return true;

    if (n < 4)
        return false;
    std::string copia;
    Registro_Log r{-1, 0, 0};
    int endereco = 0;
    if (Converte_Inteiro_Log(Sem_Letra(campos[0], 'A', copia), endereco))
        r.Address = endereco;
    if (!Converte_Inteiro_Log(Sem_Letra(campos[2], 'V', copia), r.Value))
        return false;
    if (!Converte_Numero_Log(Sem_Letra(campos[3], 'T', copia), r.TimeStamp))
        return false;

    auto& tempos = dados_.tempos[sensor];
    if (!tempos.isEmpty() && r.TimeStamp < tempos.constLast())
        dados_.ordenado[sensor] = false;
    dados_.registros[sensor].push_back(r);
    tempos.append(r.TimeStamp);
    dados_.valores[sensor].append(Graus(modelo_, r.Value));
    return true;
}

bool Leitor_Log::Linhas(std::string_view texto) {
    while (!texto.empty()) {
        const std::size_t fim = texto.find('\n');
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
    // A first guess of the number of lines of each sensor spares most of the
    // vectors' regrowth.
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(caminho, ec);
    if (!ec) {
        const int estimativa = static_cast<int>(tamanho / 38 / static_cast<unsigned>(modelo_.sensores) + 16);
        for (int s = 0; s < modelo_.sensores; ++s) {
            dados_.registros[s].reserve(static_cast<std::size_t>(estimativa));
            dados_.tempos[s].reserve(estimativa);
            dados_.valores[s].reserve(estimativa);
        }
    }

    constexpr std::size_t BLOCO = 1 << 20;
    std::string buffer(BLOCO, '\0');
    std::size_t guardado = 0;  // start of a line cut by the end of the last block
    for (;;) {
        if (guardado == buffer.size())
            buffer.resize(buffer.size() * 2);  // a line longer than a block
        const std::size_t lidos = std::fread(&buffer[guardado], 1, buffer.size() - guardado, f.get());
        if (lidos == 0) {
            if (std::ferror(f.get()))
                return false;
            return Linhas(std::string_view(buffer.data(), guardado));
        }
        const std::string_view texto(buffer.data(), guardado + lidos);
        const std::size_t ultimo = texto.rfind('\n');
        if (ultimo == std::string_view::npos) {
            guardado += lidos;
            continue;
        }
        if (!Linhas(texto.substr(0, ultimo + 1)))
            return false;
        guardado = texto.size() - (ultimo + 1);
        std::memmove(&buffer[0], buffer.data() + ultimo + 1, guardado);
    }
}
