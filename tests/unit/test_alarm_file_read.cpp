// Reading the alarm file back at start: every line the writer writes comes back
// as the same event; damaged lines are skipped; only the end of a large file is
// read, the line cut by that limit left out; CR LF line ends are taken too.

#include "records/Arquivo_Alarmes.h"
#include "registers/Mapa_RS485.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace tq::alarmes;
using tq::records::Formata_Linha_Alarme;
using tq::records::Le_Arquivo_Alarmes;
using tq::records::Le_Linha_Alarme;

namespace {

Evento_Alarme Evento(int device, Tipo_Evento tipo, const char* nome, int sensor, bool ligado, double tempo) {
    Evento_Alarme e;
    e.tempo = tempo, e.device = device, e.endereco = 12, e.tipo = tipo, e.nome = nome, e.sensor = sensor;
    e.ligado = ligado;
    if (sensor >= 0)
        e.temperatura = 85.3 + sensor;
    return e;
}

void Igual(const Evento_Alarme& a, const Evento_Alarme& b) {
    EXPECT_EQ(a.tempo, b.tempo);
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.endereco, b.endereco);
    EXPECT_EQ(a.tipo, b.tipo);
    EXPECT_EQ(a.nome, b.nome);
    EXPECT_EQ(a.sensor, b.sensor);
    EXPECT_EQ(a.temperatura.has_value(), b.temperatura.has_value());
    if (a.temperatura && b.temperatura)
        EXPECT_NEAR(*a.temperatura, *b.temperatura, 0.05);
    EXPECT_EQ(a.ligado, b.ligado);
}

class Arquivo {
public:
    Arquivo() : caminho_(fs::temp_directory_path() / ("tq_alarmes_le_" + std::to_string(::getpid()))) {}
    ~Arquivo() {
        std::error_code ec;
        fs::remove(caminho_, ec);
    }
    const fs::path& path() const { return caminho_; }
    void Escreve(const std::string& texto) { std::ofstream(caminho_, std::ios::binary) << texto; }

private:
    fs::path caminho_;
};

}  // namespace

TEST(AlarmFileRead, EveryLineTheWriterWritesComesBack) {
    double tempo = 1765800000.0;
    for (const Modelo_Alarmes& m : Modelos_Alarmes()) {
        std::vector<Evento_Alarme> eventos;
        eventos.push_back(Evento(m.device, Tipo_Evento::Fora_De_Linha, "Fora de linha", -1, true, tempo += 7));
        for (int r = 0; r < m.n_registros; ++r) {
            const Registro_Status& reg = m.registros[static_cast<std::size_t>(r)];
            eventos.push_back(Evento(m.device, reg.tipo, reg.nome, m.sensores - 1, true, tempo += 7));
            eventos.push_back(Evento(m.device, reg.tipo, reg.nome, 0, false, tempo += 7));
        }
        eventos.back().temperatura.reset();  // not read
        for (const Evento_Alarme& e : eventos) {
            const std::optional<Evento_Alarme> lido = Le_Linha_Alarme(Formata_Linha_Alarme(e));
            ASSERT_TRUE(lido) << Formata_Linha_Alarme(e);
            Igual(*lido, e);
        }
    }
}

TEST(AlarmFileRead, DamagedLinesAreSkipped) {
    const char* const linhas[] = {
        "",
        "lixo",
        "\xff\xfe;;;;;;",
        "2026-12-15 17:44:17;TQ4;1;Alarme;S2;85.3",              // a field short
        "2026-12-15 17:44:17;TQ4;1;Alarme;S2;85.3;On;x",         // a field too many
        "2026-12-15 17:44;TQ4;1;Alarme;S2;85.3;On",              // time cut short
        "2026-13-15 17:44:17;TQ4;1;Alarme;S2;85.3;On",           // month 13
        "2026-12-15 25:44:17;TQ4;1;Alarme;S2;85.3;On",           // hour 25
        "2026-02-31 17:44:17;TQ4;1;Alarme;S2;85.3;On",           // no 31 February
        "0026-12-15 17:44:17;TQ4;1;Alarme;S2;85.3;On",           // a year no writer wrote
        "2026-12-15 17:44:17;TQ5;1;Alarme;S2;85.3;On",           // no such model
        "2026-12-15 17:44:17;TQ4;-1;Alarme;S2;85.3;On",          // address
        "2026-12-15 17:44:17;TQ4;um;Alarme;S2;85.3;On",
        "2026-12-15 17:44:17;TQ4;1;Ventilação GR1;S1;85.3;On",   // a TQ9 kind on a TQ4
        "2026-12-15 17:44:17;TQ4;1;Alarme;S5;85.3;On",           // the TQ4 has four sensors
        "2026-12-15 17:44:17;TQ4;1;Alarme;S0;85.3;On",
        "2026-12-15 17:44:17;TQ4;1;Alarme;;85.3;On",             // an alarm of no sensor
        "2026-12-15 17:44:17;TQ4;1;Fora de linha;S1;;On",        // off line of a sensor
        "2026-12-15 17:44:17;TQ4;1;Alarme;S2;85,3;On",
        "2026-12-15 17:44:17;TQ4;1;Alarme;S2;nan;On",
        "2026-12-15 17:44:17;TQ4;1;Alarme;S2;88888888888888888888888888888888880.1;On",  // no register's
        "2026-12-15 17:44:17;TQ4;1;Alarme;S2;85.3;Ligado",
    };
    for (const char* l : linhas)
        EXPECT_FALSE(Le_Linha_Alarme(l)) << l;
    EXPECT_TRUE(Le_Linha_Alarme("2026-12-15 17:44:17;TQ4;1;Alarme;S2;85.3;On\r\n"));

    // In a file: the good lines around them are read, a relay's other address is not.
    Arquivo a;
    std::string texto;
    const Evento_Alarme primeiro = Evento(EQ_TQ4, Tipo_Evento::Alarme, "Alarme", 1, true, 1765800000.0);
    const Evento_Alarme ultimo = Evento(EQ_TQ4, Tipo_Evento::Alarme, "Alarme", 1, false, 1765800060.0);
    texto += Formata_Linha_Alarme(primeiro);
    for (const char* l : linhas)
        texto += std::string(l) + "\r\n";
    Evento_Alarme outro = ultimo;
    outro.endereco = 13;
    texto += Formata_Linha_Alarme(outro);
    texto += Formata_Linha_Alarme(ultimo);
    texto += "2026-12-15 17:44:17;TQ4;12;Ala";  // cut by a crash while writing
    a.Escreve(texto);
    const std::vector<Evento_Alarme> eventos = Le_Arquivo_Alarmes(a.path(), EQ_TQ4, 12);
    ASSERT_EQ(eventos.size(), 2u);
    Igual(eventos[0], primeiro);
    Igual(eventos[1], ultimo);
}

TEST(AlarmFileRead, OnlyTheEndOfALargeFileIsRead) {
    Arquivo a;
    std::vector<std::string> linhas;
    std::string texto;
    for (int i = 0; i < 20000; ++i) {
        linhas.push_back(Formata_Linha_Alarme(
            Evento(EQ_TQ9, Tipo_Evento::Alarme, "Alarme", i % 9, i % 2 == 0, 1765800000.0 + i)));
        texto += linhas.back();
    }
    a.Escreve(texto);
    ASSERT_GT(texto.size(), 3 * tq::records::LEITURA_ALARMES_BYTES);

    // The default limit: the last lines that fit in it, in order, up to the last one.
    std::vector<Evento_Alarme> eventos = Le_Arquivo_Alarmes(a.path(), EQ_TQ9, 12);
    std::size_t bytes = 0;
    std::size_t cabem = 0;
    for (auto it = linhas.rbegin(); it != linhas.rend() && bytes + it->size() <= tq::records::LEITURA_ALARMES_BYTES; ++it) {
        bytes += it->size();
        ++cabem;
    }
    ASSERT_EQ(eventos.size(), cabem);
    for (std::size_t k = 0; k < cabem; ++k)
        ASSERT_EQ(eventos[k].tempo, 1765800000.0 + static_cast<double>(linhas.size() - cabem + k));

    // A limit in the middle of a line leaves that line out; one just after a line end keeps the next.
    const std::size_t ultima = linhas.back().size();
    EXPECT_EQ(Le_Arquivo_Alarmes(a.path(), EQ_TQ9, 12, ultima + 5).size(), 1u);
    EXPECT_EQ(Le_Arquivo_Alarmes(a.path(), EQ_TQ9, 12, ultima + linhas[linhas.size() - 2].size()).size(), 2u);
    EXPECT_EQ(Le_Arquivo_Alarmes(a.path(), EQ_TQ9, 12, ultima - 1).size(), 0u);

    EXPECT_TRUE(Le_Arquivo_Alarmes(a.path().string() + ".nenhum", EQ_TQ9, 12).empty());
}
