#include "ui/quake_history_model.h"

#include "catalogue/display_units.h"
#include "ui/magnitude_bands.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <utility>

namespace varnholt {

namespace {

const QByteArrayView MISSING("-");

// A missing value, or one that does not read as a number, counts as magnitude 0.
std::uint8_t band_of(const std::optional<QByteArrayView>& mag_text)
{
    bool ok = false;
    const double mag = mag_text ? mag_text->toDouble(&ok) : 0.0;
    return ok ? static_cast<std::uint8_t>(magnitude_band(mag)) : 0;
}

bool is_high_bmp_lead(unsigned char byte)
{
    // U+E000 to U+FFFF.
    return byte == 0xEE || byte == 0xEF;
}

// `a < b` in UTF-16 code units, read from UTF-8 without decoding. UTF-8 bytes order like code
// points, and so do UTF-16 units, except that U+E000 to U+FFFF come after the surrogate pairs of
// the supplementary characters. The first differing byte starts a character in both texts or lies
// inside two characters with the same lead byte, so looking at it alone decides.
bool utf16_less(QByteArrayView a, QByteArrayView b)
{
    const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (pb == b.end())
        return false;
    if (pa == a.end())
        return true;
    const auto x = static_cast<unsigned char>(*pa);
    const auto y = static_cast<unsigned char>(*pb);
    if (is_high_bmp_lead(x) && y >= 0xF0)
        return false;
    if (x >= 0xF0 && is_high_bmp_lead(y))
        return true;
    return x < y;
}

} // namespace

QuakeHistoryModel::QuakeHistoryModel(const QStringList& titles, QObject* parent)
    : QAbstractTableModel(parent), _titles(titles)
{
    _columns.fill(-1);
}

void QuakeHistoryModel::set_rows(QuakeLogRows rows)
{
    beginResetModel();
    _rows = std::move(rows);
    for (size_t c = 0; c < LOG_COLUMNS.size(); ++c)
        _columns[c] = _rows.column_index(QLatin1String(LOG_COLUMNS[c]));
    const auto n = static_cast<std::int32_t>(_rows.size());
    const qsizetype mag_column = _rows.column_index(QStringLiteral("mag"));
    const qsizetype time_column = _rows.column_index(QStringLiteral("event_time_utc"));
    _bands.resize(static_cast<size_t>(n));
    _times.resize(static_cast<size_t>(n));
    _mags.resize(static_cast<size_t>(n));
    for (std::int32_t r = 0; r < n; ++r) {
        const std::optional<QByteArrayView> mag_text = _rows.value_utf8(r, mag_column);
        _bands[static_cast<size_t>(r)] = band_of(mag_text);
        const std::optional<double> mag = mag_text ? logged_number(*mag_text) : std::nullopt;
        _mags[static_cast<size_t>(r)] = mag ? float(*mag) : std::numeric_limits<float>::quiet_NaN();
        const std::optional<QByteArrayView> time_text = _rows.value_utf8(r, time_column);
        _times[static_cast<size_t>(r)] =
            time_text ? logged_utc_seconds(*time_text).value_or(NO_TIME) : NO_TIME;
    }
    _order.resize(static_cast<size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        _order[static_cast<size_t>(i)] = n - 1 - i;
    endResetModel();
}

int QuakeHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_order.size());
}

int QuakeHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(LOG_COLUMNS.size());
}

QByteArrayView QuakeHistoryModel::_utf8(int row, int column) const
{
    return _rows.value_utf8(_order[static_cast<size_t>(row)], _columns[static_cast<size_t>(column)])
        .value_or(MISSING);
}

QString QuakeHistoryModel::text(int row, int column) const
{
    const QString logged =
        _rows.value(_order[static_cast<size_t>(row)], _columns[static_cast<size_t>(column)])
            .value_or(QStringLiteral("-"));
    // Sorting keeps to the log's UTC text, which orders the times even across a change of clocks.
    return column == EVENT_TIME_COLUMN ? display_logged_utc_time(logged, display_units()) : logged;
}

std::optional<qint64> QuakeHistoryModel::origin_time_s(int row) const
{
    const qint64 time = _times[static_cast<size_t>(_order[static_cast<size_t>(row)])];
    return time == NO_TIME ? std::nullopt : std::optional<qint64>(time);
}

std::optional<double> QuakeHistoryModel::magnitude(int row) const
{
    const float mag = _mags[static_cast<size_t>(_order[static_cast<size_t>(row)])];
    return std::isnan(mag) ? std::nullopt : std::optional<double>(mag);
}

std::vector<LoggedQuake> QuakeHistoryModel::shown_quakes() const
{
    std::vector<LoggedQuake> quakes;
    quakes.reserve(_order.size());
    for (const std::int32_t log_row : _order)
        quakes.push_back(logged_quake(_rows, log_row));
    return quakes;
}

QVariant QuakeHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return index.column() == PLACE_COLUMN ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                              : QVariant(Qt::AlignCenter);
    case Qt::ForegroundRole: {
        const std::uint8_t band = _bands[static_cast<size_t>(_order[static_cast<size_t>(index.row())])];
        const char* colour = band_colour(band);
        return colour ? QVariant(QColor(QLatin1String(colour))) : QVariant();
    }
    default:
        return {};
    }
}

QVariant QuakeHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == EVENT_TIME_COLUMN &&
        display_units().local_time)
        return time_title(QStringLiteral("Event time"), display_units());
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < _titles.size())
        return _titles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void QuakeHistoryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    struct Keyed
    {
        QByteArrayView key;
        std::int32_t log_row;
    };
    std::vector<Keyed> rows(_order.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = {_utf8(static_cast<int>(i), column), _order[i]};
    // Descending is not ascending reversed: equal values keep their order either way.
    const auto ascending = [](const Keyed& a, const Keyed& b) { return utf16_less(a.key, b.key); };
    const auto descending = [](const Keyed& a, const Keyed& b) { return utf16_less(b.key, a.key); };
    // The log is appended in time order, so the usual sort, newest logged first, finds its rows in
    // order already; checking that costs a fraction of sorting them.
    if (order == Qt::AscendingOrder) {
        if (!std::is_sorted(rows.begin(), rows.end(), ascending))
            std::stable_sort(rows.begin(), rows.end(), ascending);
    } else if (!std::is_sorted(rows.begin(), rows.end(), descending)) {
        std::stable_sort(rows.begin(), rows.end(), descending);
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    if (!before.isEmpty()) {
        // Selections and the current cell follow their rows to the new places.
        std::vector<std::int32_t> new_row_of_log_row(_order.size());
        for (size_t i = 0; i < rows.size(); ++i)
            new_row_of_log_row[static_cast<size_t>(rows[i].log_row)] = static_cast<std::int32_t>(i);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            const std::int32_t log_row = _order[static_cast<size_t>(index.row())];
            after.append(this->index(new_row_of_log_row[static_cast<size_t>(log_row)], index.column()));
        }
        for (size_t i = 0; i < rows.size(); ++i)
            _order[i] = rows[i].log_row;
        changePersistentIndexList(before, after);
    } else {
        for (size_t i = 0; i < rows.size(); ++i)
            _order[i] = rows[i].log_row;
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace varnholt
