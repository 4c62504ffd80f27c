/*
 * Turns an MQTT topic and payload into one register write, or into a refusal that says whether and
 * where it may be answered. Interpreta_Comando splits the topic, looks the setting up in the table
 * of the relay's model, and parses the payload as a whole number of steps, so range checks are
 * done on integers. The tables are built once per model from the shared set-point ranges and the
 * register map, and stay unchanged afterwards. The text helpers turn steps back into decimals for
 * error messages and other callers.
 */
#include "coletor/Comandos_Mqtt.h"

#include "registers/Equipamentos.h"
#include "registers/Escala.h"

#include <charconv>
#include <cstring>
#include <cstdlib>

namespace tq::coletor {

namespace {

constexpr std::size_t MAX_NUMERO = 16;  // characters of a command's payload
constexpr std::size_t MAX_NOME = 64;    // characters of a relay or setting echoed in a result topic

// A plain decimal number as digits and a count of decimals, trailing zeros of
// the fraction dropped: "-140.50" is {-1405, 1}.
struct Decimal {
    long long digitos = 0;
    int casas = 0;
};

// Compares characters directly, so the result does not depend on the locale and bytes outside
// ASCII are simply not digits.
bool Digito(char c) { return c >= '0' && c <= '9'; }

// Walks the text once with i: sign, whole part, then an optional point and fraction. Whatever is
// left unread makes the text invalid, so spaces, '+' and exponents need no test of their own.
std::optional<Decimal> Le_Decimal(std::string_view t) {
    if (t.empty() || t.size() > MAX_NUMERO)
        return std::nullopt;
    std::size_t i = 0;
    const bool negativo = t[0] == '-';
    if (negativo)
        ++i;
    const std::size_t inicio_inteiro = i;
    while (i < t.size() && Digito(t[i]))
        ++i;
    // At least one digit must stand before the point: "-" and ".5" are refused.
    if (i == inicio_inteiro)
        return std::nullopt;
    const std::string_view inteiro = t.substr(inicio_inteiro, i - inicio_inteiro);
    std::string_view fracao;
    if (i < t.size()) {
        if (t[i] != '.')
            return std::nullopt;
        const std::size_t inicio_fracao = ++i;
        while (i < t.size() && Digito(t[i]))
            ++i;
        // Refuses "140." for its empty fraction and "140.5x" for the character left over.
        if (i == inicio_fracao || i != t.size())
            return std::nullopt;
        fracao = t.substr(inicio_fracao);
        // Dropping the zeros lets "140.0" pass as a whole number: it becomes {140, 0}.
        while (!fracao.empty() && fracao.back() == '0')
            fracao.remove_suffix(1);
    }
    // At most 16 characters in all, so 15 digits: no overflow.
    Decimal d;
    for (char c : inteiro)
        d.digitos = d.digitos * 10 + (c - '0');
    for (char c : fracao)
        d.digitos = d.digitos * 10 + (c - '0');
    d.casas = static_cast<int>(fracao.size());
    if (negativo)
        d.digitos = -d.digitos;
    return d;
}

long long Potencia10(int n) {
    long long p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Steps of 10^-decimais, or nothing when the number has more decimals.
std::optional<long long> Em_Passos(const Decimal& d, int decimais) {
    // A value finer than the step is refused, not rounded: "140.55" has two decimals and does not
    // fit tenths.
    if (d.casas > decimais || decimais > 3)
        return std::nullopt;
    // Scales up by the missing decimals: "140" is {140, 0} and gives 1400 tenths, while "140.5" is
    // already {1405, 1} and stays 1405.
    return d.digitos * Potencia10(decimais - d.casas);
}

// These words are part of the command topics, so changing one changes the topic that senders must
// use.
const char* Prefixo(Grandeza_Setpoint tipo) {
    switch (tipo) {
    case Grandeza_Setpoint::Alarme:
        return "alarm";
    case Grandeza_Setpoint::Desligamento:
        return "trip";
    case Grandeza_Setpoint::Ventilacao:
        return "fan";
    case Grandeza_Setpoint::Histerese_ATA:
        return "hysteresis_alarm";
    case Grandeza_Setpoint::Histerese_TAR:
        return "hysteresis_fan";
    case Grandeza_Setpoint::Retardo_DTA:
        return "trip_delay";
    }
    return "?";
}

int Registry_Do_Slot(int modelo, int slot) {
    for (const Registro_Modelo& r : Registros_Modelo(modelo))
        if (r.slot == slot)
            return r.registry;
    return -1;
}

// Builds the table by trying each kind of setting on the model. What the model lacks drops out in
// acrescenta, so a command for it is later refused as an unknown setting.
std::vector<Ajuste_Mqtt> Monta_Ajustes(int modelo) {
    std::vector<Ajuste_Mqtt> v;
    const auto acrescenta = [&](Grandeza_Setpoint tipo, int sensor, int grupo, std::string nome) {
        const auto faixa = Faixa_Do_Setpoint(modelo, tipo);
        // Sensors count from 1 in names but from 0 in the slot lookup. A setting without a sensor
        // or group has 0 there and is looked up with sensor 0 and group 1.
        const int slot = Slot_Do_Setpoint(modelo, tipo, sensor > 0 ? sensor - 1 : 0, grupo > 0 ? grupo : 1);
        const int registry = slot >= 0 ? Registry_Do_Slot(modelo, slot) : -1;
        // An entry needs a range, a slot and a register; with one of them missing it could not be
        // checked or written.
        if (faixa && slot >= 0 && registry >= 0)
            v.push_back({std::move(nome), tipo, sensor, grupo, slot, registry, *faixa});
    };
    const int n = Numero_Sensores(modelo);
    for (Grandeza_Setpoint tipo : {Grandeza_Setpoint::Alarme, Grandeza_Setpoint::Desligamento})
        for (int s = 1; s <= n; ++s)
            acrescenta(tipo, s, 0, std::string(Prefixo(tipo)) + "/" + std::to_string(s));
    // The TQ9 names its fan settings by group and sensor, "fan/2/3"; the other models by sensor
    // alone, "fan/3".
    if (modelo == EQ_TQ9) {
        for (int g = 1; g <= 2; ++g)
            for (int s = 1; s <= n; ++s)
                acrescenta(Grandeza_Setpoint::Ventilacao, s, g, "fan/" + std::to_string(g) + "/" + std::to_string(s));
    } else {
        for (int s = 1; s <= n; ++s)
            acrescenta(Grandeza_Setpoint::Ventilacao, s, 0, "fan/" + std::to_string(s));
    }
    for (Grandeza_Setpoint tipo : {Grandeza_Setpoint::Histerese_ATA, Grandeza_Setpoint::Histerese_TAR, Grandeza_Setpoint::Retardo_DTA})
        acrescenta(tipo, 0, 0, Prefixo(tipo));
    return v;
}

// Letters, digits, '-' and '_' per '/'-separated segment, bounded: text that
// may go back into a topic.
bool Seguro_Em_Topico(std::string_view t) {
    if (t.empty() || t.size() > MAX_NOME)
        return false;
    std::size_t inicio = 0;
    while (true) {
        const std::size_t barra = t.find('/', inicio);
        // Tests one segment at a time: "fan/2/3" is checked as "fan", "2" and "3". The last
        // segment has no slash after it and runs to the end.
        if (!Nome_Valido(t.substr(inicio, barra == t.npos ? t.npos : barra - inicio)))
            return false;
        if (barra == t.npos)
            return true;
        inicio = barra + 1;
    }
}

std::string Faixa_Texto(const Faixa_Setpoint& f) {
    return Texto_Passos(f.minimo, f.decimais) + " to " + Texto_Passos(f.maximo, f.decimais);
}

}  // namespace

// The first call builds all the tables, whichever model it asks for, and C++ makes that
// initialisation thread-safe. They live until the program ends, so the pointers Ajuste_Do_Modelo
// returns into them stay valid.
const std::vector<Ajuste_Mqtt>& Ajustes_Do_Modelo(int modelo) {
    static const std::vector<Ajuste_Mqtt> tq3 = Monta_Ajustes(EQ_TQ3);
    static const std::vector<Ajuste_Mqtt> tq4 = Monta_Ajustes(EQ_TQ4);
    static const std::vector<Ajuste_Mqtt> tq9 = Monta_Ajustes(EQ_TQ9);
    static const std::vector<Ajuste_Mqtt> nenhum;
    return modelo == EQ_TQ3 ? tq3 : modelo == EQ_TQ4 ? tq4 : modelo == EQ_TQ9 ? tq9 : nenhum;
}

const Ajuste_Mqtt* Ajuste_Do_Modelo(int modelo, std::string_view nome) {
    for (const Ajuste_Mqtt& a : Ajustes_Do_Modelo(modelo))
        if (a.nome == nome)
            return &a;
    return nullptr;
}

const char* Unidade_Ajuste(Grandeza_Setpoint tipo) { return tipo == Grandeza_Setpoint::Retardo_DTA ? "min" : "°C"; }

std::optional<long long> Passos_Estritos(std::string_view texto, int decimais) {
    const auto d = Le_Decimal(texto);
    return d ? Em_Passos(*d, decimais) : std::nullopt;
}

std::optional<double> Numero_Estrito(std::string_view texto) {
    const auto d = Le_Decimal(texto);
    if (!d)
        return std::nullopt;
    // The digits are kept as an integer and divided once, so "140.50" is 1405 / 10 and no rounding
    // builds up digit by digit.
    return static_cast<double>(d->digitos) / static_cast<double>(Potencia10(d->casas));
}

// Writes sign, whole part and fraction separately. For -5 steps with one decimal the whole part is
// 0, which carries no sign, so the '-' must be written on its own to give "-0.5".
std::string Texto_Passos(long long passos, int decimais) {
    const long long p = Potencia10(decimais);
    const bool negativo = passos < 0;
    // Negated as unsigned because the lowest long long has no positive counterpart.
    const unsigned long long a = negativo ? 0ULL - static_cast<unsigned long long>(passos) : passos;
    // built in place: every state message carries some dozens of these
    char s[64];
    char* fim = s;
    if (negativo)
        *fim++ = '-';
    fim = std::to_chars(fim, s + 24, a / p).ptr;
    if (decimais > 0) {
        char fracao[24];
        const std::size_t n = static_cast<std::size_t>(std::to_chars(fracao, fracao + sizeof fracao, a % p).ptr - fracao);
        *fim++ = '.';
        // The remainder loses its leading zeros and gets them back here: 14005 with two decimals
        // is 140 and 5, so one '0' is added to give "140.05".
        for (std::size_t k = n; k < static_cast<std::size_t>(decimais) && fim + n < s + sizeof s; ++k)
            *fim++ = '0';
        std::memcpy(fim, fracao, n);
        fim += n;
    }
    return std::string(s, fim);
}

bool Topico_Resposta_Aceito(std::string_view t) {
    // The empty test must come before t[0] is read. rfind with position 0 looks only at the start
    // of the text, so it acts as a prefix test.
    if (t.empty() || t.size() > 256 || t[0] == '$' || t.rfind("homeassistant/", 0) == 0)
        return false;
    return t.rfind("tq/", 0) != 0 || (t.size() > 7 && t.substr(t.size() - 7) == "/result");
}

// The checks run from topic to relay, setting, permission, number, step, range and register, and
// the first that fails decides the answer. For a setting in tenths,
// "tq/<site>/trafo-1/set/alarm/1" with payload "140.5" gives relay "trafo-1", setting "alarm/1"
// and 1405 steps, which Raw_Do_Setpoint then turns into the register value.
std::variant<Comando_Mqtt, Recusa_Mqtt> Interpreta_Comando(const Configuracao& c, std::string_view topico,
                                                           std::string_view carga, bool escrita_permitida) {
    Recusa_Mqtt recusa;
    // tq/<site>/<relay>/set/<setting>
    const std::string prefixo = "tq/" + c.site + "/";
    if (topico.substr(0, prefixo.size()) != prefixo) {
        recusa.erro = "not a command topic of this site";
        return recusa;
    }
    topico.remove_prefix(prefixo.size());
    const std::size_t barra = topico.find('/');
    const std::string_view rele = topico.substr(0, barra);
    // With no slash left, barra + 1 would wrap round to 0 and return the whole text, so that case
    // yields an empty rest and is refused below.
    const std::string_view resto = barra == topico.npos ? std::string_view() : topico.substr(barra + 1);
    if (resto.substr(0, 4) != "set/" && resto != "set") {
        recusa.erro = "not a command topic (tq/<site>/<relay>/set/<setting>)";
        return recusa;
    }
    // A bare "set" or "set/" leaves the setting empty. It matches no table entry and is refused
    // further down without an answer.
    const std::string_view ajuste = resto.size() > 4 ? resto.substr(4) : std::string_view();
    // The first comparison catches ".../set/result", where no slash is left in front of the word.
    // This comes before the other refusals, which could otherwise be published as answers to a
    // result.
    if (ajuste == "result" || (ajuste.size() > 7 && ajuste.substr(ajuste.size() - 7) == "/result")) {
        recusa.ignorar = true;
        recusa.erro = "a result, not a command";
        return recusa;
    }
    // Filled in before the lookups, so that the refusals below already carry the names their
    // result topic needs.
    if (Seguro_Em_Topico(rele) && rele.find('/') == rele.npos)
        recusa.rele = std::string(rele);
    if (Seguro_Em_Topico(ajuste))
        recusa.ajuste = std::string(ajuste);

    const Config_Rele* config = nullptr;
    for (const Config_Rele& r : c.reles)
        if (r.nome == rele)
            config = &r;
    if (!config) {
        recusa.erro = "unknown relay";
        recusa.responder = false;
        return recusa;
    }
    const Ajuste_Mqtt* a = Ajuste_Do_Modelo(config->modelo, ajuste);
    if (!a) {
        recusa.erro = std::string("unknown setting for a ") + Nome_Modelo(config->modelo);
        recusa.responder = false;
        return recusa;
    }
    // Tested only once relay and setting are known, so a refusal for missing permission is
    // answered on topics that really exist.
    if (!escrita_permitida) {
        recusa.erro = "set-point writes are not allowed (allow_writes = false)";
        return recusa;
    }
    const auto numero = Le_Decimal(carga);
    if (!numero) {
        recusa.erro = "the payload is not a plain decimal number";
        return recusa;
    }
    // For a setting without decimals "20.0" still passes, its zero having been dropped, while
    // "20.5" is refused.
    const auto passos = Em_Passos(*numero, a->faixa.decimais);
    if (!passos) {
        recusa.erro = a->faixa.decimais == 0 ? "the value must be a whole number"
                                              : "the value takes at most " + std::to_string(a->faixa.decimais) +
                                                    " decimal";
        return recusa;
    }
    // Both limits are allowed values. Comparing steps and not doubles keeps a value exactly on a
    // limit from failing through rounding.
    if (*passos < a->faixa.minimo || *passos > a->faixa.maximo) {
        recusa.erro = "out of range: " + Faixa_Texto(a->faixa) + " " + Unidade_Ajuste(a->tipo);
        return recusa;
    }
    const int raw = Raw_Do_Setpoint(config->modelo, a->tipo, *passos);
    if (raw < 0 || raw > 65535) {
        // The field allows it, the register cannot hold it (the TQ9's fan
        // hysteresis field goes down to -50.0).
        recusa.erro = "the register cannot hold " + Texto_Passos(*passos, a->faixa.decimais);
        return recusa;
    }
    Comando_Mqtt cmd;
    cmd.rele = config->nome;
    cmd.ajuste = a->nome;
    cmd.registry = a->registry;
    cmd.valor = raw;
    // Worked back from the raw value and not copied from the payload, so the result message
    // reports what the register is given.
    cmd.valor_unidade = Unidade_Do_Setpoint(config->modelo, a->tipo, raw);
    return cmd;
}

}  // namespace tq::coletor
