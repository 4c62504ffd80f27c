#pragma once
// Fixture of the poll-engine tests: a communication object in a temporary
// working directory, the register table back at its start state, link pauses
// scaled down, and a scan run on a thread of its own.

#include "comm/Defaut_Setup.h"
#include "poll/PollEngine.h"
#include "records/Estatisticas.h"
#include "records/LogArquivos.h"
#include "registers/Equipamentos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace polltest {

namespace fs = std::filesystem;

// Polls `pred` every 5 ms for at most `seconds`; true once it holds.
inline bool waitUntil(const std::function<bool()>& pred, double seconds = 20.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// Captures stdout until text() is called; a test that stops early (a failed
// ASSERT) gets what was captured on stderr instead of losing the rest of the run.
class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    ~StdoutCapture() {
        if (active_)
            std::cerr << testing::internal::GetCapturedStdout();
    }
    std::string text() {
        active_ = false;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool active_ = true;
};

inline std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Register table, counters and statistics as a fresh program has them.
inline void resetSharedState() {
    Inicializa_Mapa_Registros();
    Configura_Valores_Iniciais();
    Configura_Endereco_Equipamento();
    Desabilita_leitura_TQ3(false);
    Desabilita_leitura_TQ4(false);
    Desabilita_leitura_TQ9(false);
    for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n) {
        Cancel_Write(n);
        Write_Registro_RS485[n].Retry = 3;
        Read_Registro_RS485[n].Maxima = 0;
        Read_Registro_RS485[n].Minima = 2000;
        Read_Registro_RS485[n].Timestamp_Max = 0.0;
        Read_Registro_RS485[n].Timestamp_Min = 0.0;
    }
    for (auto* c : {&Msg_TQ3_TX, &Msg_TQ3_RX, &Msg_TQ3_Error, &Msg_TQ4_TX, &Msg_TQ4_RX, &Msg_TQ4_Error, &Msg_TQ9_TX,
                    &Msg_TQ9_RX, &Msg_TQ9_Error})
        *c = 0;
    for (auto& f : Atualiza_Equipamento)
        f = false;
    for (int s = 0; s < 4; ++s)
        tq::records::Tabela_TQ4(s).Zera();
}

class PollFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root = fs::temp_directory_path() / ("tq-poll-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(root / "work");
        Set_Escala_Pausas(0.01);
        tq::records::Set_Diretorio_Registros(root);  // parent of the working directory
        resetSharedState();
        link = std::make_unique<Supervisorio_Modbus>(root / "work");
        engine = std::make_unique<PollEngine>(*link);
    }

    void TearDown() override {
        stopScan();
        engine.reset();
        link.reset();
        Set_Escala_Pausas(1.0);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void startScan() {
        engine->Scan_Equipamento(true);
        worker = std::thread([this] {
            try {
                engine->execute_this_fn();
            } catch (const std::exception& e) {
                workerError = e.what();
            }
        });
    }

    void stopScan() {
        if (engine)
            engine->Scan_Equipamento(false);
        if (worker.joinable())
            worker.join();
    }

    fs::path root;
    std::unique_ptr<Supervisorio_Modbus> link;
    std::unique_ptr<PollEngine> engine;
    std::thread worker;
    std::string workerError;
};

}  // namespace polltest
