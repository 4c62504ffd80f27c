/*
 * Turns relay snapshots, transitions and command results into MQTT topic names and JSON text, and
 * describes the same data to Home Assistant. Register values reach the payloads through Por_Slot,
 * which finds a slot's place in the model's read block and yields nothing when there is no usable
 * reading; that absence travels on as an empty optional and ends as JSON null. Objeto writes the
 * JSON straight into a string, nesting by scope. The templates in Configs_Discovery address keys
 * written by Carga_Estado, so the two must change together. The only lasting state is the
 * per-model lookup tables, built on first use and constant afterwards.
 */
#include "coletor/Mensagens_Mqtt.h"

#include "coletor/Comandos_Mqtt.h"
#include "registers/Escala.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tq::coletor {

namespace {

// The status registers the state shows, per model.
struct Status_Do_Estado {
    int sensores_habilitados;  // ST_SEN
    int alarme, desligamento, contagem, falha;
    int ventilacao[2];  // -1: none (TQ3; the TQ4's second)
};

// Points to a static table, so the result needs no freeing and stays valid; a model other than the
// three gives nullptr, which callers test before use.
const Status_Do_Estado* Status_Modelo(int modelo) {
    static const Status_Do_Estado tq3{Read_TQ3_ST_SEN, Read_TQ3_ST_ATA, Read_TQ3_ST_DTA, Read_TQ3_ST_PRE_DES,
                                      Read_TQ3_ST_FALHA, {-1, -1}};
    static const Status_Do_Estado tq4{Read_TQ4_ST_SEN, Read_TQ4_ST_ATA, Read_TQ4_ST_DTA, Read_TQ4_ST_PRE_DES,
                                      Read_TQ4_ST_FALHA, {Read_TQ4_ST_TAR, -1}};
    static const Status_Do_Estado tq9{Read_TQ9_ST_SEN, Read_TQ9_ST_ATA, Read_TQ9_ST_DTA, Read_TQ9_ST_PRE_DES,
                                      Read_TQ9_ST_FALHA, {Read_TQ9_ST_TAR1, Read_TQ9_ST_TAR2}};
    return modelo == EQ_TQ3 ? &tq3 : modelo == EQ_TQ4 ? &tq4 : modelo == EQ_TQ9 ? &tq9 : nullptr;
}

// Must agree with the ventilacao entries in Status_Modelo that are not -1: two for the TQ9, one
// for the TQ4, none otherwise.
int Grupos_Ventilacao(int modelo) { return modelo == EQ_TQ9 ? 2 : modelo == EQ_TQ4 ? 1 : 0; }

// Position in the model's read block of every slot; -1 for a slot not in it.
using Indices_Slot = std::array<int, DEFAULT_MAX_REGISTRE>;

// Inverts the model's register list once, so that Por_Slot finds a position by plain indexing
// instead of a search. A list whose slots are 7, 3 gives v[7] = 0 and v[3] = 1, with -1 elsewhere.
// If a slot were listed twice, the later position would win.
const Indices_Slot& Indices_Do_Modelo(int modelo) {
    static const auto monta = [](int m) {
        Indices_Slot v;
        v.fill(-1);
        const auto& mapa = Registros_Modelo(m);
        for (std::size_t i = 0; i < mapa.size(); ++i)
            if (Slot_Valido(mapa[i].slot))
                v[mapa[i].slot] = static_cast<int>(i);
        return v;
    };
    // Function statics: built once, on the first call, with the initialisation guarded by the
    // language against concurrent callers. Models other than the three share the table made for
    // model 0.
    static const Indices_Slot tq3 = monta(EQ_TQ3), tq4 = monta(EQ_TQ4), tq9 = monta(EQ_TQ9), nenhum = monta(0);
    return modelo == EQ_TQ3 ? tq3 : modelo == EQ_TQ4 ? tq4 : modelo == EQ_TQ9 ? tq9 : nenhum;
}

// The reading of a slot of the relay's block, or nothing when not read.
std::optional<int> Por_Slot(const Instantaneo_Rele& r, int slot) {
    // Has to precede the lookup, which indexes a fixed array: callers do pass -1, for example as
    // the firmware slot of a model with an empty register list.
    if (!Slot_Valido(slot))
        return std::nullopt;
    const int i = Indices_Do_Modelo(r.modelo)[slot];
    // The snapshot is expected in the same order as Registros_Modelo. One that holds fewer
    // registers than the model's list counts as not read for the rest, instead of being indexed
    // past its end.
    if (i < 0 || static_cast<std::size_t>(i) >= r.registros.size())
        return std::nullopt;
    const Registro_Instantaneo& reg = r.registros[i];
    // A register may have been read and still carry a value that marks a failed reading; both
    // cases become "nothing" here, so later code need not tell them apart.
    if (!reg.lido || Leitura_Falhou(reg.valor))
        return std::nullopt;
    return reg.valor;
}

// Linear search by register number; the first match wins, and -1 means the model has no such
// register.
int Slot_Do_Registry(int modelo, int registry) {
    for (const Registro_Modelo& m : Registros_Modelo(modelo))
        if (m.registry == registry)
            return m.slot;
    return -1;
}

// A sensor's temperature as the desktop shows it: nothing while its register
// holds no reading, while the relay reports the sensor failed (ST_FALHA) or
// has it disabled (ST_SEN); tenths of a degree otherwise.
std::optional<int> Decimos_Sensor(const Instantaneo_Rele& r, int sensor) {
    const Status_Do_Estado* st = Status_Modelo(r.modelo);
    if (!st || sensor < 0 || sensor >= Numero_Sensores(r.modelo))
        return std::nullopt;
    // The status registers only hide a temperature when they were themselves read: if ST_FALHA or
    // ST_SEN is missing, the sensor counts as neither failed nor disabled and its own register
    // decides.
    const auto falha = Por_Slot(r, st->falha);
    if (falha && Sensor_Ativo(*falha, sensor))
        return std::nullopt;
    const auto habilitados = Por_Slot(r, st->sensores_habilitados);
    if (habilitados && !Sensor_Ativo(*habilitados, sensor))
        return std::nullopt;
    // The sensors' temperatures occupy consecutive slots, so the zero-based sensor number is added
    // to the slot of S1: sensor index 2 is the third slot of the run.
    const int primeiro = r.modelo == EQ_TQ3 ? Read_TQ3_TEMP_S1 : r.modelo == EQ_TQ4 ? Read_TQ4_TEMP_S1 : Read_TQ9_TEMP_S1;
    const auto raw = Por_Slot(r, primeiro + sensor);
    if (!raw)
        return std::nullopt;
    // The register holds the temperature shifted by a per-model offset. Were that offset 50, a raw
    // 300 would give 250, that is 25.0 degrees.
    return *raw - Offset_Temperatura(r.modelo);
}

// A JSON object written member by member.
class Objeto {
public:
    // The opening brace is written here and the closing one by the destructor, so scope decides
    // the nesting: an inner Objeto must be destroyed before the outer one starts its next member.
    // The string is held by reference and must outlive the object.
    explicit Objeto(std::string& s) : s_(s) { s_ += '{'; }
    ~Objeto() { s_ += '}'; }
    // Not copyable, as each copy would write a closing brace of its own.
    Objeto(const Objeto&) = delete;
    Objeto& operator=(const Objeto&) = delete;

    // Starts a member: the caller appends the value to Texto(). Member names
    // are the program's own (letters, digits, '_'): they need no escaping.
    std::string& Chave(std::string_view nome) {
        // The comma goes before each member except the first, so no trailing comma has to be
        // removed at the end. After Chave the caller must append exactly one value before asking
        // for another key.
        if (!primeiro_)
            s_ += ',';
        primeiro_ = false;
        s_ += '"';
        s_ += nome;
        s_ += "\":";
        return s_;
    }
    // A member named by a number (1, 2...).
    std::string& Chave(int n) {
        // An int takes at most 11 characters ("-2147483648"), so to_chars cannot run out of room
        // and its error code needs no test.
        char b[16];
        return Chave(std::string_view(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, n).ptr - b)));
    }
    template <typename Nome>
    void Numero(const Nome& nome, long long v) {
        // Enough for the 20 characters of the longest long long, sign included.
        char b[24];
        Chave(nome).append(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
    }
    // Appends the value as it stands, so it must already be valid JSON: a number, null or a
    // finished object. Free text goes through Texto, which quotes and escapes it.
    template <typename Nome>
    void Bruto(const Nome& nome, std::string_view json) { Chave(nome) += json; }
    template <typename Nome>
    void Texto(const Nome& nome, std::string_view v) { Acrescenta_Texto_Json(Chave(nome), v); }
    // Three states: an empty optional becomes null, so a bit that was not read is not mistaken for
    // false.
    template <typename Nome>
    void Logico(const Nome& nome, std::optional<bool> v) { Chave(nome) += v ? (*v ? "true" : "false") : "null"; }
    template <typename Nome>
    void Decimos(const Nome& nome, std::optional<int> v) {
        // The value is in tenths and is written with one decimal: 253 gives 25.3.
        Chave(nome) += v ? Texto_Passos(*v, 1) : "null";
    }

private:
    std::string& s_;
    bool primeiro_ = true;
};

// {"1":false,...,"relay":false} of a status register; every value null while
// the register holds no reading.
void Bits_Do_Status(std::string& s, const Instantaneo_Rele& r, int slot) {
    // Read once for the whole register, so either all the bits have a value or all are null; the
    // keys are written in both cases and the object keeps its shape.
    const auto v = Por_Slot(r, slot);
    Objeto o(s);
    // Sensors are numbered from 0 in the code and from 1 in the keys: n = 0 is written as "1".
    for (int n = 0; n < Numero_Sensores(r.modelo); ++n)
        o.Logico(n + 1, v ? std::optional<bool>(Sensor_Ativo(*v, n)) : std::nullopt);
    o.Logico("relay", v ? std::optional<bool>(Rele_Ativo(r.modelo, *v)) : std::nullopt);
}

// Seconds to whole milliseconds, rounded to nearest rather than cut: 12.3456 gives "12346".
std::string Ms(double segundos) { return std::to_string(static_cast<long long>(std::llround(segundos * 1000.0))); }

// The discovery configs of a model: (component, object) pairs.
std::vector<std::pair<std::string, std::string>> Objetos_Discovery(int modelo) {
    // Used to rebuild the topics to be cleared, so the names have to stay those under which the
    // configs were once published. A name changed here would leave its old retained message at the
    // broker.
    std::vector<std::pair<std::string, std::string>> v;
    const int n = Numero_Sensores(modelo);
    for (int i = 1; i <= n; ++i)
        v.emplace_back("sensor", "temperature_" + std::to_string(i));
    for (const char* b : {"alarm", "trip", "failure"})
        for (int i = 1; i <= n; ++i)
            v.emplace_back("binary_sensor", std::string(b) + "_" + std::to_string(i));
    // With one fan group the name has no group number (TQ4: "fan_3"); with two it comes first
    // (TQ9, group 2, sensor 3: "fan_2_3").
    const int grupos = Grupos_Ventilacao(modelo);
    for (int g = 1; g <= grupos; ++g)
        for (int i = 1; i <= n; ++i)
            v.emplace_back("binary_sensor", grupos == 1 ? "fan_" + std::to_string(i)
                                                        : "fan_" + std::to_string(g) + "_" + std::to_string(i));
    return v;
}

}  // namespace

std::string Topico_Estado(const std::string& site, const std::string& rele) {
    return "tq/" + site + "/" + rele + "/state";
}
std::string Topico_Evento(const std::string& site, const std::string& rele) {
    return "tq/" + site + "/" + rele + "/event";
}
std::string Topico_Status(const std::string& site) { return "tq/" + site + "/collector/status"; }
// '+' matches any one relay name and '#' everything below set/. That includes the topics of
// Topico_Resultado, so a subscriber to this filter also receives published results and has to tell
// them from commands.
std::string Filtro_Comandos(const std::string& site) { return "tq/" + site + "/+/set/#"; }
std::string Topico_Resultado(const std::string& site, const std::string& rele, const std::string& ajuste) {
    return "tq/" + site + "/" + rele + "/set/" + ajuste + "/result";
}

void Acrescenta_Texto_Json(std::string& o, std::string_view s) {
    o += '"';
    // Compared as unsigned bytes: with a signed char, bytes from 0x80 up would be negative and
    // fall into the control character case.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    // Each branch moves i forward by at least one byte, which is what ends the loop.
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            o += '\\';
            o += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            o += u;
            ++i;
        } else if (c < 0x80) {
            std::size_t fim = i + 1;  // a run of plain ASCII, copied at once
            while (fim < n && p[fim] >= 0x20 && p[fim] < 0x80 && p[fim] != '"' && p[fim] != '\\')
                ++fim;
            o.append(s.data() + i, fim - i);
            i = fim;
        } else {
            // A whole, shortest-form UTF-8 sequence is copied; anything else is U+FFFD.
            int len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            // Length 0 marks a byte that cannot start a sequence: a stray continuation byte, 0xC0,
            // 0xC1, or 0xF5 and above. A sequence cut off by the end of the text fails here too,
            // before its missing bytes are looked at.
            bool ok = len > 0 && i + len <= n;
            for (int k = 1; ok && k < len; ++k)
                ok = (p[i + k] & 0xC0) == 0x80;
            // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one from
            // 0xA0 up would encode a surrogate (U+D800 to U+DFFF), which UTF-8 forbids.
            if (ok && len == 3)
                ok = !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] >= 0xA0);
            // After 0xF0 a second byte below 0x90 is again overlong; after 0xF4 one from 0x90 up
            // would pass U+10FFFF, the last code point.
            if (ok && len == 4)
                ok = !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] >= 0x90);
            if (ok) {
                o.append(s, i, len);
                i += len;
            } else {
                o += "\xEF\xBF\xBD";
                // Only the one bad byte is skipped, so valid text right after it survives: the
                // bytes E2 82 41 give two replacement characters and then "A".
                ++i;
            }
        }
    }
    o += '"';
}

std::string Texto_Json(const std::string& s) {
    std::string o;
    o.reserve(s.size() + 2);
    Acrescenta_Texto_Json(o, s);
    return o;
}

std::string Carga_Estado(const Instantaneo_Rele& r, std::uint64_t seq, std::int64_t ts_ms) {
    std::string s;
    s.reserve(1024);
    const Status_Do_Estado* st = Status_Modelo(r.modelo);
    const int n = Numero_Sensores(r.modelo);
    Objeto o(s);
    o.Numero("seq", static_cast<long long>(seq));
    o.Numero("ts", ts_ms);
    o.Texto("model", Nome_Modelo(r.modelo));
    o.Texto("line", r.linha);
    o.Numero("unit", r.unidade);
    o.Logico("online", r.em_linha);
    // A time of zero or less means no read has succeeded so far, and is written as null rather
    // than as 1970.
    o.Bruto("read_ts", r.tempo > 0 ? Ms(r.tempo) : "null");
    {
        // The braces around this block matter: t must close its object before o starts the next
        // member.
        Objeto t(o.Chave("temperatures"));
        for (int i = 0; i < n; ++i)
            t.Decimos(i + 1, Decimos_Sensor(r, i));
    }
    // Without a status table the keys from "enabled" to "failure" are left out altogether, not
    // written as null.
    if (st) {
        {
            const auto v = Por_Slot(r, st->sensores_habilitados);
            Objeto e(o.Chave("enabled"));
            for (int i = 0; i < n; ++i)
                e.Logico(i + 1, v ? std::optional<bool>(Sensor_Ativo(*v, i)) : std::nullopt);
        }
        Bits_Do_Status(o.Chave("alarm"), r, st->alarme);
        Bits_Do_Status(o.Chave("trip"), r, st->desligamento);
        Bits_Do_Status(o.Chave("countdown"), r, st->contagem);
        // The shape of "fan" depends on the model: the TQ4 has the bits directly under it, the TQ9
        // has one object per group ("1" and "2") holding the bits, and the TQ3 has no such key.
        // The discovery templates follow the same three shapes.
        if (Grupos_Ventilacao(r.modelo) == 1) {
            Bits_Do_Status(o.Chave("fan"), r, st->ventilacao[0]);
        } else if (Grupos_Ventilacao(r.modelo) == 2) {
            Objeto f(o.Chave("fan"));
            for (int g = 0; g < 2; ++g)
                Bits_Do_Status(f.Chave(g + 1), r, st->ventilacao[g]);
        }
        Bits_Do_Status(o.Chave("failure"), r, st->falha);
    }
    {
        Objeto sp(o.Chave("setpoints"));
        for (const Ajuste_Mqtt& a : Ajustes_Do_Modelo(r.modelo)) {
            const auto raw = Por_Slot(r, a.slot);
            // Only the alarm, trip and fan set points are temperatures and carry the model's
            // offset; the other kinds are written from the raw value, scaled only by the setting's
            // own number of decimals.
            const bool temperatura = a.tipo == Grandeza_Setpoint::Alarme || a.tipo == Grandeza_Setpoint::Desligamento ||
                                     a.tipo == Grandeza_Setpoint::Ventilacao;
            const int offset = temperatura ? Offset_Temperatura(r.modelo) : 0;
            sp.Bruto(a.nome, raw ? Texto_Passos(*raw - offset, a.faixa.decimais) : "null");
        }
    }
    // The firmware is taken from the last entry of the model's register list, so a register
    // appended after it would be published in its place. An empty list gives -1, which Por_Slot
    // turns into null.
    const int slot_firmware = Registros_Modelo(r.modelo).empty() ? -1 : Registros_Modelo(r.modelo).back().slot;
    const auto firmware = Por_Slot(r, slot_firmware);
    o.Bruto("firmware", firmware ? std::to_string(*firmware) : "null");
    return s;
}

std::string Carga_Evento(const Transicao_Rele& t, const Instantaneo_Rele& r, std::uint64_t seq, std::int64_t ts_ms) {
    std::string s;
    Objeto o(s);
    o.Numero("seq", static_cast<long long>(seq));
    o.Numero("ts", ts_ms);
    o.Texto("kind", Nome_Sinal(t.sinal));
    // A change of online state concerns the whole relay, so that event has neither sensor, bit nor
    // temperature.
    if (t.sinal != Sinal::EmLinha) {
        // A bit beyond the sensors is not tied to one of them: "sensor" and "temperature" are then
        // null and only "bit" identifies it. Bit 2 is sensor 3.
        const bool de_sensor = t.bit >= 0 && t.bit < Numero_Sensores(r.modelo);
        o.Bruto("sensor", de_sensor ? std::to_string(t.bit + 1) : "null");
        o.Numero("bit", t.bit);
        if (t.sinal == Sinal::Ventilacao) {
            const Status_Do_Estado* st = Status_Modelo(r.modelo);
            const int slot = Slot_Do_Registry(r.modelo, t.registry);
            // The test slot >= 0 is needed because the TQ4's second group is -1, the same value
            // Slot_Do_Registry returns for an unknown register; without it such a register would
            // be reported as group 2.
            o.Numero("group", st && slot >= 0 && slot == st->ventilacao[1] ? 2 : 1);
        }
        o.Logico("on", t.ativo);
        // Taken from the snapshot r, not from the transition: if r still shows the sensor as
        // failed or disabled, the temperature is null.
        o.Decimos("temperature", de_sensor ? Decimos_Sensor(r, t.bit) : std::nullopt);
    } else {
        o.Logico("on", t.ativo);
    }
    return s;
}

std::string Carga_Resultado_Ok(double valor_unidade, const std::string& pedido) {
    std::string s;
    Objeto o(s);
    o.Logico("ok", true);
    // llround has no defined result for NaN, infinity or values outside long long. Below 1e15 the
    // value times ten stays under 1e16, well within range; 139.96 becomes 1400 tenths and is
    // written as 140.0.
    if (std::isfinite(valor_unidade) && std::fabs(valor_unidade) < 1e15)
        o.Bruto("value", Texto_Passos(std::llround(valor_unidade * 10.0), 1));
    else
        o.Bruto("value", "null");
    o.Texto("command", pedido);
    return s;
}

std::string Carga_Resultado_Erro(const std::string& erro, const std::string& pedido) {
    std::string s;
    Objeto o(s);
    o.Logico("ok", false);
    o.Texto("error", erro);
    o.Texto("command", pedido);
    return s;
}

std::vector<std::string> Topicos_Discovery_Anteriores(const std::string& site, const Config_Rele& r) {
    std::vector<std::string> v;
    for (const auto& [componente, objeto] : Objetos_Discovery(r.modelo))
        v.push_back("homeassistant/" + componente + "/" + site + "_" + r.nome + "/" + objeto + "/config");
    return v;
}

std::vector<std::pair<std::string, std::string>> Configs_Discovery(const std::string& site, const Config_Rele& r) {
    std::vector<std::pair<std::string, std::string>> v;
    const std::string no = "tq_" + site;
    const std::string id = "tq/" + site + "/" + r.nome;  // '/' is in no name: unambiguous
    const std::string estado = Topico_Estado(site, r.nome);
    const std::string dispositivo = [&] {
        std::string d;
        Objeto o(d);
        {
            std::string& ids = o.Chave("identifiers");
            // Home Assistant takes a list here, hence the array brackets around the one
            // identifier. Entities that share the identifier are grouped as one device.
            ids += "[" + Texto_Json(id) + "]";
        }
        o.Texto("name", site + " " + r.nome);
        o.Texto("model", Nome_Modelo(r.modelo));
        return d;
    }();
    const auto config = [&](const std::string& componente, const std::string& objeto, const std::string& nome,
                            const std::string& modelo_valor, const char* classe, bool temperatura) {
        std::string s;
        {
            // The inner block ends before s is moved into the list, so the closing brace is
            // already in the text.
            Objeto o(s);
            o.Texto("name", nome);
            // Home Assistant recognises an entity by this value across restarts and renames;
            // changing how it is built would make it register new entities beside the old ones.
            o.Texto("unique_id", id + "/" + objeto);
            o.Texto("state_topic", estado);
            o.Texto("value_template", modelo_valor);
            // Only the temperatures are measurements with a unit; the binary sensors get neither
            // key.
            if (temperatura) {
                o.Texto("unit_of_measurement", "°C");
                o.Texto("state_class", "measurement");
            }
            o.Texto("device_class", classe);
            // Availability follows the collector's status topic, shared by the whole site. A relay
            // that is offline while the collector runs does not make its entities unavailable
            // through this.
            o.Texto("availability_topic", Topico_Status(site));
            o.Texto("payload_available", "online");
            o.Texto("payload_not_available", "offline");
            o.Bruto("device", dispositivo);
        }
        v.emplace_back("homeassistant/" + componente + "/" + no + "/" + r.nome + "_" + objeto + "/config",
                       std::move(s));
    };
    // A binary sensor's template says "None" (unknown) while its bit was not read.
    const auto binario = [](const std::string& caminho) {
        // The path is appended to value_json: ".alarm['3']" reads value_json.alarm['3']. Null
        // arrives as none and must be tested first, as it would otherwise count as false and show
        // OFF.
        return "{% set v = value_json" + caminho + " %}{{ 'None' if v is none else ('ON' if v else 'OFF') }}";
    };
    const int n = Numero_Sensores(r.modelo);
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        // The key is given in brackets because it is a number in quotes, which the dotted form
        // cannot express.
        config("sensor", "temperature_" + k, "Temperature " + k, "{{ value_json.temperatures['" + k + "'] }}",
               "temperature", true);
    }
    // chave is used both as the entity's object name and as the key read from the state, so it
    // must be spelled as in Carga_Estado. The bits under "enabled" and "countdown" are in the
    // state but get no entity.
    const struct {
        const char* chave;
        const char* nome;
        const char* classe;
    } bits[] = {{"alarm", "Alarm", "heat"}, {"trip", "Trip", "problem"}, {"failure", "Failure", "problem"}};
    for (const auto& b : bits)
        for (int i = 1; i <= n; ++i) {
            const std::string k = std::to_string(i);
            config("binary_sensor", std::string(b.chave) + "_" + k, std::string(b.nome) + " " + k,
                   binario("." + std::string(b.chave) + "['" + k + "']"), b.classe, false);
        }
    // Mirrors the two shapes of "fan" in the state: sensor 3 is read from .fan['3'] with one group
    // and from .fan['2']['3'] for the second of two. The "relay" bit gets no entity.
    const int grupos = Grupos_Ventilacao(r.modelo);
    for (int g = 1; g <= grupos; ++g)
        for (int i = 1; i <= n; ++i) {
            const std::string k = std::to_string(i);
            if (grupos == 1)
                config("binary_sensor", "fan_" + k, "Fan " + k, binario(".fan['" + k + "']"), "running", false);
            else
                config("binary_sensor", "fan_" + std::to_string(g) + "_" + k,
                       "Fan group " + std::to_string(g) + " sensor " + k,
                       binario(".fan['" + std::to_string(g) + "']['" + k + "']"), "running", false);
        }
    return v;
}

}  // namespace tq::coletor
