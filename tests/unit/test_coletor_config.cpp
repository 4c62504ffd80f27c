// The collector's configuration: a good file read whole, and every kind of
// fault refused with its place in the file.

#include "coletor/Configuracao.h"
#include "registers/Mapa_RS485.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tq::coletor;

namespace {

// The fault tests expect exact lines and columns of this text, so a line added or removed here
// moves the places they name. It must also stay free of faults and warnings, since each faulty
// file is made from it by one change.
const std::string BOM = R"([site]
name = "se-norte"
log_dir = "/var/lib/tq-coletor"

[[line]]
name = "rs485-1"
mode = "serial"
port = "/dev/ttyUSB0"
baud = 57600
parity = "none"
stop_bits = 1
timeout_ms = 1000
poll_ms = 600

[[line]]
name = "gw-2"
mode = "tcp"
host = "192.168.0.10"
port = 502
poll_ms = 1000

[[relay]]
name = "trafo-1"
model = "TQ4"
line = "rs485-1"
unit = 1

[[relay]]
name = "trafo_2"
model = "TQ9"
line = "gw-2"
unit = 1
)";

// The good file with one text replaced.
std::string Com(const std::string& de, const std::string& para) {
    // Only the first match is replaced: "unit = 1" followed by a line end changes the first relay
    // and leaves the second. A text that is not found fails the test, so a mistyped case cannot
    // pass as the unchanged good file.
    std::string s = BOM;
    const auto p = s.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos)
        s.replace(p, de.size(), para);
    return s;
}

}  // namespace

TEST(ColetorConfig, GoodFileReadWhole) {
    const auto r = Interpreta_Configuracao(BOM, "site.toml");
    // The message after << is evaluated only when the assertion fails, so front() is not called on
    // the empty list of a good file.
    ASSERT_TRUE(r.ok()) << r.erros.front();
    EXPECT_EQ(r.config.site, "se-norte");
    EXPECT_EQ(r.config.log_dir, "/var/lib/tq-coletor");
    ASSERT_EQ(r.config.linhas.size(), 2u);
    const Config_Linha& s = r.config.linhas[0];
    EXPECT_TRUE(s.serial);
    EXPECT_EQ(s.porta, "/dev/ttyUSB0");
    EXPECT_EQ(s.baud, 57600);
    EXPECT_EQ(s.paridade, 2);  // the Modbus client's code of no parity
    EXPECT_EQ(s.timeout_ms, 1000);
    EXPECT_EQ(s.poll_ms, 600);
    const Config_Linha& t = r.config.linhas[1];
    // The key "port" means two things by mode: a device path kept in porta on a serial line, a
    // number kept in porta_tcp on a TCP line.
    EXPECT_FALSE(t.serial);
    EXPECT_EQ(t.host, "192.168.0.10");
    EXPECT_EQ(t.porta_tcp, 502);
    EXPECT_EQ(t.poll_ms, 1000);
    ASSERT_EQ(r.config.reles.size(), 2u);
    EXPECT_EQ(r.config.reles[0].modelo, EQ_TQ4);
    EXPECT_EQ(r.config.reles[1].modelo, EQ_TQ9);
    EXPECT_EQ(r.config.reles[1].linha, "gw-2");
    // the same unit on two lines is allowed
    EXPECT_EQ(r.config.reles[0].unidade, r.config.reles[1].unidade);
}

TEST(ColetorConfig, FaultsRefusedWithTheirPlace) {
    struct Caso {
        std::string texto;
        std::string erro;  // the start of one of the faults
    };
    // The place is where the fault can be mended: the key itself when it is unknown, the value
    // when it is wrong, and the table's header when a key is missing. For a baud in quotes that is
    // column 8, right after "baud = ". For a name or unit used twice it is the second use.
    const Caso casos[] = {
        {Com("poll_ms = 600", "poll_ms = 600\nspeed = 3"), "f.toml:14:1: unknown key 'speed' in a serial [[line]]"},
        {Com("baud = 57600", "baud = \"57600\""), "f.toml:9:8: key 'baud' in [[line]] must be an integer"},
        {Com("host = \"192.168.0.10\"\n", ""), "f.toml:15:1: missing key 'host' in [[line]]"},
        {Com("name = \"trafo_2\"", "name = \"trafo-1\""), "f.toml:29:8: relay name 'trafo-1' is used twice"},
        {Com("name = \"gw-2\"", "name = \"rs485-1\""), "f.toml:16:8: line name 'rs485-1' is used twice"},
        {Com("line = \"gw-2\"", "line = \"rs485-1\""), "f.toml:32:8: unit 1 is used twice on line 'rs485-1'"},
        {Com("line = \"gw-2\"", "line = \"gw-3\""), "f.toml:31:8: relay on line 'gw-3', which no [[line]] declares"},
        {Com("name = \"trafo_2\"", "name = \"trafo 2\""),
         "f.toml:29:8: name 'trafo 2' in [[relay]] may hold only letters, digits, '-' and '_'"},
        {Com("name = \"se-norte\"", "name = \"se/norte\""),
         "f.toml:2:8: name 'se/norte' in [site] may hold only letters, digits, '-' and '_'"},
        {Com("model = \"TQ9\"", "model = \"TQ5\""), "f.toml:30:9: model 'TQ5' must be \"TQ3\", \"TQ4\" or \"TQ9\""},
        {Com("unit = 1\n", "unit = 248\n"), "f.toml:26:8: key 'unit' in [[relay]] must be from 1 to 247"},
        {Com("mode = \"tcp\"", "mode = \"udp\""), "f.toml:17:8: mode 'udp' must be \"serial\" or \"tcp\""},
        {Com("parity = \"none\"", "parity = \"mark\""),
         "f.toml:10:10: parity 'mark' must be \"none\", \"even\" or \"odd\""},
        {Com("[site]", "[place]"), "f.toml:1:2: unknown key 'place' in the file"},
        {Com("port = 502", "port = 502\nport = 503"), "f.toml:20:"},  // toml++'s own text follows
    };
    for (const Caso& c : casos) {
        const auto r = Interpreta_Configuracao(c.texto, "f.toml");
        ASSERT_FALSE(r.ok()) << c.erro;
        bool achou = false;
        // One change can cause more than one fault, so the expected one may stand anywhere in the
        // list: renaming line "gw-2" also leaves the second relay on a line that is not declared.
        // rfind with position 0 tests for the beginning of the text only.
        for (const auto& e : r.erros)
            achou = achou || e.rfind(c.erro, 0) == 0;
        EXPECT_TRUE(achou) << c.erro << "\nfirst fault: " << r.erros.front();
    }
}

TEST(ColetorConfig, EveryFaultOneLine) {
    std::string s = Com("baud = 57600", "baud = true");
    s = Com("baud = 57600", "baud = true\nflow = 1");
    // Reading goes on after a fault, so one run reports the trouble in the serial line and in the
    // added relay together.
    const auto r = Interpreta_Configuracao(s + "\n[[relay]]\nname = \"x\"\n", "f.toml");
    // the unknown key, the wrong type, and the last relay's three missing keys
    ASSERT_EQ(r.erros.size(), 5u);
    for (const auto& e : r.erros)
        EXPECT_EQ(e.rfind("f.toml:", 0), 0u) << e;
}

// A line no relay names fits, with a warning at its name: it is not opened.
TEST(ColetorConfig, LineWithoutRelaysWarned) {
    EXPECT_TRUE(Interpreta_Configuracao(BOM, "f.toml").avisos.empty());
    // The unit changes along with the line: unit 1 is already taken on "rs485-1", and the clash
    // would turn this file into a faulty one.
    const auto r = Interpreta_Configuracao(Com("line = \"gw-2\"\nunit = 1", "line = \"rs485-1\"\nunit = 2"), "f.toml");
    // A warning does not make the result fail; only faults do.
    ASSERT_TRUE(r.ok()) << r.erros.front();
    EXPECT_EQ(r.avisos, std::vector<std::string>{"f.toml:16:8: line 'gw-2' has no [[relay]]; it is not opened"});
}

TEST(ColetorConfig, NoFileIsOneFault) {
    // Without any text there is no line or column to name, so the fault carries just the path.
    const auto r = Le_Configuracao("/nonexistent/site.toml");
    ASSERT_EQ(r.erros.size(), 1u);
    EXPECT_EQ(r.erros[0], "/nonexistent/site.toml: cannot read the file");
}

TEST(ColetorConfig, SampleConfigurationFits) {
    // TQ_PASTA_FONTE is a string literal set by the build and is joined to the path at compile
    // time. Reading the packaged sample here makes a change of the accepted keys fail until the
    // sample follows.
    const auto r = Le_Configuracao(TQ_PASTA_FONTE "/packaging/tq-coletor.toml");
    EXPECT_TRUE(r.ok()) << (r.erros.empty() ? "" : r.erros.front());
}

namespace {

// The text begins with a line break, so that the table follows the good file after a blank line.
const std::string MQTT = R"(
[mqtt]
url = "mqtts://broker.example.com"
username = "coletor"
ca_file = "/etc/tq/ca.crt"
protocol = "3.1.1"
qos = 2
state_interval_s = 30
cache_max_mb = 16
allow_writes = true
discovery = true
)";

}  // namespace

TEST(ColetorConfig, MqttTableReadWithItsDefaults) {
    const auto r = Interpreta_Configuracao(BOM + MQTT, "site.toml");
    ASSERT_TRUE(r.ok()) << r.erros.front();
    const Config_Mqtt& m = r.config.mqtt;
    EXPECT_TRUE(m.ativo);
    EXPECT_TRUE(m.tls);
    EXPECT_EQ(m.host, "broker.example.com");
    // The address names no port, so it follows from the scheme: 8883 for mqtts, 1883 for mqtt.
    EXPECT_EQ(m.porta, 8883);
    // Built from the site's name when the file gives no client_id; the cache folder below is
    // derived from log_dir in the same way.
    EXPECT_EQ(m.client_id, "tq-coletor-se-norte");
    EXPECT_EQ(m.usuario, "coletor");
    // The version is kept as a number without the dots, "3.1.1" as 311.
    EXPECT_EQ(m.versao, 311);
    EXPECT_EQ(m.qos, 2);
    EXPECT_EQ(m.intervalo_estado_s, 30);
    EXPECT_EQ(m.cache_dir, "/var/lib/tq-coletor/mqtt-cache");
    EXPECT_EQ(m.cache_max_mb, 16);
    EXPECT_TRUE(m.escrita_permitida);
    EXPECT_TRUE(m.discovery);
    // Without an [mqtt] table the publisher stays off.
    EXPECT_FALSE(Interpreta_Configuracao(BOM, "site.toml").config.mqtt.ativo);

    struct Url {
        std::string url, host;
        int porta;
        bool tls;
    };
    // A closing slash is accepted, and an IPv6 address loses its brackets in the host, since they
    // only set it apart from the port.
    for (const Url& u : {Url{"mqtt://10.0.0.5", "10.0.0.5", 1883, false}, Url{"mqtt://h-1.local:1884/", "h-1.local", 1884, false},
                         Url{"mqtts://[::1]:8884", "::1", 8884, true}}) {
        const auto ru = Interpreta_Configuracao(BOM + "[mqtt]\nurl = \"" + u.url + "\"\n", "site.toml");
        ASSERT_TRUE(ru.ok()) << u.url << ": " << ru.erros.front();
        EXPECT_EQ(ru.config.mqtt.host, u.host);
        EXPECT_EQ(ru.config.mqtt.porta, u.porta);
        EXPECT_EQ(ru.config.mqtt.tls, u.tls);
    }
}

TEST(ColetorConfig, MqttFaultsRefusedWithTheirPlace) {
    const std::string base = BOM + "\n[mqtt]\n";  // [mqtt] on line 34, its keys from line 35
    struct Caso {
        std::string texto, erro;
    };
    const Caso casos[] = {
        {"url = \"http://b:1883\"\n", "f.toml:35:7: url 'http://b:1883' in [mqtt] must start with mqtt:// or mqtts://"},
        {"url = \"mqtt://b:0\"\n", "f.toml:35:7: url 'mqtt://b:0' in [mqtt] has an invalid port (1 to 65535)"},
        {"url = \"mqtt://b:99999\"\n", "f.toml:35:7: url 'mqtt://b:99999' in [mqtt] has an invalid port"},
        {"url = \"mqtt://\"\n", "f.toml:35:7: url 'mqtt://' in [mqtt] has no host"},
        {"url = \"mqtt://b/x/#\"\n", "f.toml:35:7: url 'mqtt://b/x/#' in [mqtt] has an invalid host name"},
        {"url = \"mqtt://[::1\"\n", "f.toml:35:7: url 'mqtt://[::1' in [mqtt] has an IPv6 address without"},
        {"qos = 1\n", "f.toml:34:1: missing key 'url' in [mqtt]"},
        {"url = \"mqtt://b\"\nqos = 3\n", "f.toml:36:7: key 'qos' in [mqtt] must be from 0 to 2"},
        {"url = \"mqtt://b\"\nallow_writes = \"yes\"\n", "f.toml:36:16: key 'allow_writes' in [mqtt] must be true or false"},
        {"url = \"mqtt://b\"\npassword = \"x\"\n", "f.toml:36:1: unknown key 'password' in [mqtt]"},
        {"url = \"mqtt://b\"\npassword_file = \"/p\"\n", "f.toml:36:17: key 'password_file' in [mqtt] needs a 'username'"},
        {"url = \"mqtt://b\"\nca_file = \"/ca\"\n", "f.toml:36:11: key 'ca_file' in [mqtt] needs an mqtts:// url"},
        {"url = \"mqtt://b\"\nprotocol = \"4\"\n", "f.toml:36:12: protocol '4' must be \"5\" or \"3.1.1\""},
        {"url = \"mqtt://b\"\nclient_id = \"a b\"\n", "f.toml:36:13: key 'client_id' in [mqtt] must be 1 to 128"},
        {"url = \"mqtt://b\"\ncache_dir = \"\"\n", "f.toml:36:13: key 'cache_dir' in [mqtt] must not be empty"},
        {"url = \"mqtt://b\"\nstate_interval_s = 0\n", "f.toml:36:20: key 'state_interval_s' in [mqtt] must be from 1"},
    };
    for (const Caso& c : casos) {
        const auto r = Interpreta_Configuracao(base + c.texto, "f.toml");
        ASSERT_FALSE(r.ok()) << c.erro;
        bool achou = false;
        for (const auto& e : r.erros)
            achou = achou || e.rfind(c.erro, 0) == 0;
        EXPECT_TRUE(achou) << c.erro << "\nfirst fault: " << r.erros.front();
    }
    // A relay named like the collector's own topic.
    const auto r = Interpreta_Configuracao(Com("name = \"trafo_2\"", "name = \"collector\"") + "\n[mqtt]\nurl = \"mqtt://b\"\n", "f.toml");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.erros.front().find("relay name 'collector' is taken by the topic tq/se-norte/collector/status"),
              std::string::npos)
        << r.erros.front();
}

// The password comes from its file's first line, only when the file is read;
// a missing or empty file is a fault at the key, which never shows a password.
TEST(ColetorConfig, MqttPasswordReadFromItsFile) {
    const std::string pasta = ::testing::TempDir();
    const std::string senha = pasta + "/tq_coletor_senha", vazia = pasta + "/tq_coletor_vazia",
                      cfg = pasta + "/tq_coletor_mqtt.toml";
    // The password ends before the carriage return, so a file with Windows line ends works. Its
    // inner space is kept and the second line is not used.
    std::ofstream(senha) << "s3cret pw\r\nsecond line\n";
    std::ofstream(vazia) << "\n";
    // The configuration is written anew for each password file. The stream is a temporary, closed
    // at the end of its statement, so the text is on disk before Le_Configuracao opens it.
    auto com_arquivo = [&](const std::string& arquivo) {
        std::ofstream(cfg) << BOM << "\n[mqtt]\nurl = \"mqtt://b\"\nusername = \"u\"\npassword_file = \"" << arquivo
                           << "\"\n";
        return Le_Configuracao(cfg);
    };
    auto r = com_arquivo(senha);
    ASSERT_TRUE(r.ok()) << r.erros.front();
    EXPECT_EQ(r.config.mqtt.senha, "s3cret pw");
    // the text alone does not read it
    std::ifstream f(cfg);
    std::ostringstream texto;
    texto << f.rdbuf();
    // Parsing text leaves the password empty even though the table names a file that exists; only
    // Le_Configuracao opens it.
    EXPECT_EQ(Interpreta_Configuracao(texto.str(), cfg).config.mqtt.senha, "");

    r = com_arquivo(vazia);
    ASSERT_EQ(r.erros.size(), 1u);
    EXPECT_EQ(r.erros[0], cfg + ":37:17: password_file '" + vazia + "' holds no password on its first line");
    r = com_arquivo(pasta + "/tq_coletor_nenhuma");
    ASSERT_EQ(r.erros.size(), 1u);
    EXPECT_EQ(r.erros[0], cfg + ":37:17: password_file '" + pasta + "/tq_coletor_nenhuma' cannot be read (No such file or directory)");
    std::remove(senha.c_str());
    std::remove(vazia.c_str());
    std::remove(cfg.c_str());
}

// What --check says of the [mqtt] files: a ca_file that cannot be read or
// holds no certificate cannot be used; a file under /home (hidden from the
// service by ProtectHome=yes) is a warning.
TEST(ColetorConfig, MqttFilesCheckedForCheck) {
    const std::string pasta = testing::TempDir();
    const std::string pem = pasta + "/tq_coletor_ca.pem", vazio = pasta + "/tq_coletor_ca_vazio.pem";
    // The body between the marks is no real certificate and still passes, so this check looks for
    // the PEM form and does not decode what is inside.
    std::ofstream(pem) << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    std::ofstream(vazio) << "not a certificate\n";
    // Without TLS the ca_file is not looked at, and with TLS an empty one is fine. The password
    // file under /home brings only the warning about its folder, while the ca_file there brings
    // both the read error and the warning, in that order; this relies on /home/op/ca.pem not
    // existing on the machine.
    const struct {
        bool tls;
        std::string ca, senha;
        std::vector<std::pair<bool, std::string>> avisos;  // (erro, part of the text)
    } casos[] = {
        {true, pem, "", {}},
        {true, "", "", {}},
        {false, pem, "", {}},
        {true, pasta + "/tq_coletor_nenhum.pem", "", {{true, "cannot be read (No such file or directory)"}}},
        {true, vazio, "", {{true, "holds no PEM certificate"}}},
        {true, pem, "/home/op/senha", {{false, "password_file '/home/op/senha' is under a folder the service unit hides"}}},
        {true, "/home/op/ca.pem", "", {{true, "cannot be read"}, {false, "ProtectHome=yes"}}},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.ca + " " + k.senha);
        // The settings are filled in by hand, so the check is tested apart from the parser, which
        // would refuse a ca_file without TLS.
        Config_Mqtt m;
        m.ativo = true;
        m.tls = k.tls;
        m.ca_file = k.ca;
        m.arquivo_senha = k.senha;
        const auto v = Confere_Arquivos_Mqtt(m);
        // The number is asserted first because the loop indexes both lists with the same i.
        ASSERT_EQ(v.size(), k.avisos.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].erro, k.avisos[i].first);
            EXPECT_NE(v[i].texto.find(k.avisos[i].second), std::string::npos) << v[i].texto;
        }
    }
    std::remove(pem.c_str());
    std::remove(vazio.c_str());
}

TEST(ColetorConfig, HttpTableLoopbackByDefaultAndOnlyLoopbackWithoutTlsAndUsers) {
    EXPECT_FALSE(Interpreta_Configuracao(BOM, "site.toml").config.http.ativo);
    // The bare table header is enough to turn the server on; host and port come from the defaults,
    // and the default host is loopback, which needs neither TLS nor users.
    const auto d = Interpreta_Configuracao(BOM + "\n[http]\n", "site.toml");
    ASSERT_TRUE(d.ok()) << d.erros.front();
    EXPECT_TRUE(d.config.http.ativo);
    EXPECT_EQ(d.config.http.host, "127.0.0.1");
    EXPECT_EQ(d.config.http.porta, 9180);
    EXPECT_TRUE(d.config.http.loopback);

    // An address other than loopback needs all three keys; the cases below with only the users
    // file, or only the certificate and key, are still refused.
    const std::string tls = "tls_cert = \"/etc/c.pem\"\ntls_key = \"/etc/k.pem\"\nusers_file = \"/etc/u\"\n";
    struct Caso {
        std::string texto;
        std::string erro;  // empty: it fits
        std::string host;
        int porta;
    };
    const Caso casos[] = {
        {"listen = \"127.0.0.2:9100\"\n", "", "127.0.0.2", 9100},
        {"listen = \"[::1]:9180\"\n", "", "::1", 9180},
        {"listen = \"localhost:0\"\n", "", "localhost", 0},
        {"listen = \"0.0.0.0:9180\"\n" + tls, "", "0.0.0.0", 9180},
        {"listen = \"[::]:9180\"\n" + tls, "", "::", 9180},
        {"listen = \"0.0.0.0:9180\"\n",
         "f.toml:35:10: listen '0.0.0.0:9180' in [http] is not a loopback address: it needs tls_cert, tls_key and "
         "users_file"},
        {"listen = \"192.168.1.5:9180\"\ntls_cert = \"/c\"\ntls_key = \"/k\"\n",
         "f.toml:35:10: listen '192.168.1.5:9180' in [http] is not a loopback address"},
        {"listen = \"[::]:9180\"\nusers_file = \"/u\"\n", "f.toml:35:10: listen '[::]:9180' in [http] is not a loopback"},
        {"listen = \"site.example:9180\"\n", "f.toml:35:10: listen 'site.example:9180' in [http] is not a loopback"},
        {"listen = \"127.0.0.1\"\n", "f.toml:35:10: listen '127.0.0.1' in [http] must be HOST:PORT"},
        {"listen = \"127.0.0.1:65536\"\n", "f.toml:35:10: listen '127.0.0.1:65536' in [http] has an invalid port"},
        {"listen = \"[::1:9180\"\n", "f.toml:35:10: listen '[::1:9180' in [http] must be [IPv6]:PORT"},
        {"listen = \"a/b:1\"\n", "f.toml:35:10: listen 'a/b:1' in [http] has an invalid host"},
        {"port = 1\n", "f.toml:35:1: unknown key 'port' in [http]"},
        {"tls_cert = \"/c\"\n", "f.toml:35:12: keys 'tls_cert' and 'tls_key' in [http] go together"},
        {"tls_key = \"/k\"\n", "f.toml:35:11: keys 'tls_cert' and 'tls_key' in [http] go together"},
    };
    for (const Caso& c : casos) {
        const auto r = Interpreta_Configuracao(BOM + "\n[http]\n" + c.texto, "f.toml");
        if (c.erro.empty()) {
            ASSERT_TRUE(r.ok()) << c.texto << ": " << r.erros.front();
            EXPECT_EQ(r.config.http.host, c.host);
            EXPECT_EQ(r.config.http.porta, c.porta);
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.texto;
        // Here the expected fault must be the first of the list, stricter than in the tests above,
        // which accept it at any position.
        EXPECT_EQ(r.erros.front().rfind(c.erro, 0), 0u) << c.erro << "\nfirst fault: " << r.erros.front();
    }
}
