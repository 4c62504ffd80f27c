#include "records/Arquivo_Alarmes.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace tq::records {

namespace {

std::string Hora_Local(double tempo) {
    const std::time_t t = static_cast<std::time_t>(std::floor(tempo));
    std::tm local{};
#ifdef _WIN32
    const bool ok = localtime_s(&local, &t) == 0;
#else
    const bool ok = localtime_r(&t, &local) != nullptr;
#endif
    char texto[32];
    if (!ok || std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return "----------- --:--:--";
    return texto;
}

const char* Modelo(int device) {
    const tq::alarmes::Modelo_Alarmes* m = tq::alarmes::Modelo_Alarmes_De(device);
    return m ? m->modelo : "TQ";
}

}  // namespace

std::string Nome_Alarmes(int device, long long Address) {
    return "Alarmes_" + std::to_string(Address) + "." + Modelo(device);
}

std::string Formata_Linha_Alarme(const tq::alarmes::Evento_Alarme& e) {
    std::string linha = Hora_Local(e.tempo);
    linha += ';';
    linha += Modelo(e.device);
    linha += ';' + std::to_string(e.endereco) + ';' + e.nome + ';';
    if (e.sensor >= 0)
        linha += "S" + std::to_string(e.sensor + 1);
    linha += ';';
    if (e.temperatura && std::isfinite(*e.temperatura)) {
        char t[32];
        std::snprintf(t, sizeof t, "%.1f", *e.temperatura);
        linha += t;
    }
    linha += e.ligado ? ";On" : ";Off";
    linha += FIM_DE_LINHA;
    return linha;
}

Gravador_Alarmes::Gravador_Alarmes() : thread_([this] { Executa(); }) {}

Gravador_Alarmes::~Gravador_Alarmes() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fim_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Gravador_Alarmes::Grava(const tq::alarmes::Evento_Alarme& e) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fila_.emplace_back(Nome_Alarmes(e.device, e.endereco), Formata_Linha_Alarme(e));
    }
    cv_.notify_one();
}

void Gravador_Alarmes::Espera() {
    std::unique_lock<std::mutex> lock(mutex_);
    vazio_.wait(lock, [this] { return fila_.empty() && !ocupado_; });
}

void Gravador_Alarmes::Executa() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return fim_ || !fila_.empty(); });
        if (fila_.empty()) {
            if (fim_)
                return;
            continue;
        }
        auto [arquivo, linha] = std::move(fila_.front());
        fila_.pop_front();
        ocupado_ = true;
        lock.unlock();
        try {
            Acrescenta_Linha(Pasta_Log(), arquivo, linha);
            if (falhando_) {
                falhando_ = false;
                Console_Line("Arquivo de alarmes de volta: " + Texto_Visivel((Pasta_Log() / arquivo).u8string()));
            }
        } catch (const std::exception& e) {
            if (!falhando_) {
                falhando_ = true;
                Console_Line("\x1b[43m Arquivo de alarmes falhou: " + Texto_Visivel(e.what()) + " \x1b[0;0;0m");
            }
        }
        lock.lock();
        ocupado_ = false;
        if (fila_.empty())
            vazio_.notify_all();
    }
}

}  // namespace tq::records
