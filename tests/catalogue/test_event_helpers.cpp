#include "catalogue/event_helpers.h"

#include <QtTest>
#include <cmath>

using namespace varnholt;

namespace {

std::optional<FeedNumber> num(double v, bool whole = false)
{
    return FeedNumber{v, whole};
}

} // namespace

Q_DECLARE_METATYPE(std::optional<varnholt::FeedNumber>)

class TestEventHelpers : public QObject
{
    Q_OBJECT

private slots:
    void format_ms_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("epoch") << 0.0 << "1970-01-01 00:00:00 UTC";
        QTest::newRow("fraction dropped") << 1700000000123.0 << "2023-11-14 22:13:20 UTC";
        QTest::newRow("before epoch") << -1.0 << "1969-12-31 23:59:59 UTC";
        QTest::newRow("leap day") << 951782400000.0 << "2000-02-29 00:00:00 UTC";
        QTest::newRow("year 9999") << 253402300799000.0 << "9999-12-31 23:59:59 UTC";
        QTest::newRow("beyond 9999") << 253402300800000.0 << "-";
        QTest::newRow("nan") << std::nan("") << "-";
        QTest::newRow("infinite") << HUGE_VAL << "-";
    }
    void format_ms()
    {
        QFETCH(double, ms);
        QFETCH(QString, expected);
        QCOMPARE(format_time_utc_ms(ms), expected);
    }

    void format_absent()
    {
        QCOMPARE(format_time_utc(std::nullopt), QStringLiteral("-"));
        QCOMPARE(format_time_utc_ms(std::nullopt), QStringLiteral("-"));
        QCOMPARE(format_event_time(QuakeEvent{}), QStringLiteral("-"));
    }

    void ms_to_dt_rounds_to_microseconds()
    {
        QCOMPARE(ms_to_dt(1.0005), std::optional<UtcMicros>(1000)); // 1000.5 us: half to even
        QCOMPARE(ms_to_dt(1.0015), std::optional<UtcMicros>(1002));
        QCOMPARE(ms_to_dt(1714558830100.0), std::optional<UtcMicros>(1714558830100000));
        QCOMPARE(ms_to_dt(std::nullopt), std::optional<UtcMicros>());
    }

    void parse_iso_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<qint64>("micros_of_second");
        QTest::newRow("Z") << "2024-05-01T10:20:30.1Z"
                           << "2024-05-01 10:20:30 UTC" << qint64(100000);
        QTest::newRow("+00:00") << "2024-05-01T10:20:30.1+00:00"
                                << "2024-05-01 10:20:30 UTC" << qint64(100000);
        QTest::newRow("offset east") << "2024-01-02T00:30:00+12:00"
                                     << "2024-01-01 12:30:00 UTC" << qint64(0);
        QTest::newRow("offset west") << "2024-01-01T20:00:00-05:30"
                                     << "2024-01-02 01:30:00 UTC" << qint64(0);
        QTest::newRow("nine decimals cut") << "2024-05-01T10:20:30.123456789Z"
                                           << "2024-05-01 10:20:30 UTC" << qint64(123456);
        QTest::newRow("no offset is UTC") << "2024-05-01T10:20:30"
                                          << "2024-05-01 10:20:30 UTC" << qint64(0);
        QTest::newRow("minutes only") << "2024-05-01T10:20"
                                      << "2024-05-01 10:20:00 UTC" << qint64(0);
        QTest::newRow("compact offset") << "2024-05-01T10:20:30+0200"
                                        << "2024-05-01 08:20:30 UTC" << qint64(0);
    }
    void parse_iso()
    {
        QFETCH(QString, text);
        QFETCH(QString, formatted);
        QFETCH(qint64, micros_of_second);
        const auto dt = _parse_iso_to_dt(text);
        QVERIFY(dt);
        QCOMPARE(format_time_utc(dt), formatted);
        QCOMPARE(*dt % 1000000, micros_of_second);
    }

    void parse_iso_rejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "yesterday";
        QTest::newRow("date only") << "2024-05-01";
        QTest::newRow("bad month") << "2024-13-01T00:00:00Z";
        QTest::newRow("bad day") << "2023-02-29T00:00:00Z";
        QTest::newRow("bad hour") << "2024-05-01T24:00:00Z";
        QTest::newRow("trailing text") << "2024-05-01T10:20:30Z junk";
        QTest::newRow("space separator") << "2024-05-01 10:20:30";
        QTest::newRow("empty fraction") << "2024-05-01T10:20:30.Z";
    }
    void parse_iso_rejects()
    {
        QFETCH(QString, text);
        QVERIFY(!_parse_iso_to_dt(text));
    }

    void emsc_time_to_ms()
    {
        const auto dt = _parse_iso_to_dt(QStringLiteral("2024-05-01T10:20:30.1Z"));
        QCOMPARE(*dt / 1000, qint64(1714558830100));
    }

    void haversine()
    {
        QVERIFY(std::fabs(haversine_km(0, 0, 0, 1) - 111.195) < 0.001);
        QVERIFY(std::fabs(haversine_km(0, 0, 0, 180) - M_PI * 6371.0) < 1e-6);
        QVERIFY(std::fabs(haversine_km(10, 20, -30, 40) - haversine_km(-30, 40, 10, 20)) < 1e-9);
        QCOMPARE(haversine_km(5, 5, 5, 5), 0.0);
    }

    // Antipodal points measure half the globe: the haversine term is held within [0, 1], so rounding
    // can never push it where asin has no value.
    void haversine_antipodes_data()
    {
        QTest::addColumn<double>("lat");
        QTest::newRow("82") << 82.0;
        QTest::newRow("-87.5") << -87.5;
        QTest::newRow("-79.1") << -79.1;
    }
    void haversine_antipodes()
    {
        QFETCH(double, lat);
        const double d = haversine_km(lat, 0, -lat, 180);
        QVERIFY2(std::fabs(d - M_PI * 6371.0) < 1e-6, qPrintable(QString::number(d)));
    }

    void map_url_data()
    {
        QTest::addColumn<std::optional<FeedNumber>>("lat");
        QTest::addColumn<std::optional<FeedNumber>>("lon");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero is a value")
            << num(0.0) << num(0.0) << "https://www.openstreetmap.org/?mlat=0.0&mlon=0.0#map=7/0.0/0.0";
        QTest::newRow("decimals") << num(35.0) << num(-41.5)
                                  << "https://www.openstreetmap.org/?mlat=35.0&mlon=-41.5#map=7/35.0/-41.5";
        QTest::newRow("whole from feed")
            << num(16.0, true) << num(-121.0701)
            << "https://www.openstreetmap.org/?mlat=16&mlon=-121.0701#map=7/16/-121.0701";
        QTest::newRow("no latitude") << std::optional<FeedNumber>() << num(1.0)
                                     << "https://earthquake.usgs.gov/earthquakes/map/";
        QTest::newRow("no longitude")
            << num(1.0) << std::optional<FeedNumber>() << "https://earthquake.usgs.gov/earthquakes/map/";
    }
    void map_url()
    {
        QFETCH(std::optional<FeedNumber>, lat);
        QFETCH(std::optional<FeedNumber>, lon);
        QFETCH(QString, expected);
        QCOMPARE(build_map_url(lat, lon), expected);
    }
};

QTEST_GUILESS_MAIN(TestEventHelpers)
#include "test_event_helpers.moc"
