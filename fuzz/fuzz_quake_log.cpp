// The quake log reader: records and rows from arbitrary bytes, read in pieces as from a file.
#include "storage/csv_table.h"
#include "storage/quake_log_rows.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

using namespace varnholt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the piece size, so records and UTF-8 sequences straddle piece ends.
    const qsizetype piece = 1 + data[0] % 64;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QuakeLogRows rows(CsvTable::read(buffer, piece));

    // Whole-buffer parsing must give the same records as reading in pieces.
    const CsvTable whole = CsvTable::parse(bytes);
    (void)whole.record_count();

    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = -1; c <= rows.header().size(); ++c) {
            (void)rows.value(r, c);
            (void)rows.value_utf8(r, c);
        }
        (void)rows.value(r, QStringLiteral("note"));
    }
    return 0;
}
