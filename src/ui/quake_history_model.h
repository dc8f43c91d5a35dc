#pragma once

#include "storage/logged_quake.h"
#include "storage/quake_log_rows.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace varnholt {

/**
 * The quake log as a read-only table of nine text columns, newest logged record first until it is
 * sorted. The rows stay in the log's own compact form and cell texts are made only for the cells
 * on screen, so a log of a million records shows quickly.
 *
 * Every column sorts as text, the way a table of text items does: by UTF-16 code units, stable, on
 * the order the rows are in, so sorting by one column and then another keeps the first order among
 * equal values of the second. A value the record lacks shows, and sorts, as "-".
 */
class QuakeHistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The log column shown in each of the nine columns; the log's "url" is not shown.
    static inline const std::array<const char*, 9> LOG_COLUMNS = {
        "logged_at_local", "event_time_utc", "mag", "place", "lat", "lon", "depth_km", "event_id", "note"};
    static constexpr int EVENT_TIME_COLUMN = 1;
    static constexpr int PLACE_COLUMN = 3;

    // `titles` are the nine column headings.
    explicit QuakeHistoryModel(const QStringList& titles, QObject* parent = nullptr);

    // Replaces every row: the log's rows in reverse, so the last logged comes first; no sort.
    void set_rows(QuakeLogRows rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The text a cell shows: the log's text, the event time in the zone the windows show times in.
    QString text(int row, int column) const;

    // The origin time (seconds since 1970) and magnitude of the quake in a table row, as the chart
    // places it; absent where the log's text gives none.
    std::optional<qint64> origin_time_s(int row) const;
    std::optional<double> magnitude(int row) const;
    // The quakes in the table's rows, in the table's order, for the exports.
    std::vector<LoggedQuake> shown_quakes() const;

private:
    QByteArrayView _utf8(int row, int column) const;

    QStringList _titles;
    QuakeLogRows _rows;
    // Position in the log's header of each shown column; -1 when the header lacks it.
    std::array<qsizetype, LOG_COLUMNS.size()> _columns{};
    // Log row shown in each table row.
    std::vector<std::int32_t> _order;
    // Magnitude band of each log row: 0 below 5, then 1 (5+), 2 (6+), 3 (7+).
    std::vector<std::uint8_t> _bands;
    // Origin time and magnitude of each log row, read once per refresh for the chart; NO_TIME and
    // NaN where the log gives none.
    static constexpr qint64 NO_TIME = std::numeric_limits<qint64>::min();
    std::vector<qint64> _times;
    std::vector<float> _mags;
};

} // namespace varnholt
