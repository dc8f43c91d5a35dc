#include "catalogue/display_units.h"
#include "catalogue/event_helpers.h"

#include <QTimeZone>
#include <QtTest>

using namespace varnholt;

class TestDisplayUnits : public QObject
{
    Q_OBJECT

private slots:
    // Zones named outright, so the texts do not depend on the machine's own zone.
    void time_in_zone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTC") << QByteArray("UTC") << "2024-05-01T02:05:00Z"
                             << "2024-05-01 02:05:00 UTC";
        QTest::newRow("New Zealand") << QByteArray("Pacific/Auckland") << "2024-05-01T02:05:00Z"
                                     << "2024-05-01 14:05:00 NZST";
        QTest::newRow("half-hour offset") << QByteArray("Asia/Kolkata") << "2024-05-01T02:05:00Z"
                                          << "2024-05-01 07:35:00 IST";
        QTest::newRow("a date line away") << QByteArray("Pacific/Auckland") << "2024-05-01T13:00:00Z"
                                          << "2024-05-02 01:00:00 NZST";
        // Adelaide leaves summer time at 03:00 local on 7 April 2024: the clock goes back to 02:00.
        QTest::newRow("last second of summer time")
            << QByteArray("Australia/Adelaide") << "2024-04-06T16:29:59Z"
            << "2024-04-07 02:59:59 ACDT";
        QTest::newRow("first second of standard time")
            << QByteArray("Australia/Adelaide") << "2024-04-06T16:30:00Z"
            << "2024-04-07 02:00:00 ACST";
        // Berlin's clocks go forward at 01:00 UTC on 31 March 2024.
        QTest::newRow("before the spring change") << QByteArray("Europe/Berlin") << "2024-03-31T00:59:59Z"
                                                  << "2024-03-31 01:59:59 CET";
        QTest::newRow("after the spring change") << QByteArray("Europe/Berlin") << "2024-03-31T01:00:00Z"
                                                 << "2024-03-31 03:00:00 CEST";
        // Fractions are dropped, before the epoch too, as the UTC text drops them.
        QTest::newRow("fraction before the epoch") << QByteArray("Asia/Kolkata") << "1969-12-31T23:59:59.5Z"
                                                   << "1970-01-01 05:29:59 IST";
        QTest::newRow("fraction before the epoch, UTC") << QByteArray("UTC") << "1969-12-31T23:59:59.5Z"
                                                        << "1969-12-31 23:59:59 UTC";
    }
    void time_in_zone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, instant);
        QFETCH(QString, text);
        const QTimeZone tz = zone == "UTC" ? QTimeZone::utc() : QTimeZone(zone);
        QVERIFY(tz.isValid());
        QCOMPARE(format_time_in_zone(_parse_iso_to_dt(instant), tz), text);
    }

    void absent_time_is_a_dash()
    {
        QCOMPARE(format_time_in_zone(std::nullopt, QTimeZone("Asia/Kolkata")), QStringLiteral("-"));
        QCOMPARE(display_time(std::nullopt, DisplayUnits{.local_time = true}), QStringLiteral("-"));
    }

    // UTC, the default, is the text every window always showed; the log's text is kept.
    void utc_by_default()
    {
        QuakeEvent event;
        event.time_ms = 1714529100000;
        QCOMPARE(display_event_time(event, DisplayUnits{}), QStringLiteral("2024-05-01 02:05:00 UTC"));
        QCOMPARE(display_event_time(event, DisplayUnits{}), format_event_time(event));
        QCOMPARE(display_logged_utc_time(QStringLiteral("2024-05-01 02:05:00 UTC"), DisplayUnits{}),
                 QStringLiteral("2024-05-01 02:05:00 UTC"));
        QCOMPARE(time_title(QStringLiteral("Time"), DisplayUnits{}), QStringLiteral("Time (UTC)"));
        QCOMPARE(time_title(QStringLiteral("Time"), DisplayUnits{.local_time = true}),
                 QStringLiteral("Time (local)"));
        // Text that is not a logged UTC time stays as it is.
        QCOMPARE(display_logged_utc_time(QStringLiteral("-"), DisplayUnits{.local_time = true}),
                 QStringLiteral("-"));
        QCOMPARE(display_logged_utc_time(QStringLiteral("soon UTC"), DisplayUnits{.local_time = true}),
                 QStringLiteral("soon UTC"));
    }

    void distances_data()
    {
        QTest::addColumn<double>("km");
        QTest::addColumn<bool>("miles");
        QTest::addColumn<QString>("text");
        QTest::newRow("km") << 2340.4 << false << "2,340 km";
        QTest::newRow("km rounded up") << 0.5 << false << "1 km";
        QTest::newRow("miles") << 2340.4 << true << "1,454 mi";
        QTest::newRow("one mile") << 1.609344 << true << "1 mi";
        QTest::newRow("half the globe in miles") << 20015.1 << true << "12,437 mi";
    }
    void distances()
    {
        QFETCH(double, km);
        QFETCH(bool, miles);
        QFETCH(QString, text);
        QCOMPARE(distance_text(km, DisplayUnits{.miles = miles}), text);
    }
};

QTEST_GUILESS_MAIN(TestDisplayUnits)
#include "test_display_units.moc"
