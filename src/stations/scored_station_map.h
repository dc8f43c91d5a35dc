#pragma once

#include "stations/station_candidate.h"

#include <QHash>
#include <QList>
#include <QString>

namespace varnholt {

/**
 * Scored channels keyed by their four codes (net, sta, loc, cha), in the order their keys first
 * arrived. Replacing the value of a key leaves the key where it was, so among equal scores the
 * ranking keeps the order of first finding.
 */
class ScoredStationMap
{
public:
    // Stores the entry when its key is new or when it scores strictly lower than the stored one.
    void keep_lowest(const ScoredStation& entry);
    // Stores the entry whatever its score: a later answer overrides an earlier one.
    void replace(const ScoredStation& entry);
    // `replace` for every entry of `later`, in its order.
    void merge(const ScoredStationMap& later);

    const QList<ScoredStation>& entries() const;
    qsizetype size() const;
    bool is_empty() const;

private:
    void store(const ScoredStation& entry, bool only_if_lower);
    static QString key_of(const StationCandidate& c);

    QList<ScoredStation> _entries;
    QHash<QString, qsizetype> _index;
};

} // namespace varnholt
