#include "graphs/DateAxisItem.h"

#include <cmath>
#include <ctime>
#include <iostream>

namespace {

// Years 1 to 9999 only, as the labels show them.
constexpr double MINIMO = -62135596800.0;
constexpr double MAXIMO = 253402300800.0;

bool Local_Plataforma(std::time_t t, std::tm& tm) {
#ifdef _WIN32
    return localtime_s(&tm, &t) == 0;
#else
    return localtime_r(&t, &tm) != nullptr;
#endif
}

std::time_t Epoca_Plataforma(std::tm* tm) { return std::mktime(tm); }

Funcoes_Tempo_Local g_tempo{&Local_Plataforma, &Epoca_Plataforma};

// The whole second of a position as its label shows it: the microseconds
// rounded, and a rounding up to a full second carried into the second.
double Segundo_Arredondado(double segundos, long long& us) {
    double inteiro = std::floor(segundos);
    us = std::llround((segundos - inteiro) * 1e6);
    if (us >= 1000000) {
        us -= 1000000;
        inteiro += 1;
    }
    return inteiro;
}

// Wall-clock date-time back to seconds since the epoch by local time; fields
// out of their ranges are carried (day 32 is the next month's first). Nothing
// when the platform refuses the date.
std::optional<double> Epoca(int ano, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0) {
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_sec = segundo;
    tm.tm_isdst = -1;
    const std::time_t t = g_tempo.epoca(&tm);
    if (t == static_cast<std::time_t>(-1)) {
        // Also the last second of 1969 in UTC: an answer only when that is the
        // date asked for.
        std::tm volta{};
        if (!g_tempo.local(t, volta) || volta.tm_year != tm.tm_year || volta.tm_mon != tm.tm_mon ||
            volta.tm_mday != tm.tm_mday || volta.tm_hour != tm.tm_hour || volta.tm_min != tm.tm_min ||
            volta.tm_sec != tm.tm_sec)
            return std::nullopt;
    }
    return static_cast<double>(t);
}

const char* const MESES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void Dois(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

// The directives %Y %b %d %H %M %S %f of the C library's time formatting, with
// the C locale's month names whatever the program's locale.
std::string Formata(const char* formato, const Data_Local& d) {
    std::string out;
    for (const char* p = formato; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out.push_back(*p);
            continue;
        }
        switch (*++p) {
        case 'Y':
            out += std::to_string(d.ano);
            break;
        case 'b':
            out += MESES[d.mes - 1];
            break;
        case 'd':
            Dois(out, d.dia);
            break;
        case 'H':
            Dois(out, d.hora);
            break;
        case 'M':
            Dois(out, d.minuto);
            break;
        case 'S':
            Dois(out, d.segundo);
            break;
        case 'f': {
            const std::string us = std::to_string(d.microssegundo);
            out.append(6 - us.size(), '0');
            out += us;
            break;
        }
        default:
            out.push_back('%');
            out.push_back(*p);
        }
    }
    return out;
}

}  // namespace

Funcoes_Tempo_Local Troca_Funcoes_Tempo_Local(Funcoes_Tempo_Local funcoes) {
    const Funcoes_Tempo_Local antes = g_tempo;
    g_tempo = funcoes;
    return antes;
}

std::optional<Data_Local> Converte_Local(double segundos) {
    if (!std::isfinite(segundos) || segundos < MINIMO || segundos >= MAXIMO)
        return std::nullopt;
    long long us = 0;
    const double inteiro = Segundo_Arredondado(segundos, us);
    std::tm tm{};
    if (!g_tempo.local(static_cast<std::time_t>(inteiro), tm))
        return std::nullopt;
    const int ano = tm.tm_year + 1900;
    if (ano < 1 || ano > 9999)
        return std::nullopt;
    return Data_Local{ano, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(us)};
}

DateAxisItem::DateAxisItem(const QString& orientation) : orientation_(orientation) {}

DateAxisItem::Ticks DateAxisItem::tickValues(double minVal, double maxVal, double size) {
    const int maxMajSteps = std::max(1, static_cast<int>(size / _pxLabelWidth));

    auto a = Converte_Local(minVal);
    auto b = Converte_Local(maxVal);
    if (!a || !b) {
        std::cout << "limite exedido" << std::endl;
        minVal = _LastminVal;
        maxVal = _LastmaxVal;
        a = Converte_Local(minVal);
        b = Converte_Local(maxVal);
        if (!a || !b)
            return {};
    }
    const double dx = maxVal - minVal;
    _LastminVal = minVal;
    _LastmaxVal = maxVal;

    Ticks t;
    std::vector<double>& v = t.values;
    // Every row starts from the second that a's fields describe: minVal with
    // its microseconds rounded as the labels round them.
    long long us = 0;
    const double base = Segundo_Arredondado(minVal, us);
    // Steps of fixed length from the first position after minVal.
    auto passos = [&](double primeiro, double passo) {
        for (double x = primeiro; x < maxVal; x += passo)
            v.push_back(x);
    };

    if (dx > 63072001) {
        t.spacing = 31622400;
        for (int ano = a->ano + 1; ano < b->ano; ++ano) {
            const auto x = Epoca(ano, 1, 1);
            if (!x)
                break;
            v.push_back(*x);
        }
    } else if (dx > 5270400) {
        t.spacing = 2678400;
        auto x = Epoca(a->ano, a->mes, 1 + 31);
        while (x && *x < maxVal) {
            const auto d = Converte_Local(*x);
            if (!d)
                break;
            const auto dia_1 = Epoca(d->ano, d->mes, 1, d->hora, d->minuto, d->segundo);
            if (!dia_1)
                break;
            v.push_back(*dia_1);
            x = Epoca(d->ano, d->mes, 1 + 31, d->hora, d->minuto, d->segundo);
        }
    } else if (dx > 172800) {
        t.spacing = 86400;
        // Midnights by the calendar: 23 or 25 hours apart across a DST change.
        // A date the platform refuses ends the row.
        for (int n = 1;; ++n) {
            const auto x = Epoca(a->ano, a->mes, a->dia + n);
            if (!x || !(*x < maxVal) || (!v.empty() && *x <= v.back()))
                break;
            v.push_back(*x);
        }
    } else if (dx > 7200) {
        t.spacing = 3600;
        passos(base - (a->minuto * 60 + a->segundo) + 3600, 3600);
    } else if (dx > 1200) {
        t.spacing = 600;
        passos(base - ((a->minuto % 10) * 60 + a->segundo) + 600, 600);
    } else if (dx > 120) {
        t.spacing = 60;
        passos(base - a->segundo + 60, 60);
    } else if (dx > 20) {
        t.spacing = 10;
        passos(base - a->segundo % 10 + 10, 10);
    } else if (dx > 2) {
        t.spacing = 1;
        const double fim = std::trunc(maxVal);
        for (double x = base; x < fim; x += 1)
            v.push_back(x);
    } else {
        // The widget set's own ticks for short ranges, as they are.
        setTickCount(maxMajSteps);
        const QCPRange range(minVal, maxVal);
        t.spacing = getTickStep(range);
        QVector<double> ticks = createTickVector(t.spacing, range);
        trimTicks(range, ticks, false);
        v.assign(ticks.begin(), ticks.end());
        return t;
    }

    if (static_cast<int>(v.size()) > maxMajSteps) {
        const std::size_t k = (v.size() + maxMajSteps - 1) / static_cast<std::size_t>(maxMajSteps);
        std::vector<double> poucos;
        for (std::size_t i = 0; i < v.size(); i += k)
            poucos.push_back(v[i]);
        v.swap(poucos);
    }
    return t;
}

std::vector<std::string> DateAxisItem::tickStrings(const std::vector<double>& values, double /*scale*/,
                                                   double spacing) const {
    std::vector<std::string> labels;
    if (values.empty())
        return labels;
    const char* formato = spacing >= 31622400  ? "%Y"
                          : spacing >= 2678400 ? "%Y %b"
                          : spacing >= 86400   ? "%b/%d"
                          : spacing >= 3600    ? "%b/%d-%Hh"
                          : spacing >= 60      ? "%H:%M"
                          : spacing >= 1       ? "%H:%M:%S"
                                               : "[+%fms]";
    labels.reserve(values.size());
    for (double x : values) {
        const auto d = Converte_Local(x);
        labels.push_back(d ? Formata(formato, *d) : std::string());
    }
    return labels;
}

void DateAxisItem::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                            QVector<double>* subTicks, QVector<QString>* tickLabels) {
    double size = 800;
    if (axis_ && axis_->axisRect())
        size = axis_->orientation() == Qt::Horizontal ? axis_->axisRect()->width() : axis_->axisRect()->height();
    const Ticks t = tickValues(range.lower, range.upper, size);
    ticks = QVector<double>(t.values.begin(), t.values.end());
    if (subTicks)
        subTicks->clear();
    if (tickLabels) {
        tickLabels->clear();
        for (const std::string& s : tickStrings(t.values, 1.0, t.spacing))
            tickLabels->append(QString::fromStdString(s));
    }
}
