#include "storage/quake_log_rows.h"

#include <utility>

namespace varnholt {

QuakeLogRows::QuakeLogRows(CsvTable table) : _table(std::move(table))
{
    if (_table.record_count() == 0)
        return;
    for (qsizetype i = 0; i < _table.field_count(0); ++i) {
        _header.append(_table.field(0, i));
        _columns.insert(_header.back(), i);
    }
    _records.reserve(static_cast<size_t>(_table.record_count() - 1));
    for (qsizetype r = 1; r < _table.record_count(); ++r) {
        if (_table.field_count(r) > 0)
            _records.push_back(r);
    }
}

const QStringList& QuakeLogRows::header() const
{
    return _header;
}

qsizetype QuakeLogRows::size() const
{
    return static_cast<qsizetype>(_records.size());
}

bool QuakeLogRows::isEmpty() const
{
    return _records.empty();
}

qsizetype QuakeLogRows::column_index(const QString& name) const
{
    return _columns.value(name, -1);
}

std::optional<QString> QuakeLogRows::value(qsizetype row, qsizetype column_index) const
{
    const std::optional<qsizetype> record = _record_with(row, column_index);
    if (!record)
        return std::nullopt;
    return _table.field(*record, column_index);
}

std::optional<QByteArrayView> QuakeLogRows::value_utf8(qsizetype row, qsizetype column_index) const
{
    const std::optional<qsizetype> record = _record_with(row, column_index);
    if (!record)
        return std::nullopt;
    return _table.field_utf8(*record, column_index);
}

std::optional<qsizetype> QuakeLogRows::_record_with(qsizetype row, qsizetype column_index) const
{
    if (row < 0 || row >= size() || column_index < 0 || column_index >= _header.size())
        return std::nullopt;
    const qsizetype record = _records[static_cast<size_t>(row)];
    if (column_index >= _table.field_count(record))
        return std::nullopt;
    return record;
}

std::optional<QString> QuakeLogRows::value(qsizetype row, const QString& column) const
{
    return value(row, column_index(column));
}

} // namespace varnholt
