/*
 * Turns the manifest text into a Manifesto and back. Le_Manifesto first cuts the text into six
 * values by position and then checks each value, giving up at the first fault with its reason in
 * `erro`. Escreve_Manifesto writes the same keys in the same order, so the two must be changed
 * together.
 */
#include "Manifesto.h"

#include "Versao.h"

#include <array>

namespace {

// Compares plain ASCII ranges, so the locale has no say and accented letters, spaces and slashes
// are refused.
bool Nome_Simples(const std::string& s, std::size_t max) {
    if (s.empty() || s.size() > max)
        return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// Returns false so that a caller can report and fail in one expression; `erro` may be null.
bool Falha(std::string* erro, const std::string& motivo) {
    if (erro)
        *erro = motivo;
    return false;
}

}  // namespace

// Nome_Simples refuses the empty name first, so nome[0] exists. The dot rule also shuts out "."
// and "..".
bool Nome_Arquivo_Valido(const std::string& nome) { return Nome_Simples(nome, 128) && nome[0] != '.'; }

std::optional<Manifesto> Le_Manifesto(const std::string& texto, std::string* erro) {
    if (texto.size() > MANIFESTO_MAX_BYTES) {
        Falha(erro, "manifest too long");
        return std::nullopt;
    }
    // The index ties each key to its value below: valores[4] is the size, valores[5] the hash.
    static const std::array<const char*, 6> chaves = {"application", "channel", "version", "archive", "size", "sha256"};
    std::array<std::string, 6> valores;
    std::size_t pos = 0;
    for (std::size_t k = 0; k < chaves.size(); ++k) {
        const std::size_t fim = texto.find('\n', pos);
        if (fim == std::string::npos) {
            Falha(erro, std::string("missing line ") + chaves[k]);
            return std::nullopt;
        }
        // With "application=Doza_TQ4" as the first line, `fim` is 20, the value starts at 12 and
        // the next line at 21. A last line without its line feed counts as missing.
        const std::string linha = texto.substr(pos, fim - pos);
        const std::string prefixo = std::string(chaves[k]) + "=";
        if (linha.compare(0, prefixo.size(), prefixo) != 0) {
            Falha(erro, std::string("expected ") + chaves[k]);
            return std::nullopt;
        }
        valores[k] = linha.substr(prefixo.size());
        pos = fim + 1;
    }
    if (pos != texto.size()) {
        Falha(erro, "text after the last line");
        return std::nullopt;
    }

    Manifesto m;
    m.aplicacao = valores[0];
    m.canal = valores[1];
    m.versao = valores[2];
    m.arquivo = valores[3];
    m.sha256 = valores[5];
    bool ok = true;
    if (!Nome_Simples(m.aplicacao, 64))
        ok = Falha(erro, "bad application");
    else if (!Nome_Simples(m.canal, 64))
        ok = Falha(erro, "bad channel");
    else if (!Versao::Le(m.versao))
        ok = Falha(erro, "bad version");
    else if (!Nome_Arquivo_Valido(m.arquivo))
        ok = Falha(erro, "bad archive name");
    if (!ok)
        return std::nullopt;

    const std::string& t = valores[4];
    // Ten digits at most keep the sum below far from overflowing 64 bits. Leading zeros are
    // refused, so a size has one spelling; a lone "0" passes here and fails the range test.
    if (t.empty() || t.size() > 10 || (t.size() > 1 && t[0] == '0')) {
        Falha(erro, "bad size");
        return std::nullopt;
    }
    for (char c : t) {
        if (c < '0' || c > '9') {
            Falha(erro, "bad size");
            return std::nullopt;
        }
        m.tamanho = m.tamanho * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The limit itself is allowed: 536870912 passes, 536870913 does not.
    if (m.tamanho == 0 || m.tamanho > ARQUIVO_MAX_BYTES) {
        Falha(erro, "size out of range");
        return std::nullopt;
    }

    if (m.sha256.size() != 64) {
        Falha(erro, "bad sha256");
        return std::nullopt;
    }
    for (char c : m.sha256) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            Falha(erro, "bad sha256");
            return std::nullopt;
        }
    }
    return m;
}

// Checks nothing: bad values are written as they are and refused only when Le_Manifesto reads
// them.
std::string Escreve_Manifesto(const Manifesto& m) {
    return "application=" + m.aplicacao + "\nchannel=" + m.canal + "\nversion=" + m.versao + "\narchive=" + m.arquivo +
           "\nsize=" + std::to_string(m.tamanho) + "\nsha256=" + m.sha256 + "\n";
}
