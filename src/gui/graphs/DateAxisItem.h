#pragma once
// Date axis of the graphs: positions are seconds since the epoch, ticks fall on
// whole calendar units (years, months, days, hours, minutes, seconds) and the
// labels are local times. Month names are always the C locale's (Jan to Dec).

#include <qcustomplot.h>

#include <QPointer>
#include <QString>
#include <QVector>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

// Local date-time of a position, or nothing when the platform cannot convert it
// (not finite, outside the years 1 to 9999, or refused by the C library).
struct Data_Local {
    int ano, mes, dia, hora, minuto, segundo;  // mes 1..12
    int microssegundo;
};
std::optional<Data_Local> Converte_Local(double segundos);

// The platform's local-time functions the axis calls: seconds to a local
// date-time (false when refused) and back (mktime: -1 when refused). Tests put
// in a platform that takes fewer dates; the previous pair is returned.
struct Funcoes_Tempo_Local {
    bool (*local)(std::time_t, std::tm&);
    std::time_t (*epoca)(std::tm*);
};
Funcoes_Tempo_Local Troca_Funcoes_Tempo_Local(Funcoes_Tempo_Local funcoes);

class DateAxisItem : public QCPAxisTicker {
public:
    static constexpr int _pxLabelWidth = 80;

    struct Ticks {
        double spacing = 0;
        std::vector<double> values;
    };

    // orientation: "bottom" for every axis of the graphs (kept for the callers).
    explicit DateAxisItem(const QString& orientation = QStringLiteral("bottom"));

    // Ticks for the range minVal..maxVal on an axis `size` pixels long.
    Ticks tickValues(double minVal, double maxVal, double size);
    // Labels of the values for the tick spacing (seconds).
    std::vector<std::string> tickStrings(const std::vector<double>& values, double scale, double spacing) const;

    // The axis whose length the ticker uses; the plots set it when they put the
    // ticker on their axis.
    void setAxis(QCPAxis* axis) { axis_ = axis; }

    double _LastminVal = 0;
    double _LastmaxVal = 0;

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                  QVector<double>* subTicks, QVector<QString>* tickLabels) override;

private:
    QString orientation_;
    QPointer<QCPAxis> axis_;
};
