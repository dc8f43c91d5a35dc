#include "storage/csv_table.h"

#include "storage/utf8_validation.h"

#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace varnholt {

QByteArray csv_record(const QStringList& fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QByteArray field = fields[i].toUtf8();
        const bool quote =
            field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n');
        if (quote) {
            out += '"';
            for (const char c : field) {
                if (c == '"')
                    out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += field;
        }
    }
    out += "\r\n";
    return out;
}

// The dialect as a state machine fed piece by piece; line ends are folded to LF on the way in.
class CsvTable::Parser
{
public:
    explicit Parser(CsvTable& table) : _table(table)
    {
    }

    // Bytes known to be UTF-8; a piece may end anywhere, even between CR and LF.
    void feed(const char* data, qsizetype size)
    {
        qsizetype i = 0;
        while (i < size) {
            char c = data[i++];
            if (_skip_lf) {
                _skip_lf = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\r') {
                c = '\n';
                _skip_lf = true;
            }
            switch (_state) {
            case State::StartRecord:
                if (c == '\n') {
                    end_record();
                    break;
                }
                _state = State::StartField;
                [[fallthrough]];
            case State::StartField:
                if (c == '\n') {
                    save_field();
                    end_record();
                } else if (c == '"') {
                    _state = State::InQuoted;
                } else if (c == ',') {
                    save_field();
                } else {
                    // Plain text runs to the next separator: copy it in one go.
                    const qsizetype begin = i - 1;
                    while (i < size && data[i] != ',' && data[i] != '\n' && data[i] != '\r')
                        ++i;
                    append(data + begin, i - begin);
                    _state = State::InField;
                }
                break;
            case State::InField:
                if (c == '\n') {
                    save_field();
                    end_record();
                } else if (c == ',') {
                    save_field();
                    _state = State::StartField;
                } else {
                    append(&c, 1);
                }
                break;
            case State::InQuoted:
                if (c == '"') {
                    _state = State::QuoteInQuoted;
                } else if (c == '\n') {
                    append("\n", 1);
                } else {
                    const qsizetype begin = i - 1;
                    while (i < size && data[i] != '"' && data[i] != '\r')
                        ++i;
                    append(data + begin, i - begin);
                }
                break;
            case State::QuoteInQuoted:
                if (c == '"') {
                    append("\"", 1);
                    _state = State::InQuoted;
                } else if (c == ',') {
                    save_field();
                    _state = State::StartField;
                } else if (c == '\n') {
                    save_field();
                    end_record();
                } else {
                    append(&c, 1);
                    _state = State::InField;
                }
                break;
            }
        }
    }

    // End of the data: a record in progress keeps the fields it has.
    void finish()
    {
        if (_state != State::StartRecord) {
            save_field();
            end_record();
        }
        _table._text.resize(_used);
    }

    // The data broke off: the record in progress is dropped.
    void abandon()
    {
        _table._field_ends.resize(
            _table._record_ends.empty() ? 0 : static_cast<size_t>(_table._record_ends.back()));
        _table._text.resize(_table._field_ends.empty() ? 0 : _table._field_ends.back());
    }

private:
    enum class State
    {
        StartRecord,
        StartField,
        InField,
        InQuoted,
        QuoteInQuoted
    };

    // Field text goes straight into the table's buffer, which grows only when the input's size was
    // not known in advance.
    void append(const char* data, qsizetype size)
    {
        QByteArray& text = _table._text;
        if (_used + size > text.size())
            text.resize(std::max(_used + size, 2 * text.size() + 4096));
        std::memcpy(text.data() + _used, data, static_cast<size_t>(size));
        _used += size;
    }

    void save_field()
    {
        _table._field_ends.push_back(_used);
    }

    void end_record()
    {
        _table._record_ends.push_back(static_cast<qsizetype>(_table._field_ends.size()));
        _state = State::StartRecord;
    }

    CsvTable& _table;
    // Bytes of `_table._text` in use; the rest is room to grow.
    qsizetype _used = 0;
    State _state = State::StartRecord;
    bool _skip_lf = false;
};

CsvTable CsvTable::parse(QByteArrayView bytes)
{
    CsvTable table;
    table._text.resize(bytes.size());
    Parser parser(table);
    const qsizetype valid = utf8_valid_prefix(bytes);
    parser.feed(bytes.data(), valid);
    if (valid == bytes.size())
        parser.finish();
    else
        parser.abandon();
    return table;
}

CsvTable CsvTable::read(QIODevice& device, qsizetype piece_size)
{
    // Pieces small enough to stay in the processor's cache while they are checked and parsed.
    const qsizetype piece_bytes = std::max<qsizetype>(piece_size, 1);
    // Longest UTF-8 sequence minus one: what a piece can end with and still be cut mid-character.
    constexpr qsizetype MAX_CUT = 3;

    CsvTable table;
    // No field outgrows the input; on a file this only reserves address space until it is used.
    if (!device.isSequential())
        table._text.resize(std::max<qint64>(device.size() - device.pos(), 0));
    Parser parser(table);
    QByteArray buffer(piece_bytes + MAX_CUT, Qt::Uninitialized);
    qsizetype carried = 0;
    for (;;) {
        const qint64 got = device.read(buffer.data() + carried, piece_bytes);
        if (got < 0) {
            parser.abandon();
            break;
        }
        const qsizetype have = carried + got;
        const QByteArrayView piece(buffer.constData(), have);
        const qsizetype valid = utf8_valid_prefix(piece);
        parser.feed(piece.data(), valid);
        if (got > 0 && have - valid <= MAX_CUT) {
            // A character may continue in the next piece; it is judged once that piece is in.
            carried = have - valid;
            std::memmove(buffer.data(), buffer.constData() + valid, static_cast<size_t>(carried));
            continue;
        }
        if (valid == have)
            parser.finish();
        else
            parser.abandon();
        break;
    }
    return table;
}

qsizetype CsvTable::record_count() const
{
    return static_cast<qsizetype>(_record_ends.size());
}

qsizetype CsvTable::field_count(qsizetype record) const
{
    const qsizetype begin = record == 0 ? 0 : _record_ends[static_cast<size_t>(record - 1)];
    return _record_ends[static_cast<size_t>(record)] - begin;
}

QByteArrayView CsvTable::field_utf8(qsizetype record, qsizetype index) const
{
    const qsizetype first = record == 0 ? 0 : _record_ends[static_cast<size_t>(record - 1)];
    const auto at = static_cast<size_t>(first + index);
    const qsizetype begin = at == 0 ? 0 : _field_ends[at - 1];
    return QByteArrayView(_text.constData() + begin, _field_ends[at] - begin);
}

QString CsvTable::field(qsizetype record, qsizetype index) const
{
    const QByteArrayView bytes = field_utf8(record, index);
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    // QString::fromUtf8 drops a leading byte-order mark, which is part of the field here.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace varnholt
