#include "stations/scored_station_map.h"

namespace varnholt {

void ScoredStationMap::keep_lowest(const ScoredStation& entry)
{
    store(entry, true);
}

void ScoredStationMap::replace(const ScoredStation& entry)
{
    store(entry, false);
}

void ScoredStationMap::merge(const ScoredStationMap& later)
{
    for (const ScoredStation& entry : later._entries)
        replace(entry);
}

const QList<ScoredStation>& ScoredStationMap::entries() const
{
    return _entries;
}

qsizetype ScoredStationMap::size() const
{
    return _entries.size();
}

bool ScoredStationMap::is_empty() const
{
    return _entries.isEmpty();
}

void ScoredStationMap::store(const ScoredStation& entry, bool only_if_lower)
{
    const QString key = key_of(entry.candidate);
    const auto it = _index.constFind(key);
    if (it == _index.constEnd()) {
        _index.insert(key, _entries.size());
        _entries.append(entry);
    } else if (!only_if_lower || entry.score < _entries[*it].score) {
        _entries[*it] = entry;
    }
}

QString ScoredStationMap::key_of(const StationCandidate& c)
{
    // "|" separates the fields of a station answer, so no code can hold it.
    return c.net + QLatin1Char('|') + c.sta + QLatin1Char('|') + c.loc + QLatin1Char('|') + c.cha;
}

} // namespace varnholt
