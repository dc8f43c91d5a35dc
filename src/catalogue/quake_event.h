#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace varnholt {

// An instant as microseconds since 1970-01-01 00:00:00 UTC.
using UtcMicros = std::int64_t;

// A number read from an agency answer. `whole` marks a USGS value that the feed wrote as a JSON
// integer: it is turned into text without decimals (10, not 10.0).
struct FeedNumber
{
    double value = 0.0;
    bool whole = false;
};

// One earthquake as the program knows it. Optional numbers are absent, never zero.
struct QuakeEvent
{
    QString id;
    QString raw_id;
    QString source;
    double mag = 0.0;
    QString place;
    std::optional<std::int64_t> time_ms;
    std::optional<UtcMicros> time_dt;
    std::optional<FeedNumber> lat;
    std::optional<FeedNumber> lon;
    std::optional<FeedNumber> depth_km;
    QString url;
    int tsunami = 0;
    QString magType;
    // USGS only, when the answer has them: the number of "Did you feel it?" reports and the PAGER
    // alert level ("green", "yellow", "orange", "red").
    std::optional<int> felt;
    QString alert;
    // The agency's other identifiers of this quake, prefixed like `id`: USGS lists every id a quake
    // has had and may move it from a tsunami centre's or a network's id to its own.
    QStringList aliases;
    // The identifiers of the reports that the merge joined into this one.
    QStringList absorbed_ids;
};

using QuakeEventList = QList<QuakeEvent>;

inline constexpr double MIN_MAG = 6.2;
inline constexpr int POLL_DEFAULT_SEC = 30;

} // namespace varnholt

Q_DECLARE_METATYPE(varnholt::QuakeEvent)
Q_DECLARE_METATYPE(varnholt::QuakeEventList)
