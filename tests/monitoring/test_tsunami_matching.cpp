#include "catalogue/event_helpers.h"
#include "monitoring/tsunami_matching.h"
#include "monitoring/tsunami_messages.h"

#include <QtTest>
#include <numbers>

using namespace varnholt;

namespace {

constexpr UtcMicros MINUTE = 60'000'000;
const UtcMicros ISSUED = *_parse_iso_to_dt(QStringLiteral("2026-11-23T02:49:25Z"));
constexpr double LAT = -13.5;
constexpr double LON = 172.3;

TsunamiMessage message(const QString& centre = QStringLiteral("NTWC"),
                       const QString& event = QStringLiteral("toxos9"), int number = 1,
                       UtcMicros issued = ISSUED, double magnitude = 6.5)
{
    TsunamiMessage m;
    m.centre = centre;
    m.event_code = event;
    m.message_number = number;
    m.product_code = QStringLiteral("WEAK53");
    m.category = m.named_category = TsunamiCategory::Warning;
    m.issue_time = issued;
    m.lat = LAT;
    m.lon = LON;
    m.magnitude = magnitude;
    m.place = QStringLiteral("in the Vanuatu Islands region");
    return m;
}

// A quake `minutes` before the issue time, `km` north of the message's epicentre.
QuakeEvent quake(const QString& id, double minutes, double km, double mag)
{
    QuakeEvent q;
    q.id = id;
    q.mag = mag;
    q.time_dt = ISSUED - static_cast<UtcMicros>(minutes * MINUTE);
    q.lat = FeedNumber{LAT + km / (EARTH_RADIUS_KM * std::numbers::pi / 180.0)};
    q.lon = FeedNumber{LON};
    return q;
}

} // namespace

class TestTsunamiMatching : public QObject
{
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<QuakeEventList>("quakes");
        QTest::addColumn<double>("message_magnitude");
        QTest::addColumn<QString>("expected");
        const double m = 6.5;
        QTest::newRow("the quake") << QuakeEventList{quake("q1", 8, 0, 6.5)} << m << "q1";
        QTest::newRow("149 km away") << QuakeEventList{quake("q1", 8, 149, 6.5)} << m << "q1";
        QTest::newRow("151 km away") << QuakeEventList{quake("q1", 8, 151, 6.5)} << m << "";
        QTest::newRow("origin at the issue time") << QuakeEventList{quake("q1", 0, 0, 6.5)} << m << "q1";
        QTest::newRow("origin after the issue time") << QuakeEventList{quake("q1", -1, 0, 6.5)} << m << "";
        QTest::newRow("origin 90 minutes before") << QuakeEventList{quake("q1", 90, 0, 6.5)} << m << "q1";
        QTest::newRow("origin 91 minutes before") << QuakeEventList{quake("q1", 91, 0, 6.5)} << m << "";
        QTest::newRow("magnitude 0.8 above") << QuakeEventList{quake("q1", 8, 0, 7.3)} << m << "q1";
        QTest::newRow("magnitude 0.8 below") << QuakeEventList{quake("q1", 8, 0, 5.7)} << m << "q1";
        QTest::newRow("7.1 against 7.9") << QuakeEventList{quake("q1", 8, 0, 7.1)} << 7.9 << "q1";
        QTest::newRow("magnitude 0.9 above") << QuakeEventList{quake("q1", 8, 0, 7.4)} << m << "";
        QTest::newRow("two quakes an hour apart, message after the second")
            << QuakeEventList{quake("first", 70, 20, 6.4), quake("second", 10, 40, 6.6)} << m << "second";
        QTest::newRow("two quakes an hour apart, message before the second")
            << QuakeEventList{quake("first", 20, 20, 6.4), quake("second", -40, 40, 6.6)} << m << "first";
        QTest::newRow("nearest in time before nearest in place")
            << QuakeEventList{quake("far", 5, 120, 6.5), quake("near", 30, 0, 6.5)} << m << "far";
        QTest::newRow("same time: nearest in place")
            << QuakeEventList{quake("b", 8, 50, 6.5), quake("a", 8, 10, 6.5)} << m << "a";
        QTest::newRow("only quakes elsewhere")
            << QuakeEventList{quake("q1", 8, 2000, 6.5), quake("q2", 300, 0, 6.5), quake("q3", 8, 0, 4.0)}
            << m << "";
        QuakeEvent no_position = quake("q1", 8, 0, 6.5);
        no_position.lat.reset();
        QTest::newRow("quake without position") << QuakeEventList{no_position} << m << "";
        QuakeEvent ms_only = quake("q1", 8, 0, 6.5);
        ms_only.time_ms = *ms_only.time_dt / 1000;
        ms_only.time_dt.reset();
        QTest::newRow("origin in milliseconds only") << QuakeEventList{ms_only} << m << "q1";
    }
    void matches()
    {
        QFETCH(QuakeEventList, quakes);
        QFETCH(double, message_magnitude);
        QFETCH(QString, expected);
        const std::optional<QString> id =
            match_tsunami_message(message({}, {}, 1, ISSUED, message_magnitude), quakes);
        QCOMPARE(id.value_or(QString()), expected);
    }

    void message_without_epicentre_or_magnitude_matches_nothing()
    {
        const QuakeEventList quakes{quake("q1", 8, 0, 6.5)};
        TsunamiMessage m = message();
        m.magnitude.reset();
        QVERIFY(!match_tsunami_message(m, quakes));
        m = message();
        m.lon.reset();
        QVERIFY(!match_tsunami_message(m, quakes));
    }

    void keeps_every_message_once()
    {
        TsunamiMessages kept;
        TsunamiMessage entry = message();
        QCOMPARE(kept.add(entry), TsunamiMessages::Added::New);
        QCOMPARE(kept.add(entry), TsunamiMessages::Added::Unchanged);
        TsunamiMessage completed = entry;
        completed.msg_type = TsunamiMsgType::Alert;
        completed.expires = ISSUED + 60 * MINUTE;
        QCOMPARE(kept.add(completed), TsunamiMessages::Added::Changed);
        // The feed shows the entry again until the next message: the completed copy stays.
        QCOMPARE(kept.add(entry), TsunamiMessages::Added::Unchanged);
        QCOMPARE(kept.messages(), QList<TsunamiMessage>{completed});
        QCOMPARE(kept.add(message(QStringLiteral("NTWC"), QStringLiteral("toxos9"), 2)),
                 TsunamiMessages::Added::New);
        QCOMPARE(kept.messages().size(), 2);
    }

    void later_messages_follow_the_first()
    {
        TsunamiMessages kept;
        // The first message comes before any agency lists the quake: kept on its own.
        kept.add(message());
        QVERIFY(kept.match({}).isEmpty());
        QCOMPARE(kept.unmatched_latest().size(), 1);

        const QuakeEventList quakes{quake("q1", 8, 0, 6.5)};
        QCOMPARE(kept.match(quakes), QStringList{QStringLiteral("NTWC toxos9")});
        // Three hours later, with a revised magnitude: outside the window, tied by its event.
        const TsunamiMessage later =
            message(QStringLiteral("NTWC"), QStringLiteral("toxos9"), 3, ISSUED + 180 * MINUTE, 7.6);
        kept.add(later);
        QVERIFY(kept.match(quakes).isEmpty());
        QCOMPARE(kept.quake_of(later), std::optional<QString>(QStringLiteral("q1")));
        QCOMPARE(kept.latest_of_quake(QStringLiteral("q1")), std::optional(later));
        QCOMPARE(kept.messages_of_quake(QStringLiteral("q1")).size(), 2);
        QVERIFY(kept.unmatched_latest().isEmpty());
        // The tie holds when the quake leaves the list.
        QVERIFY(kept.match({}).isEmpty());
        QCOMPARE(kept.quake_of(later), std::optional<QString>(QStringLiteral("q1")));
    }

    void each_centre_is_matched_on_its_own()
    {
        TsunamiMessages kept;
        kept.add(message(QStringLiteral("NTWC"), QStringLiteral("toxos9")));
        kept.add(message(QStringLiteral("PTWC"), QStringLiteral("26327000"), 1, ISSUED - 9'000'000));
        kept.add(message(QStringLiteral("PTWC"), QStringLiteral("elsewhere"), 1, ISSUED, 8.5));
        const QStringList tied = kept.match({quake("q1", 8, 5, 6.5)});
        QCOMPARE(tied, QStringList({QStringLiteral("PTWC 26327000"), QStringLiteral("NTWC toxos9")}));
        QCOMPARE(kept.latest_of_quake(QStringLiteral("q1"))->centre, QStringLiteral("NTWC"));
        QCOMPARE(kept.unmatched_latest().size(), 1);
        QCOMPARE(kept.unmatched_latest().first().event_code, QStringLiteral("elsewhere"));
    }

    void forgets_old_events()
    {
        TsunamiMessages kept;
        kept.add(message(QStringLiteral("NTWC"), QStringLiteral("old"), 1, ISSUED - 600 * MINUTE));
        kept.add(message(QStringLiteral("NTWC"), QStringLiteral("toxos9"), 1, ISSUED - 600 * MINUTE));
        kept.add(message(QStringLiteral("NTWC"), QStringLiteral("toxos9"), 2, ISSUED));
        kept.forget_issued_before(ISSUED - 60 * MINUTE);
        QCOMPARE(kept.messages().size(), 2);
        QVERIFY(!kept.latest_of_event(QStringLiteral("NTWC old")));
    }
};

QTEST_GUILESS_MAIN(TestTsunamiMatching)
#include "test_tsunami_matching.moc"
