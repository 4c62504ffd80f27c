// The collector's configuration: a good file read whole, and every kind of
// fault refused with its place in the file.

#include "coletor/Configuracao.h"
#include "registers/Mapa_RS485.h"

#include <gtest/gtest.h>

#include <string>

using namespace tq::coletor;

namespace {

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
        for (const auto& e : r.erros)
            achou = achou || e.rfind(c.erro, 0) == 0;
        EXPECT_TRUE(achou) << c.erro << "\nfirst fault: " << r.erros.front();
    }
}

TEST(ColetorConfig, EveryFaultOneLine) {
    std::string s = Com("baud = 57600", "baud = true");
    s = Com("baud = 57600", "baud = true\nflow = 1");
    const auto r = Interpreta_Configuracao(s + "\n[[relay]]\nname = \"x\"\n", "f.toml");
    // the unknown key, the wrong type, and the last relay's three missing keys
    ASSERT_EQ(r.erros.size(), 5u);
    for (const auto& e : r.erros)
        EXPECT_EQ(e.rfind("f.toml:", 0), 0u) << e;
}

TEST(ColetorConfig, NoFileIsOneFault) {
    const auto r = Le_Configuracao("/nonexistent/site.toml");
    ASSERT_EQ(r.erros.size(), 1u);
    EXPECT_EQ(r.erros[0], "/nonexistent/site.toml: cannot read the file");
}
