#include "storage/csv_table.h"
#include "storage/quake_log.h"
#include "temp_app_folder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace varnholt;
using test::read_file;
using test::write_file;

using Records = QList<QStringList>;

namespace {

Records records_of(const CsvTable& table)
{
    Records records;
    for (qsizetype r = 0; r < table.record_count(); ++r) {
        QStringList fields;
        for (qsizetype i = 0; i < table.field_count(r); ++i)
            fields.append(table.field(r, i));
        records.append(fields);
    }
    return records;
}

QuakeEvent sample_event()
{
    QuakeEvent event;
    event.id = "usgs:us7000abcd";
    event.raw_id = "us7000abcd";
    event.source = "USGS";
    event.mag = 6.85;
    event.place = "Off the coast, \"Big\" Island";
    event.time_ms = 1700000000123;
    event.lat = FeedNumber{-41.25, false};
    event.lon = FeedNumber{174.0, false};
    event.depth_km = FeedNumber{10.0, true};
    event.url = "https://earthquake.usgs.gov/earthquakes/eventpage/us7000abcd";
    return event;
}

const QByteArray HEADER = "logged_at_local,event_time_utc,mag,place,lat,lon,depth_km,event_id,url,note\r\n";

} // namespace

class TestQuakeLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempAppFolder> _app;
    QString log_path() const
    {
        return _app->paths.QUAKE_LOG_PATH;
    }

private slots:
    void init()
    {
        _app = std::make_unique<test::TempAppFolder>();
    }

    void dialect_round_trip_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QStringList>("read_back");
        QTest::newRow("plain") << QStringList{"a", "b c", "-41.25"} << QByteArray("a,b c,-41.25\r\n")
                               << QStringList{"a", "b c", "-41.25"};
        QTest::newRow("empty fields")
            << QStringList{"", "x", ""} << QByteArray(",x,\r\n") << QStringList{"", "x", ""};
        QTest::newRow("comma") << QStringList{"Tonga, Pacific"} << QByteArray("\"Tonga, Pacific\"\r\n")
                               << QStringList{"Tonga, Pacific"};
        QTest::newRow("quote") << QStringList{"the \"Big\" one", "x"}
                               << QByteArray("\"the \"\"Big\"\" one\",x\r\n")
                               << QStringList{"the \"Big\" one", "x"};
        QTest::newRow("line ends inside")
            << QStringList{"a\r\nb", "c\rd", "e\nf"} << QByteArray("\"a\r\nb\",\"c\rd\",\"e\nf\"\r\n")
            << QStringList{"a\nb", "c\nd", "e\nf"};
        QTest::newRow("blank and quote only at edges")
            << QStringList{" lead", "\"", "trail "} << QByteArray(" lead,\"\"\"\",trail \r\n")
            << QStringList{" lead", "\"", "trail "};
        QTest::newRow("non-ASCII") << QStringList{"Ñuñoa, Chile", "Ōita"}
                                   << QByteArray("\"Ñuñoa, Chile\",Ōita\r\n")
                                   << QStringList{"Ñuñoa, Chile", "Ōita"};
    }
    void dialect_round_trip()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, written);
        QFETCH(QStringList, read_back);
        QCOMPARE(csv_record(fields), written);
        QCOMPARE(records_of(CsvTable::parse(written)), Records{read_back});
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Records>("expected");
        QTest::newRow("empty") << QByteArray() << Records{};
        QTest::newRow("LF") << QByteArray("a,b\nc,d\n") << Records{{"a", "b"}, {"c", "d"}};
        QTest::newRow("lone CR") << QByteArray("a,b\rc,d\r") << Records{{"a", "b"}, {"c", "d"}};
        QTest::newRow("mixed line ends") << QByteArray("a\r\nb\rc\nd") << Records{{"a"}, {"b"}, {"c"}, {"d"}};
        QTest::newRow("CR CR LF is a blank line") << QByteArray("a\r\r\nb\r\n") << Records{{"a"}, {}, {"b"}};
        QTest::newRow("blank lines") << QByteArray("a\r\n\r\n\nb\r\n") << Records{{"a"}, {}, {}, {"b"}};
        QTest::newRow("empty quoted field") << QByteArray("\"\"\r\n,\r\n") << Records{{""}, {"", ""}};
        QTest::newRow("quoted CR LF reads as LF") << QByteArray("\"x\r\ny\",z\r\n") << Records{{"x\ny", "z"}};
        QTest::newRow("quoted lone CR reads as LF") << QByteArray("\"x\ry\"\r\n") << Records{{"x\ny"}};
        QTest::newRow("no final line end") << QByteArray("a,b\r\nc,") << Records{{"a", "b"}, {"c", ""}};
        QTest::newRow("open quote at the end") << QByteArray("a\r\n\"b,c\r\nd") << Records{{"a"}, {"b,c\nd"}};
        QTest::newRow("text after closing quote") << QByteArray("\"ab\"cd,e\r\n") << Records{{"abcd", "e"}};
        QTest::newRow("quote inside plain field") << QByteArray("ab\"c,d\r\n") << Records{{"ab\"c", "d"}};
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xEF\xBB\xBFx,y\r\n") << Records{{QChar(0xFEFF) + QString("x"), "y"}};
        QTest::newRow("not UTF-8 mid-file")
            << QByteArray("a,b\r\nc,d\r\ne,\xFF,f\r\ng,h\r\n") << Records{{"a", "b"}, {"c", "d"}};
        QTest::newRow("not UTF-8 at a record start")
            << QByteArray("a,b\r\n\xC0\xAF\r\ng\r\n") << Records{{"a", "b"}};
        QTest::newRow("not UTF-8 in a quoted field")
            << QByteArray("a\r\n\"b\r\n\xED\xA0\x80\"\r\n") << Records{{"a"}};
        QTest::newRow("cut-off character at the end") << QByteArray("a\r\nb\xE2\x82") << Records{{"a"}};
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Records, expected);
        QCOMPARE(records_of(CsvTable::parse(bytes)), expected);
    }

    void reading_in_pieces()
    {
        // Every piece size splits some CR LF pair, quoted field and multi-byte character.
        const QByteArray bytes = "a,\"b\r\nc\"\r\nŌita,\"\"\"x\"\"\"\rÑ€𝄞,\r\n\r\nlast";
        const Records expected = records_of(CsvTable::parse(bytes));
        QCOMPARE(expected, (Records{{"a", "b\nc"}, {"Ōita", "\"x\""}, {"Ñ€𝄞", ""}, {}, {"last"}}));
        for (qsizetype piece = 1; piece <= 8; ++piece) {
            QBuffer buffer;
            buffer.setData(bytes);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            QCOMPARE(records_of(CsvTable::read(buffer, piece)), expected);
            QBuffer broken;
            broken.setData(bytes + "\xE2\x82");
            QVERIFY(broken.open(QIODevice::ReadOnly));
            QCOMPARE(records_of(CsvTable::read(broken, piece)), expected.mid(0, 4));
        }
    }

    void fields_of_an_event()
    {
        const QDateTime logged(QDate(2024, 5, 1), QTime(9, 5, 7));
        QCOMPARE(
            quake_log_fields(sample_event(), "auto_alert", logged),
            (QStringList{"2024-05-01 09:05:07", "2023-11-14 22:13:20 UTC", "6.8",
                         "Off the coast, \"Big\" Island", "-41.25", "174.0", "10", "usgs:us7000abcd",
                         "https://earthquake.usgs.gov/earthquakes/eventpage/us7000abcd", "auto_alert|USGS"}));

        QuakeEvent bare;
        bare.id = "geonet:";
        bare.source = "GeoNet";
        bare.mag = 5.0;
        bare.place = "New Zealand";
        bare.lat = FeedNumber{0.0, false};
        QCOMPARE(quake_log_fields(bare, QString(), logged),
                 (QStringList{"2024-05-01 09:05:07", "-", "5.0", "New Zealand", "0.0", "", "", "geonet:", "",
                              "GeoNet"}));

        QuakeEvent merged = sample_event();
        merged.source = "GeoNet+USGS";
        merged.time_dt = UtcMicros(1714558830100000);
        QCOMPARE(quake_log_fields(merged, "auto_alert", logged).at(1), QString("2024-05-01 10:20:30 UTC"));
        QCOMPARE(quake_log_fields(merged, "auto_alert", logged).at(9), QString("auto_alert|GeoNet+USGS"));
    }

    void first_event_writes_the_header()
    {
        log_quake_event(log_path(), sample_event(), "auto_alert");
        const QByteArray bytes = read_file(log_path());
        QVERIFY(bytes.startsWith(HEADER));
        static const QRegularExpression record(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,2023-11-14 22:13:20 UTC,6.8,\"Off the coast, "
            "\"\"Big\"\" "
            "Island\",-41.25,174.0,10,usgs:us7000abcd,https://earthquake.usgs.gov/earthquakes/eventpage/"
            "us7000abcd,auto_alert\\|USGS\r\n$");
        QVERIFY2(record.match(QString::fromUtf8(bytes.mid(HEADER.size()))).hasMatch(), bytes.constData());

        // Later events append their record alone.
        log_quake_event(log_path(), sample_event(), "auto_alert");
        const QByteArray twice = read_file(log_path());
        QCOMPARE(twice.count("logged_at_local"), 1);
        QCOMPARE(twice.count("\r\n"), 3);
        QCOMPARE(read_quake_log(log_path()).size(), 2);
    }

    void empty_file_gets_the_header()
    {
        QVERIFY(write_file(log_path(), QByteArray()));
        log_quake_event(log_path(), sample_event());
        const QByteArray bytes = read_file(log_path());
        QVERIFY(bytes.startsWith(HEADER));
        QVERIFY(bytes.endsWith(",USGS\r\n"));
    }

    void unwritable_log_is_ignored()
    {
        // The data folder is not created here.
        QVERIFY(QDir(_app->dir.path() + "/data").removeRecursively());
        log_quake_event(log_path(), sample_event(), "auto_alert");
        QVERIFY(!QFileInfo::exists(_app->dir.path() + "/data"));
        QCOMPARE(read_quake_log(log_path()).size(), 0);

        // A folder in the log's place.
        QVERIFY(QDir().mkpath(log_path()));
        log_quake_event(log_path(), sample_event(), "auto_alert");
        QVERIFY(QFileInfo(log_path()).isDir());
        QCOMPARE(read_quake_log(log_path()).size(), 0);
    }

    void rows_by_column_name()
    {
        QVERIFY(write_file(log_path(),
                           HEADER + "2024-05-01 09:05:07,-,6.1,\"A, B\",1.0,2.0,,usgs:a,,auto_alert|USGS\r\n"
                                    "\r\n"
                                    "2024-05-01 09:05:08,-,5.2,C,1.0,2.0,3.0,usgs:b,u,n,extra\r\n"
                                    "2024-05-01 09:05:09,-,7.3,D,1.0,2.0,3.0,usgs:c"));
        const QuakeLogRows rows = read_quake_log(log_path());
        QCOMPARE(rows.header().size(), 10);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.value(0, "place"), std::optional<QString>("A, B"));
        QCOMPARE(rows.value(0, "depth_km"), std::optional<QString>(""));
        QCOMPARE(rows.value(1, "note"), std::optional<QString>("n"));
        QCOMPARE(rows.value(2, "event_id"), std::optional<QString>("usgs:c"));
        // A short last record: its remaining columns are missing, not empty.
        QCOMPARE(rows.value(2, "url"), std::nullopt);
        QCOMPARE(rows.value(2, "note"), std::nullopt);
        QCOMPARE(rows.value(0, "Place"), std::nullopt);
        QCOMPARE(rows.value(3, "place"), std::nullopt);
    }

    void header_edited_elsewhere()
    {
        QVERIFY(write_file(log_path(), "\xEF\xBB\xBFlogged_at_local,mag,mag,event_id\nx,5.0,6.0,usgs:a\n"));
        const QuakeLogRows rows = read_quake_log(log_path());
        QCOMPARE(rows.size(), 1);
        // The byte-order mark belongs to the first name, so that column is missing everywhere.
        QCOMPARE(rows.value(0, "logged_at_local"), std::nullopt);
        QCOMPARE(rows.value(0, QChar(0xFEFF) + QString("logged_at_local")), std::optional<QString>("x"));
        QCOMPARE(rows.value(0, "note"), std::nullopt);
        // A repeated name takes the later column.
        QCOMPARE(rows.value(0, "mag"), std::optional<QString>("6.0"));
    }

    void reading_stops_at_bytes_that_are_not_text()
    {
        QVERIFY(write_file(log_path(), HEADER + "a,-,5.0\r\nb,-,6.0\r\nc,-,\xFF\r\nd,-,7.0\r\n"));
        const QuakeLogRows rows = read_quake_log(log_path());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.value(1, "mag"), std::optional<QString>("6.0"));

        QVERIFY(write_file(log_path(), QByteArray()));
        QCOMPARE(read_quake_log(log_path()).size(), 0);
        QVERIFY(read_quake_log(log_path()).header().isEmpty());
        QVERIFY(write_file(log_path(), HEADER));
        QCOMPARE(read_quake_log(log_path()).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestQuakeLog)
#include "test_quake_log.moc"
