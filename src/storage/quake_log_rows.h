#pragma once

#include "storage/csv_table.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace varnholt {

/**
 * The rows of a quake log as read back: the first record names the columns, every further
 * record with at least one field is a row, in file order. A value is looked up by column name
 * (exactly, case included); it is missing, which is not the same as empty, when the header has
 * no such column or the row's record ended before it. Fields beyond the header are ignored.
 */
class QuakeLogRows
{
public:
    QuakeLogRows() = default;
    explicit QuakeLogRows(CsvTable table);

    const QStringList& header() const;
    qsizetype size() const;
    bool isEmpty() const;

    // Position of a column, the last one when a name repeats; -1 when the header lacks it.
    qsizetype column_index(const QString& name) const;
    std::optional<QString> value(qsizetype row, const QString& column) const;
    std::optional<QString> value(qsizetype row, qsizetype column_index) const;
    // The same value as UTF-8 bytes, without decoding (for sorting and scanning many rows).
    std::optional<QByteArrayView> value_utf8(qsizetype row, qsizetype column_index) const;

private:
    // The record of `row` when it holds a field at `column_index`.
    std::optional<qsizetype> _record_with(qsizetype row, qsizetype column_index) const;

    CsvTable _table;
    QStringList _header;
    QHash<QString, qsizetype> _columns;
    // Record number of each row.
    std::vector<qsizetype> _records;
};

} // namespace varnholt
