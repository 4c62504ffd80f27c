// The tq-coletor program's on-disk queue with a real Mosquitto and the relay
// emulator: a damaged record in the middle of a queue file loses only itself;
// a cache_dir that cannot be used (a file in its path, a full disk) never
// stops polling and publishing; seq rises across a clean restart; and
// --check says when log_dir or cache_dir cannot be made or written.

#include "BrokerMosquitto.h"
#include "ChildProcess.h"
#include "ColetorTestSupport.h"
#include "EmuladorTcp.h"

#include "coletor/Fila_Disco.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

using namespace coletortest;
using Json = nlohmann::json;

namespace {

fs::path Configuracao(const fs::path& pasta, int porta_emulador, int porta_broker, const fs::path& cache,
                      const fs::path& log) {
    std::ostringstream s;
    s << "[site]\nname = \"teste\"\nlog_dir = \"" << log.string() << "\"\n\n"
      << "[[line]]\nname = \"gw\"\nmode = \"tcp\"\nhost = \"127.0.0.1\"\nport = " << porta_emulador
      << "\npoll_ms = 50\n\n[[relay]]\nname = \"trafo-1\"\nmodel = \"TQ4\"\nline = \"gw\"\nunit = 1\n\n"
      << "[mqtt]\nurl = \"mqtt://127.0.0.1:" << porta_broker << "\"\nclient_id = \"tq-coletor-fila\"\n"
      << "cache_dir = \"" << cache.string() << "\"\nstate_interval_s = 1\n";
    const fs::path cfg = pasta / "coletor.toml";
    std::ofstream(cfg) << s.str();
    return cfg;
}

std::vector<std::uint64_t> Seqs(const std::vector<std::string>& cargas) {
    std::vector<std::uint64_t> r;
    for (const auto& c : cargas)
        r.push_back(Json::parse(c, nullptr, false).value("seq", 0ull));
    return r;
}

std::string Le(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

// A queue left by an earlier run with a bit flipped in record 10 of 82: the
// other 81 reach a subscriber, in order; one line says what was skipped; the
// damaged file is kept aside.
TEST(ColetorFilaService, ADamagedRecordInTheQueueLosesOnlyItself) {
    Pasta pasta;
    BrokerMosquitto broker(pasta.caminho, {});
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Emulador_Tcp emulador(pasta.caminho, "tq4:1");
    ASSERT_NE(emulador.porta, 0);
    const fs::path cache = pasta.caminho / "cache";
    std::vector<std::string> deixadas;
    std::vector<std::uint64_t> fins;
    {
        std::string erro;
        auto f = tq::coletor::Fila_Disco::Abre(cache, 256u << 20, &erro);
        ASSERT_TRUE(f) << erro;
        for (int i = 0; i < 82; ++i) {
            deixadas.push_back("{\"seq\":" + std::to_string(i + 1) + ",\"kind\":\"alarm\",\"on\":true}");
            ASSERT_TRUE(f->Acrescenta({"tq/teste/earlier/event", deixadas.back(), 1, false, true}));
            fins.push_back(f->Bytes());
        }
    }
    fs::path seg;
    for (const auto& e : fs::directory_iterator(cache))
        if (e.path().extension() == ".fila")
            seg = e.path();
    ASSERT_FALSE(seg.empty());
    std::string bytes = Le(seg);
    bytes[fins[9] + 30] ^= 0x10;
    std::ofstream(seg, std::ios::binary | std::ios::trunc) << bytes;
    deixadas.erase(deixadas.begin() + 10);

    AssinanteMosquitto sub(broker.porta(), "tq/teste/earlier/event");
    ASSERT_TRUE(sub.ok()) << sub.Saida();
    const fs::path cfg = Configuracao(pasta.caminho, emulador.porta, broker.porta(), cache, pasta.caminho / "log");
    ChildProcess coletor({TQ_COLETOR_PATH, cfg.string()}, {pasta.caminho.string(), (pasta.caminho / "c.txt").string(), {}});
    ASSERT_TRUE(Espera([&] { return sub.Cargas("tq/teste/earlier/event").size() >= deixadas.size(); }, 30))
        << sub.Saida() << coletor.output();
    EXPECT_EQ(sub.Cargas("tq/teste/earlier/event"), deixadas);
    std::istringstream saida(coletor.output());
    int linhas = 0;
    for (std::string l; std::getline(saida, l);)
        linhas += l.find("damaged") != std::string::npos;
    EXPECT_EQ(linhas, 1) << coletor.output();
    EXPECT_NE(coletor.output().find("warning: MQTT: " + std::to_string(fins[10] - fins[9]) +
                                    " damaged bytes of the queue file " + seg.string() + " were skipped"),
              std::string::npos)
        << coletor.output();
    EXPECT_EQ(Le(seg.string() + ".damaged"), bytes) << "set aside whole";
    coletor.terminate(20);
}

// cache_dir cannot be used at the start: the relay is polled and its states
// published all the same, one line gives the system's reason; once the folder
// works, one line says so and the queue is on disk again.
TEST(ColetorFilaService, ACacheDirThatCannotBeUsedNeverStopsPolling) {
    struct Caso {
        std::string nome;
        std::string razao;  // in the log line
        bool disco_cheio;   // a full tmpfs (in a mount namespace of the program's own) instead of a file in the path
    };
    const std::vector<Caso> casos = {{"a file in its path", "Not a directory", false},
                                     {"a full disk", "No space left on device", true}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.disco_cheio && (::geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0)) {
            std::printf("skipped the case of %s: mounting a tmpfs needs root\n", caso.nome.c_str());
            continue;
        }
        Pasta pasta;
        BrokerMosquitto broker(pasta.caminho, {});
        ASSERT_TRUE(broker.ok()) << broker.erro();
        Emulador_Tcp emulador(pasta.caminho, "tq4:1");
        ASSERT_NE(emulador.porta, 0);
        AssinanteMosquitto sub(broker.porta(), "tq/teste/trafo-1/state");
        ASSERT_TRUE(sub.ok()) << sub.Saida();
        const fs::path disco = pasta.caminho / "disco";
        fs::create_directories(disco);
        const fs::path cache = disco / "cache";
        const fs::path tampa = caso.disco_cheio ? disco / "enchimento" : disco;
        const fs::path cfg = Configuracao(pasta.caminho, emulador.porta, broker.porta(), cache, pasta.caminho / "log");
        std::vector<std::string> argv = {TQ_COLETOR_PATH, cfg.string()};
        if (caso.disco_cheio) {
            argv = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                    "mount -t tmpfs -o size=64k tmpfs '" + disco.string() + "' && (cat /dev/zero > '" + tampa.string() +
                        "') 2>/dev/null; exec \"$0\" \"$1\"",
                    TQ_COLETOR_PATH, cfg.string()};
        } else {
            fs::remove(disco);
            std::ofstream(disco) << "not a folder";
        }
        ChildProcess coletor(argv, {pasta.caminho.string(), (pasta.caminho / "c.txt").string(), {}});
        ASSERT_TRUE(coletor.waitForLine("error: MQTT: the queue in " + cache.string() + " cannot be written", 20))
            << coletor.output();
        EXPECT_NE(coletor.output().find(caso.razao), std::string::npos) << coletor.output();
        // polled and published meanwhile, the states rising
        ASSERT_TRUE(Espera([&] { return sub.Cargas("tq/teste/trafo-1/state").size() >= 3; }, 30))
            << sub.Saida() << coletor.output();
        const auto seqs = Seqs(sub.Cargas("tq/teste/trafo-1/state"));
        EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
        EXPECT_TRUE(coletor.running());

        // The folder works again: the program's own view of the disk (its mount namespace) is cleared.
        const fs::path visto = caso.disco_cheio ? fs::path("/proc/" + std::to_string(coletor.pid()) + "/root") /
                                                      tampa.relative_path()
                                                : tampa;
        ASSERT_TRUE(fs::remove(visto)) << visto;
        ASSERT_TRUE(coletor.waitForLine("info: MQTT: the queue in " + cache.string() + " is written again", 20))
            << coletor.output();
        const fs::path cache_visto = caso.disco_cheio ? fs::path("/proc/" + std::to_string(coletor.pid()) + "/root") /
                                                            cache.relative_path()
                                                      : cache;
        EXPECT_TRUE(fs::exists(cache_visto / "contadores"));
        std::istringstream saida(coletor.output());
        int falhas = 0;
        for (std::string l; std::getline(saida, l);)
            falhas += l.find("cannot be written") != std::string::npos;
        EXPECT_EQ(falhas, 1) << coletor.output();
        coletor.signal(SIGTERM);
        const int st = coletor.wait(20);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << coletor.output();
    }
}

// A stop in order with nothing left queued, and a start again: seq goes on
// from where it was, so a consumer sees no step back.
TEST(ColetorFilaService, SeqRisesAcrossACleanRestart) {
    Pasta pasta;
    BrokerMosquitto broker(pasta.caminho, {});
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Emulador_Tcp emulador(pasta.caminho, "tq4:1");
    ASSERT_NE(emulador.porta, 0);
    AssinanteMosquitto sub(broker.porta(), "tq/teste/trafo-1/#");
    ASSERT_TRUE(sub.ok()) << sub.Saida();
    const fs::path cfg =
        Configuracao(pasta.caminho, emulador.porta, broker.porta(), pasta.caminho / "cache", pasta.caminho / "log");
    std::uint64_t antes = 0;
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        const std::size_t ja = sub.Mensagens().size();
        ChildProcess coletor({TQ_COLETOR_PATH, cfg.string()},
                             {pasta.caminho.string(), (pasta.caminho / ("c" + std::to_string(vez))).string(), {}});
        ASSERT_TRUE(Espera([&] { return sub.Mensagens().size() >= ja + 3; }, 30)) << sub.Saida() << coletor.output();
        coletor.signal(SIGTERM);
        ASSERT_TRUE(WIFEXITED(coletor.wait(20))) << coletor.output();
        const auto msgs = sub.Mensagens();
        std::vector<std::string> cargas;
        for (std::size_t i = ja; i < msgs.size(); ++i)
            cargas.push_back(msgs[i].second);
        const auto seqs = Seqs(cargas);
        ASSERT_FALSE(seqs.empty());
        EXPECT_GT(seqs.front(), antes) << sub.Saida();
        EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
        antes = seqs.back();
    }
}

// --check: a log_dir or cache_dir that cannot be made or written is said
// (the key, the folder, the system's reason), status 1; one that can be, passes.
TEST(ColetorFilaService, CheckSaysWhenAFolderCannotBeMadeOrWritten) {
    Pasta pasta;
    std::ofstream(pasta.caminho / "a file") << "x";
    const fs::path ok = pasta.caminho / "new" / "folder";
    const fs::path ruim = pasta.caminho / "a file" / "sub";
    struct Caso {
        fs::path log, cache;
        std::string esperado;  // empty: passes
    };
    const std::vector<Caso> casos = {
        {ok, ok / "cache", ""},
        {ruim, ok / "cache", "log_dir: " + ruim.string() + " cannot be created: Not a directory"},
        {ok, ruim, "cache_dir: " + ruim.string() + " cannot be created: Not a directory"},
        {ok, pasta.caminho / "a file", "cache_dir: " + (pasta.caminho / "a file").string() + " is not a folder"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.esperado);
        const fs::path cfg = Configuracao(pasta.caminho, 1502, 1883, caso.cache, caso.log);
        ChildProcess check({TQ_COLETOR_PATH, "--check", cfg.string()});
        const int st = check.wait(20);
        ASSERT_TRUE(WIFEXITED(st));
        if (caso.esperado.empty()) {
            EXPECT_EQ(WEXITSTATUS(st), 0) << check.output();
            EXPECT_FALSE(fs::exists(ok)) << "--check makes nothing";
        } else {
            EXPECT_EQ(WEXITSTATUS(st), 1) << check.output();
            EXPECT_NE(check.output().find(caso.esperado), std::string::npos) << check.output();
        }
    }
}
