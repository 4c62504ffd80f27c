// The /metrics page made while the poll loops run: scrapers on two threads of
// their own against the collector in-process (the relay emulator as a Modbus
// TCP gateway). Every page is whole, the poll loops go on, and under
// ThreadSanitizer nothing races.

#include "ColetorTestSupport.h"
#include "EmuladorTcp.h"
#include "coletor/Coletor.h"
#include "coletor/Servidor_Http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <sstream>
#include <thread>

using namespace coletortest;
using namespace tq::coletor;

namespace {

// Matches may overlap, since the search resumes one character after each hit. That matters for
// patterns that begin and end with a newline: in "\nX\nX\n" the two "\nX\n" share the middle one,
// and both are counted.
int Vezes(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

}  // namespace

TEST(ColetorMetricsThreads, ScrapedWhilePollingEveryPageWholeAndPollingGoesOn) {
    Pasta pasta;
    Mensagens mensagens;
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2,tq3:3");
    ASSERT_GT(emulador.porta, 0);
    std::ostringstream s;
    s << "[site]\nname = \"t\"\nlog_dir = \"" << (pasta.caminho / "log").string() << "\"\n"
      << "[[line]]\nname = \"gw\"\nmode = \"tcp\"\nhost = \"127.0.0.1\"\nport = " << emulador.porta
      << "\npoll_ms = 0\ntimeout_ms = 200\n";
    const char* modelos[] = {"TQ4", "TQ9", "TQ3"};
    // Units 1 to 4 take the models in turn, so unit 4 is a TQ4 again ((4 - 1) % 3 = 0). The
    // emulator was given only units 1 to 3, so one relay stays offline.
    for (int u = 1; u <= 4; ++u)
        s << "[[relay]]\nname = \"r" << u << "\"\nmodel = \"" << modelos[(u - 1) % 3] << "\"\nline = \"gw\"\nunit = " << u
          << "\n";
    // Port 0 lets the system pick a free port; the scrapers ask Porta() for it.
    s << "[http]\nlisten = \"127.0.0.1:0\"\n";
    const auto lida = Interpreta_Configuracao(s.str(), "t.toml");
    ASSERT_TRUE(lida.ok()) << lida.erros.front();
    Coletor coletor(lida.config);
    std::string erro;
    auto http = Servidor_Http::Cria(coletor, nullptr, &erro);
    ASSERT_TRUE(http) << erro;
    http->Inicia();
    coletor.Inicia();

    std::atomic<bool> parar{false};
    std::atomic<int> paginas{0}, quebradas{0};
    std::vector<std::thread> raspadores;
    for (int k = 0; k < 2; ++k)
        raspadores.emplace_back([&] {
            httplib::Client c("127.0.0.1", http->Porta());
            c.set_keep_alive(true);
            while (!parar.load()) {
                const auto r = c.Get("/metrics");
                // A failed request gives an empty r, tested first. The leading newline counts
                // sample lines only, not the # lines naming the same metric; all 4 relays must
                // appear, the offline one too.
                const bool whole = r && r->status == 200 && !r->body.empty() && r->body.back() == '\n' &&
                                   Vezes(r->body, "\ntq_relay_online{") == 4 && Vezes(r->body, "# TYPE ") == 20 &&
                                   Vezes(r->body, "\ntq_log_write_failures_total{site=\"t\"} 0\n") == 1;
                ++(whole ? paginas : quebradas);
            }
        });
    const auto pedidos = [&] { return coletor.Linhas()[0]->Figuras().pedidos.load(); };
    // Three online, not four: unit 4 has no emulated relay.
    ASSERT_TRUE(Espera([&] { return coletor.Em_Linha() == 3 && paginas.load() > 20; }, 60));
    ASSERT_TRUE(emulador.Comando("fail tq4:1"));
    const auto antes = pedidos();
    const int paginas_antes = paginas.load();
    // Both counters must advance from their baselines within the same wait, so neither side may
    // starve the other.
    EXPECT_TRUE(Espera([&] { return pedidos() > antes + 50 && paginas.load() > paginas_antes + 2000; }, 60));
    ASSERT_TRUE(emulador.Comando("repair tq4:1"));
    // The scrapers are joined before the server stops; a request cut off by Para() would count as
    // a broken page.
    parar.store(true);
    for (auto& t : raspadores)
        t.join();
    http->Para();
    coletor.Para();
    EXPECT_EQ(quebradas.load(), 0);
}
