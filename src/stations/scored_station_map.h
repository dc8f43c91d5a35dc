#pragma once

#include "stations/station_candidate.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace varnholt {

/**
 * Scored channels keyed by their four codes (net, sta, loc, cha), in the order their keys first
 * arrived. Replacing the value of a key leaves the key where it was, so among equal scores the
 * ranking keeps the order of first finding.
 *
 * A station answer can hold a hundred thousand channels, so entries are kept compact: each code
 * text is stored once per map (UTF-8 in one buffer) and an entry holds four references to it plus
 * its numbers, in fixed-size blocks that never move; the key index is an open-addressing table of
 * entry numbers. `StationCandidate` values are made only when asked for.
 */
class ScoredStationMap
{
public:
    ScoredStationMap() = default;
    ScoredStationMap(ScoredStationMap&&) noexcept = default;
    ScoredStationMap& operator=(ScoredStationMap&&) noexcept = default;
    ScoredStationMap(const ScoredStationMap& other);
    ScoredStationMap& operator=(const ScoredStationMap& other);

    // Stores the entry when its key is new or when it scores strictly lower than the stored one.
    void keep_lowest(const ScoredStation& entry);
    // Stores every entry of `later` whatever its score, in its order: a later answer overrides an
    // earlier one.
    void merge(const ScoredStationMap& later);
    void merge(ScoredStationMap&& later);

    qsizetype size() const;
    ScoredStation entry(qsizetype index) const;
    double score(qsizetype index) const;
    // Every entry, in key order; made anew on each call.
    QList<ScoredStation> entries() const;
    // Entries whose network code is in `nets`.
    qsizetype count_in_networks(const QSet<QString>& nets) const;

private:
    static constexpr qsizetype BLOCK = 256;

    struct Stored
    {
        // Offsets of the four codes (net, sta, loc, cha) in `_texts`.
        quint32 codes[4];
        double dist_km;
        double lat;
        double lon;
        double score;
    };

    void store(const ScoredStation& entry, bool only_if_lower);
    void store_stored(const Stored& entry, const ScoredStationMap& source, bool only_if_lower);
    // Offset of `utf8` in `_texts`, added when new.
    quint32 intern(QByteArrayView utf8);
    QByteArrayView text_at(quint32 offset) const;
    QString string_at(quint32 offset) const;
    Stored& at(qsizetype index);
    const Stored& at(qsizetype index) const;
    void append(const Stored& entry);
    // Index of the entry with these codes, or -1; `slot` receives where it is or would go. The key
    // table must not be empty.
    qsizetype find(const quint32 (&codes)[4], size_t& slot) const;
    void grow_key_table();
    void grow_text_table();

    // Code texts, each a 4-byte length followed by its UTF-8 bytes.
    QByteArray _texts;
    // Open addressing over `_texts`: offset + 1, 0 for a free slot.
    std::vector<quint32> _text_slots;
    qsizetype _text_count = 0;

    std::vector<std::unique_ptr<Stored[]>> _blocks;
    qsizetype _size = 0;
    // Open addressing over entries: index + 1, 0 for a free slot.
    std::vector<quint32> _key_slots;
};

} // namespace varnholt
