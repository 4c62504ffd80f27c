/*
 * Turns the JSON text of a datalogger into log lines and notices by streaming it through
 * nlohmann's SAX parser. Le_Datalogger first measures the nesting, then hands the bytes to Leitor,
 * whose value, start and end events funnel into Valor, Abre and Fecha. Those share one depth
 * counter, from which Inicio_Filho tells a register, an entry and a field apart. An entry is
 * gathered in valor_ and data_ and judged when its object closes, so the two fields may come in
 * either order. The result is filled while parsing and reset when the parse fails or is stopped,
 * so partial lines do not get out.
 */
#include "cloud/Leitor_Datalogger.h"

#include "cloud/Acesso_Firebase.h"
#include "comm/Defaut_Setup.h"
#include "records/LogLine.h"

#include <climits>
#include <cstddef>

namespace tq::nuvem {

std::optional<int> Numero_Registro(std::string_view s) {
    // Five characters at most keep v at or below 99999, so the arithmetic cannot overflow. "70000"
    // passes here and falls to the range check below; "007" is refused at once for its leading
    // zero.
    if (s.empty() || s.size() > 5 || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > 65535)
        return std::nullopt;
    return v;
}

namespace {

using Plano = nlohmann::json;

// Milliseconds of a reading that make a local time the log reader accepts
// (years 1970 to 9999).
bool Data_Valida(double ms) { return ms >= 0 && ms < 253402300800000.0; }

constexpr int ENTRADAS_POR_CONSULTA = 4096;

// Events of the parser, taken by depth: 1 the register nodes, 2 their
// entries, 3 the fields of an entry. Anything deeper only moves the depth.
class Leitor {
public:
    Leitor(const std::function<bool()>& continuar, Datalogger_Lido& saida) : continuar_(continuar), saida_(saida) {}

    bool interrompido = false;
    bool objeto = false;    // the body is an object
    bool nulo = false;      // the body is null

    bool null() {
        nulo = profundidade_ == 0;
        return Valor(Json());
    }
    // Text and booleans are passed on as a null Json, so a "valor" of "12" in quotes is refused in
    // Fim_Entrada rather than converted.
    bool boolean(bool) { return Valor(Json()); }
    bool number_integer(Plano::number_integer_t v) { return Valor(Json(v)); }
    bool number_unsigned(Plano::number_unsigned_t v) { return Valor(Json(v)); }
    bool number_float(Plano::number_float_t v, const Plano::string_t&) { return Valor(Json(v)); }
    bool string(Plano::string_t&) { return Valor(Json()); }
    bool binary(Plano::binary_t&) { return Valor(Json()); }

    bool start_object(std::size_t) { return Abre(true); }
    bool start_array(std::size_t) { return Abre(false); }
    bool end_object() { return Fecha(); }
    bool end_array() { return Fecha(); }

    bool key(Plano::string_t& k) {
        // Only the keys of register nodes and of entry fields matter.
        if (profundidade_ == 1 || profundidade_ == 3)
            chave_.swap(k);
        return true;
    }

    bool parse_error(std::size_t posicao, const std::string&, const nlohmann::detail::exception& e) {
        erro_ = "body is not JSON (byte " + std::to_string(posicao) + "): " + e.what();
        return false;
    }

    const std::string& erro() const { return erro_; }

private:
    // A scalar at the current depth; null for one that is no number.
    bool Valor(const Json& v) {
        if (profundidade_ == 0)
            return true;
        Inicio_Filho(false, &v);
        return true;
    }

    // The child is announced before the depth grows, so Inicio_Filho sees the parent's depth. The
    // body takes it from 0 to 1, a register to 2, an entry to 3.
    bool Abre(bool eh_objeto) {
        if (profundidade_ == 0)
            objeto = eh_objeto;
        else
            Inicio_Filho(eh_objeto, nullptr);
        ++profundidade_;
        return true;
    }

    bool Fecha() {
        --profundidade_;
        // The depth is already lowered here: an entry ends at 2, a container inside a field at 3
        // or deeper. An array in the place of an entry also ends at 2, but em_entrada_ is false
        // for it.
        if (profundidade_ == 2 && em_entrada_) {
            em_entrada_ = false;
            Fim_Entrada();
            // Refused object entries count as well as good ones. Returning false ends the parse
            // without a parse_error call, so interrompido is what tells a stop from bad JSON.
            if (++entradas_ % ENTRADAS_POR_CONSULTA == 0 && continuar_ && !continuar_()) {
                interrompido = true;
                return false;
            }
        } else if (profundidade_ == 1) {
            registro_ = std::nullopt;
        }
        return true;
    }

    // A value (scalar `v`, or a container) begins at the current depth.
    void Inicio_Filho(bool eh_objeto, const Json* v) {
        if (!objeto)
            return;  // an array or scalar body has no register nodes
        switch (profundidade_) {
        case 1: {
            // Cleared first, so that whatever lies under a child that is no register finds no
            // number and is passed over in case 2.
            registro_ = std::nullopt;
            const std::string_view prefixo = PREFIXO_REGISTRO_LOG;
            const std::string_view k = chave_;
            if (eh_objeto && k.substr(0, prefixo.size()) == prefixo)
                registro_ = Numero_Registro(k.substr(prefixo.size()));
            if (!eh_objeto || !registro_)
                saida_.avisos.push_back("Datalogger: '" + Texto_Visivel(chave_) +
                                        "' ignored (no \"register: n\" object)");
            break;
        }
        case 2:
            if (!registro_)
                break;
            if (eh_objeto) {
                em_entrada_ = true;
                // Both fields start as null in each entry, so a missing one cannot take over the
                // value of the entry before.
                valor_ = Json();
                data_ = Json();
            } else {
                Entrada_Com_Erro();
            }
            break;
        case 3:
            if (!em_entrada_)
                break;
            if (chave_ == "valor")
                valor_ = v ? *v : Json();
            else if (chave_ == "data")
                data_ = v ? *v : Json();
            break;
        default:
            break;
        }
    }

    void Fim_Entrada() {
        const long long vi = Inteiro_Json(valor_).value_or(LLONG_MIN);
        // A value that is no integer became LLONG_MIN, which the INT_MIN test rejects together
        // with numbers beyond int. is_number() has to come before get<double>(), which throws on a
        // null.
        if (vi < INT_MIN || vi > INT_MAX || !data_.is_number() || !Data_Valida(data_.get<double>())) {
            Entrada_Com_Erro();
            return;
        }
        // Milliseconds become seconds here: 1700000000000 gives 1700000000.0.
        saida_.linhas.push_back(records::Formata_Linha_Log(1, *registro_, vi, data_.get<double>() / 1000.0));
    }

    void Entrada_Com_Erro() {
        saida_.avisos.push_back(std::to_string(*registro_) + " Error!!");
        saida_.avisos.emplace_back();
    }

    const std::function<bool()>& continuar_;
    Datalogger_Lido& saida_;
    int profundidade_ = 0;
    std::string chave_;
    std::optional<int> registro_;  // the register node being read
    bool em_entrada_ = false;
    Json valor_;
    Json data_;
    long long entradas_ = 0;
    std::string erro_;
};

}  // namespace

Datalogger_Lido Le_Datalogger(std::string_view corpo, int profundidade_max, const std::function<bool()>& continuar) {
    Datalogger_Lido d;
    // The same nesting limit, counted the same way, as for every other body.
    if (Profundidade_Json(corpo) > profundidade_max) {
        d.estado = Datalogger_Lido::Estado::Recusado;
        d.erro = "body nested deeper than " + std::to_string(profundidade_max);
        return d;
    }
    Leitor leitor(continuar, d);
    bool ok = false;
    try {
        ok = Plano::sax_parse(corpo.begin(), corpo.end(), &leitor);
    } catch (const nlohmann::json::exception& e) {
        d = {};
        d.estado = Datalogger_Lido::Estado::Recusado;
        d.erro = std::string("body is not JSON: ") + e.what();
        return d;
    }
    if (!ok) {
        const bool interrompido = leitor.interrompido;
        const std::string erro = leitor.erro();
        d = {};
        d.estado = interrompido ? Datalogger_Lido::Estado::Interrompido : Datalogger_Lido::Estado::Recusado;
        d.erro = interrompido ? "interrupted" : erro;
        return d;
    }
    // A null body leaves objeto false as well, so it has to be tested before the case of a
    // non-object.
    if (leitor.nulo) {
        d.estado = Datalogger_Lido::Estado::Ausente;
    } else if (!leitor.objeto) {
        d.estado = Datalogger_Lido::Estado::Nao_Objeto;
        d.erro = Texto_Visivel(std::string(corpo.substr(0, 80)));
        d.avisos.clear();
    }
    return d;
}

}  // namespace tq::nuvem
