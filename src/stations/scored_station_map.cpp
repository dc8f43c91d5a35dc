#include "stations/scored_station_map.h"

#include <QHash>
#include <cstring>
#include <utility>

namespace varnholt {

namespace {

size_t text_hash(QByteArrayView utf8)
{
    return qHash(utf8);
}

size_t codes_hash(const quint32 (&codes)[4])
{
    return qHashMulti(0, codes[0], codes[1], codes[2], codes[3]);
}

} // namespace

ScoredStationMap::ScoredStationMap(const ScoredStationMap& other)
{
    merge(other);
}

ScoredStationMap& ScoredStationMap::operator=(const ScoredStationMap& other)
{
    if (this != &other) {
        ScoredStationMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void ScoredStationMap::keep_lowest(const ScoredStation& entry)
{
    store(entry, true);
}

void ScoredStationMap::merge(const ScoredStationMap& later)
{
    for (qsizetype i = 0; i < later._size; ++i)
        store_stored(later.at(i), later, false);
}

void ScoredStationMap::merge(ScoredStationMap&& later)
{
    // Replacing into an empty map keeps every entry of `later` as it is, in its order.
    if (_size == 0) {
        *this = std::move(later);
        return;
    }
    merge(static_cast<const ScoredStationMap&>(later));
}

qsizetype ScoredStationMap::size() const
{
    return _size;
}

ScoredStation ScoredStationMap::entry(qsizetype index) const
{
    const Stored& s = at(index);
    ScoredStation out;
    out.candidate.net = string_at(s.codes[0]);
    out.candidate.sta = string_at(s.codes[1]);
    out.candidate.loc = string_at(s.codes[2]);
    out.candidate.cha = string_at(s.codes[3]);
    out.candidate.dist_km = s.dist_km;
    out.candidate.lat = s.lat;
    out.candidate.lon = s.lon;
    out.score = s.score;
    return out;
}

double ScoredStationMap::score(qsizetype index) const
{
    return at(index).score;
}

QList<ScoredStation> ScoredStationMap::entries() const
{
    QList<ScoredStation> out;
    out.reserve(_size);
    for (qsizetype i = 0; i < _size; ++i)
        out.append(entry(i));
    return out;
}

qsizetype ScoredStationMap::count_in_networks(const QSet<QString>& nets) const
{
    // Each network code is looked up once, not once per entry.
    QHash<quint32, bool> member;
    qsizetype count = 0;
    for (qsizetype i = 0; i < _size; ++i) {
        const quint32 net = at(i).codes[0];
        auto it = member.find(net);
        if (it == member.end())
            it = member.insert(net, nets.contains(string_at(net)));
        count += *it ? 1 : 0;
    }
    return count;
}

void ScoredStationMap::store(const ScoredStation& entry, bool only_if_lower)
{
    const StationCandidate& c = entry.candidate;
    Stored s;
    s.codes[0] = intern(c.net.toUtf8());
    s.codes[1] = intern(c.sta.toUtf8());
    s.codes[2] = intern(c.loc.toUtf8());
    s.codes[3] = intern(c.cha.toUtf8());
    s.dist_km = c.dist_km;
    s.lat = c.lat;
    s.lon = c.lon;
    s.score = entry.score;
    store_stored(s, *this, only_if_lower);
}

void ScoredStationMap::store_stored(const Stored& entry, const ScoredStationMap& source, bool only_if_lower)
{
    Stored s = entry;
    if (&source != this) {
        for (quint32& code : s.codes)
            code = intern(source.text_at(code));
    }
    if (_key_slots.empty())
        _key_slots.assign(64, 0);
    size_t slot = 0;
    const qsizetype found = find(s.codes, slot);
    if (found < 0) {
        _key_slots[slot] = static_cast<quint32>(_size + 1);
        append(s);
        if (static_cast<size_t>(_size) * 2 > _key_slots.size())
            grow_key_table();
    } else if (!only_if_lower || s.score < at(found).score) {
        at(found) = s;
    }
}

quint32 ScoredStationMap::intern(QByteArrayView utf8)
{
    if (_text_slots.empty())
        _text_slots.assign(64, 0);
    const size_t mask = _text_slots.size() - 1;
    for (size_t slot = text_hash(utf8) & mask;; slot = (slot + 1) & mask) {
        const quint32 held = _text_slots[slot];
        if (held == 0) {
            const auto offset = static_cast<quint32>(_texts.size());
            const auto length = static_cast<quint32>(utf8.size());
            _texts.append(reinterpret_cast<const char*>(&length), sizeof length);
            _texts.append(utf8);
            _text_slots[slot] = offset + 1;
            if (++_text_count * 2 > static_cast<qsizetype>(_text_slots.size()))
                grow_text_table();
            return offset;
        }
        if (text_at(held - 1) == utf8)
            return held - 1;
    }
}

QByteArrayView ScoredStationMap::text_at(quint32 offset) const
{
    quint32 length = 0;
    std::memcpy(&length, _texts.constData() + offset, sizeof length);
    return QByteArrayView(_texts.constData() + offset + sizeof length, length);
}

QString ScoredStationMap::string_at(quint32 offset) const
{
    return QString::fromUtf8(text_at(offset));
}

ScoredStationMap::Stored& ScoredStationMap::at(qsizetype index)
{
    return _blocks[static_cast<size_t>(index / BLOCK)][static_cast<size_t>(index % BLOCK)];
}

const ScoredStationMap::Stored& ScoredStationMap::at(qsizetype index) const
{
    return _blocks[static_cast<size_t>(index / BLOCK)][static_cast<size_t>(index % BLOCK)];
}

void ScoredStationMap::append(const Stored& entry)
{
    if (_size % BLOCK == 0)
        _blocks.push_back(std::make_unique_for_overwrite<Stored[]>(BLOCK));
    ++_size;
    at(_size - 1) = entry;
}

qsizetype ScoredStationMap::find(const quint32 (&codes)[4], size_t& slot) const
{
    const size_t mask = _key_slots.size() - 1;
    for (slot = codes_hash(codes) & mask;; slot = (slot + 1) & mask) {
        const quint32 held = _key_slots[slot];
        if (held == 0)
            return -1;
        if (std::memcmp(at(held - 1).codes, codes, sizeof codes) == 0)
            return held - 1;
    }
}

void ScoredStationMap::grow_key_table()
{
    std::vector<quint32> table(_key_slots.size() * 2, 0);
    const size_t mask = table.size() - 1;
    for (qsizetype i = 0; i < _size; ++i) {
        size_t slot = codes_hash(at(i).codes) & mask;
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = static_cast<quint32>(i + 1);
    }
    _key_slots = std::move(table);
}

void ScoredStationMap::grow_text_table()
{
    std::vector<quint32> table(_text_slots.size() * 2, 0);
    const size_t mask = table.size() - 1;
    for (const quint32 held : _text_slots) {
        if (held == 0)
            continue;
        size_t slot = text_hash(text_at(held - 1)) & mask;
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = held;
    }
    _text_slots = std::move(table);
}

} // namespace varnholt
