#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

class QIODevice;

namespace varnholt {

// One record in the common spreadsheet dialect: comma-separated, a field quoted only when it holds
// a comma, a double quote, CR or LF, quotes inside doubled, ended by CR LF on every platform.
QByteArray csv_record(const QStringList& fields);

/**
 * Records read in the same dialect, from UTF-8 bytes. CR LF, LF and a lone CR all end a record;
 * inside a quoted field each of them reads as one LF. A blank line is a record without fields.
 * Text after a closing quote is kept as part of the field, and a record cut short by the end of
 * the data keeps the fields it has. Reading stops at the first byte sequence that is not UTF-8
 * (or at a read error): the records completed before it are kept, the one it interrupts is dropped.
 *
 * Field text is held as one UTF-8 buffer plus the field boundaries, so a table costs little more
 * than the bytes it was read from.
 */
class CsvTable
{
public:
    static CsvTable parse(QByteArrayView bytes);
    // Reads an open device to its end in pieces of `piece_size` bytes, so the whole input is
    // never held at once.
    static CsvTable read(QIODevice& device, qsizetype piece_size = 256 * 1024);

    qsizetype record_count() const;
    qsizetype field_count(qsizetype record) const;
    // Field `index` of a record, which must exist.
    QString field(qsizetype record, qsizetype index) const;
    QByteArrayView field_utf8(qsizetype record, qsizetype index) const;

private:
    class Parser;

    QByteArray _text;
    // End of each field in `_text`; a field starts where the one before it ended.
    std::vector<qsizetype> _field_ends;
    // Number of fields before each record's end, so record r owns fields
    // [_record_ends[r - 1], _record_ends[r]).
    std::vector<qsizetype> _record_ends;
};

} // namespace varnholt
