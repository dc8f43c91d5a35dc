#include "monitoring/quiet_hours.h"

#include <QtTest>

using namespace varnholt;

Q_DECLARE_METATYPE(varnholt::AlertLoudness)
Q_DECLARE_METATYPE(varnholt::QuietHours)

namespace {

const QuietHours NIGHT{.enabled = true}; // 23:00 to 07:00
const QuietHours AFTERNOON{.enabled = true, .from_minute = 13 * 60, .to_minute = 15 * 60 + 30};

} // namespace

class TestQuietHours : public QObject
{
    Q_OBJECT

private slots:
    void loudness_data()
    {
        QTest::addColumn<QuietHours>("quiet");
        QTest::addColumn<QTime>("clock");
        QTest::addColumn<double>("mag");
        QTest::addColumn<int>("level"); // 0: no expected level known
        QTest::addColumn<AlertLoudness>("loudness");
        const auto full = AlertLoudness::Full;
        const auto quiet = AlertLoudness::Quiet;
        QTest::newRow("off at night") << QuietHours{} << QTime(3, 0) << 6.5 << 0 << full;
        QTest::newRow("noon") << NIGHT << QTime(12, 0) << 6.5 << 0 << full;
        QTest::newRow("a minute before the start") << NIGHT << QTime(22, 59, 59) << 6.5 << 0 << full;
        QTest::newRow("at the start") << NIGHT << QTime(23, 0) << 6.5 << 0 << quiet;
        QTest::newRow("midnight") << NIGHT << QTime(0, 0) << 6.5 << 0 << quiet;
        QTest::newRow("3 a.m.") << NIGHT << QTime(3, 0) << 6.2 << 0 << quiet;
        QTest::newRow("last minute") << NIGHT << QTime(6, 59, 59) << 6.5 << 0 << quiet;
        QTest::newRow("at the end") << NIGHT << QTime(7, 0) << 6.5 << 0 << full;
        QTest::newRow("M 6.99 at night") << NIGHT << QTime(3, 0) << 6.99 << 0 << quiet;
        QTest::newRow("M 7 at night") << NIGHT << QTime(3, 0) << 7.0 << 0 << full;
        QTest::newRow("M 8.1 at night") << NIGHT << QTime(3, 0) << 8.1 << 0 << full;
        QTest::newRow("felt at level IV") << NIGHT << QTime(3, 0) << 5.5 << 4 << quiet;
        QTest::newRow("felt at level V") << NIGHT << QTime(3, 0) << 5.5 << 5 << full;
        QTest::newRow("felt at level VII") << NIGHT << QTime(3, 0) << 5.0 << 7 << full;
        QTest::newRow("span within a day, inside") << AFTERNOON << QTime(14, 0) << 6.5 << 0 << quiet;
        QTest::newRow("span within a day, after") << AFTERNOON << QTime(15, 30) << 6.5 << 0 << full;
        QTest::newRow("span within a day, before") << AFTERNOON << QTime(12, 59) << 6.5 << 0 << full;
        QTest::newRow("empty span") << QuietHours{.enabled = true, .from_minute = 60, .to_minute = 60}
                                    << QTime(1, 0) << 6.5 << 0 << full;
    }
    void loudness()
    {
        QFETCH(QuietHours, quiet);
        QFETCH(QTime, clock);
        QFETCH(double, mag);
        QFETCH(int, level);
        QFETCH(AlertLoudness, loudness);
        QCOMPARE(alert_loudness(quiet, clock, mag, level ? std::optional<int>(level) : std::nullopt),
                 loudness);
    }

    void says_until_when()
    {
        QCOMPARE(quiet_hours_text(NIGHT, QTime(23, 30)), QStringLiteral("quiet until 07:00"));
        QCOMPARE(quiet_hours_text(NIGHT, QTime(12, 0)), QString());
        QCOMPARE(quiet_hours_text(AFTERNOON, QTime(14, 0)), QStringLiteral("quiet until 15:30"));
        QCOMPARE(quiet_hours_text(QuietHours{}, QTime(3, 0)), QString());
    }
};

QTEST_GUILESS_MAIN(TestQuietHours)
#include "test_quiet_hours.moc"
