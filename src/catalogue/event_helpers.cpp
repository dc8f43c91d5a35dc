#include "catalogue/event_helpers.h"

#include "catalogue/service_hosts.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace varnholt {

namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1'000'000;
constexpr std::int64_t SECONDS_PER_DAY = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil
{
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

bool is_leap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(std::int64_t y, unsigned m)
{
    static const unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : DAYS[m - 1];
}

const std::int64_t MIN_MICROS = days_from_civil(1, 1, 1) * SECONDS_PER_DAY * MICROS_PER_SECOND;
const std::int64_t MAX_MICROS = (days_from_civil(9999, 12, 31) + 1) * SECONDS_PER_DAY * MICROS_PER_SECOND - 1;

// Reads exactly `count` digits at `pos`.
bool read_digits(const QString& s, qsizetype& pos, int count, int& out)
{
    if (pos + count > s.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    pos += count;
    out = value;
    return true;
}

// Reads "." or "," and one or more digits; the value is cut to microseconds.
bool read_fraction(const QString& s, qsizetype& pos, int& micros)
{
    micros = 0;
    if (pos >= s.size() || (s[pos] != QLatin1Char('.') && s[pos] != QLatin1Char(',')))
        return true;
    ++pos;
    int digits = 0;
    while (pos < s.size() && s[pos] >= QLatin1Char('0') && s[pos] <= QLatin1Char('9')) {
        if (digits < 6)
            micros = micros * 10 + (s[pos].unicode() - '0');
        ++digits;
        ++pos;
    }
    if (digits == 0)
        return false;
    for (int i = digits; i < 6; ++i)
        micros *= 10;
    return true;
}

// "HH:MM[:SS[.f]]" or "HHMM[SS[.f]]" as seconds (with micros) of the day.
bool read_clock(const QString& s, qsizetype& pos, int& h, int& m, int& sec, int& micros, bool allow_hour_only)
{
    m = sec = micros = 0;
    if (!read_digits(s, pos, 2, h))
        return false;
    if (pos >= s.size())
        return allow_hour_only;
    const bool colons = s[pos] == QLatin1Char(':');
    if (colons)
        ++pos;
    if (!read_digits(s, pos, 2, m))
        return allow_hour_only && !colons;
    if (pos < s.size() && (colons ? s[pos] == QLatin1Char(':') : s[pos].isDigit())) {
        if (colons)
            ++pos;
        if (!read_digits(s, pos, 2, sec))
            return false;
        if (!read_fraction(s, pos, micros))
            return false;
    }
    return h <= 23 && m <= 59 && sec <= 59;
}

} // namespace

std::optional<UtcMicros> ms_to_dt(std::optional<double> ms)
{
    if (!ms || !std::isfinite(*ms))
        return std::nullopt;
    const double seconds = *ms / 1000.0;
    if (std::fabs(seconds) > 4.0e11)
        return std::nullopt;
    double whole = 0.0;
    const double frac = std::modf(seconds, &whole);
    // Round half to even, as the default floating-point rounding mode does.
    const auto micros = static_cast<std::int64_t>(std::nearbyint(frac * 1e6));
    const std::int64_t total = static_cast<std::int64_t>(whole) * MICROS_PER_SECOND + micros;
    if (total < MIN_MICROS || total > MAX_MICROS)
        return std::nullopt;
    return total;
}

std::optional<UtcMicros> _parse_iso_to_dt(const QString& input)
{
    if (input.isEmpty())
        return std::nullopt;
    QString s = input;
    s.replace(QLatin1Char('Z'), QLatin1String("+00:00"));

    qsizetype pos = 0;
    int year = 0, month = 0, day = 0;
    if (!read_digits(s, pos, 4, year))
        return std::nullopt;
    if (pos < s.size() && s[pos] == QLatin1Char('-')) {
        ++pos;
        if (!read_digits(s, pos, 2, month) || pos >= s.size() || s[pos] != QLatin1Char('-'))
            return std::nullopt;
        ++pos;
        if (!read_digits(s, pos, 2, day))
            return std::nullopt;
    } else if (!read_digits(s, pos, 2, month) || !read_digits(s, pos, 2, day)) {
        return std::nullopt;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > days_in_month(year, month))
        return std::nullopt;
    if (pos >= s.size() || s[pos] != QLatin1Char('T'))
        return std::nullopt;
    ++pos;
    int h = 0, m = 0, sec = 0, micros = 0;
    if (!read_clock(s, pos, h, m, sec, micros, true))
        return std::nullopt;

    std::int64_t offset_micros = 0;
    if (pos < s.size()) {
        const QChar sign = s[pos];
        if (sign != QLatin1Char('+') && sign != QLatin1Char('-'))
            return std::nullopt;
        ++pos;
        int oh = 0, om = 0, os = 0, ou = 0;
        if (!read_clock(s, pos, oh, om, os, ou, true) || pos != s.size())
            return std::nullopt;
        offset_micros = ((static_cast<std::int64_t>(oh) * 60 + om) * 60 + os) * MICROS_PER_SECOND + ou;
        if (sign == QLatin1Char('-'))
            offset_micros = -offset_micros;
    }

    const std::int64_t local =
        (days_from_civil(year, month, day) * SECONDS_PER_DAY + h * 3600 + m * 60 + sec) * MICROS_PER_SECOND +
        micros;
    const std::int64_t utc = local - offset_micros;
    if (utc < MIN_MICROS || utc > MAX_MICROS)
        return std::nullopt;
    return utc;
}

QString format_utc(UtcMicros dt, const QString& pattern)
{
    std::int64_t seconds = dt / MICROS_PER_SECOND;
    if (dt % MICROS_PER_SECOND < 0)
        --seconds;
    std::int64_t days = seconds / SECONDS_PER_DAY;
    std::int64_t sod = seconds % SECONDS_PER_DAY;
    if (sod < 0) {
        sod += SECONDS_PER_DAY;
        --days;
    }
    const Civil c = civil_from_days(days);
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out.append(pattern[i]);
            continue;
        }
        char buf[16];
        switch (pattern[++i].toLatin1()) {
        case 'Y':
            std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(c.year));
            break;
        case 'm':
            std::snprintf(buf, sizeof buf, "%02u", c.month);
            break;
        case 'd':
            std::snprintf(buf, sizeof buf, "%02u", c.day);
            break;
        case 'H':
            std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(sod / 3600));
            break;
        case 'M':
            std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(sod / 60 % 60));
            break;
        case 'S':
            std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(sod % 60));
            break;
        default:
            std::snprintf(buf, sizeof buf, "%%%c", pattern[i].toLatin1());
            break;
        }
        out.append(QLatin1String(buf));
    }
    return out;
}

QString format_time_utc(std::optional<UtcMicros> dt)
{
    if (!dt)
        return QStringLiteral("-");
    return format_utc(*dt, QStringLiteral("%Y-%m-%d %H:%M:%S UTC"));
}

QString format_time_utc_ms(std::optional<double> ms)
{
    return format_time_utc(ms_to_dt(ms));
}

QString format_event_time(const QuakeEvent& event)
{
    if (event.time_dt)
        return format_time_utc(event.time_dt);
    if (event.time_ms)
        return format_time_utc_ms(static_cast<double>(*event.time_ms));
    return QStringLiteral("-");
}

QString feed_number_text(const FeedNumber& number)
{
    if (number.whole && std::isfinite(number.value))
        return fixed_text(number.value, 0);
    return number_text(number.value);
}

QString build_map_url(const std::optional<FeedNumber>& lat, const std::optional<FeedNumber>& lon)
{
    if (!lat || !lon)
        return QStringLiteral("https://%1/earthquakes/map/").arg(QLatin1String(USGS_HOST));
    const QString la = feed_number_text(*lat);
    const QString lo = feed_number_text(*lon);
    return QStringLiteral("https://%1/?mlat=%2&mlon=%3#map=7/%2/%3").arg(QLatin1String(OSM_HOST), la, lo);
}

std::optional<GeoPoint> event_point(const QuakeEvent& event)
{
    if (!event.lat || !event.lon || !std::isfinite(event.lat->value) || !std::isfinite(event.lon->value))
        return std::nullopt;
    return GeoPoint{event.lat->value, event.lon->value};
}

} // namespace varnholt
