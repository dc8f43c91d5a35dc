#include "monitoring/quiet_hours.h"

namespace varnholt {

bool in_quiet_hours(const QuietHours& quiet, QTime clock)
{
    if (!quiet.enabled || !clock.isValid())
        return false;
    const int now = clock.hour() * 60 + clock.minute();
    if (quiet.from_minute <= quiet.to_minute)
        return now >= quiet.from_minute && now < quiet.to_minute;
    return now >= quiet.from_minute || now < quiet.to_minute;
}

AlertLoudness alert_loudness(const QuietHours& quiet, QTime clock, std::optional<double> mag,
                             std::optional<int> expected_level)
{
    if (!in_quiet_hours(quiet, clock))
        return AlertLoudness::Full;
    if (mag && *mag >= QUIET_HOURS_OVERRIDE_MAG)
        return AlertLoudness::Full;
    if (expected_level && *expected_level >= QUIET_HOURS_OVERRIDE_LEVEL)
        return AlertLoudness::Full;
    return AlertLoudness::Quiet;
}

QString quiet_hours_text(const QuietHours& quiet, QTime clock)
{
    if (!in_quiet_hours(quiet, clock))
        return {};
    return QStringLiteral("quiet until ") + clock_text(quiet.to_minute);
}

QString clock_text(int minute_of_day)
{
    return QStringLiteral("%1:%2")
        .arg(minute_of_day / 60, 2, 10, QLatin1Char('0'))
        .arg(minute_of_day % 60, 2, 10, QLatin1Char('0'));
}

} // namespace varnholt
