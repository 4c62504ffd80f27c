// The project's database emulator checked against the npm firebase-server
// (1.1.0 with firebase 8): one REST script run against both, through the
// program's own client, must give the same answers. firebase-server never
// percent-decodes a path, so the script keeps to keys that need no encoding,
// and its REST side refuses POST (400): generated keys are checked through the
// relay emulator's datalogger in the cloud gateway test instead.
//
// The npm packages are installed by this test into a folder of the build tree
// (TQ_NPM_DIR) the first time; without npm or without the registry it skips.

#include "ChildProcess.h"
#include "Rtdb_Emulador.h"
#include "cloud/Cliente_RTDB.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using tq::nuvem::Cliente_RTDB;
using Json = nlohmann::json;

namespace {

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// firebase-server's program, installed with npm when missing; empty (and the
// reason) when it cannot be.
std::string firebaseServer(std::string& porque) {
    const fs::path dir = TQ_NPM_DIR;
    const fs::path programa = dir / "node_modules" / ".bin" / "firebase-server";
    if (fs::exists(programa))
        return programa.string();
    if (std::system("command -v npm >/dev/null 2>&1") != 0) {
        porque = "npm is not installed";
        return {};
    }
    fs::create_directories(dir);
    const std::string cmd = "cd '" + dir.string() +
                            "' && npm install --no-audit --no-fund --save-exact firebase-server@1.1.0 firebase@8 "
                            ">npm-install.log 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(programa)) {
        porque =
            "npm install of firebase-server@1.1.0 firebase@8 failed (see " + (dir / "npm-install.log").string() + ")";
        return {};
    }
    return programa.string();
}

// One step of the script: its name and the call; the answer is what a GET
// returned, or "error" for a refused request.
struct Passo {
    std::string nome;
    std::function<Json(const Cliente_RTDB&)> faz;
};

Json normal(const tq::nuvem::Json& v) { return Json::parse(v.dump()); }

Json tenta(const std::function<Json()>& f) {
    try {
        return f();
    } catch (const tq::nuvem::Erro_Nuvem&) {
        return "error";
    }
}

std::vector<Passo> roteiro() {
    using tq::nuvem::Json;
    auto get = [](std::vector<std::string> c) {
        return [c](const Cliente_RTDB& b) { return tenta([&] { return normal(b.Get(c)); }); };
    };
    return {
        {"get root of empty", get({})},
        {"get missing", get({"nada"})},
        {"put object",
         [](const Cliente_RTDB& b) {
             b.Put({"gw", "status"}, Json{{"TimestampAddress", 1700000000000LL}, {"regs", {{"29", 253}, {"x", 1}}}});
             return normal(b.Get({"gw"}));
         }},
        {"get leaf", get({"gw", "status", "regs", "29"})},
        {"get below a leaf", get({"gw", "status", "regs", "29", "more"})},
        {"put leaf",
         [](const Cliente_RTDB& b) {
             b.Put({"gw", "TimestampEsp"}, 1700000000123LL);
             return normal(b.Get({"gw", "TimestampEsp"}));
         }},
        {"patch merges",
         [](const Cliente_RTDB& b) {
             b.Put({"gw", "write"}, Json{{"outro", 7}});
             b.Patch({"gw", "write"}, Json{{"address", 1}, {"register", 1}, {"res", "new"}, {"valor", 1450}});
             return normal(b.Get({"gw", "write"}));
         }},
        {"patch null deletes a child",
         [](const Cliente_RTDB& b) {
             b.Patch({"gw", "write"}, Json{{"valor", nullptr}, {"res", "pass"}});
             return normal(b.Get({"gw", "write"}));
         }},
        {"put replaces",
         [](const Cliente_RTDB& b) {
             b.Put({"gw", "write"}, Json{{"res", "fail"}});
             return normal(b.Get({"gw", "write"}));
         }},
        {"put null deletes and empties the parent",
         [](const Cliente_RTDB& b) {
             b.Put({"gw", "write", "res"}, nullptr);
             return normal(b.Get({"gw"}));
         }},
        {"put below a leaf replaces the leaf",
         [](const Cliente_RTDB& b) {
             b.Put({"gw", "TimestampEsp", "x"}, 1);
             b.Put({"gw", "log", "r29"}, Json{{"k1", {{"valor", 253}, {"data", 1}}}});
             return normal(b.Get({"gw"}));
         }},
        {"delete",
         [](const Cliente_RTDB& b) {
             b.Delete({"gw", "log"});
             return normal(b.Get({"gw", "log"}));
         }},
        {"delete missing",
         [](const Cliente_RTDB& b) {
             b.Delete({"gw", "nada"});
             return normal(b.Get({"gw"}));
         }},
        {"values of every type",
         [](const Cliente_RTDB& b) {
             b.Put({"t"}, Json{{"i", -5}, {"f", 2.5}, {"s", "texto"}, {"b", true}, {"big", 1700000000000LL}});
             return normal(b.Get({"t"}));
         }},
    };
}

TEST(RtdbCompare, EmulatorAnswersTheScriptAsFirebaseServer) {
    std::string porque;
    const std::string programa = firebaseServer(porque);
    if (programa.empty())
        GTEST_SKIP() << porque;

    const int porta = freePort();
    ChildProcess fs_server({programa, "-p", std::to_string(porta), "-a", "127.0.0.1", "-e"});
    ASSERT_TRUE(fs_server.started()) << fs_server.error();
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts(porta) && std::chrono::steady_clock::now() < fim && fs_server.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(accepts(porta)) << fs_server.output();

    tq::emulador::Rtdb_Emulador emulador;
    ASSERT_TRUE(emulador.Inicia());

    const Cliente_RTDB deles("http://127.0.0.1:" + std::to_string(porta), "");
    const Cliente_RTDB nosso(emulador.Url(), "");
    for (const Passo& p : roteiro()) {
        SCOPED_TRACE(p.nome);
        const Json esperado = tenta([&] { return p.faz(deles); });
        const Json obtido = tenta([&] { return p.faz(nosso); });
        EXPECT_EQ(obtido, esperado) << "firebase-server: " << esperado.dump() << "\nemulator: " << obtido.dump();
    }
    fs_server.terminate(5.0);
}

}  // namespace
