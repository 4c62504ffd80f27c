// The date axis: tick positions and labels of each span, in a time zone with
// daylight saving time and in UTC; thinning on a narrow axis; the widget set's
// ticks for 2 s or less; a range the platform cannot convert.

#include "GuiTestSupport.h"

#include "graphs/DateAxisItem.h"

#include <QLocale>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace {

// Central European time: summer time from the last Sunday of March, 02:00, to
// the last Sunday of October, 03:00. A POSIX rule, so no zone database is needed.
const char* const CET = "CET-1CEST,M3.5.0,M10.5.0/3";

void Fuso(const char* tz) {
    qputenv("TZ", tz);
    tzset();
}

double Local(int ano, int mes, int dia, int hora = 0, int minuto = 0, double segundo = 0) {
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm)) + segundo;
}

// Whether x is a whole second on the grid of the spacing, in local time.
bool Na_Grade(double x, double spacing) {
    const auto d = Converte_Local(x);
    if (x != std::floor(x) || !d || d->microssegundo != 0)
        return false;
    const bool meia_noite = d->hora == 0 && d->minuto == 0 && d->segundo == 0;
    if (spacing == 1)
        return true;
    if (spacing == 10)
        return d->segundo % 10 == 0;
    if (spacing == 60)
        return d->segundo == 0;
    if (spacing == 600)
        return d->segundo == 0 && d->minuto % 10 == 0;
    if (spacing == 3600)
        return d->segundo == 0 && d->minuto == 0;
    if (spacing == 86400)
        return meia_noite;
    if (spacing == 2678400)
        return meia_noite && d->dia == 1;
    if (spacing == 31622400)
        return meia_noite && d->dia == 1 && d->mes == 1;
    return false;
}

// A platform whose time functions take only 1970 to the end of the year 3000
// (UTC), as some do. The axis must end its rows at the limit; a row that keeps
// asking for refused dates is stopped here with an exception.
constexpr std::time_t FIM_ESTREITO = 32535215999;  // 3000-12-31 23:59:59 UTC
int recusas_estreitas = 0;

bool Local_Estreito(std::time_t t, std::tm& tm) { return t >= 0 && t <= FIM_ESTREITO && gmtime_r(&t, &tm); }

std::time_t Epoca_Estreita(std::tm* tm) {
    std::tm copia = *tm;
    const std::time_t t = timegm(&copia);
    if (t < 0 || t > FIM_ESTREITO) {
        if (++recusas_estreitas > 1000)
            throw std::runtime_error("the axis keeps asking for dates the platform refuses");
        return -1;
    }
    *tm = copia;
    return t;
}

QStringList Textos(const std::vector<std::string>& v) {
    QStringList l;
    for (const std::string& s : v)
        l << QString::fromStdString(s);
    return l;
}

}  // namespace

class TestDateAxis : public QObject {
    Q_OBJECT

    // Runs the table in the zone given; positions are given as local times.
    void Tabela(const char* tz) {
        Fuso(tz);
        struct Caso {
            const char* nome;
            double min, max, px, spacing;
            std::vector<double> posicoes;
            QStringList labels;
        };
        const std::vector<Caso> casos = {
            {"10 s span of a live plot",
             Local(2021, 3, 5, 14, 2, 57.3),
             Local(2021, 3, 5, 14, 3, 21.8),
             400,
             10,
             {Local(2021, 3, 5, 14, 3, 0), Local(2021, 3, 5, 14, 3, 10), Local(2021, 3, 5, 14, 3, 20)},
             {"14:03:00", "14:03:10", "14:03:20"}},
            {"every second",
             Local(2021, 3, 5, 14, 3, 1.5),
             Local(2021, 3, 5, 14, 3, 5.2),
             800,
             1,
             {Local(2021, 3, 5, 14, 3, 1), Local(2021, 3, 5, 14, 3, 2), Local(2021, 3, 5, 14, 3, 3),
              Local(2021, 3, 5, 14, 3, 4)},
             {"14:03:01", "14:03:02", "14:03:03", "14:03:04"}},
            {"minutes",
             Local(2021, 3, 5, 14, 3, 30),
             Local(2021, 3, 5, 14, 7, 0),
             800,
             60,
             {Local(2021, 3, 5, 14, 4), Local(2021, 3, 5, 14, 5), Local(2021, 3, 5, 14, 6)},
             {"14:04", "14:05", "14:06"}},
            {"30 minutes: every 10 minutes",
             Local(2021, 3, 5, 14, 7, 30),
             Local(2021, 3, 5, 14, 37, 30),
             800,
             600,
             {Local(2021, 3, 5, 14, 10), Local(2021, 3, 5, 14, 20), Local(2021, 3, 5, 14, 30)},
             {"14:10", "14:20", "14:30"}},
            {"five hours: hourly",
             Local(2021, 3, 5, 13, 30),
             Local(2021, 3, 5, 18, 30),
             800,
             3600,
             {Local(2021, 3, 5, 14), Local(2021, 3, 5, 15), Local(2021, 3, 5, 16), Local(2021, 3, 5, 17),
              Local(2021, 3, 5, 18)},
             {"Mar/05-14h", "Mar/05-15h", "Mar/05-16h", "Mar/05-17h", "Mar/05-18h"}},
            {"days across the change to summer time",
             Local(2021, 3, 26, 12),
             Local(2021, 3, 30, 12),
             800,
             86400,
             {Local(2021, 3, 27), Local(2021, 3, 28), Local(2021, 3, 29), Local(2021, 3, 30)},
             {"Mar/27", "Mar/28", "Mar/29", "Mar/30"}},
            {"days across the new year",
             Local(2020, 12, 30, 6),
             Local(2021, 1, 2, 6),
             800,
             86400,
             {Local(2020, 12, 31), Local(2021, 1, 1), Local(2021, 1, 2)},
             {"Dec/31", "Jan/01", "Jan/02"}},
            {"months",
             Local(2021, 1, 15),
             Local(2021, 6, 20),
             800,
             2678400,
             {Local(2021, 2, 1), Local(2021, 3, 1), Local(2021, 4, 1), Local(2021, 5, 1), Local(2021, 6, 1)},
             {"2021 Feb", "2021 Mar", "2021 Apr", "2021 May", "2021 Jun"}},
            {"years",
             Local(2015, 6, 1),
             Local(2021, 6, 1),
             800,
             31622400,
             {Local(2016, 1, 1), Local(2017, 1, 1), Local(2018, 1, 1), Local(2019, 1, 1), Local(2020, 1, 1)},
             {"2016", "2017", "2018", "2019", "2020"}},
            {"axis 150 px wide keeps the first position",
             Local(2021, 3, 5, 13, 30),
             Local(2021, 3, 5, 18, 30),
             150,
             3600,
             {Local(2021, 3, 5, 14)},
             {"Mar/05-14h"}},
            {"ten hours on 400 px: every second one",
             Local(2021, 3, 5, 3, 30),
             Local(2021, 3, 5, 13, 30),
             400,
             3600,
             {Local(2021, 3, 5, 4), Local(2021, 3, 5, 6), Local(2021, 3, 5, 8), Local(2021, 3, 5, 10),
              Local(2021, 3, 5, 12)},
             {"Mar/05-04h", "Mar/05-06h", "Mar/05-08h", "Mar/05-10h", "Mar/05-12h"}},
        };
        for (const Caso& c : casos) {
            DateAxisItem eixo(QStringLiteral("bottom"));
            const DateAxisItem::Ticks t = eixo.tickValues(c.min, c.max, c.px);
            const QByteArray onde = QByteArray(tz) + ": " + c.nome;
            QVERIFY2(t.spacing == c.spacing, onde.constData());
            QVERIFY2(t.values == c.posicoes, onde.constData());
            QVERIFY2(Textos(eixo.tickStrings(t.values, 1, t.spacing)) == c.labels, onde.constData());
        }
    }

private slots:
    void initTestCase() {
        // Month names stay the C locale's whatever the program's locale.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        std::setlocale(LC_ALL, "");
    }
    void cleanupTestCase() { Fuso("UTC0"); }

    void tabela_com_horario_de_verao() { Tabela(CET); }
    void tabela_em_utc() { Tabela("UTC0"); }

    // A range start whose microseconds round up to the next second: the labels
    // show that next second, and every row counts from it, so every tick lies
    // on its row's grid and none before the start as labelled.
    void inicio_arredondado_para_cima() {
        for (const char* tz : {CET, "UTC0"}) {
            Fuso(tz);
            struct Caso {
                const char* nome;
                double inicio;  // the whole second the start rounds to
                double max, spacing;
                const char* primeiro;
            };
            const Caso casos[] = {
                {"seconds", Local(2021, 3, 5, 14, 3, 2), Local(2021, 3, 5, 14, 3, 6.2), 1, "14:03:02"},
                {"10 s", Local(2021, 3, 5, 14, 3, 10), Local(2021, 3, 5, 14, 3, 45), 10, "14:03:20"},
                {"minutes", Local(2021, 3, 5, 14, 3), Local(2021, 3, 5, 14, 7, 30), 60, "14:04"},
                {"10 minutes", Local(2021, 3, 5, 14, 10), Local(2021, 3, 5, 14, 45), 600, "14:20"},
                {"hours", Local(2021, 3, 5, 14), Local(2021, 3, 5, 18, 30), 3600, "Mar/05-15h"},
                {"days", Local(2021, 3, 5), Local(2021, 3, 8, 12), 86400, "Mar/06"},
                {"months", Local(2021, 2, 1), Local(2021, 6, 20), 2678400, "2021 Mar"},
                {"years", Local(2016, 1, 1), Local(2021, 6, 1), 31622400, "2017"},
            };
            for (const Caso& c : casos) {
                const QByteArray onde = QByteArray(tz) + ": " + c.nome;
                const double min = c.inicio - 0.0000004;
                QVERIFY2(Converte_Local(min)->segundo == Converte_Local(c.inicio)->segundo, onde.constData());
                DateAxisItem eixo;
                const DateAxisItem::Ticks t = eixo.tickValues(min, c.max, 800);
                QVERIFY2(t.spacing == c.spacing, onde.constData());
                QVERIFY2(!t.values.empty(), onde.constData());
                for (double x : t.values) {
                    const QByteArray aqui = onde + " at " + QByteArray::number(x, 'f', 6);
                    QVERIFY2(Na_Grade(x, c.spacing), aqui.constData());
                    QVERIFY2(x >= c.inicio && x < c.max, aqui.constData());
                }
                QVERIFY2(eixo.tickStrings(t.values, 1, t.spacing).front() == c.primeiro, onde.constData());
            }
        }
    }

    // Rows that run into dates the platform refuses end there, in a bounded
    // number of steps, with the ticks before the limit.
    void datas_alem_da_plataforma() {
        Fuso("UTC0");
        const Funcoes_Tempo_Local antes = Troca_Funcoes_Tempo_Local({&Local_Estreito, &Epoca_Estreita});
        struct Caso {
            const char* nome;
            double min, max, spacing;
            QStringList labels;
        };
        const Caso casos[] = {
            {"days", Local(3000, 12, 28, 6), Local(3000, 12, 31, 23, 59, 59), 86400, {"Dec/29", "Dec/30", "Dec/31"}},
            {"months",
             Local(3000, 8, 15),
             Local(3000, 12, 31, 23),
             2678400,
             {"3000 Sep", "3000 Oct", "3000 Nov", "3000 Dec"}},
        };
        for (const Caso& c : casos) {
            recusas_estreitas = 0;
            DateAxisItem eixo;
            DateAxisItem::Ticks t;
            try {
                t = eixo.tickValues(c.min, c.max, 800);
            } catch (const std::exception& e) {
                Troca_Funcoes_Tempo_Local(antes);
                QFAIL(qPrintable(QString(c.nome) + ": " + e.what()));
            }
            QVERIFY2(t.spacing == c.spacing, c.nome);
            QVERIFY2(Textos(eixo.tickStrings(t.values, 1, t.spacing)) == c.labels, c.nome);
        }
        Troca_Funcoes_Tempo_Local(antes);
    }

    // Midnights by the calendar: the day of the change to summer time lasts 23 h,
    // the day of the change back 25 h.
    void meia_noite_apos_mudanca() {
        Fuso(CET);
        DateAxisItem eixo;
        auto t = eixo.tickValues(Local(2021, 3, 26, 12), Local(2021, 3, 30, 12), 800);
        QCOMPARE(t.values[2] - t.values[1], 82800.0);
        t = eixo.tickValues(Local(2021, 10, 29, 12), Local(2021, 11, 2, 12), 800);
        QCOMPARE(t.values.size(), std::size_t(4));
        QCOMPARE(t.values[2] - t.values[1], 90000.0);
        QCOMPARE(Textos(eixo.tickStrings(t.values, 1, t.spacing)),
                 QStringList({"Oct/30", "Oct/31", "Nov/01", "Nov/02"}));
        // Hours stay an hour apart through the repeated hour, labelled in local time.
        t = eixo.tickValues(Local(2021, 10, 31, 0, 30), Local(2021, 10, 31, 4, 30), 800);
        QCOMPARE(t.spacing, 3600.0);
        QCOMPARE(Textos(eixo.tickStrings(t.values, 1, t.spacing)),
                 QStringList({"Oct/31-01h", "Oct/31-02h", "Oct/31-02h", "Oct/31-03h", "Oct/31-04h"}));
    }

    // 2 s or less: the widget set's own ticks, labelled with microseconds below 1 s.
    void dois_segundos_ou_menos() {
        Fuso("UTC0");
        DateAxisItem eixo;
        const double base = 1600000000.0;
        const auto t = eixo.tickValues(base, base + 2, 800);
        QVERIFY(t.spacing > 0 && t.spacing < 1);
        QVERIFY(t.values.size() >= 3);
        for (std::size_t i = 1; i < t.values.size(); ++i)
            QVERIFY(std::abs(t.values[i] - t.values[i - 1] - t.spacing) < 1e-6);
        QCOMPARE(Textos(eixo.tickStrings({base + 0.5, base + 1.25, base + 0.000001}, 1, 0.25)),
                 QStringList({"[+500000ms]", "[+250000ms]", "[+000001ms]"}));
        QCOMPARE(Textos(eixo.tickStrings({base + 3}, 1, 1)), QStringList({"12:26:43"}));
        QVERIFY(eixo.tickStrings({}, 1, 1).empty());
    }

    // A range end the platform cannot convert: "limite exedido" and the last
    // range that converted; a value without local time gets an empty label.
    void faixa_inconversivel() {
        Fuso("UTC0");
        DateAxisItem eixo;
        const auto bom = eixo.tickValues(1600000000.0, 1600018000.0, 800);
        QCOMPARE(bom.spacing, 3600.0);
        guitest::CapturaConsole console;
        const auto t = eixo.tickValues(1600000000.0, 1e300, 800);
        QCOMPARE(console.conta("limite exedido"), 1);
        QCOMPARE(t.spacing, bom.spacing);
        QCOMPARE(t.values, bom.values);
        QCOMPARE(eixo._LastmaxVal, 1600018000.0);
        QCOMPARE(Textos(eixo.tickStrings({1e300, 1600000000.0}, 1, 3600)), QStringList({"", "Sep/13-12h"}));
        QVERIFY(!Converte_Local(std::nan("")));
        QVERIFY(!Converte_Local(-1e20));
    }
};

QTEST_MAIN(TestDateAxis)
#include "test_date_axis.moc"
