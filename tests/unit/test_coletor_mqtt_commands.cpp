// Set-point commands over MQTT: the topic and the payload are checked whole
// (writes allowed, relay, setting of its model, a plain number, its step, the
// range of the desktop program's field) before anything is queued, and an
// accepted command is a write the relay's queue takes.

#include "coletor/Comandos_Mqtt.h"
#include "coletor/Rele.h"
#include "registers/Escala.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace tq::coletor;

namespace {

// One relay of each model, so a test picks the model by the relay's name in the topic. t3 and t4
// share a line and differ by unit; t9 has unit 1 again, on another line.
Configuracao Site() {
    Configuracao c;
    c.site = "se-norte";
    c.reles = {{"t3", EQ_TQ3, "rs485-1", 1}, {"t4", EQ_TQ4, "rs485-1", 2}, {"t9", EQ_TQ9, "gw-2", 1}};
    return c;
}

// Finds the register number behind a slot constant, so the tables below can name registers by slot
// while commands are compared by number. A slot the model does not have gives -1.
int Registry(int modelo, int slot) {
    for (const auto& r : Registros_Modelo(modelo))
        if (r.slot == slot)
            return r.registry;
    return -1;
}

}  // namespace

// The two parsers differ on purpose: Numero_Estrito returns the value, Passos_Estritos an exact
// count of steps. "140.50" is 1405 tenths because its last zero adds nothing, while "140.05" is a
// good number but no whole count of tenths, so it has no steps. Signs other than a leading minus,
// spaces, exponents and a bare point at either end are refused by both.
TEST(ColetorMqttCommands, StrictNumbers) {
    const struct {
        const char* texto;
        std::optional<double> numero;
        std::optional<long long> decimos;  // in steps of 0.1
    } casos[] = {
        {"140", 140.0, 1400},   {"140.5", 140.5, 1405}, {"-3", -3.0, -30},      {"-0.5", -0.5, -5},
        {"140.50", 140.5, 1405}, {"0", 0.0, 0},         {"007", 7.0, 70},       {"140.05", 140.05, std::nullopt},
        {"", {}, {}},           {"-", {}, {}},          {"+5", {}, {}},         {" 12", {}, {}},
        {"12 ", {}, {}},        {"12abc", {}, {}},      {"1e999", {}, {}},      {"1E3", {}, {}},
        {"nan", {}, {}},        {"inf", {}, {}},        {"-inf", {}, {}},       {"140.", {}, {}},
        {".5", {}, {}},         {"1,5", {}, {}},        {"0x10", {}, {}},       {"--1", {}, {}},
        {"1.2.3", {}, {}},      {"12\n", {}, {}},       {"\"140\"", {}, {}},    {"99999999999999999", {}, {}},
        {"9999999999999999", 9999999999999999.0, std::nullopt /* overflows the steps? no: refused for length */},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(Numero_Estrito(c.texto), c.numero);
        // Sixteen nines are accepted as a number and seventeen are not. For the sixteen digits
        // only the number is compared, not the steps.
        if (std::string_view(c.texto) != "9999999999999999") {
            EXPECT_EQ(Passos_Estritos(c.texto, 1), c.decimos);
        }
    }
    // With no decimals a step is one whole unit: "20.0" still counts as 20, but the half in "20.5"
    // cannot be dropped silently.
    EXPECT_EQ(Passos_Estritos("20", 0), 20);
    EXPECT_EQ(Passos_Estritos("20.0", 0), 20);
    EXPECT_EQ(Passos_Estritos("20.5", 0), std::nullopt);
    // A megabyte of digits has to come back as a refusal, not as an overflowed count.
    EXPECT_EQ(Passos_Estritos(std::string(1 << 20, '1'), 1), std::nullopt);
    // The view is three characters long with a NUL as the last. A parser that stopped at the NUL
    // would read 14, so the length of the view has to decide.
    EXPECT_EQ(Passos_Estritos(std::string_view("14\0", 3), 1), std::nullopt);
}

// Each row gives a topic, a payload and whether writes are allowed, then what the refusal must
// echo and a part of its reason. The first rows fix an order of checks: with writes off, an
// existing setting is "not allowed", but an unknown relay or setting is still reported as unknown.
// The range rows sit one step outside: "200.1" is 2001 tenths against a maximum of 2000.
TEST(ColetorMqttCommands, RefusedWithAReason) {
    const Configuracao c = Site();
    const std::string mega(1 << 20, '9');
    const struct {
        std::string topico, carga;
        bool permitida;
        const char* rele;
        const char* ajuste;
        const char* erro;  // part of the reason
    } casos[] = {
        {"tq/se-norte/t4/set/alarm/1", "140", false, "t4", "alarm/1", "not allowed"},
        // a relay or setting that does not exist is that, writes allowed or not
        {"tq/se-norte/nope/set/alarm/1", "140", false, "nope", "alarm/1", "unknown relay"},
        {"tq/se-norte/t4/set/alarm/5", "140", false, "t4", "alarm/5", "unknown setting"},
        {"tq/se-norte/nope/set/alarm/1", "140", true, "nope", "alarm/1", "unknown relay"},
        {"tq/se-norte/t4/set/alarm/5", "140", true, "t4", "alarm/5", "unknown setting"},
        {"tq/se-norte/t4/set/alarm/0", "140", true, "t4", "alarm/0", "unknown setting"},
        {"tq/se-norte/t3/set/fan/1", "90", true, "t3", "fan/1", "unknown setting for a TQ3"},
        {"tq/se-norte/t3/set/hysteresis_fan", "5", true, "t3", "hysteresis_fan", "unknown setting"},
        {"tq/se-norte/t9/set/fan/1", "90", true, "t9", "fan/1", "unknown setting"},
        {"tq/se-norte/t9/set/fan/3/1", "90", true, "t9", "fan/3/1", "unknown setting"},
        {"tq/se-norte/t4/set/fan/1/1", "90", true, "t4", "fan/1/1", "unknown setting"},
        {"tq/se-norte/t4/set/ALARM/1", "140", true, "t4", "ALARM/1", "unknown setting"},
        {"tq/se-norte/t4/set", "140", true, "t4", "", "unknown setting"},
        {"tq/se-norte/t4/set/", "140", true, "t4", "", "unknown setting"},
        {"tq/se-norte/t4/set/alarm/1", "", true, "t4", "alarm/1", "not a plain decimal number"},
        {"tq/se-norte/t4/set/alarm/1", "1e999", true, "t4", "alarm/1", "not a plain decimal number"},
        {"tq/se-norte/t4/set/alarm/1", "nan", true, "t4", "alarm/1", "not a plain decimal number"},
        {"tq/se-norte/t4/set/alarm/1", " 12", true, "t4", "alarm/1", "not a plain decimal number"},
        {"tq/se-norte/t4/set/alarm/1", "12abc", true, "t4", "alarm/1", "not a plain decimal number"},
        {"tq/se-norte/t4/set/alarm/1", mega, true, "t4", "alarm/1", "not a plain decimal number"},
        {"tq/se-norte/t4/set/alarm/1", "140.25", true, "t4", "alarm/1", "at most 1 decimal"},
        {"tq/se-norte/t4/set/trip_delay", "2.5", true, "t4", "trip_delay", "whole number"},
        {"tq/se-norte/t4/set/alarm/1", "200.1", true, "t4", "alarm/1", "out of range: 1.0 to 200.0"},
        {"tq/se-norte/t4/set/alarm/1", "0.9", true, "t4", "alarm/1", "out of range"},
        {"tq/se-norte/t4/set/trip_delay", "21", true, "t4", "trip_delay", "out of range: 0 to 20 min"},
        {"tq/se-norte/t4/set/hysteresis_fan", "30.1", true, "t4", "hysteresis_fan", "out of range: 1.0 to 30.0"},
        {"tq/se-norte/t9/set/alarm/9", "-50.1", true, "t9", "alarm/9", "out of range: -50.0 to 250.0"},
        {"tq/se-norte/t9/set/hysteresis_alarm", "0", true, "t9", "hysteresis_alarm", "out of range: 0.1 to 10.0"},
        // the field allows a negative fan hysteresis, the register cannot hold it
        {"tq/se-norte/t9/set/hysteresis_fan", "-0.1", true, "t9", "hysteresis_fan", "register cannot hold -0.1"},
        // topics that are no command of this site: nothing to echo
        {"tq/other/t4/set/alarm/1", "140", true, "", "", "not a command topic"},
        {"tq/se-norte/t4/state", "140", true, "", "", "not a command topic"},
        {"tq/se-norte/t4/settings/alarm/1", "140", true, "", "", "not a command topic"},
        {"tq/se-norte/t4", "140", true, "", "", "not a command topic"},
        {"", "140", true, "", "", "not a command topic"},
        // unsafe texts are not echoed into a result topic
        {"tq/se-norte/t\xc3\xa9/set/alarm/1", "140", true, "", "alarm/1", "unknown relay"},
        {"tq/se-norte/t4/set/alarm//1", "140", true, "t4", "", "unknown setting"},
        {"tq/se-norte/t4/set/" + std::string(100, 'a'), "1", true, "t4", "", "unknown setting"},
    };
    for (const auto& k : casos) {
        // The payload is cut to 20 characters so that the megabyte row does not flood the output
        // of a failure.
        SCOPED_TRACE(k.topico + " <- " + k.carga.substr(0, 20));
        const auto r = Interpreta_Comando(c, k.topico, k.carga, k.permitida);
        // Checked before std::get, which throws if the command was accepted instead.
        ASSERT_TRUE(std::holds_alternative<Recusa_Mqtt>(r));
        const Recusa_Mqtt& recusa = std::get<Recusa_Mqtt>(r);
        EXPECT_EQ(recusa.rele, k.rele);
        EXPECT_EQ(recusa.ajuste, k.ajuste);
        EXPECT_NE(recusa.erro.find(k.erro), std::string::npos) << recusa.erro;
        // A refusal differs from a message to be ignored: only results coming back carry this
        // flag.
        EXPECT_FALSE(recusa.ignorar);
        // No result for what does not exist: the sender would choose its topic.
        const bool inexistente = std::string(k.erro).rfind("unknown", 0) == 0;
        // The search looks only at the start of the reason, so "unknown setting for a TQ3" counts
        // as well. Every other refusal in the table is expected to allow an answer, "not a command
        // topic" included.
        EXPECT_EQ(recusa.responder, !inexistente);
    }
}

// The command filter tq/<site>/+/set/# also brings the results back: they are
// never answered.
TEST(ColetorMqttCommands, ResultsAreIgnored) {
    // The last two topics name a relay that does not exist and no setting at all. They too must be
    // ignored, so the ending of the topic decides before relay and setting are looked up.
    const Configuracao c = Site();
    for (const char* t : {"tq/se-norte/t4/set/alarm/1/result", "tq/se-norte/t4/set/trip_delay/result",
                          "tq/se-norte/nope/set/x/result", "tq/se-norte/t4/set/result"}) {
        // The payload is what an accepted command publishes, and writes are allowed, so nothing
        // but the topic can cause the ignoring. Answering it would publish another result, which
        // the same filter would bring back again.
        const auto r = Interpreta_Comando(c, t, R"({"ok":true,"value":140.0})", true);
        ASSERT_TRUE(std::holds_alternative<Recusa_Mqtt>(r)) << t;
        EXPECT_TRUE(std::get<Recusa_Mqtt>(r).ignorar) << t;
    }
}

TEST(ColetorMqttCommands, AcceptedCommandsWriteTheFieldsRegister) {
    const Configuracao c = Site();
    const struct {
        const char* rele;
        const char* ajuste;
        const char* carga;
        int modelo, slot, valor;
        double unidade;
    } casos[] = {
        {"t3", "alarm/3", "140.5", EQ_TQ3, Read_TQ3_ATA_S3, 1405, 140.5},
        {"t3", "trip/1", "1", EQ_TQ3, Read_TQ3_DTA_S1, 10, 1.0},
        {"t3", "hysteresis_alarm", "2.5", EQ_TQ3, Read_TQ3_HDA, 25, 2.5},
        {"t3", "trip_delay", "20", EQ_TQ3, Read_TQ3_TRD, 20, 20.0},
        {"t4", "alarm/1", "140", EQ_TQ4, Read_TQ4_ATA_S1, 1400, 140.0},
        {"t4", "trip/4", "200.0", EQ_TQ4, Read_TQ4_DTA_S4, 2000, 200.0},
        {"t4", "fan/2", "90", EQ_TQ4, Read_TQ4_TAR_S2, 900, 90.0},
        {"t4", "hysteresis_fan", "30", EQ_TQ4, Read_TQ4_HDR, 300, 30.0},
        {"t4", "trip_delay", "0", EQ_TQ4, Read_TQ4_TRD, 0, 0.0},
        {"t9", "alarm/7", "120.5", EQ_TQ9, Read_TQ9_ATA_S7, 2205, 120.5},
        {"t9", "trip/9", "-50", EQ_TQ9, Read_TQ9_DTA_S9, 500, -50.0},
        {"t9", "fan/1/1", "250", EQ_TQ9, Read_TQ9_TAR1_S1, 3500, 250.0},
        {"t9", "fan/2/9", "-0.5", EQ_TQ9, Read_TQ9_TAR2_S9, 995, -0.5},
        {"t9", "hysteresis_alarm", "0.1", EQ_TQ9, Read_TQ9_HDA, 1, 0.1},
        {"t9", "hysteresis_fan", "5", EQ_TQ9, Read_TQ9_HDR, 50, 5.0},
        {"t9", "trip_delay", "3", EQ_TQ9, Read_TQ9_TRD, 3, 3.0},
    };
    for (const auto& k : casos) {
        const std::string topico = std::string("tq/se-norte/") + k.rele + "/set/" + k.ajuste;
        SCOPED_TRACE(topico);
        const auto r = Interpreta_Comando(c, topico, k.carga, true);
        // The reason is fetched only when the assertion fails, and then the variant does hold a
        // refusal.
        ASSERT_TRUE(std::holds_alternative<Comando_Mqtt>(r)) << std::get<Recusa_Mqtt>(r).erro;
        const Comando_Mqtt& cmd = std::get<Comando_Mqtt>(r);
        EXPECT_EQ(cmd.rele, k.rele);
        EXPECT_EQ(cmd.ajuste, k.ajuste);
        // The table names the slot and the command carries the register number, so the slot is
        // translated first.
        EXPECT_EQ(cmd.registry, Registry(k.modelo, k.slot));
        EXPECT_EQ(cmd.valor, k.valor);
        // The value in its own unit is kept beside the register value: for 2205 in a TQ9 it is
        // still 120.5.
        EXPECT_DOUBLE_EQ(cmd.valor_unidade, k.unidade);
    }
}

// Every setting of every model: both ends of its range are taken, one step
// beyond either is refused, and what is taken the relay's write queue takes.
TEST(ColetorMqttCommands, EveryRangeEdgeOfEveryModel) {
    const Configuracao c = Site();
    for (const Config_Rele& cr : c.reles) {
        // The relay is built from the same configuration the interpreter uses, so its write queue
        // gives a second judgement on each accepted command.
        Rele rele(cr);
        // Without this an empty table would pass, since the loop below would have nothing to
        // check.
        ASSERT_FALSE(Ajustes_Do_Modelo(cr.modelo).empty());
        for (const Ajuste_Mqtt& a : Ajustes_Do_Modelo(cr.modelo)) {
            const std::string topico = "tq/se-norte/" + cr.nome + "/set/" + a.nome;
            SCOPED_TRACE(topico);
            // The limits are counts of steps, not degrees: 1.0 to 200.0 with one decimal is 10 to
            // 2000.
            const auto f = a.faixa;
            // The middle is an integer division, which still gives a whole step. For -500 to 2500
            // it is 1000, sent as 100.0.
            for (long long passos : {f.minimo, f.maximo, (f.minimo + f.maximo) / 2}) {
                const auto r = Interpreta_Comando(c, topico, Texto_Passos(passos, f.decimais), true);
                // The field's range can start below zero for this setting, but the register cannot
                // hold a negative value. That end has to be refused, and there is no command left
                // to try on the relay.
                if (passos < 0 && a.tipo == Grandeza_Setpoint::Histerese_TAR) {
                    EXPECT_TRUE(std::holds_alternative<Recusa_Mqtt>(r));
                    continue;
                }
                ASSERT_TRUE(std::holds_alternative<Comando_Mqtt>(r)) << std::get<Recusa_Mqtt>(r).erro;
                const Comando_Mqtt& cmd = std::get<Comando_Mqtt>(r);
                // Number and value both come from the parsed command, so a setting tied to the
                // wrong slot fails here, before the write is tried.
                EXPECT_EQ(cmd.registry, Registry(cr.modelo, a.slot));
                EXPECT_TRUE(rele.Escreve(cmd.registry, cmd.valor).has_value()) << cmd.valor;
            }
            // One step is the smallest miss that can be written: 2001 is 200.1 where one decimal
            // is allowed, and 21 is one minute too many for a delay of 0 to 20.
            for (long long passos : {f.minimo - 1, f.maximo + 1})
                EXPECT_TRUE(std::holds_alternative<Recusa_Mqtt>(
                    Interpreta_Comando(c, topico, Texto_Passos(passos, f.decimais), true)))
                    << passos;
        }
    }
}

// The set-point spin boxes of one form: each one's setting, as the collector
// names it, and its range in register units.
static void Campos_Do_Form(const char* form, std::map<std::string, Faixa_Setpoint>& campos) {
    // Fatal assertions need a void function, so the fields go out through the map. They end only
    // this function, which is why the caller wraps the call to stop as well. The map is added to,
    // not cleared, so several forms can fill it for one model.
    SCOPED_TRACE(form);
    // The first group is the kind of set-point, the second the sensor digit, which is absent for
    // HDA, HDR and TRD. For doubleSpinBox_TQ9_TAR1_S3 they are TAR1 and 3, giving the setting
    // fan/1/3.
    const QRegularExpression nome(
        QStringLiteral(R"(^(?:doubleSpinBox|spinBox)_TQ\d_(ATA|DTA|TAR[12]?|HDA|HDR|TRD)(?:_S(\d))?$)"));
    QFile arquivo(QStringLiteral(TQ_PASTA_FONTE "/src/gui/forms/") + form);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&arquivo);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("widget"))
            continue;
        const QString classe = xml.attributes().value("class").toString();
        if (classe != "QDoubleSpinBox" && classe != "QSpinBox")
            continue;
        const QRegularExpressionMatch m = nome.match(xml.attributes().value("name").toString());
        // Any spin box whose name does not fit fails the test. Skipping it would let a new
        // set-point field go without a setting in the table.
        ASSERT_TRUE(m.hasMatch()) << xml.attributes().value("name").toString().toStdString();
        // Qt's defaults, then the form's properties.
        const bool dupla = classe == "QDoubleSpinBox";
        // A form file stores only properties that were changed, so an absent one stands for the
        // default of the widget's class.
        double minimo = 0, maximo = dupla ? 99.99 : 99;
        int decimais = dupla ? 2 : 0;
        // Depth inside the widget: 1 is the widget, 2 a property, 3 the element holding its value.
        // Zero means that the widget has closed.
        int nivel = 1;
        QString propriedade;
        while (nivel > 0 && !xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                ++nivel;
                if (xml.name() == QLatin1String("property"))
                    propriedade = xml.attributes().value("name").toString();
                else if (nivel == 3 &&
                         (propriedade == "minimum" || propriedade == "maximum" || propriedade == "decimals")) {
                    const double v = xml.readElementText().toDouble();
                    // readElementText has already consumed the closing tag, so the loop below
                    // never sees it and the level is taken back here. Otherwise the depth would
                    // not return to zero at the widget's end and the reading would run on into the
                    // widgets after it.
                    --nivel;
                    if (propriedade == "minimum")
                        minimo = v;
                    else if (propriedade == "maximum")
                        maximo = v;
                    else if (propriedade == "decimals")
                        decimais = static_cast<int>(v);
                }
            } else if (xml.isEndElement()) {
                // For a single property the depth goes 1, 2, 3, back to 2 with its text, to 1 when
                // the property closes and to 0 when the widget does.
                --nivel;
            }
        }
        const QString g = m.captured(1);
        const std::string s = m.captured(2).toStdString();
        std::string ajuste = g == "ATA"   ? "alarm/" + s
                             : g == "DTA" ? "trip/" + s
                             : g == "TAR" ? "fan/" + s
                             : g == "TAR1" ? "fan/1/" + s
                             : g == "TAR2" ? "fan/2/" + s
                             : g == "HDA"  ? "hysteresis_alarm"
                             : g == "HDR"  ? "hysteresis_fan"
                                           : "trip_delay";
        // Brings the limits to the steps the table uses: -50.0 to 250.0 with one decimal becomes
        // -500 to 2500. Rounding is needed because a decimal fraction times ten may land just
        // below the whole number, and a plain cast would lose a step.
        const double escala = decimais == 1 ? 10.0 : 1.0;
        campos[ajuste] = {std::llround(minimo * escala), std::llround(maximo * escala), decimais};
    }
    // The loops also end on malformed XML, so a broken form would otherwise look like one with
    // fewer fields.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

// The table of ranges in the core is the desktop's: every set-point spin box
// of the three relay forms (the TQ4's set-point tabs are forms of their own),
// with its minimum, maximum and decimals, is one setting of the model, and
// every setting has its spin box.
TEST(ColetorMqttCommands, RangesAreTheDesktopFields) {
    const struct {
        int modelo;
        std::vector<const char*> forms;
    } modelos[] = {
        {EQ_TQ3, {"Display_TQ3_V1_0.ui"}},
        {EQ_TQ4,
         {"Display_TQ4_V1_1.ui", "Display_TQ4_V1_1_ATA.ui", "Display_TQ4_V1_1_DTA.ui", "Display_TQ4_V1_1_TAR.ui"}},
        {EQ_TQ9, {"Display_TQ9_V1_0.ui"}}};
    for (const auto& f : modelos) {
        SCOPED_TRACE(f.modelo);
        // Empty for each model, so the four TQ4 forms add up while nothing is carried over from
        // the model before.
        std::map<std::string, Faixa_Setpoint> campos;
        for (const char* form : f.forms)
            ASSERT_NO_FATAL_FAILURE(Campos_Do_Form(form, campos));
        const auto& ajustes = Ajustes_Do_Modelo(f.modelo);
        // Equal sizes together with the lookup of each setting below leave no room for a spin box
        // without a setting.
        EXPECT_EQ(campos.size(), ajustes.size());
        for (const Ajuste_Mqtt& a : ajustes) {
            SCOPED_TRACE(a.nome);
            const auto it = campos.find(a.nome);
            // Fatal, because the lines below read through the iterator.
            ASSERT_NE(it, campos.end());
            EXPECT_EQ(it->second.minimo, a.faixa.minimo);
            EXPECT_EQ(it->second.maximo, a.faixa.maximo);
            EXPECT_EQ(it->second.decimais, a.faixa.decimais);
        }
    }
}

// An MQTT 5 response topic is used unless it is one of the collector's own
// topics or Home Assistant's.
TEST(ColetorMqttCommands, ResponseTopics) {
    // The result topic of a command is accepted although it lies under the collector's own prefix;
    // the command topic itself is not, nor are the state and status topics. A name starting with $
    // belongs to the broker.
    const struct {
        const char* topico;
        bool aceito;
    } casos[] = {{"scada/replies/42", true},
                 {"tq/se-norte/t4/set/alarm/1/result", true},
                 {"replies", true},
                 {"", false},
                 {"$SYS/broker", false},
                 {"tq/se-norte/t4/state", false},
                 {"tq/se-norte/t4/set/alarm/1", false},
                 {"tq/se-norte/collector/status", false},
                 {"homeassistant/sensor/x/config", false}};
    for (const auto& k : casos)
        EXPECT_EQ(Topico_Resposta_Aceito(k.topico), k.aceito) << k.topico;
    // Length is limited too: 257 characters are refused even when each one is harmless.
    EXPECT_FALSE(Topico_Resposta_Aceito(std::string(257, 'a')));
}
