// The tq-coletor program's /metrics page ([http]) against the relay emulator:
// the Prometheus text passes promtool, shows the emulator's temperatures and
// leaves out every value not read; paths, sizes and stalled clients; --check's
// refusal of a network address without TLS and users; a real Prometheus server
// scraping it; TLS with users from --hash-password.

#include "BrokerMosquitto.h"
#include "ChildProcess.h"
#include "ColetorTestSupport.h"
#include "EmuladorTcp.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

using namespace coletortest;
using Json = nlohmann::json;

namespace {

// Left open after the quote on purpose: a caller adds the sensor number and the closing
// characters, so T1 + "1\"}" ends in sensor="1"}. The labels must stand in the order the page
// writes them, because Valor compares plain text.
const std::string T1 = R"(tq_relay_temperature_celsius{site="teste",line="gw",relay="trafo-1",model="TQ4",sensor=")";
// A complete label set, appended directly to a metric name. Where a sample carries one more label,
// the tests cut the closing brace and add it.
const std::string ROT1 = R"({site="teste",line="gw",relay="trafo-1",model="TQ4"})";
// The same labels for the relay at unit 9. The emulators here are started with units 1 and 2, so
// nothing answers for this one.
const std::string ROTA = R"({site="teste",line="gw",relay="ausente",model="TQ4"})";

// Writes one line with three relays, and puts `http` last exactly as given. A caller can therefore
// end the [http] table and open another one in the same string, as the MQTT test does. The 200 ms
// timeout bounds how long the silent unit 9 holds up each attempt in the poll cycle.
fs::path Configuracao(const fs::path& pasta, int porta_emulador, const std::string& http) {
    std::ostringstream s;
    s << "[site]\nname = \"teste\"\nlog_dir = \"" << (pasta / "log").string() << "\"\n\n"
      << "[[line]]\nname = \"gw\"\nmode = \"tcp\"\nhost = \"127.0.0.1\"\nport = " << porta_emulador
      << "\npoll_ms = 50\ntimeout_ms = 200\n\n"
      << "[[relay]]\nname = \"trafo-1\"\nmodel = \"TQ4\"\nline = \"gw\"\nunit = 1\n\n"
      << "[[relay]]\nname = \"trafo-9\"\nmodel = \"TQ9\"\nline = \"gw\"\nunit = 2\n\n"
      << "[[relay]]\nname = \"ausente\"\nmodel = \"TQ4\"\nline = \"gw\"\nunit = 9\n\n"
      << "[http]\n" << http;
    const fs::path cfg = pasta / "coletor.toml";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any program is started on the returned path.
    std::ofstream(cfg) << s.str();
    return cfg;
}

// The program with its metrics page; `porta` from its "HTTP: metrics on" line.
struct Programa {
    std::unique_ptr<ChildProcess> p;
    // Stays 0 when the expected line does not come in time, so each test asserts on it before
    // using the page.
    int porta = 0;
    // The tests listen on port 0, which lets the system choose a free port; the number can then
    // only be learnt from the program's own output. `esquema` must match the configuration, since
    // the awaited line contains http or https.
    Programa(const fs::path& pasta, const fs::path& cfg, const std::string& esquema = "http") {
        p = std::make_unique<ChildProcess>(std::vector<std::string>{TQ_COLETOR_PATH, cfg.string()},
                                           ChildProcess::Options{pasta.string(), (pasta / "coletor.txt").string(), {}});
        std::string linha;
        const std::string inicio = "info: HTTP: metrics on " + esquema + "://127.0.0.1:";
        // The number starts right after the prefix, and atoi stops at the first character that is
        // not a digit, so anything after the port does no harm.
        if (p->waitForLine(inicio, 20, &linha))
            porta = std::atoi(linha.c_str() + inicio.size());
    }
    // In the tests this object is declared after the folder and the emulator, so it is destroyed
    // first: the program is stopped while both still exist.
    ~Programa() { p->terminate(10); }
};

// Gives an empty string both for no answer and for a status other than 200. Inside Espera this
// simply means "not yet", because Valor finds nothing in an empty page. Each call makes its own
// client and so its own connection. It speaks plain HTTP, so the TLS test builds its clients
// itself.
std::string Raspa(int porta) {
    httplib::Client c("127.0.0.1", porta);
    c.set_read_timeout(30, 0);
    const auto r = c.Get("/metrics");
    return r && r->status == 200 ? r->body : std::string();
}

// The value of the sample `nome` (name and labels as written), nothing when absent.
std::optional<std::string> Valor(const std::string& texto, const std::string& nome) {
    std::istringstream in(texto);
    std::string l;
    // The search at position 0 tests the start of the line, which passes over the # HELP and #
    // TYPE lines. The added space demands the whole name: without it a name would also match a
    // longer one that begins the same way. The value comes back as text, so "85.3" is compared
    // digit for digit.
    while (std::getline(in, l))
        if (l.rfind(nome + " ", 0) == 0)
            return l.substr(nome.size() + 1);
    // Absent is kept apart from "0": several checks depend on a sample not being on the page at
    // all.
    return std::nullopt;
}

bool Contem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

// promtool's verdict on a page: its exit status and what it said.
int Promtool(const fs::path& pasta, const std::string& texto, std::string& saida) {
    std::ofstream(pasta / "pagina.txt") << texto;
    ChildProcess p({"sh", "-c", "promtool check metrics < pagina.txt"}, {pasta.string(), {}, {}});
    const int st = p.wait(60);
    saida = p.output();
    // A promtool killed by a signal gives -1, and one that is not installed gives the shell's 127,
    // so neither can pass for the 0 the tests expect. Lint complaints also give a status other
    // than 0.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A Prometheus server scraping 127.0.0.1:`porta` every second (`extra`: more
// keys of the scrape job) until its query for trafo-1's sensor 1 gives
// `esperado`; false with what it saw when that does not come.
bool Prometheus_Ve(const fs::path& pasta, int porta, const std::string& extra, const std::string& esperado,
                   std::string& porque) {
    // `extra` lands between job_name and static_configs, so it must bring its own four-space
    // indentation and end with a newline, or the YAML breaks. The scrape timeout may not be longer
    // than the interval.
    std::ofstream(pasta / "prometheus.yml")
        << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n  - job_name: tq\n" << extra
        << "    static_configs:\n      - targets: ['127.0.0.1:" << porta << "']\n";
    const int porta_prom = Porta_Livre();
    ChildProcess prom({"prometheus", "--config.file=" + (pasta / "prometheus.yml").string(),
                       "--storage.tsdb.path=" + (pasta / "tsdb").string(),
                       "--web.listen-address=127.0.0.1:" + std::to_string(porta_prom)},
                      {pasta.string(), (pasta / "prometheus.txt").string(), {}});
    // A server that cannot be started is reported at once instead of after the full 90 seconds of
    // polling.
    if (!prom.started()) {
        porque = prom.error();
        return false;
    }
    httplib::Client api("127.0.0.1", porta_prom);
    std::string valor, resposta;
    const bool achou = Espera([&] {
        // The escaped part of the query reads {relay="trafo-1",sensor="1"}.
        const auto r = api.Get(
            "/api/v1/query?query=tq_relay_temperature_celsius%7Brelay%3D%22trafo-1%22%2Csensor%3D%221%22%7D");
        // Until the server listens there is no response object at all, so that is tested before
        // the status.
        if (!r || r->status != 200)
            return false;
        resposta = r->body;
        // Parsing without exceptions turns bad text into a discarded value. That must be ruled out
        // before the indexing below, which would throw on it. An empty result means no sample has
        // been stored yet.
        const Json j = Json::parse(r->body, nullptr, false);
        if (j.is_discarded() || j["data"]["result"].empty())
            return false;
        // Prometheus gives a sample as a pair of time and value, the value being a string; element
        // 1 is therefore compared as text with `esperado`.
        valor = j["data"]["result"][0]["value"][1].get<std::string>();
        // An older reading may be seen first when the temperature has just been changed, so
        // another value means waiting on, not failing. The last one seen stays in `valor` for the
        // message.
        return valor == esperado;
    }, 90);
    // The targets page holds the error of the last scrape, which tells a refused login or
    // certificate from a wrong value. It must be asked for before the server is stopped below.
    if (!achou) {
        const auto alvos = api.Get("/api/v1/targets");
        porque = valor + "\n" + resposta + "\n" + (alvos ? alvos->body : "") + "\n" + prom.output();
    }
    prom.terminate(20);
    return achou;
}

}  // namespace

// One run taken through three states in turn: all read, one sensor failed, the whole relay silent.
// Each state builds on the one before, and the 85.3 set at the start must survive the failure of
// the other sensor.
TEST(ColetorMetrics, PageOfTheRealProgramPassesPromtoolAndShowsOnlyWhatWasRead) {
    Pasta pasta;
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    ASSERT_GT(emulador.porta, 0);
    // Temperatures are given in tenths: 853 appears as 85.3. The number after the colon is the
    // sensor here, while in the emulator's start list above it is the unit.
    ASSERT_TRUE(emulador.Comando("temp tq4:1=853"));
    Programa coletor(pasta.caminho, Configuracao(pasta.caminho, emulador.porta, "listen = \"127.0.0.1:0\"\n"));
    ASSERT_GT(coletor.porta, 0) << coletor.p->output();

    // Until a first full cycle has ended: the silent relay's read has then
    // failed at least once (off line is also what it shows before any answer).
    std::string m;
    const std::string ciclos = R"(tq_line_cycle_duration_seconds_count{site="teste",line="gw"})";
    // `m` is filled inside the wait, so the checks that follow run on the very page that met the
    // condition. The count is tested for presence as well, because an absent value also differs
    // from "0" and would end the wait too early.
    ASSERT_TRUE(Espera([&] {
        m = Raspa(coletor.porta);
        return Valor(m, T1 + "1\"}") == std::optional<std::string>("85.3") &&
               Valor(m, "tq_relay_online" + ROTA) == std::optional<std::string>("0") && Valor(m, ciclos).has_value() &&
               Valor(m, ciclos) != std::optional<std::string>("0");
    }, 30)) << m << coletor.p->output();
    std::string saida;
    EXPECT_EQ(Promtool(pasta.caminho, m, saida), 0) << saida << m;
    // The emulator's other readings (--fixed: 25.0 + sensor + unit tenths) and the TQ9's offset removed.
    EXPECT_EQ(Valor(m, T1 + "2\"}"), std::optional<std::string>("26.1"));
    // Worked out for both: sensor 2 of unit 1 gives 25.0 + 1 + 0.1 = 26.1, and sensor 9 of unit 2
    // gives 25.0 + 8 + 0.2 = 33.2.
    EXPECT_EQ(Valor(m, R"(tq_relay_temperature_celsius{site="teste",line="gw",relay="trafo-9",model="TQ9",sensor="9"})"),
              std::optional<std::string>("33.2"));
    // A bit that was read and is off appears as 0, unlike the bits of the silent relay, which are
    // missing.
    EXPECT_EQ(Valor(m, R"(tq_relay_alarm{site="teste",line="gw",relay="trafo-1",model="TQ4",sensor="1"})"),
              std::optional<std::string>("0"));
    EXPECT_TRUE(Valor(m, "tq_relay_last_read_timestamp_seconds" + ROT1).has_value()) << m;
    EXPECT_EQ(Valor(m, R"(tq_line_open{site="teste",line="gw"})"), std::optional<std::string>("1"));
    // The substr drops the closing brace so that another label fits in: the name then ends in
    // model="TQ4",result="ok"}.
    EXPECT_NE(Valor(m, "tq_relay_reads_total" + ROT1.substr(0, ROT1.size() - 1) + ",result=\"ok\"}"),
              std::optional<std::string>("0"));
    EXPECT_TRUE(Valor(m, R"(tq_log_lines_waiting{site="teste"})").has_value()) << m;
    // The relay nobody answers for: no temperature, no bit, no read time; its failed reads counted.
    EXPECT_FALSE(Contem(m, "relay=\"ausente\",model=\"TQ4\",sensor=")) << m;
    // This relay was never read, so it has no read time. A relay that was read and then lost keeps
    // its last one, as checked at the end of this test.
    EXPECT_FALSE(Valor(m, "tq_relay_last_read_timestamp_seconds" + ROTA).has_value());
    EXPECT_NE(Valor(m, "tq_relay_reads_total" + ROTA.substr(0, ROTA.size() - 1) + ",result=\"failed\"}"),
              std::optional<std::string>("0"));

    // A failed sensor: its failure bit on, its temperature gone (the relay reports 0 there).
    ASSERT_TRUE(emulador.Comando("fail tq4:2"));
    // The failure bit is awaited first; the missing temperature is then checked on that same page,
    // so both come from one scrape.
    ASSERT_TRUE(Espera([&] {
        m = Raspa(coletor.porta);
        return Valor(m, R"(tq_relay_failure{site="teste",line="gw",relay="trafo-1",model="TQ4",sensor="2"})") ==
               std::optional<std::string>("1");
    }, 30)) << m;
    EXPECT_FALSE(Valor(m, T1 + "2\"}").has_value()) << m;
    EXPECT_EQ(Valor(m, T1 + "1\"}"), std::optional<std::string>("85.3"));

    // The relay goes silent: once off line, none of its readings is left on the page.
    ASSERT_TRUE(emulador.Comando("answer off 1"));
    ASSERT_TRUE(Espera([&] {
        m = Raspa(coletor.porta);
        return Valor(m, "tq_relay_online" + ROT1) == std::optional<std::string>("0");
    }, 30)) << m;
    EXPECT_FALSE(Contem(m, "relay=\"trafo-1\",model=\"TQ4\",sensor=")) << m;
    EXPECT_TRUE(Valor(m, "tq_relay_last_read_timestamp_seconds" + ROT1).has_value()) << m;  // when it last was
    EXPECT_EQ(Promtool(pasta.caminho, m, saida), 0) << saida << m;
}

TEST(ColetorMetrics, OnlyTheMetricsPathWithinLimitsAndStalledClientsHoldNobodyUp) {
    Pasta pasta;
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    ASSERT_GT(emulador.porta, 0);
    Programa coletor(pasta.caminho, Configuracao(pasta.caminho, emulador.porta, "listen = \"127.0.0.1:0\"\n"));
    ASSERT_GT(coletor.porta, 0) << coletor.p->output();

    httplib::Client c("127.0.0.1", coletor.porta);
    struct Caso {
        std::string caminho;
        int status;
    };
    // The 9000-letter path must give 414 and not 404, so its length has to be judged before the
    // path is looked up.
    for (const Caso& k : {Caso{"/etc/passwd", 404}, Caso{"/metrics/../../etc/passwd", 404}, Caso{"/metrics/trafo-1", 404},
                          Caso{"/%3Cscript%3E", 404}, Caso{"/" + std::string(9000, 'a'), 414}}) {
        const auto r = c.Get(k.caminho.c_str());
        ASSERT_TRUE(r) << k.caminho.substr(0, 40);
        EXPECT_EQ(r->status, k.status) << k.caminho.substr(0, 40);
        // An error page must not repeat any of the path that was asked for, whether plain,
        // script-like or very long.
        EXPECT_FALSE(Contem(r->body, "passwd") || Contem(r->body, "script") || Contem(r->body, "aaaa")) << r->body;
    }
    // The path is right and the body is too large: the size decides the answer.
    const auto grande = c.Post("/metrics", std::string(4096, 'x'), "text/plain");
    ASSERT_TRUE(grande);
    EXPECT_EQ(grande->status, 413);
    // The names must differ to stand for 100 separate headers; together they exceed what the
    // server accepts, hence 431.
    httplib::Headers muitos;
    for (int i = 0; i < 100; ++i)
        muitos.emplace("X-H" + std::to_string(i), "1");
    const auto cabecalhos = c.Get("/metrics", muitos);
    ASSERT_TRUE(cabecalhos);
    EXPECT_EQ(cabecalhos->status, 431);

    // Clients that stall half-way through their request, one thread short of the pool.
    std::vector<int> parados;
    // Runs for i = 0 to 6, so seven connections stall and one of the eight threads is left to
    // serve the page.
    for (int i = 0; i + 1 < 8; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(coletor.porta));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // The blank line that ends the headers is missing, so the server goes on waiting for the
        // rest of the request.
        const std::string meio = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
        ASSERT_EQ(::send(s, meio.data(), meio.size(), 0), static_cast<ssize_t>(meio.size()));
        parados.push_back(s);
    }
    const std::string antes = Raspa(coletor.porta);
    ASSERT_FALSE(antes.empty());
    // An absent counter counts as 0, which keeps stoull from being given text that is not a
    // number.
    const auto pedidos = [](const std::string& m) {
        return std::stoull(Valor(m, R"(tq_line_requests_total{site="teste",line="gw"})").value_or("0"));
    };
    // The poll loop goes on, and the page is served while every stalled client is still connected.
    std::string depois;
    // The request counter must rise strictly above its value in `antes`, which was scraped after
    // the clients had stalled. The empty-page test comes first so that a failed scrape just means
    // another try.
    ASSERT_TRUE(Espera([&] {
        depois = Raspa(coletor.porta);
        return !depois.empty() && pedidos(depois) > pedidos(antes);
    }, 30)) << depois;
    for (int s : parados) {
        char ch;
        // With MSG_DONTWAIT, an open connection with nothing to read gives -1. A connection closed
        // by the server would give 0, and an answer such as a timeout page would give 1.
        EXPECT_EQ(::recv(s, &ch, 1, MSG_DONTWAIT), -1) << "a stalled client was dropped before the page was served";
        ::close(s);
    }
}

TEST(ColetorMetrics, CheckRefusesANetworkAddressWithoutTlsAndUsers) {
    Pasta pasta;
    // This file must exist for the last case below, so that the certificate is what cannot be read
    // and not the users file.
    std::ofstream(pasta.caminho / "usuarios") << "prom:$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA\n";
    const std::string tls = "tls_cert = \"" + (pasta.caminho / "nao-ha.pem").string() + "\"\ntls_key = \"" +
                            (pasta.caminho / "nao-ha.key").string() + "\"\nusers_file = \"" +
                            (pasta.caminho / "usuarios").string() + "\"\n";
    struct Caso {
        std::string http;
        int status;
        std::string diz;
    };
    // An empty [http] table and the IPv6 loopback address pass. A users file alone does not open a
    // network address. With all three keys present the address rule is met, and the check goes on
    // to fail on the certificate file.
    for (const Caso& k : {Caso{"", 0, "configuration fits"}, Caso{"listen = \"[::1]:9180\"\n", 0, "configuration fits"},
                          Caso{"listen = \"0.0.0.0:9180\"\n", 2, "is not a loopback address: it needs tls_cert, tls_key and users_file"},
                          Caso{"listen = \"10.1.2.3:9180\"\nusers_file = \"/u\"\n", 2, "is not a loopback address"},
                          Caso{"listen = \"0.0.0.0:9180\"\n" + tls, 2, "nao-ha.pem' cannot be read"}}) {
        // Each case overwrites the same configuration file, which works because the previous check
        // has been waited for by then.
        const fs::path cfg = Configuracao(pasta.caminho, 502, k.http);
        ChildProcess p({TQ_COLETOR_PATH, "--check", cfg.string()});
        const int st = p.wait(30);
        ASSERT_TRUE(WIFEXITED(st)) << k.http;
        EXPECT_EQ(WEXITSTATUS(st), k.status) << k.http << p.output();
        EXPECT_TRUE(Contem(p.output(), k.diz)) << k.http << p.output();
    }
}

TEST(ColetorMetrics, APrometheusServerScrapesTheEmulatorsTemperature) {
    Pasta pasta;
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    ASSERT_GT(emulador.porta, 0);
    // 612 is 61.2 degrees, far from the emulator's usual readings near 25, so a match shows that
    // this setting travelled through the program and into Prometheus.
    ASSERT_TRUE(emulador.Comando("temp tq4:1=612"));
    Programa coletor(pasta.caminho, Configuracao(pasta.caminho, emulador.porta, "listen = \"127.0.0.1:0\"\n"));
    ASSERT_GT(coletor.porta, 0) << coletor.p->output();

    std::string porque;
    EXPECT_TRUE(Prometheus_Ve(pasta.caminho, coletor.porta, "", "61.2", porque)) << porque;
}

TEST(ColetorMetrics, TlsWithUsersFromHashPassword) {
    Pasta pasta;
    const fs::path cert = pasta.caminho / "cert.pem", key = pasta.caminho / "key.pem";
    // The address must be in subjectAltName because the clients connect by IP and Prometheus does
    // not look at the common name. The certificate is self-signed, so the same file later serves
    // as the CA for both kinds of client.
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key.string() + "' -out '" +
                            cert.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make a certificate";
    {
        // The password goes in on standard input, and the line for the users file comes out on
        // standard output. The pipeline's status is that of its last command, so the wait below
        // judges the program and not printf.
        ChildProcess h({"sh", "-c", "printf 'Pr0m-s3cret\\n' | '" TQ_COLETOR_PATH "' --hash-password prom > usuarios"},
                       {pasta.caminho.string(), {}, {}});
        ASSERT_EQ(h.wait(60), 0) << h.output();
    }
    std::ifstream u(pasta.caminho / "usuarios");
    const std::string linha((std::istreambuf_iterator<char>(u)), std::istreambuf_iterator<char>());
    EXPECT_EQ(linha.rfind("prom:$argon2id$", 0), 0u) << linha;
    EXPECT_FALSE(Contem(linha, "Pr0m-s3cret"));

    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    ASSERT_GT(emulador.porta, 0);
    Programa coletor(pasta.caminho,
                     Configuracao(pasta.caminho, emulador.porta,
                                  "listen = \"127.0.0.1:0\"\ntls_cert = \"" + cert.string() + "\"\ntls_key = \"" +
                                      key.string() + "\"\nusers_file = \"" + (pasta.caminho / "usuarios").string() +
                                      "\"\n"),
                     "https");
    ASSERT_GT(coletor.porta, 0) << coletor.p->output();

    struct Caso {
        std::string usuario, senha;
        int status;
    };
    // The order counts: the last case, one letter short of the right password, comes after two
    // accepted logins and must still be refused. The right password under another name is refused
    // as well.
    for (const Caso& k : {Caso{"", "", 401}, Caso{"prom", "errada", 401}, Caso{"outro", "Pr0m-s3cret", 401},
                          Caso{"prom", "Pr0m-s3cret", 200}, Caso{"prom", "Pr0m-s3cret", 200},
                          Caso{"prom", "Pr0m-s3cre", 401}}) {
        httplib::SSLClient c("127.0.0.1", coletor.porta);
        c.set_ca_cert_path(cert.c_str());
        c.enable_server_certificate_verification(true);
        // Without a user no Authorization header is sent at all, which is a different case from a
        // wrong password.
        if (!k.usuario.empty())
            c.set_basic_auth(k.usuario.c_str(), k.senha.c_str());
        const auto r = c.Get("/metrics");
        // Even a refused login must get an HTTP answer: the TLS handshake succeeds for every case,
        // and the 401 comes after it.
        ASSERT_TRUE(r) << k.usuario << " " << httplib::to_string(r.error());
        EXPECT_EQ(r->status, k.status) << k.usuario << ":" << k.senha;
        // A refusal must carry no readings in its body either.
        EXPECT_EQ(Contem(r->body, "tq_relay_online{"), k.status == 200) << k.usuario << ":" << k.senha;
    }
    // Plain HTTP gets nothing from it.
    httplib::Client claro("127.0.0.1", coletor.porta);
    claro.set_read_timeout(10, 0);
    const auto r = claro.Get("/metrics");
    // Both a broken connection and an error status are accepted here; what may not come is the
    // page.
    EXPECT_TRUE(!r || r->status != 200);
    EXPECT_FALSE(Contem(coletor.p->output(), "Pr0m-s3cret"));

    // A Prometheus server that verifies the certificate and logs in.
    std::ofstream(pasta.caminho / "senha-prom") << "Pr0m-s3cret";
    // Changed while the program is already running, so 73.5 has to come from a fresh read.
    // Prometheus may store an earlier value first and is polled until this one appears.
    ASSERT_TRUE(emulador.Comando("temp tq4:1=735"));
    std::string porque;
    EXPECT_TRUE(Prometheus_Ve(pasta.caminho, coletor.porta,
                              "    scheme: https\n    tls_config:\n      ca_file: " + cert.string() +
                                  "\n    basic_auth:\n      username: prom\n      password_file: " +
                                  (pasta.caminho / "senha-prom").string() + "\n",
                              "73.5", porque))
        << porque;
}

// Goes from a working broker to a stopped one and then to an unusable log folder, so the last page
// passed to promtool has the queue and log failure samples at values other than 0.
TEST(ColetorMetrics, MqttSideAndLogWriterCounted) {
    Pasta pasta;
    BrokerMosquitto broker(pasta.caminho, {});
    ASSERT_TRUE(broker.ok()) << broker.erro();
    Emulador_Tcp emulador(pasta.caminho, "tq4:1,tq9:2");
    ASSERT_GT(emulador.porta, 0);
    // The blank line and [mqtt] inside the string end the [http] table and start a second one,
    // which Configuracao writes out unchanged.
    Programa coletor(pasta.caminho,
                     Configuracao(pasta.caminho, emulador.porta,
                                  "listen = \"127.0.0.1:0\"\n\n[mqtt]\nurl = \"mqtt://127.0.0.1:" +
                                      std::to_string(broker.porta()) + "\"\ncache_dir = \"" +
                                      (pasta.caminho / "cache").string() + "\"\n"));
    ASSERT_GT(coletor.porta, 0) << coletor.p->output();
    ASSERT_TRUE(coletor.p->waitForLine("info: MQTT: connected to", 20)) << coletor.p->output();
    std::string m;
    ASSERT_TRUE(Espera([&] {
        m = Raspa(coletor.porta);
        return Valor(m, R"(tq_mqtt_connected{site="teste"})") == std::optional<std::string>("1");
    }, 20)) << m;
    // The counter is on the page with 0 before anything is dropped, so it can be told from one
    // that is missing.
    EXPECT_EQ(Valor(m, R"(tq_mqtt_events_dropped_total{site="teste"})"), std::optional<std::string>("0"));

    // A command while writes are not allowed: refused, and counted.
    ChildProcess pub({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.porta()), "-q", "1", "-t",
                      "tq/teste/trafo-1/set/alarm/1", "-m", "140"});
    ASSERT_EQ(pub.wait(20), 0) << pub.output();
    // The publisher's success says only that the broker took the message; the program handles it
    // later, so the count is awaited. One message must give exactly 1, and the accepted count is
    // then read from that same page.
    ASSERT_TRUE(Espera([&] {
        m = Raspa(coletor.porta);
        return Valor(m, R"(tq_mqtt_commands_total{site="teste",result="refused"})") == std::optional<std::string>("1");
    }, 20)) << m;
    EXPECT_EQ(Valor(m, R"(tq_mqtt_commands_total{site="teste",result="accepted"})"), std::optional<std::string>("0"));

    // The broker goes: not connected; the readings that change wait in the queue.
    broker.Para();
    // The sensor fails after the broker has stopped, so the change it causes cannot be delivered
    // and has to queue.
    ASSERT_TRUE(emulador.Comando("fail tq4:1"));
    // An absent sample is treated as 0 here, so the wait ends only when both queue figures are
    // present and above zero.
    ASSERT_TRUE(Espera([&] {
        m = Raspa(coletor.porta);
        return Valor(m, R"(tq_mqtt_connected{site="teste"})") == std::optional<std::string>("0") &&
               Valor(m, R"(tq_mqtt_queue_messages{site="teste"})").value_or("0") != "0" &&
               Valor(m, R"(tq_mqtt_queue_bytes{site="teste"})").value_or("0") != "0";
    }, 20)) << m;

    // The log folder becomes a file: writes fail, lines wait.
    std::error_code ec;
    // The folder has to go first, since a file cannot be created under a name that a folder holds.
    // The error code keeps a failed removal from throwing.
    fs::remove_all(pasta.caminho / "log", ec);
    std::ofstream(pasta.caminho / "log") << "x";
    ASSERT_TRUE(Espera([&] {
        m = Raspa(coletor.porta);
        return Valor(m, R"(tq_log_write_failures_total{site="teste"})").value_or("0") != "0" &&
               Valor(m, R"(tq_log_lines_waiting{site="teste"})").value_or("0") != "0";
    }, 20)) << m;
    std::string saida;
    EXPECT_EQ(Promtool(pasta.caminho, m, saida), 0) << saida << m;
}
