#include "storage/logged_quake.h"

#include <cmath>

namespace varnholt {

namespace {

struct AgencyPrefix
{
    QLatin1StringView prefix;
    QLatin1StringView name;
};
constexpr AgencyPrefix AGENCIES[] = {{QLatin1StringView("usgs:"), QLatin1StringView("USGS")},
                                     {QLatin1StringView("emsc:"), QLatin1StringView("EMSC")},
                                     {QLatin1StringView("geonet:"), QLatin1StringView("GeoNet")}};

std::optional<int> digits(QByteArrayView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 days_from_civil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

bool leap_year(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

QString LoggedQuake::agency() const
{
    for (const AgencyPrefix& a : AGENCIES) {
        if (event_id.startsWith(a.prefix))
            return a.name;
    }
    return {};
}

QString LoggedQuake::agency_event_id() const
{
    for (const AgencyPrefix& a : AGENCIES) {
        if (event_id.startsWith(a.prefix))
            return event_id.mid(a.prefix.size());
    }
    return event_id;
}

std::optional<qint64> logged_utc_seconds(QByteArrayView text)
{
    // "YYYY-MM-DD HH:MM:SS UTC"
    if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':' || text.sliced(19) != QByteArrayView(" UTC"))
        return std::nullopt;
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    static constexpr int DAYS_IN_MONTH[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (*month < 1 || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const int month_days = DAYS_IN_MONTH[*month - 1] + (*month == 2 && leap_year(*year) ? 1 : 0);
    if (*day > month_days)
        return std::nullopt;
    return days_from_civil(*year, unsigned(*month), unsigned(*day)) * 86400 + *hour * 3600 + *minute * 60 +
           *second;
}

std::optional<double> logged_number(QByteArrayView text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

LoggedQuake logged_quake(const QuakeLogRows& rows, qsizetype row)
{
    const auto utf8 = [&](const char* column) {
        return rows.value_utf8(row, rows.column_index(QLatin1String(column)));
    };
    const auto text = [&](const char* column) {
        const std::optional<QByteArrayView> bytes = utf8(column);
        return bytes ? QString::fromUtf8(*bytes) : QString();
    };
    const auto number = [&](const char* column) -> std::optional<double> {
        const std::optional<QByteArrayView> bytes = utf8(column);
        return bytes ? logged_number(*bytes) : std::nullopt;
    };
    LoggedQuake quake;
    quake.event_id = text("event_id");
    if (const std::optional<QByteArrayView> time = utf8("event_time_utc"))
        quake.time_s = logged_utc_seconds(*time);
    quake.mag = number("mag");
    quake.place = text("place");
    const std::optional<double> lat = number("lat"), lon = number("lon");
    if (lat && lon && std::abs(*lat) <= 90.0 && std::abs(*lon) <= 180.0) {
        quake.lat = lat;
        quake.lon = lon;
    }
    quake.depth_km = number("depth_km");
    quake.url = text("url");
    const QString note = text("note");
    quake.source = note.mid(note.lastIndexOf(QLatin1Char('|')) + 1);
    return quake;
}

} // namespace varnholt
