// The cloud client's pieces that need no server: paths, the database origin and
// its override, and the reading of outside JSON (status node and datalogger).

#include "cloud/Acesso_Firebase.h"
#include "cloud/Cliente_RTDB.h"
#include "cloud/Leitor_Datalogger.h"
#include "records/LogLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace tq::nuvem;

namespace {

TEST(CloudClient, PathSegmentsArePercentEncodedWhole) {
    // Encoding goes byte by byte: "ç" is the two bytes C3 A7 and becomes %C3%A7. Only letters,
    // digits and - . _ ~ pass unchanged. A slash is encoded as well, so one key cannot turn into
    // two path segments. The entry with a NUL gives its length, since the string would otherwise
    // end after "a".
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"address: 1", "address%3A%201"},
        {"register:", "register%3A"},
        {"AA:BB:CC:DD:EE:FF", "AA%3ABB%3ACC%3ADD%3AEE%3AFF"},
        {"a/b", "a%2Fb"},
        {"..", ".."},
        {"?x=1#y", "%3Fx%3D1%23y"},
        {"ção", "%C3%A7%C3%A3o"},
        {"Az09-._~", "Az09-._~"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& [entrada, esperado] : casos)
        EXPECT_EQ(Codifica_Segmento(entrada), esperado) << entrada;
    // The second argument is the first segment of every path and is encoded like the rest. When it
    // is empty it leaves no segment behind, so the root is "/.json" and not "//.json".
    const Cliente_RTDB c("http://127.0.0.1:9000", "AA:BB");
    EXPECT_EQ(c.Url({"status", "address: 1"}), "http://127.0.0.1:9000/AA%3ABB/status/address%3A%201.json");
    EXPECT_EQ(c.Url({}), "http://127.0.0.1:9000/AA%3ABB.json");
    EXPECT_EQ(Cliente_RTDB("http://127.0.0.1:9000", "").Url({}), "http://127.0.0.1:9000/.json");
}

TEST(CloudClient, PlainHttpOnlyToLoopbackAndOnlySchemeHostPort) {
    struct Caso {
        const char* url;
        const char* origem;  // nullptr: refused
    };
    const Caso casos[] = {
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000"},
        {"http://127.0.0.1:9000/", "http://127.0.0.1:9000"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://127.8.9.10", "http://127.8.9.10"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"https://db.example.com", "https://db.example.com"},
        {"https://db.example.com:8443", "https://db.example.com:8443"},
        {"http://db.example.com", nullptr},
        {"http://127.0.0.1.example.com", nullptr},
        {"http://128.0.0.1", nullptr},
        {"http://1270.0.0.1", nullptr},
        {"http://127.0.0.1:9000/other", nullptr},
        {"http://user:pw@127.0.0.1:9000", nullptr},
        {"http://127.0.0.1:9000?x=1", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"file:///etc/passwd", nullptr},
        {"127.0.0.1:9000", nullptr},
        {"", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.url);
        if (c.origem) {
            EXPECT_EQ(Valida_Origem(c.url), c.origem);
        } else {
            EXPECT_THROW(Valida_Origem(c.url), Erro_Nuvem);
        }
    }
}

TEST(CloudClient, ProjectDatabaseUnlessTheEnvironmentNamesAnother) {
    // The variable may be set in the environment the tests run in, so it is cleared before the
    // default address is checked.
    unsetenv("TQ_DATABASE_URL");
    EXPECT_EQ(Origem_Banco("tq-demo"), "https://tq-demo-default-rtdb.firebaseio.com");
    // The project name becomes part of the host name, so a dot, slash, @, space, capital letter,
    // leading hyphen or empty name is refused before an address is built from it.
    for (const char* ruim : {"Nome do Projeto", "evil.com/x", "a.b", "", "-x", "UPPER", "x@y"})
        EXPECT_THROW(Origem_Banco(ruim), Erro_Nuvem) << ruim;
    // With the variable set the project name is not looked at, which is why a name refused just
    // above passes here.
    setenv("TQ_DATABASE_URL", "http://127.0.0.1:9000", 1);
    EXPECT_EQ(Origem_Banco("Nome do Projeto"), "http://127.0.0.1:9000");
    // The override is held to the same origin rule as other addresses: plain http to a host that
    // is not loopback throws.
    setenv("TQ_DATABASE_URL", "http://example.com:9000", 1);
    EXPECT_THROW(Origem_Banco("tq-demo"), Erro_Nuvem);
    // The environment belongs to the whole process, so the override is taken away again for the
    // tests that follow.
    unsetenv("TQ_DATABASE_URL");
}

TEST(CloudClient, BodiesThatAreNoJsonOrTooDeepAreRefused) {
    std::string erro;
    // The JSON value null is a body that was read, unlike the empty optional that stands for a
    // refusal.
    EXPECT_TRUE(Interpreta_Corpo("null", 32, erro).has_value());
    // Two objects and one array make a depth of 3, just within the limit; the brackets inside the
    // string do not count.
    EXPECT_TRUE(Interpreta_Corpo(R"({"a": {"b": [1, "]]]]"]}})", 3, erro).has_value()) << erro;
    // These are cut-off or empty text, a comma too many, a number beyond a double, a second value
    // after the first, a broken word, and nesting far past the limit, which has to be refused
    // without exhausting the stack.
    for (const std::string& ruim :
         {std::string("{"), std::string(""), std::string("{\"a\": 1,}"), std::string("1e400"), std::string("[1] [2]"),
          std::string("nul"), std::string(200000, '[') + std::string(200000, ']')}) {
        EXPECT_FALSE(Interpreta_Corpo(ruim, 32, erro).has_value()) << ruim.substr(0, 20);
    }
    // invalid UTF-8 from outside never makes the console text throw
    const auto v = Interpreta_Corpo("\"\xff\xfe\"", 32, erro);
    // Either answer is accepted for these bytes; what matters is that a value, if there is one,
    // can still be turned into text.
    if (v) {
        EXPECT_FALSE(Texto_Json(*v).empty());
    }
}

TEST(CloudClient, OnlyWholeNumbersAreIntegers) {
    // The value decides, not how it was written: 5.0 is 5, while the text "5" and true are no
    // numbers here. Numbers outside long long, such as 1e300 or the largest unsigned 64-bit value,
    // give nothing instead of a wrapped result.
    const std::vector<std::pair<Json, std::optional<long long>>> casos = {
        {Json(5), 5},
        {Json(-3), -3},
        {Json(5.0), 5},
        {Json(1700000000000.0), 1700000000000LL},
        {Json(5.5), std::nullopt},
        {Json("5"), std::nullopt},
        {Json(true), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json(1e300), std::nullopt},
        {Json(std::numeric_limits<std::uint64_t>::max()), std::nullopt},
        {Json(std::numeric_limits<long long>::max()), std::numeric_limits<long long>::max()},
        {Json::object(), std::nullopt},
    };
    for (const auto& [v, esperado] : casos)
        EXPECT_EQ(Inteiro_Json(v), esperado) << v.dump();
}

TEST(CloudClient, StatusNodeOfTheWrongShape) {
    long long ts = 0;
    // The timestamp must be there as a whole number: a node without it, with "1" as text or with
    // 1.5, throws just like a node that is no object.
    for (const char* ruim : {"null", "5", "\"x\"", "[]", R"({"register:": {"1": 2}})", R"({"TimestampAddress": "1"})",
                             R"({"TimestampAddress": 1.5})"}) {
        EXPECT_THROW(Registros_Do_Status(Json::parse(ruim), 1, ts), Erro_Nuvem) << ruim;
    }
    // With a good timestamp, registers that are missing or of another type are no fault: the list
    // is empty and the time is still handed out through ts.
    for (const char* vazio : {R"({"TimestampAddress": 7})", R"({"TimestampAddress": 7, "register:": [1, 2]})",
                              R"({"TimestampAddress": 7, "register:": 3})"}) {
        EXPECT_TRUE(Registros_Do_Status(Json::parse(vazio), 1, ts).empty()) << vazio;
        EXPECT_EQ(ts, 7);
    }
}

// ---- datalogger -------------------------------------------------------------------

using Estado = Datalogger_Lido::Estado;
constexpr long long T0 = 1700000000000LL;  // ms

// Expected lines come from the program's own formatter, with milliseconds turned into seconds, so
// these tests check which entries are taken and in what order, not the layout of a line.
std::string Linha(int registro, long long valor, long long ms) {
    return tq::records::Formata_Linha_Log(1, registro, valor, static_cast<double>(ms) / 1000.0);
}

TEST(Datalogger, LinesKeepTheOrderOfTheBodyAndBadChildrenAreSkippedWithANotice) {
    // Keys out of order on purpose: nothing is sorted.
    const std::string corpo = R"({
        "register: 30": {"-Nz": {"valor": 300, "data": 1700000000500},
                         "-Na": {"data": 1700000060000, "valor": 301.0}},
        "register: x":  {"-Nb": {"valor": 1, "data": 1700000000000}},
        "register: 29": {"-Nc": {"valor": 253, "data": 1700000000123},
                         "-Nd": 7,
                         "-Ne": {"valor": 260},
                         "-Nf": {"valor": 261.5, "data": 1700000000000},
                         "-Ng": {"valor": "262", "data": 1700000000000},
                         "-Nh": {"valor": 263, "data": -1},
                         "-Ni": {"valor": {"x": 1}, "data": 1700000000000},
                         "-Nj": {"valor": 1, "valor": 264, "data": 1700000120000, "outro": [1, {"valor": 9}]},
                         "-Nk": {"valor": 3000000000, "data": 1700000000000}},
        "register: 31": [{"valor": 1, "data": 1700000000000}],
        "outro": 5,
        "register: 32": {}
    })";
    const Datalogger_Lido d = Le_Datalogger(corpo, 32);
    ASSERT_EQ(d.estado, Estado::Lido) << d.erro;
    // Register 30 stays ahead of 29, and -Nz ahead of -Na, as in the body. The value 301.0 counts
    // as whole; of the two "valor" keys in -Nj the later one, 264, wins, and its extra member is
    // passed over without a notice.
    EXPECT_EQ(d.linhas, (std::vector<std::string>{Linha(30, 300, T0 + 500), Linha(30, 301, T0 + 60000),
                                                  Linha(29, 253, T0 + 123), Linha(29, 264, T0 + 120000)}));
    std::vector<std::string> avisos = {"Datalogger: 'register: x' ignored (no \"register: n\" object)"};
    // Each bad child gives two entries, the notice and an empty one. The seven are a child that is
    // no object, a missing time, a fraction, a text, a negative time, an object as value, and
    // 3000000000, which is above the largest 32-bit signed integer.
    for (int i = 0; i < 7; ++i)  // -Nd -Ne -Nf -Ng -Nh -Ni -Nk
        avisos.insert(avisos.end(), {"29 Error!!", ""});
    avisos.push_back("Datalogger: 'register: 31' ignored (no \"register: n\" object)");
    avisos.push_back("Datalogger: 'outro' ignored (no \"register: n\" object)");
    EXPECT_EQ(d.avisos, avisos);
}

TEST(Datalogger, BodiesThatAreNoDataloggerObject) {
    // Forty levels, past the limit of 32 used below.
    const std::string fundo = std::string(40, '[') + std::string(40, ']');
    const struct {
        std::string corpo;
        Estado estado;
    } casos[] = {
        {"null", Estado::Ausente},
        {" null ", Estado::Ausente},
        {"[null]", Estado::Nao_Objeto},
        {"5", Estado::Nao_Objeto},
        {"\"register: 29\"", Estado::Nao_Objeto},
        {"{}", Estado::Lido},
        {"", Estado::Recusado},
        {"{\"register: 29\": {\"-Na\": {\"valor\": 1, \"data\": 1700000000000}}", Estado::Recusado},
        {"{\"register: 29\": {\"-Na\": {\"valor\": 1, \"data\": 1700000000000}}} x", Estado::Recusado},
        {"{\"register: 29\": {\"-Na\": {\"valor\": 1, \"data\": 1e999}}}", Estado::Recusado},
        {"{\"a\": \"\xff\"}", Estado::Recusado},
        {"{\"register: 29\": " + fundo + "}", Estado::Recusado},
        // the parser ends a body at a NUL byte: what follows still counts for the nesting
        {std::string("5\0", 2) + fundo, Estado::Recusado},
    };
    for (const auto& c : casos) {
        const Datalogger_Lido d = Le_Datalogger(c.corpo, 32);
        EXPECT_EQ(d.estado, c.estado) << c.corpo;
        // Two of the bodies hold a complete entry before the fault that spoils them, a missing
        // brace or a stray "x"; its line must not be handed out.
        EXPECT_TRUE(d.linhas.empty()) << c.corpo << ": no lines from a body that is not read whole";
        // An error text is there exactly for the refused bodies and those that are no object; an
        // absent datalogger and an empty object leave it blank.
        EXPECT_EQ(d.estado == Estado::Recusado || d.estado == Estado::Nao_Objeto, !d.erro.empty()) << c.corpo;
    }
    // the same nesting limit as every other body
    EXPECT_EQ(Le_Datalogger("{\"a\": [[1]]}", 3).estado, Estado::Lido);
    // The object counts as a level: it and two arrays make 3 and fit, a third array makes 4.
    EXPECT_EQ(Le_Datalogger("{\"a\": [[[1]]]}", 3).estado, Estado::Recusado);
}

// A stop is asked for while a long datalogger is read: the reading ends there.
TEST(Datalogger, ReadingAsksWhetherToGoOnAndStopsWhenTold) {
    std::string corpo = "{\"register: 29\": {";
    // Long enough for the reader to put its question several times on the way; the entries lie one
    // minute apart.
    const int entradas = 20000;
    for (int i = 0; i < entradas; ++i)
        corpo += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": {\"valor\": 250, \"data\": " +
                 std::to_string(T0 + i * 60000LL) + "}";
    corpo += "}}";

    int perguntas = 0;
    // This answer is true each time and only counts the questions.
    const Datalogger_Lido inteiro = Le_Datalogger(corpo, 32, [&] { return ++perguntas > 0; });
    ASSERT_EQ(inteiro.estado, Estado::Lido);
    EXPECT_EQ(inteiro.linhas.size(), static_cast<std::size_t>(entradas));
    EXPECT_EQ(inteiro.linhas.back(), Linha(29, 250, T0 + (entradas - 1) * 60000LL));
    EXPECT_GE(perguntas, 4) << "asked while reading, not only at the end";

    int ate_parar = 0;
    // The first question gets yes (1 < 2) and the second no (2 < 2). A count still at 2 afterwards
    // shows that it was not asked again, and the lines read up to then are dropped.
    const Datalogger_Lido parado = Le_Datalogger(corpo, 32, [&] { return ++ate_parar < 2; });
    EXPECT_EQ(parado.estado, Estado::Interrompido);
    EXPECT_EQ(ate_parar, 2) << "nothing read after the answer no";
    EXPECT_TRUE(parado.linhas.empty());
}

}  // namespace
