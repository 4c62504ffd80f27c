// The collector's MQTT topics and JSON payloads: every payload parses as JSON
// (Qt's parser, not ours), each model has its keys, and a value not read from
// the relay, or the temperature of a failed or disabled sensor, is null.

#include "coletor/Comandos_Mqtt.h"
#include "coletor/Mensagens_Mqtt.h"
#include "coletor/Rele.h"
#include "registers/Escala.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tq::coletor;

namespace {

// Uses non-fatal checks because fatal ones cannot stand in a function that returns a value. After
// a parse error it returns an empty object, so the test goes on and its lookups find nothing.
QJsonObject Json(const std::string& carga) {
    QJsonParseError erro{};
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(carga), &erro);
    EXPECT_EQ(erro.error, QJsonParseError::NoError) << erro.errorString().toStdString() << " in " << carga;
    EXPECT_TRUE(d.isObject()) << carga;
    return d.object();
}

// The keys of a JSON object come out sorted. A missing value or one that is no object gives an
// empty list, which then differs from the expected one.
QStringList Chaves(const QJsonValue& v) { return v.toObject().keys(); }

// Builds the expected keys "1" to n, with "relay" added on request.
QStringList Numeros(int n, bool rele = false) {
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QString::number(i);
    if (rele)
        l << QStringLiteral("relay");
    // Sorted as text because the lists are compared by position with the sorted keys of the
    // object.
    l.sort();
    return l;
}

// A relay after one read in which exactly the slots of `valores` answered.
Instantaneo_Rele Lido(int modelo, const std::map<int, int>& valores, bool em_linha = true) {
    // Name, line and unit are fixed here, and the state and event tests expect these same values
    // back.
    Rele r({"trafo-1", modelo, "rs485-1", 3});
    std::vector<std::optional<int>> v;
    for (const auto& m : r.Registros()) {
        const auto it = valores.find(m.slot);
        // The readings are matched to the registers by position, so a register without an answer
        // still needs its empty entry. Leaving it out would shift every value after it.
        v.push_back(it == valores.end() ? std::nullopt : std::optional<int>(it->second));
    }
    // The read time is in seconds with a fraction; the state payload gives it in milliseconds, so
    // this one appears as 1700000000250.
    r.Conclui_Leitura(v, em_linha, 1700000000.25);
    return r.Instantaneo();
}

// Every register of the model at its initial value, with some replaced.
std::map<int, int> Todos(int modelo, std::map<int, int> trocas = {}) {
    // Replacements are written after the initial values and therefore win. A slot of another model
    // would have no effect, because Lido asks only for the registers of its own model.
    std::map<int, int> m;
    for (const auto& r : Registros_Modelo(modelo))
        m[r.slot] = r.inicial;
    for (const auto& [k, v] : trocas)
        m[k] = v;
    return m;
}

}  // namespace

// The slashes of a setting become topic levels of their own, which is why the command filter ends
// in # and not in a single-level +. The + stands for the relay.
TEST(ColetorMqttMessages, Topics) {
    EXPECT_EQ(Topico_Estado("se-norte", "trafo-1"), "tq/se-norte/trafo-1/state");
    EXPECT_EQ(Topico_Evento("se-norte", "trafo-1"), "tq/se-norte/trafo-1/event");
    EXPECT_EQ(Topico_Status("se-norte"), "tq/se-norte/collector/status");
    EXPECT_EQ(Filtro_Comandos("se-norte"), "tq/se-norte/+/set/#");
    EXPECT_EQ(Topico_Resultado("se-norte", "trafo-1", "fan/2/3"), "tq/se-norte/trafo-1/set/fan/2/3/result");
}

// Each byte that cannot be part of valid UTF-8 becomes one replacement character: the cut sequence
// has two such bytes and gives two, the encoded surrogate has three and gives three. Valid text
// passes unchanged, up to the four-byte emoji. The row with a NUL gives its length on both sides,
// since otherwise the text would end at the NUL.
TEST(ColetorMqttMessages, JsonStringsEscapedAndValidUtf8) {
    const struct {
        std::string entrada;
        QString esperado;
    } casos[] = {
        {"plain", QStringLiteral("plain")},
        {"a\"b\\c", QStringLiteral("a\"b\\c")},
        {std::string("t\x01\n\t\x1f", 5), QString::fromUtf8("t\x01\n\t\x1f")},
        {"Ventila\xc3\xa7\xc3\xa3o \xe2\x82\xac \xf0\x9f\x94\xa5", QString::fromUtf8("Ventilação € 🔥")},
        {"bad \xff end", QString::fromUtf8("bad \xef\xbf\xbd end")},
        {"cut \xe2\x82", QString::fromUtf8("cut \xef\xbf\xbd\xef\xbf\xbd")},
        {"overlong \xc0\xaf", QString::fromUtf8("overlong \xef\xbf\xbd\xef\xbf\xbd")},
        {"surrogate \xed\xa0\x80", QString::fromUtf8("surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd")},
        {std::string("nul\0x", 5), QString::fromUtf8("nul\0x", 5)},
    };
    for (const auto& c : casos) {
        // The string is wrapped in an object because the helper accepts nothing else at the top
        // level.
        const QJsonObject o = Json("{\"k\":" + Texto_Json(c.entrada) + "}");
        EXPECT_EQ(o.value("k").toString(), c.esperado) << c.entrada;
    }
    // Qt's parser takes raw control characters; JSON does not.
    EXPECT_EQ(Texto_Json(std::string("\x1f\x7f\n\"", 4)), "\"\\u001f\x7f\\u000a\\\"\"");
}

// The set-point counts are sums over the kinds. A TQ3 has 3 alarms, 3 trips, one hysteresis and
// the delay, 8 in all; a TQ4 has 12 by sensor plus 3; a TQ9 has 9 alarms, 9 trips, 18 fan values
// in two groups, and 3.
TEST(ColetorMqttMessages, StateKeysOfEachModel) {
    const struct {
        int modelo;
        const char* nome;
        int sensores;
        int grupos;
        int ajustes;
    } casos[] = {{EQ_TQ3, "TQ3", 3, 0, 3 + 3 + 1 + 1}, {EQ_TQ4, "TQ4", 4, 1, 4 + 4 + 4 + 3}, {EQ_TQ9, "TQ9", 9, 2, 9 + 9 + 18 + 3}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const QJsonObject o = Json(Carga_Estado(Lido(c.modelo, Todos(c.modelo)), 17, 1700000000123));
        EXPECT_EQ(o.value("seq").toInt(), 17);
        // Read as a double because a time in milliseconds does not fit a 32-bit integer; a double
        // holds this one exactly.
        EXPECT_EQ(o.value("ts").toDouble(), 1700000000123.0);
        EXPECT_EQ(o.value("read_ts").toDouble(), 1700000000250.0);
        EXPECT_EQ(o.value("model").toString(), c.nome);
        EXPECT_EQ(o.value("line").toString(), "rs485-1");
        EXPECT_EQ(o.value("unit").toInt(), 3);
        EXPECT_TRUE(o.value("online").toBool());
        EXPECT_EQ(Chaves(o.value("temperatures")), Numeros(c.sensores));
        EXPECT_EQ(Chaves(o.value("enabled")), Numeros(c.sensores));
        for (const char* k : {"alarm", "trip", "countdown", "failure"})
            EXPECT_EQ(Chaves(o.value(k)), Numeros(c.sensores, true)) << k;
        // The shape of "fan" follows the number of groups: no key at all for none, the sensors
        // directly for one, and a level with the group number for two.
        if (c.grupos == 0) {
            EXPECT_FALSE(o.contains("fan"));
        } else if (c.grupos == 1) {
            EXPECT_EQ(Chaves(o.value("fan")), Numeros(c.sensores, true));
        } else {
            EXPECT_EQ(Chaves(o.value("fan")), Numeros(2));
            for (const char* g : {"1", "2"})
                EXPECT_EQ(Chaves(o.value("fan").toObject().value(g)), Numeros(c.sensores, true)) << g;
        }
        // The set-points are named as their commands, and every one was read.
        const QJsonObject sp = o.value("setpoints").toObject();
        // The size check catches extra keys, the loop below catches missing or misnamed ones.
        EXPECT_EQ(sp.size(), c.ajustes);
        EXPECT_EQ(static_cast<int>(Ajustes_Do_Modelo(c.modelo).size()), c.ajustes);
        for (const Ajuste_Mqtt& a : Ajustes_Do_Modelo(c.modelo))
            EXPECT_TRUE(sp.value(QString::fromStdString(a.nome)).isDouble()) << a.nome;
        EXPECT_TRUE(o.value("firmware").isDouble());
    }
}

TEST(ColetorMqttMessages, StateValuesScaledPerModel) {
    // TQ4: tenths of a degree; set-points as the relay holds them.
    const QJsonObject q4 = Json(Carga_Estado(
        Lido(EQ_TQ4, Todos(EQ_TQ4, {{Read_TQ4_TEMP_S1, 299}, {Read_TQ4_TEMP_S2, 0}, {Read_TQ4_ATA_S1, 1405},
                                    {Read_TQ4_HDR, 50}, {Read_TQ4_TRD, 7}, {Read_TQ4_ST_SEN, 15},
                                    {Read_TQ4_ST_FALHA, 0}, {Read_TQ4_ST_ATA, 0x0101}, {Read_TQ4_FIRMWARE, 1536}})),
        1, 0));
    // Raw 299 is 29.9 degrees, without an offset.
    const QJsonObject t4 = q4.value("temperatures").toObject();
    EXPECT_DOUBLE_EQ(t4.value("1").toDouble(), 29.9);
    // A null also converts to 0.0, so the type is checked first to tell a true reading of zero
    // from no reading.
    EXPECT_TRUE(t4.value("2").isDouble());
    EXPECT_DOUBLE_EQ(t4.value("2").toDouble(), 0.0);
    const QJsonObject sp4 = q4.value("setpoints").toObject();
    EXPECT_DOUBLE_EQ(sp4.value("alarm/1").toDouble(), 140.5);
    EXPECT_DOUBLE_EQ(sp4.value("hysteresis_fan").toDouble(), 5.0);
    // The delay is not scaled: raw 7 stays 7, while the hysteresis of raw 50 becomes 5.0.
    EXPECT_EQ(sp4.value("trip_delay").toInt(), 7);
    // 0x0101 has bits 0 and 8 set. Bit 0 is sensor 1, bit 8 the relay output on this model, and
    // sensor 2 stays off.
    EXPECT_TRUE(q4.value("alarm").toObject().value("1").toBool());
    EXPECT_FALSE(q4.value("alarm").toObject().value("2").toBool());
    EXPECT_TRUE(q4.value("alarm").toObject().value("relay").toBool());
    EXPECT_EQ(q4.value("firmware").toInt(), 1536);

    // TQ9: 1000 + tenths; two fan groups apart.
    const QJsonObject q9 = Json(Carga_Estado(
        Lido(EQ_TQ9, Todos(EQ_TQ9, {{Read_TQ9_TEMP_S1, 2400}, {Read_TQ9_TEMP_S9, 995}, {Read_TQ9_TAR2_S3, 1000},
                                    {Read_TQ9_ST_SEN, 511}, {Read_TQ9_ST_FALHA, 0}, {Read_TQ9_ST_TAR1, 0},
                                    {Read_TQ9_ST_TAR2, Bit_Sensor(SENSOR3) | BIT_15}})),
        1, 0));
    // The offset is taken off before scaling: 2400 is (2400 - 1000) / 10 = 140.0, and 995 is -0.5.
    EXPECT_DOUBLE_EQ(q9.value("temperatures").toObject().value("1").toDouble(), 140.0);
    EXPECT_DOUBLE_EQ(q9.value("temperatures").toObject().value("9").toDouble(), -0.5);
    // Raw 1000 is exactly zero degrees, for set-points as for temperatures.
    EXPECT_DOUBLE_EQ(q9.value("setpoints").toObject().value("fan/2/3").toDouble(), 0.0);
    // Only the second group's register has sensor 3 on, so the same sensor must read off in group
    // 1 and on in group 2. The relay output is bit 15 on this model, not bit 8.
    const QJsonObject fan = q9.value("fan").toObject();
    EXPECT_FALSE(fan.value("1").toObject().value("3").toBool());
    EXPECT_TRUE(fan.value("2").toObject().value("3").toBool());
    EXPECT_TRUE(fan.value("2").toObject().value("relay").toBool());
    EXPECT_FALSE(fan.value("2").toObject().value("2").toBool());
}

// No register answers and the relay is offline, for each model in turn.
TEST(ColetorMqttMessages, NothingReadIsNull) {
    for (int modelo : {EQ_TQ3, EQ_TQ4, EQ_TQ9}) {
        const QJsonObject o = Json(Carga_Estado(Lido(modelo, {}, false), 2, 5));
        EXPECT_FALSE(o.value("online").toBool());
        // A time was passed to the read, but with nothing answered it must not appear as the time
        // of a reading.
        EXPECT_TRUE(o.value("read_ts").isNull());
        EXPECT_TRUE(o.value("firmware").isNull());
        for (const char* k : {"temperatures", "enabled", "alarm", "trip", "countdown", "failure", "setpoints"})
            for (const QJsonValue v : o.value(k).toObject())
                EXPECT_TRUE(v.isNull()) << k;
        // The fan values of this model lie one level deeper, so its groups are walked apart from
        // the flat keys above.
        if (modelo == EQ_TQ9) {
            for (const QJsonValue g : o.value("fan").toObject()) {
                for (const QJsonValue v : g.toObject()) {
                    EXPECT_TRUE(v.isNull());
                }
            }
        }
    }
}

// The desktop shows no temperature for a failed sensor ("FAL"), a disabled
// one ("---") or one whose register holds no reading; neither does the state.
TEST(ColetorMqttMessages, FailedDisabledOrUnreadSensorIsNull) {
    // Each sensor loses its value for a different reason. Sensor 2 has its failure bit set, and
    // the enabled mask 15 without bit 2 leaves out sensor 3; both still hold plausible raw values,
    // 510 and 520. Only sensor 1 has nothing against it.
    const Instantaneo_Rele s = Lido(
        EQ_TQ4, Todos(EQ_TQ4, {{Read_TQ4_TEMP_S1, 500}, {Read_TQ4_TEMP_S2, 510}, {Read_TQ4_TEMP_S3, 520},
                               {Read_TQ4_ST_FALHA, Bit_Sensor(SENSOR2)}, {Read_TQ4_ST_SEN, 15 & ~Bit_Sensor(SENSOR3)}}));
    // sensor 4's register did not answer
    Instantaneo_Rele sem4 = s;
    // Only the flag is cleared, in a copy, and the stored value stays, so the null has to come
    // from the flag and not from the number.
    for (auto& r : sem4.registros)
        if (r.registry == Read_Registro_RS485[Read_TQ4_TEMP_S4].Registry)
            r.lido = false;
    const QJsonObject t = Json(Carga_Estado(sem4, 1, 0)).value("temperatures").toObject();
    EXPECT_DOUBLE_EQ(t.value("1").toDouble(), 50.0);
    EXPECT_TRUE(t.value("2").isNull());
    EXPECT_TRUE(t.value("3").isNull());
    EXPECT_TRUE(t.value("4").isNull());
    // The key stays, holding null, so a reader of the state finds the same keys whatever the
    // sensors do.
    EXPECT_TRUE(t.contains("4"));

    // A failed read (65535) is no reading either.
    const QJsonObject t9 = Json(Carga_Estado(Lido(EQ_TQ9, Todos(EQ_TQ9, {{Read_TQ9_TEMP_S5, 65535}, {Read_TQ9_ST_SEN, 511}})), 1, 0))
                               .value("temperatures")
                               .toObject();
    // Scaled like any other raw value it would be (65535 - 1000) / 10 = 6453.5 degrees, so it has
    // to be caught before the scaling.
    EXPECT_TRUE(t9.value("5").isNull());
    // The neighbour still has its number: one bad reading does not blank the others.
    EXPECT_TRUE(t9.value("4").isDouble());
}

// Payloads are compared as exact text, so order of keys and number format count too. A sensor's
// bit gives sensor bit + 1 and that sensor's temperature. The relay output, bit 8 on the TQ4 and
// bit 15 on the TQ9, belongs to no sensor, so both are null. Only fan events carry a group, and an
// online event has no sensor, bit or temperature.
TEST(ColetorMqttMessages, EventPayloads) {
    const Instantaneo_Rele q4 = Lido(EQ_TQ4, Todos(EQ_TQ4, {{Read_TQ4_TEMP_S1, 1412}, {Read_TQ4_ST_SEN, 15}}));
    // Raw 1900 gives sensor 3 its 90.0 degrees. Sensor 2 stays at its initial value, and the
    // -100.0 expected for it below is a raw zero with the offset taken off.
    const Instantaneo_Rele q9 = Lido(EQ_TQ9, Todos(EQ_TQ9, {{Read_TQ9_TEMP_S3, 1900}, {Read_TQ9_ST_SEN, 511}}));
    // A fan transition tells its group by the number of its status register, so the rows for the
    // TQ9 need the real numbers of both.
    const int st_tar2 = Read_Registro_RS485[Read_TQ9_ST_TAR2].Registry;
    const int st_tar1 = Read_Registro_RS485[Read_TQ9_ST_TAR1].Registry;
    const struct {
        Transicao_Rele t;
        const Instantaneo_Rele* r;
        const char* esperado;
    } casos[] = {
        {{"trafo-1", Sinal::Alarme, 1, 0, true, 0}, &q4,
         R"({"seq":9,"ts":1000,"kind":"alarm","sensor":1,"bit":0,"on":true,"temperature":141.2})"},
        {{"trafo-1", Sinal::Desligamento, 1, 8, false, 0}, &q4,
         R"({"seq":9,"ts":1000,"kind":"trip","sensor":null,"bit":8,"on":false,"temperature":null})"},
        {{"trafo-1", Sinal::Ventilacao, 1, 3, true, 0}, &q4,
         R"({"seq":9,"ts":1000,"kind":"fan","sensor":4,"bit":3,"group":1,"on":true,"temperature":0.0})"},
        {{"trafo-1", Sinal::Ventilacao, st_tar2, 2, true, 0}, &q9,
         R"({"seq":9,"ts":1000,"kind":"fan","sensor":3,"bit":2,"group":2,"on":true,"temperature":90.0})"},
        {{"trafo-1", Sinal::Ventilacao, st_tar1, 2, false, 0}, &q9,
         R"({"seq":9,"ts":1000,"kind":"fan","sensor":3,"bit":2,"group":1,"on":false,"temperature":90.0})"},
        {{"trafo-1", Sinal::Contagem, 1, 1, true, 0}, &q9,
         R"({"seq":9,"ts":1000,"kind":"countdown","sensor":2,"bit":1,"on":true,"temperature":-100.0})"},
        {{"trafo-1", Sinal::Falha, 1, 15, true, 0}, &q9,
         R"({"seq":9,"ts":1000,"kind":"failure","sensor":null,"bit":15,"on":true,"temperature":null})"},
        {{"trafo-1", Sinal::EmLinha, -1, -1, false, 0}, &q9, R"({"seq":9,"ts":1000,"kind":"online","on":false})"},
    };
    for (const auto& c : casos) {
        const std::string carga = Carga_Evento(c.t, *c.r, 9, 1000);
        // Besides matching the expected text, the payload has to parse, which the helper checks;
        // its result is not needed.
        Json(carga);
        EXPECT_EQ(carga, c.esperado);
    }
}

TEST(ColetorMqttMessages, ResultPayloads) {
    // The value is written with one decimal even when whole, so 20 becomes 20.0. The command is
    // echoed as the text that was sent: "-0.50" keeps its last zero although the value is -0.5.
    EXPECT_EQ(Carga_Resultado_Ok(140.0, "140"), R"({"ok":true,"value":140.0,"command":"140"})");
    EXPECT_EQ(Carga_Resultado_Ok(-0.5, "-0.50"), R"({"ok":true,"value":-0.5,"command":"-0.50"})");
    EXPECT_EQ(Carga_Resultado_Ok(20, "20"), R"({"ok":true,"value":20.0,"command":"20"})");
    // The C of the unit is written as \x43 because a plain C after \xb0 would be taken as one more
    // hex digit. The command echoed here holds a quote and an invalid byte, which must not break
    // the JSON.
    const QJsonObject e = Json(Carga_Resultado_Erro("out of range: \"1.0\" to 200.0 \xc2\xb0\x43\n", "9\"\xff"));
    // The default is true, so a payload without the key fails as well.
    EXPECT_FALSE(e.value("ok").toBool(true));
    EXPECT_EQ(e.value("error").toString(), QString::fromUtf8("out of range: \"1.0\" to 200.0 °C\n"));
    EXPECT_EQ(e.value("command").toString(), QString::fromUtf8("9\"\xef\xbf\xbd"));
}

// Discovery: one device per relay, a sensor per temperature and a binary
// sensor per alarm, trip, fan and failure bit, each reading a key the state
// payload really has.
TEST(ColetorMqttMessages, DiscoveryConfigs) {
    // The binary sensors are alarm, trip and failure for each sensor, plus the fans: none for the
    // TQ3, 4 for the TQ4, and 18 for the TQ9 with its two groups, 45 in all there.
    const struct {
        int modelo;
        int sensores, binarios;
    } casos[] = {{EQ_TQ3, 3, 3 * 3}, {EQ_TQ4, 4, 4 * 4}, {EQ_TQ9, 9, 9 * 3 + 18}};
    // The first pattern takes the whole path after value_json, the second splits it into steps
    // written either as .name or as ['name'].
    const QRegularExpression caminho(QStringLiteral(R"(value_json((?:\.\w+|\['\w+'\])+))"));
    const QRegularExpression passo(QStringLiteral(R"(\.(\w+)|\['(\w+)'\])"));
    for (const auto& c : casos) {
        const Config_Rele rele{"trafo-1", c.modelo, "rs485-1", 1};
        // The paths are followed in a payload made by the same code that publishes the state, so a
        // key renamed on one side only is noticed.
        const QJsonObject estado = Json(Carga_Estado(Lido(c.modelo, Todos(c.modelo)), 1, 0));
        const auto configs = Configs_Discovery("se-norte", rele);
        ASSERT_EQ(static_cast<int>(configs.size()), c.sensores + c.binarios);
        int sensores = 0, binarios = 0;
        std::set<std::string> topicos;
        QSet<QString> ids;
        for (const auto& [topico, carga] : configs) {
            SCOPED_TRACE(topico);
            const QJsonObject o = Json(carga);
            // Searching backwards from position 0 tests only the start of the topic. Site and
            // relay lie on different levels of it.
            const bool sensor = topico.rfind("homeassistant/sensor/tq_se-norte/trafo-1_", 0) == 0;
            const bool binario = topico.rfind("homeassistant/binary_sensor/tq_se-norte/trafo-1_", 0) == 0;
            EXPECT_TRUE(sensor || binario);
            // Seven is the length of "/config".
            EXPECT_EQ(topico.substr(topico.size() - 7), "/config");
            sensores += sensor;
            binarios += binario;
            // Topics and ids are gathered in sets, so a repeated one makes the set smaller than
            // the list of configs at the end.
            topicos.insert(topico);
            ids.insert(o.value("unique_id").toString());
            EXPECT_EQ(o.value("state_topic").toString(), "tq/se-norte/trafo-1/state");
            EXPECT_EQ(o.value("availability_topic").toString(), "tq/se-norte/collector/status");
            EXPECT_EQ(o.value("payload_available").toString(), "online");
            EXPECT_EQ(o.value("payload_not_available").toString(), "offline");
            const QJsonObject dev = o.value("device").toObject();
            EXPECT_EQ(dev.value("identifiers").toArray().first().toString(), "tq/se-norte/trafo-1");
            EXPECT_EQ(dev.value("model").toString(), Nome_Modelo(c.modelo));
            EXPECT_FALSE(o.value("name").toString().isEmpty());
            if (sensor) {
                EXPECT_EQ(o.value("device_class").toString(), "temperature");
                EXPECT_EQ(o.value("unit_of_measurement").toString(), QString::fromUtf8("°C"));
                EXPECT_EQ(o.value("state_class").toString(), "measurement");
            } else {
                EXPECT_TRUE(QStringList({"heat", "problem", "running"}).contains(o.value("device_class").toString()));
            }
            // The template's path leads to a number (sensor) or a boolean (binary sensor) of the state.
            const QRegularExpressionMatch m = caminho.match(o.value("value_template").toString());
            ASSERT_TRUE(m.hasMatch());
            // Starts at the whole state and goes one key deeper with each step. A missing key
            // gives an undefined value, which is neither number nor boolean, so a wrong path fails
            // below.
            QJsonValue v = estado;
            for (auto it = passo.globalMatch(m.captured(1)); it.hasNext();) {
                const auto p = it.next();
                // Exactly one of the two groups is filled for a step, depending on how it was
                // written.
                v = v.toObject().value(p.captured(1).isEmpty() ? p.captured(2) : p.captured(1));
            }
            EXPECT_TRUE(sensor ? v.isDouble() : v.isBool()) << m.captured(1).toStdString();
        }
        EXPECT_EQ(sensores, c.sensores);
        EXPECT_EQ(binarios, c.binarios);
        EXPECT_EQ(topicos.size(), configs.size());
        EXPECT_EQ(static_cast<std::size_t>(ids.size()), configs.size());
    }
}

// Site "plant_a" relay "t1" and site "plant" relay "a_t1" (and the like) share
// no discovery topic, unique_id or device: neither replaces the other's.
TEST(ColetorMqttMessages, DiscoveryIdsOfTwoSitesNeverCollide) {
    // Joined by underscores alone, the first two pairs would both become plant_a_t1, and the p and
    // p_x rows both p_x_alarm. Names ending in fan, fan_1 or alarm try the same with the words a
    // config adds to the relay.
    const struct {
        const char* site;
        const char* rele;
        int modelo;
    } pares[] = {{"plant_a", "t1", EQ_TQ9}, {"plant", "a_t1", EQ_TQ9}, {"plant", "a", EQ_TQ9},
                 {"plant_a", "t1_fan", EQ_TQ9}, {"plant_a", "t1_fan_1", EQ_TQ9}, {"p", "x_alarm", EQ_TQ4},
                 {"p", "x", EQ_TQ4}, {"p_x", "alarm", EQ_TQ4}};
    // Each maps a text to the site and relay that used it first.
    std::map<std::string, std::string> topicos, ids, dispositivos;
    for (const auto& p : pares) {
        const std::string quem = std::string(p.site) + " / " + p.rele;
        for (const auto& [topico, carga] : Configs_Discovery(p.site, {p.rele, p.modelo, "l", 1})) {
            const QJsonObject o = Json(carga);
            // An existing entry is left as it was and returned, so its owner can be compared.
            // Meeting the same owner again is allowed, which the device identifier needs: all
            // configs of one relay share it.
            const auto t = topicos.emplace(topico, quem);
            EXPECT_TRUE(t.second || t.first->second == quem) << topico << ": " << quem << " and " << t.first->second;
            const auto id = ids.emplace(o.value("unique_id").toString().toStdString(), quem);
            EXPECT_TRUE(id.second || id.first->second == quem) << id.first->first;
            const auto d = dispositivos.emplace(
                o.value("device").toObject().value("identifiers").toArray().first().toString().toStdString(), quem);
            EXPECT_TRUE(d.second || d.first->second == quem) << d.first->first;
        }
    }
}

// The alarm register read, then unreadable for a while, then read again: every
// bit that differs from the last reading reported gets its event, an alarm
// that ended during the outage included.
TEST(ColetorMqttMessages, BitsThatChangedWhileUnreadableGetTheirEvent) {
    // Records only the alarm transitions, in the order they are reported, so events of other
    // signals cannot disturb the comparison.
    struct Transicoes : Observador_Rele {
        std::vector<std::pair<int, bool>> alarme;  // (bit, on)
        void Transicao(const Transicao_Rele& t) override {
            if (t.sinal == Sinal::Alarme)
                alarme.emplace_back(t.bit, t.ativo);
        }
    };
    const struct {
        int antes, depois;
        std::vector<std::pair<int, bool>> eventos;  // of the read after the outage
    } casos[] = {
        {0b01, 0b00, {{0, false}}},           // ended while unreadable
        {0b01, 0b01, {}},                     // still on: nothing new
        {0b00, 0b10, {{1, true}}},            // began while unreadable
        {0b11, 0b10, {{0, false}}},
        {0b01, 0b10, {{0, false}, {1, true}}},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(std::to_string(k.antes) + " -> " + std::to_string(k.depois));
        // A new relay for each row, so no reading of an earlier row serves as the last one
        // reported.
        Rele r({"trafo-1", EQ_TQ4, "rs485-1", 3});
        Transicoes o;
        // The relay is given the address of the observer, which has to stay alive while readings
        // are made.
        r.Observa(&o);
        // One complete reading in which only the alarm register varies; all others answer with
        // their initial value. No value means that this register did not answer.
        const auto leitura = [&](std::optional<int> ata) {
            std::vector<std::optional<int>> v;
            for (const auto& m : r.Registros())
                v.push_back(m.slot == Read_TQ4_ST_ATA ? ata : std::optional<int>(m.inicial));
            // The relay counts as online throughout, so this is a single register going silent,
            // not a relay that went away.
            r.Conclui_Leitura(v, true, 1700000000.0);
        };
        leitura(k.antes);
        for (int i = 0; i < 5; ++i)
            leitura(std::nullopt);  // the register does not answer; the rest does
        // Drops what the first reading and the outage reported. The relay still remembers the last
        // alarm bits it read, and the next reading is compared with those.
        o.alarme.clear();
        leitura(k.depois);
        // The order counts as well: going from 0b01 to 0b10 reports the end of bit 0 before the
        // start of bit 1.
        EXPECT_EQ(o.alarme, k.eventos);
    }
}
