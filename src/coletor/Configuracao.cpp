#include "coletor/Configuracao.h"

#include "registers/Mapa_RS485.h"

#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace tq::coletor {

namespace {

class Verificador {
public:
    explicit Verificador(const std::string& arquivo) : arquivo_(arquivo) {}

    void Erro(const toml::source_region& onde, const std::string& msg) {
        itens_.push_back({onde.begin.line, onde.begin.column,
                          arquivo_ + ":" + std::to_string(onde.begin.line) + ":" +
                              std::to_string(onde.begin.column) + ": " + msg});
    }

    // Every key of the table must be one of `conhecidas`.
    void Chaves(const toml::table& t, const std::string& onde, std::initializer_list<std::string_view> conhecidas) {
        for (const auto& [chave, no] : t) {
            bool ok = false;
            for (auto c : conhecidas)
                ok = ok || chave.str() == c;
            if (!ok)
                Erro(chave.source().begin.line ? chave.source() : no.source(),
                     "unknown key '" + std::string(chave.str()) + "' in " + onde);
        }
    }

    bool Texto(const toml::table& t, std::string_view chave, const std::string& onde, std::string& out,
               bool obrigatoria = true) {
        const toml::node* no = t.get(chave);
        if (!no) {
            if (obrigatoria)
                Erro(t.source(), "missing key '" + std::string(chave) + "' in " + onde);
            return false;
        }
        if (!no->is_string()) {
            Erro(no->source(), "key '" + std::string(chave) + "' in " + onde + " must be a string");
            return false;
        }
        out = no->as_string()->get();
        return true;
    }

    bool Inteiro(const toml::table& t, std::string_view chave, const std::string& onde, int& out, long long min,
                 long long max, bool obrigatoria) {
        const toml::node* no = t.get(chave);
        if (!no) {
            if (obrigatoria)
                Erro(t.source(), "missing key '" + std::string(chave) + "' in " + onde);
            return false;
        }
        if (!no->is_integer()) {
            Erro(no->source(), "key '" + std::string(chave) + "' in " + onde + " must be an integer");
            return false;
        }
        const long long v = no->as_integer()->get();
        if (v < min || v > max) {
            Erro(no->source(), "key '" + std::string(chave) + "' in " + onde + " must be from " +
                                   std::to_string(min) + " to " + std::to_string(max));
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }

    bool Nome(const toml::table& t, const std::string& onde, std::string& out) {
        if (!Texto(t, "name", onde, out))
            return false;
        if (!Nome_Valido(out)) {
            Erro(t.get("name")->source(),
                 "name '" + out + "' in " + onde + " may hold only letters, digits, '-' and '_'");
            return false;
        }
        return true;
    }

    // The array of tables under `chave` (absent: empty).
    std::vector<const toml::table*> Tabelas(const toml::table& raiz, std::string_view chave) {
        std::vector<const toml::table*> v;
        const toml::node* no = raiz.get(chave);
        if (!no)
            return v;
        const toml::array* a = no->as_array();
        if (!a || !a->is_array_of_tables()) {
            Erro(no->source(), "'" + std::string(chave) + "' must be written as [[" + std::string(chave) + "]] tables");
            return v;
        }
        for (const auto& e : *a)
            v.push_back(e.as_table());
        return v;
    }

    bool Algum() const { return !itens_.empty(); }
    // The faults in file order.
    std::vector<std::string> Erros() {
        std::stable_sort(itens_.begin(), itens_.end(), [](const Item& a, const Item& b) {
            return a.linha != b.linha ? a.linha < b.linha : a.coluna < b.coluna;
        });
        std::vector<std::string> v;
        for (auto& i : itens_)
            v.push_back(std::move(i.texto));
        return v;
    }

private:
    struct Item {
        unsigned linha, coluna;
        std::string texto;
    };
    std::vector<Item> itens_;
    std::string arquivo_;
};

void Le_Site(Verificador& v, const toml::table& raiz, Configuracao& c) {
    const toml::node* no = raiz.get("site");
    if (!no) {
        v.Erro(raiz.source(), "missing table [site]");
        return;
    }
    const toml::table* site = no->as_table();
    if (!site) {
        v.Erro(no->source(), "'site' must be a table");
        return;
    }
    v.Chaves(*site, "[site]", {"name", "log_dir"});
    if (v.Texto(*site, "name", "[site]", c.site) && !Nome_Valido(c.site))
        v.Erro(site->get("name")->source(),
               "name '" + c.site + "' in [site] may hold only letters, digits, '-' and '_'");
    if (v.Texto(*site, "log_dir", "[site]", c.log_dir) && c.log_dir.empty())
        v.Erro(site->get("log_dir")->source(), "key 'log_dir' in [site] must not be empty");
}

void Le_Linhas(Verificador& v, const toml::table& raiz, Configuracao& c, std::map<std::string, int>& linhas) {
    for (const toml::table* t : v.Tabelas(raiz, "line")) {
        Config_Linha l;
        const std::string onde = "[[line]]";
        const bool tem_nome = v.Nome(*t, onde, l.nome);
        std::string modo;
        if (v.Texto(*t, "mode", onde, modo)) {
            if (modo != "serial" && modo != "tcp") {
                v.Erro(t->get("mode")->source(), "mode '" + modo + "' must be \"serial\" or \"tcp\"");
                modo.clear();
            }
        }
        l.serial = modo != "tcp";
        if (modo == "serial") {
            v.Chaves(*t, "a serial [[line]]",
                     {"name", "mode", "port", "baud", "parity", "stop_bits", "timeout_ms", "poll_ms"});
            if (v.Texto(*t, "port", onde, l.porta) && l.porta.empty())
                v.Erro(t->get("port")->source(), "key 'port' in [[line]] must not be empty");
            v.Inteiro(*t, "baud", onde, l.baud, 300, 4000000, false);
            std::string paridade = "even";
            if (v.Texto(*t, "parity", onde, paridade, false)) {
                if (paridade == "even")
                    l.paridade = 0;
                else if (paridade == "odd")
                    l.paridade = 1;
                else if (paridade == "none")
                    l.paridade = 2;
                else
                    v.Erro(t->get("parity")->source(),
                           "parity '" + paridade + "' must be \"none\", \"even\" or \"odd\"");
            }
            v.Inteiro(*t, "stop_bits", onde, l.stop_bits, 1, 2, false);
        } else if (modo == "tcp") {
            v.Chaves(*t, "a tcp [[line]]", {"name", "mode", "host", "port", "timeout_ms", "poll_ms"});
            if (v.Texto(*t, "host", onde, l.host) && l.host.empty())
                v.Erro(t->get("host")->source(), "key 'host' in [[line]] must not be empty");
            v.Inteiro(*t, "port", onde, l.porta_tcp, 1, 65535, true);
        }
        v.Inteiro(*t, "timeout_ms", onde, l.timeout_ms, 10, 60000, false);
        v.Inteiro(*t, "poll_ms", onde, l.poll_ms, 0, 3600000, false);
        if (tem_nome) {
            if (linhas.count(l.nome))
                v.Erro(t->get("name")->source(), "line name '" + l.nome + "' is used twice");
            else
                linhas[l.nome] = static_cast<int>(c.linhas.size());
        }
        c.linhas.push_back(std::move(l));
    }
}

void Le_Reles(Verificador& v, const toml::table& raiz, Configuracao& c, const std::map<std::string, int>& linhas) {
    std::set<std::string> nomes;
    std::set<std::pair<std::string, int>> unidades;
    for (const toml::table* t : v.Tabelas(raiz, "relay")) {
        Config_Rele r;
        const std::string onde = "[[relay]]";
        v.Chaves(*t, onde, {"name", "model", "line", "unit"});
        if (v.Nome(*t, onde, r.nome) && !nomes.insert(r.nome).second)
            v.Erro(t->get("name")->source(), "relay name '" + r.nome + "' is used twice");
        std::string modelo;
        if (v.Texto(*t, "model", onde, modelo)) {
            r.modelo = modelo == "TQ3" ? EQ_TQ3 : modelo == "TQ4" ? EQ_TQ4 : modelo == "TQ9" ? EQ_TQ9 : 0;
            if (r.modelo == 0)
                v.Erro(t->get("model")->source(), "model '" + modelo + "' must be \"TQ3\", \"TQ4\" or \"TQ9\"");
        }
        const bool tem_linha = v.Texto(*t, "line", onde, r.linha);
        if (tem_linha && !linhas.count(r.linha))
            v.Erro(t->get("line")->source(), "relay on line '" + r.linha + "', which no [[line]] declares");
        if (v.Inteiro(*t, "unit", onde, r.unidade, 1, 247, true) && tem_linha &&
            !unidades.insert({r.linha, r.unidade}).second)
            v.Erro(t->get("unit")->source(),
                   "unit " + std::to_string(r.unidade) + " is used twice on line '" + r.linha + "'");
        c.reles.push_back(std::move(r));
    }
    if (c.reles.empty() && !v.Algum())
        v.Erro(raiz.source(), "no [[relay]] in the file");
}

}  // namespace

bool Nome_Valido(std::string_view nome) {
    if (nome.empty())
        return false;
    for (char ch : nome) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '-' || ch == '_';
        if (!ok)
            return false;
    }
    return true;
}

const char* Nome_Modelo(int modelo) {
    return modelo == EQ_TQ3 ? "TQ3" : modelo == EQ_TQ4 ? "TQ4" : modelo == EQ_TQ9 ? "TQ9" : "?";
}

Resultado_Configuracao Interpreta_Configuracao(std::string_view texto, const std::string& arquivo) {
    Resultado_Configuracao r;
    Verificador v(arquivo);
    toml::table raiz;
    try {
        raiz = toml::parse(texto, arquivo);
    } catch (const toml::parse_error& e) {
        v.Erro(e.source(), std::string(e.description()));
        r.erros = v.Erros();
        return r;
    }
    v.Chaves(raiz, "the file", {"site", "line", "relay"});
    Le_Site(v, raiz, r.config);
    std::map<std::string, int> linhas;
    Le_Linhas(v, raiz, r.config, linhas);
    Le_Reles(v, raiz, r.config, linhas);
    r.erros = v.Erros();
    return r;
}

Resultado_Configuracao Le_Configuracao(const std::string& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    std::ostringstream texto;
    if (f)
        texto << f.rdbuf();
    if (!f || f.bad()) {
        Resultado_Configuracao r;
        r.erros.push_back(arquivo + ": cannot read the file");
        return r;
    }
    return Interpreta_Configuracao(texto.str(), arquivo);
}

}  // namespace tq::coletor
