#pragma once
// The relay emulator as a Modbus TCP gateway on a free loopback port, driven
// through its control file (the including test target defines
// RELAY_EMULATOR_PATH).

#include "ChildProcess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace coletortest {

class Emulador_Tcp {
public:
    // `reles`: the emulator's --relay list, e.g. "tq4:1,tq9:2"; steady temperatures.
    Emulador_Tcp(const std::filesystem::path& pasta, const std::string& reles) : controle_(pasta / "controle") {
        p_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            RELAY_EMULATOR_PATH, "--tcp", "0", "--relay", reles, "--fixed", "--control", controle_.string()});
        std::string pronto;
        if (p_->waitForLine("relay emulator ready: ", 10.0, &pronto))
            porta = std::atoi(pronto.c_str() + pronto.find("127.0.0.1:") + 10);
    }
    ~Emulador_Tcp() { p_->terminate(5.0); }
    // One control command, carried out before it returns.
    bool Comando(const std::string& c) {
        const std::filesystem::path tmp = controle_.string() + ".tmp";
        std::ofstream(tmp) << c << "\n";
        std::filesystem::rename(tmp, controle_);
        return p_->waitForLine("relay emulator: " + c + " done", 10.0);
    }
    int porta = 0;  // 0: it did not start

private:
    std::filesystem::path controle_;
    std::unique_ptr<ChildProcess> p_;
};

}  // namespace coletortest
