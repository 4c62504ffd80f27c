// Rises and falls of the relays' status bits and of their link, the notice rate
// limit, the alarm list and the alarm file's line.

#include "TempoLocal.h"
#include "records/Arquivo_Alarmes.h"
#include "records/LogLine.h"
#include "registers/Mapa_RS485.h"
#include "relay/Limite_Notificacao.h"
#include "relay/Lista_Alarmes.h"
#include "relay/Transicoes_Alarme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace tq::alarmes;

namespace {

// Register rows of the table: TQ4 0 alarm, 1 count-down, 2 trip, 3 fan,
// 4 failure; TQ9 3 fan GR1, 4 fan GR2, 5 failure.
struct Olhar {
    std::vector<std::pair<int, int>> status;  // row, value; rows not named were not read
    // An empty value means the link state is not known: between a false and a true look it makes
    // no event, and the fall of "Fora de linha" still comes with the later true.
    std::optional<bool> em_linha = true;
    int endereco = 1;
    bool esquece_antes = false;  // the scan ended before this look
};

// olhares and esperado run side by side, look i giving the events of esperado[i], so both need the
// same length; the test asserts that before it indexes them.
struct Caso {
    const char* nome;
    int device;
    std::vector<Olhar> olhares;
    std::vector<std::vector<std::string>> esperado;  // events of each look
};

// The event as a short text for comparing. Sensors count from 0 in the event and from 1 in the
// text, so sensor 1 reads "Alarme S2 On"; a negative sensor, as the link event has, gets no S
// part.
std::string Texto(const Evento_Alarme& e) {
    std::string t = e.nome;
    if (e.sensor >= 0)
        t += " S" + std::to_string(e.sensor + 1);
    return t + (e.ligado ? " On" : " Off");
}

// Bit n of a value is sensor n + 1: 0b101 in row 0 gives S1 and S3. How many bits count depends on
// the model and row: 0x100 is no event in row 0 of a TQ4 but is S9 in the GR2 fan row of a TQ9. An
// empty list in the expected column means that the look must give no event at all.
const Caso CASOS[] = {
    {"bit set at the first look is one rise", EQ_TQ4, {{{{0, 0b10}}}, {{{0, 0b10}}}}, {{"Alarme S2 On"}, {}}},
    {"bits clear at the first look are nothing", EQ_TQ4, {{{{0, 0}, {2, 0}, {4, 0}}}}, {{}}},
    {"rise then fall", EQ_TQ4, {{{{0, 0}}}, {{{0, 1}}}, {{{0, 0}}}}, {{}, {"Alarme S1 On"}, {"Alarme S1 Off"}}},
    {"an unread register keeps its state",
     EQ_TQ4,
     {{{{2, 1}}}, {{}}, {{{2, 1}}}, {{}}, {{{2, 0}}}},
     {{"Desligamento S1 On"}, {}, {}, {}, {"Desligamento S1 Off"}}},
    {"unread values alone make nothing", EQ_TQ4, {{{}}, {{}, std::nullopt}}, {{}, {}}},
    {"every kind and sensor apart, in table order",
     EQ_TQ4,
     {{{{0, 0b101}, {1, 0b100}, {2, 0b1}, {3, 0b1000}, {4, 0b10}}}},
     {{"Alarme S1 On", "Alarme S3 On", "Contagem de desligamento S3 On", "Desligamento S1 On", "Ventilação S4 On",
       "Falha S2 On"}}},
    {"the relay bit and bits of no sensor are no event", EQ_TQ4, {{{{0, 0x100}, {4, 0x1F0}}}}, {{}}},
    {"off line and back on line",
     EQ_TQ4,
     {{{}, true}, {{}, false}, {{}, false}, {{}, std::nullopt}, {{}, true}},
     {{}, {"Fora de linha On"}, {}, {}, {"Fora de linha Off"}}},
    {"off line at the first look is a rise", EQ_TQ3, {{{}, false}}, {{"Fora de linha On"}}},
    {"off line before the bits, on line after them",
     EQ_TQ3,
     {{{{0, 1}}, true}, {{{0, 0}}, false}, {{{0, 1}}, true}},
     {{"Alarme S1 On"}, {"Fora de linha On", "Alarme S1 Off"}, {"Alarme S1 On", "Fora de linha Off"}}},
    {"a new scan counts a set bit again",
     EQ_TQ3,
     {{{{3, 0b100}}}, {{{3, 0b100}}, true, 1, true}},
     {{"Falha S3 On"}, {"Falha S3 On"}}},
    {"another address is another relay", EQ_TQ3, {{{{0, 1}}}, {{{0, 1}}, true, 2}}, {{"Alarme S1 On"}, {"Alarme S1 On"}}},
    {"TQ9 fan groups and sensor 9",
     EQ_TQ9,
     {{{{3, 0}, {4, 0}}}, {{{3, 0b1}, {4, 0x100}}}, {{{3, 0}, {4, 0x100}}}},
     {{}, {"Ventilação GR1 S1 On", "Ventilação GR2 S9 On"}, {"Ventilação GR1 S1 Off"}}},
};

}  // namespace

// A detector is built for each case, so no bit state goes over from one case to the next, while
// the looks of one case share it and are judged against the looks before them.
TEST(AlarmTransitions, TableOfLooks) {
    for (const Caso& c : CASOS) {
        SCOPED_TRACE(c.nome);
        const Modelo_Alarmes* m = Modelo_Alarmes_De(c.device);
        ASSERT_NE(m, nullptr);
        Detector_Transicoes d(*m);
        ASSERT_EQ(c.olhares.size(), c.esperado.size());
        for (std::size_t i = 0; i < c.olhares.size(); ++i) {
            const Olhar& o = c.olhares[i];
            // Forgetting has to come before the step. With 0b100 set in both looks of the new-scan
            // case, the second look gives "Falha S3 On" again only because the detector no longer
            // knows the first one.
            if (o.esquece_antes)
                d.Esquece();
            Estado_Rele e;
            e.em_linha = o.em_linha;
            // Rows not named keep the empty optional of a new Estado_Rele, which the detector
            // takes as unread and not as zero; a zero would let a set bit fall.
            for (const auto& [row, value] : o.status)
                e.status[static_cast<std::size_t>(row)] = value;
            std::vector<std::string> vistos;
            // Look i happens at time 100 + i, so an event that carried the time of an earlier look
            // would be noticed.
            for (const Evento_Alarme& ev : d.Passo(e, o.endereco, 100.0 + static_cast<double>(i))) {
                EXPECT_EQ(ev.device, c.device);
                EXPECT_EQ(ev.endereco, o.endereco);
                EXPECT_EQ(ev.tempo, 100.0 + static_cast<double>(i));
                vistos.push_back(Texto(ev));
            }
            // Comparing the whole list checks the order and the number of events too, such as
            // "Fora de linha On" ahead of "Alarme S1 Off" in the same look.
            EXPECT_EQ(vistos, c.esperado[i]) << "look " << i;
        }
    }
}

// The state from the read table: registers and temperatures read from the
// relay only, no temperature for a failed sensor, the TQ9's offset.
TEST(AlarmTransitions, StateFromTheReadTable) {
    Inicializa_Mapa_Registros();
    // The register table is global, so each entry is first marked as a failed read; a reading left
    // by another test would otherwise count here.
    for (int n = 0; n < DEFAULT_MAX_REGISTRE; ++n)
        Registra_Falha_Leitura(n);
    const Modelo_Alarmes& tq9 = *Modelo_Alarmes_De(EQ_TQ9);
    Detector_Transicoes d(tq9);

    // Stale values that were never read.
    Read_Registro_RS485[Read_TQ9_ST_ATA].Value = 0b11;
    Read_Registro_RS485[Read_TQ9_TEMP_S1].Value = 1853;
    // Writing Value directly does not make a register read; that takes Registra_Leitura. The state
    // therefore stays empty for both the alarm bits and the temperature, and the detector finds
    // nothing.
    Estado_Rele e = Le_Estado_Tabela(tq9, true);
    EXPECT_FALSE(e.status[0]);
    EXPECT_FALSE(e.temperatura[0]);
    EXPECT_TRUE(d.Passo(e, 7, 1.0).empty());

    // The TQ9's raw value is in tenths with 1000 added: 1853 - 1000 = 853, which is the 85.3
    // expected below.
    Registra_Leitura(Read_TQ9_TEMP_S1, 1853);
    Registra_Leitura(Read_TQ9_TEMP_S2, 1900);
    // Bit 1 is sensor 2, so its reading of 1900 must be left out of the state although the read
    // itself went well.
    Registra_Leitura(Read_TQ9_ST_FALHA, 0b10);
    Registra_Leitura(Read_TQ9_ST_ATA, 0b11);
    e = Le_Estado_Tabela(tq9, true);
    ASSERT_TRUE(e.temperatura[0]);
    EXPECT_DOUBLE_EQ(*e.temperatura[0], 85.3);
    EXPECT_FALSE(e.temperatura[1]) << "sensor 2 has failed";
    // The look before had no read register and so left no state behind; the bits now set are all
    // rises. They come in table order, the two alarms before the failure.
    const std::vector<Evento_Alarme> ev = d.Passo(e, 7, 2.0);
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(Texto(ev[0]), "Alarme S1 On");
    // An event takes the temperature of its own sensor from the state it was found in; for sensor
    // 2, which has failed, the field stays empty instead of holding a made-up number.
    EXPECT_EQ(ev[0].temperatura, std::optional<double>(85.3));
    EXPECT_EQ(Texto(ev[1]), "Alarme S2 On");
    EXPECT_FALSE(ev[1].temperatura);
    EXPECT_EQ(Texto(ev[2]), "Falha S2 On");

    // The alarm register's read fails: nothing falls.
    Registra_Falha_Leitura(Read_TQ9_ST_ATA);
    // A failed read empties the alarm row, and an empty row keeps the bits as they were. Were it
    // read as 0, S1 and S2 would fall here and the size would be 3 instead of 1.
    EXPECT_TRUE(d.Passo(Le_Estado_Tabela(tq9, false), 7, 3.0).size() == 1u) << "only the relay going off line";
}

TEST(AlarmNotices, KindsThatNotify) {
    const std::pair<Tipo_Evento, bool> tabela[] = {
        {Tipo_Evento::Alarme, true},       {Tipo_Evento::Desligamento, true}, {Tipo_Evento::Falha, true},
        {Tipo_Evento::Fora_De_Linha, true}, {Tipo_Evento::Contagem, false},     {Tipo_Evento::Ventilacao, false},
    };
    // Count-down and fan changes are events like the others but send no notice; the kind alone
    // decides, without relay or sensor.
    for (const auto& [tipo, notifica] : tabela)
        EXPECT_EQ(Tipo_Notifica(tipo), notifica) << Nome_Tipo(tipo);
}

// One notice per relay and kind per minute, on a clock moved by hand.
TEST(AlarmNotices, RateLimitPerRelayAndKind) {
    using namespace std::chrono;
    // The limiter's clock returns this variable through a reference, so setting it moves the time
    // without any sleep. It is declared before the limiter because the lambda refers to it.
    steady_clock::time_point agora{};
    Limite_Notificacao limite([&] { return agora; });
    struct Passo {
        int segundos;  // clock, from the start
        int device;
        int endereco;
        Tipo_Evento tipo;
        bool permite;
    };
    // One limiter sees all the steps, so their order matters and the seconds must not go back. A
    // refused notice does not restart the minute: the alarm allowed at 0 is refused at 59 and
    // allowed at 60. The minute then counts from 60, so 119 is refused (59 s later) and 121 is
    // allowed (61 s later). Exactly 60 s is enough, as the trip of 1 s shows at 61.
    const Passo passos[] = {
        {0, EQ_TQ4, 1, Tipo_Evento::Alarme, true},
        {1, EQ_TQ4, 1, Tipo_Evento::Alarme, false},
        {1, EQ_TQ4, 1, Tipo_Evento::Desligamento, true},  // another kind
        {2, EQ_TQ4, 2, Tipo_Evento::Alarme, true},        // another relay address
        {2, EQ_TQ9, 1, Tipo_Evento::Alarme, true},        // another model
        {59, EQ_TQ4, 1, Tipo_Evento::Alarme, false},
        {60, EQ_TQ4, 1, Tipo_Evento::Alarme, true},  // a minute after the first
        {61, EQ_TQ4, 1, Tipo_Evento::Desligamento, true},
        {119, EQ_TQ4, 1, Tipo_Evento::Alarme, false},
        {121, EQ_TQ4, 1, Tipo_Evento::Alarme, true},
    };
    for (const Passo& p : passos) {
        agora = steady_clock::time_point{} + seconds(p.segundos);
        EXPECT_EQ(limite.Permite(p.device, p.endereco, p.tipo), p.permite)
            << "t=" << p.segundos << " " << p.device << "/" << p.endereco << " " << Nome_Tipo(p.tipo);
    }
}

TEST(AlarmList, NewestFirstFallsEndTheirOccurrenceAcknowledge) {
    Lista_Alarmes lista;
    // Builds an event with every field the list matches on; the address is 1 throughout, so only
    // device, kind and sensor tell the occurrences apart.
    const auto ev = [](int device, const char* nome, Tipo_Evento tipo, int sensor, bool ligado, double t) {
        Evento_Alarme e;
        e.device = device, e.endereco = 1, e.nome = nome, e.tipo = tipo, e.sensor = sensor, e.ligado = ligado,
        e.tempo = t;
        return e;
    };
    lista.Acrescenta(ev(EQ_TQ4, "Alarme", Tipo_Evento::Alarme, 0, true, 1));
    lista.Acrescenta(ev(EQ_TQ4, "Ventilação", Tipo_Evento::Ventilacao, 0, true, 2));
    lista.Acrescenta(ev(EQ_TQ4, "Alarme", Tipo_Evento::Alarme, 1, true, 3));
    lista.Acrescenta(ev(EQ_TQ9, "Falha", Tipo_Evento::Falha, 0, true, 4));
    // A fall adds no row: it closes the open occurrence of the same device, kind and sensor. Five
    // events therefore leave four occurrences, in the order of times 4, 3, 2, 1, and the last one
    // gets the end 5.
    lista.Acrescenta(ev(EQ_TQ4, "Alarme", Tipo_Evento::Alarme, 0, false, 5));
    ASSERT_EQ(lista.Ocorrencias().size(), 4u);
    EXPECT_EQ(lista.Ocorrencias()[0].inicio.tempo, 4);
    EXPECT_EQ(lista.Ocorrencias()[3].inicio.tempo, 1);
    EXPECT_EQ(lista.Ocorrencias()[3].fim, std::optional<double>(5));
    EXPECT_TRUE(lista.Ocorrencias()[1].Ativa());
    EXPECT_EQ(lista.Ativas_Nao_Reconhecidas(EQ_TQ4), 1) << "sensor 2's alarm; fans are no alarm";
    EXPECT_EQ(lista.Ativas_Nao_Reconhecidas(EQ_TQ9), 1);

    // Acknowledging goes by the occurrence's id, not by its place in the list, which moves as new
    // rows come in at the front. The answer is true only when this call changed something, so the
    // second one is false.
    EXPECT_TRUE(lista.Reconhece(lista.Ocorrencias()[1].id));
    EXPECT_FALSE(lista.Reconhece(lista.Ocorrencias()[1].id));
    EXPECT_EQ(lista.Ativas_Nao_Reconhecidas(EQ_TQ4), 0);
    // The count is of rows newly acknowledged: four rows less the one done above. The ended alarm
    // and the fan row are among the three, though neither counts as an active unacknowledged
    // alarm.
    EXPECT_EQ(lista.Reconhece_Todas(), 3);
    EXPECT_EQ(lista.Ativas_Nao_Reconhecidas(EQ_TQ9), 0);

    lista.Acrescenta(ev(EQ_TQ9, "Alarme", Tipo_Evento::Alarme, 2, true, 6));
    // The end of the scan closes what is still active on that device. The count drops to 0 without
    // anyone acknowledging, and the flag tells this end from a real fall of the bit.
    lista.Fim_Da_Varredura(EQ_TQ9, 7);
    EXPECT_EQ(lista.Ativas_Nao_Reconhecidas(EQ_TQ9), 0);
    EXPECT_TRUE(lista.Ocorrencias()[0].fim_da_varredura);
}

// Sensors run 0, 1, 2, 0, 1, 2 and only the first two rises get a fall. The rises at 2, 3, 4 and 5
// stay active, one more than the limit of 3, because only ended rows may be dropped. Sensor 2
// rises twice without a fall between and here that makes two rows, unlike in a history read back.
TEST(AlarmList, KeepsActiveOccurrencesPastItsLimit) {
    Lista_Alarmes lista(3);
    for (int i = 0; i < 6; ++i) {
        Evento_Alarme e;
        e.device = EQ_TQ3, e.nome = "Alarme", e.sensor = i % 3, e.tempo = i, e.ligado = true;
        lista.Acrescenta(e);
        if (i < 2) {  // the first two end
            e.ligado = false;
            lista.Acrescenta(e);
        }
    }
    // 4 active occurrences stay, the ended ones went.
    ASSERT_EQ(lista.Ocorrencias().size(), 4u);
    for (const Ocorrencia& o : lista.Ocorrencias())
        EXPECT_TRUE(o.Ativa());
}

// The alarm file read back at start: a second rise without a fall is the same
// occurrence; an open one waits for a reading, or is the occurrence the scan
// found on before the history was read (one row, since the file's time).
TEST(AlarmList, HistoryReadBackAtStart) {
    const auto ev = [](const char* nome, Tipo_Evento tipo, int sensor, bool ligado, double t) {
        Evento_Alarme e;
        e.device = EQ_TQ4, e.endereco = 1, e.nome = nome, e.tipo = tipo, e.sensor = sensor, e.ligado = ligado;
        e.tempo = t;
        return e;
    };
    // Oldest first, as the file is written: an alarm that ended at 20, a trip that rises at 30 and
    // again at 40 with no fall between, and a failure still open.
    const std::vector<Evento_Alarme> arquivo = {
        ev("Alarme", Tipo_Evento::Alarme, 0, true, 10),       ev("Alarme", Tipo_Evento::Alarme, 0, false, 20),
        ev("Desligamento", Tipo_Evento::Desligamento, 1, true, 30), ev("Desligamento", Tipo_Evento::Desligamento, 1, true, 40),
        ev("Falha", Tipo_Evento::Falha, 2, true, 50),
    };
    const Modelo_Alarmes& tq4 = *Modelo_Alarmes_De(EQ_TQ4);

    // Read before the scan: two pending, one over.
    Lista_Alarmes antes;
    // The three rows come out newest first: failure (50), trip (30), alarm (10). The second rise
    // of the trip joins the first and keeps the earlier time.
    antes.Carrega_Historico(arquivo);
    ASSERT_EQ(antes.Ocorrencias().size(), 3u);
    EXPECT_TRUE(antes.Ocorrencias()[0].pendente);
    EXPECT_EQ(antes.Ocorrencias()[1].inicio.tempo, 30);
    EXPECT_TRUE(antes.Ocorrencias()[1].pendente);
    EXPECT_TRUE(antes.Ocorrencias()[2].historico);
    // A pending occurrence is known only from the file, so it does not count as active until a
    // reading confirms it.
    EXPECT_EQ(antes.Ativas_Nao_Reconhecidas(EQ_TQ4), 0);
    // A reading with the trip on and the failure register unread; then the failure clear.
    Estado_Rele estado;
    estado.status[2] = 0b10;  // "Desligamento", sensor 2
    // The scan's own rise at 100 is taken up by the pending trip instead of adding a fourth row.
    // The failure stays pending, since its register, row 4, is still empty in this state.
    antes.Acrescenta(ev("Desligamento", Tipo_Evento::Desligamento, 1, true, 100));
    antes.Resolve_Pendentes(tq4, 1, estado, 100);
    ASSERT_EQ(antes.Ocorrencias().size(), 3u);
    EXPECT_TRUE(antes.Ocorrencias()[1].Ativa());
    EXPECT_TRUE(antes.Ocorrencias()[0].pendente);
    // A read zero is an answer, unlike an empty row: the failure is known to be over, and its end
    // is the time of this reading, marked fim_na_leitura because the fall itself was not seen.
    estado.status[4] = 0;
    antes.Resolve_Pendentes(tq4, 1, estado, 102.5);
    EXPECT_TRUE(antes.Ocorrencias()[0].fim_na_leitura);
    EXPECT_EQ(antes.Ocorrencias()[0].fim, std::optional<double>(102.5));
    EXPECT_EQ(antes.Ativas_Nao_Reconhecidas(EQ_TQ4), 1);

    // Read after the scan found the trip on: still one trip, since the file's time.
    Lista_Alarmes depois;
    // The other order of start-up: the live rise comes first and the file's open trip is merged
    // into it afterwards. The start goes back from 100 to 30 and the occurrence stays active.
    depois.Acrescenta(ev("Desligamento", Tipo_Evento::Desligamento, 1, true, 100));
    depois.Carrega_Historico(arquivo);
    ASSERT_EQ(depois.Ocorrencias().size(), 3u);
    // The live trip stays at the front although its start, 30, is now earlier than the failure's
    // 50, so after a merge the rows are not strictly in the order of their start times.
    EXPECT_EQ(depois.Ocorrencias()[0].inicio.nome, "Desligamento");
    EXPECT_EQ(depois.Ocorrencias()[0].inicio.tempo, 30);
    EXPECT_TRUE(depois.Ocorrencias()[0].Ativa());
    EXPECT_EQ(depois.Ocorrencias()[1].inicio.nome, "Falha");
    EXPECT_TRUE(depois.Ocorrencias()[1].pendente);
}

TEST(AlarmFile, NameAndLine) {
    using tq::records::FIM_DE_LINHA;
    EXPECT_EQ(tq::records::Nome_Alarmes(EQ_TQ4, 1), "Alarmes_1.TQ4");
    EXPECT_EQ(tq::records::Nome_Alarmes(EQ_TQ3, 12), "Alarmes_12.TQ3");
    EXPECT_EQ(tq::records::Nome_Alarmes(EQ_TQ9, 7), "Alarmes_7.TQ9");

    struct Linha {
        Evento_Alarme e;
        std::string esperada;
    };
    // The three quarters of a second check that the time is cut to whole seconds: the lines must
    // show 17:30:05, where rounding would give 17:30:06.
    const double t = Local(2026, 12, 15, 17, 30, 5) + 0.75;
    // A missing temperature or a negative sensor leaves its field empty but keeps the semicolon,
    // so a line has seven fields in either case. Temperatures keep one decimal, as in -4.0.
    const auto ev = [t](int device, int endereco, const char* nome, int sensor, std::optional<double> temp,
                        bool ligado) {
        Evento_Alarme e;
        e.tempo = t, e.device = device, e.endereco = endereco, e.nome = nome, e.sensor = sensor,
        e.temperatura = temp, e.ligado = ligado;
        return e;
    };
    const Linha linhas[] = {
        {ev(EQ_TQ4, 1, "Alarme", 1, 85.3, true), "2026-12-15 17:30:05;TQ4;1;Alarme;S2;85.3;On"},
        {ev(EQ_TQ9, 7, "Ventilação GR2", 8, -4.0, false), "2026-12-15 17:30:05;TQ9;7;Ventilação GR2;S9;-4.0;Off"},
        {ev(EQ_TQ3, 3, "Falha", 0, std::nullopt, true), "2026-12-15 17:30:05;TQ3;3;Falha;S1;;On"},
        {ev(EQ_TQ3, 3, "Fora de linha", -1, std::nullopt, true), "2026-12-15 17:30:05;TQ3;3;Fora de linha;;;On"},
    };
    for (const Linha& l : linhas)
        EXPECT_EQ(tq::records::Formata_Linha_Alarme(l.e), l.esperada + std::string(FIM_DE_LINHA));
}
