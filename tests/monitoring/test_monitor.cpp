#include "event_ids.h"
#include "fake_http_client.h"
#include "loopback_agencies.h"
#include "loopback_server.h"
#include "monitoring/monitor.h"
#include "push_server.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/usgs/usgs_feed.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace varnholt;
using test::FakeHttpClient;
using test::LoopbackServer;
using varnholt::test::event_ids;

namespace {

constexpr UtcMicros NOW = 1'797'249'600'000'000; // 2026-12-14 12:00:00 UTC
constexpr UtcMicros MINUTE = 60'000'000;
constexpr UtcMicros HOUR = 60 * MINUTE;

struct Quake
{
    UtcMicros time;
    double lat, lon, mag;
};

// The quakes of the tables by name: A, and B 95 s after it at the same place; K and 1 to 6 earlier
// ones; L between M5 and M6.2; OLD outside the EMSC window; NAN without a usable magnitude.
Quake quake(const QString& name)
{
    if (name == "A")
        return {NOW - 10 * MINUTE, 35.0, 140.0, 6.5};
    if (name == "B")
        return {NOW - 10 * MINUTE + 95'000'000, 35.0, 140.0, 6.6};
    if (name == "K")
        return {NOW - 5 * HOUR, -20.0, -70.0, 6.4};
    if (name == "L")
        return {NOW - 3 * HOUR, 50.0, 10.0, 5.5};
    if (name == "OLD")
        return {NOW - 31 * HOUR, 0.0, 0.0, 6.6};
    if (name == "S") // M 4.3, about 20 km from the home of the near-home rows
        return {NOW - 2 * MINUTE, 45.0, 7.0, 4.3};
    if (name == "T") // M 4.1, about 8 km from that home, a minute later
        return {NOW - MINUTE, 45.25, 7.0, 4.1};
    if (name == "F") // the same, 1,100 km away
        return {NOW - 2 * MINUTE, 45.0, 21.0, 4.3};
    if (name == "MS") // M 6.5 half an hour before S, 12 km from that home: S and T are in its zone
        return {NOW - 30 * MINUTE, 45.1, 7.1, 6.5};
    if (name == "NAN")
        return {NOW - MINUTE, 5.0, 5.0, std::numeric_limits<double>::quiet_NaN()};
    if (name == "Q") // M 5.2, and R 75 s after it at the same place
        return {NOW - 20 * MINUTE, -33.0, -72.0, 5.2};
    if (name == "R")
        return {NOW - 20 * MINUTE + 75'000'000, -33.0, -72.0, 6.0};
    const int n = name.toInt();
    return {NOW - n * HOUR, n * 10.0, n * 10.0, 6.6};
}

// A report: the agency's letter (u, e, g) and the quake's name, "eA". Each agency places the quake
// a little apart and rates it a little lower than USGS, as real agencies do; "eA-" is EMSC's
// report of A lowered to M 6.0, "eA@7.2" the same rated M 7.2, and "uA=us" USGS's report of A
// under the new identifier "usgs:usA", which keeps "usgs:A" among its identifiers.
QuakeEvent report(QString name)
{
    const bool lowered = name.endsWith('-');
    if (lowered)
        name.chop(1);
    QString renamed;
    if (const qsizetype at = name.indexOf('='); at >= 0) {
        renamed = name.mid(at + 1);
        name.truncate(at);
    }
    std::optional<double> rated;
    if (const qsizetype at = name.indexOf('@'); at >= 0) {
        rated = name.mid(at + 1).toDouble();
        name.truncate(at);
    }
    const QChar agency = name.at(0);
    const QString key = name.mid(1);
    const Quake q = quake(key);
    QuakeEvent e;
    const double shift = agency == 'u' ? 0.0 : agency == 'e' ? 0.1 : 0.05;
    e.source = agency == 'u' ? "USGS" : agency == 'e' ? "EMSC" : "GeoNet";
    e.id = e.source.toLower() + ':' + key;
    e.raw_id = key;
    e.mag = lowered ? 6.0 : q.mag - 2 * shift;
    e.time_dt = q.time;
    e.time_ms = q.time / 1000;
    e.lat = FeedNumber{q.lat + shift};
    e.lon = FeedNumber{q.lon + shift};
    e.place = "somewhere";
    if (rated)
        e.mag = *rated;
    if (!renamed.isEmpty()) {
        e.aliases = {e.id};
        e.raw_id = renamed + key;
        e.id = e.source.toLower() + ':' + e.raw_id;
    }
    return e;
}

// The first answers of all three agencies, with nothing in them.
const QStringList SEED = {"usgs:", "emsc:", "geonet:"};

Agency agency_named(const QString& name)
{
    return name == "usgs" ? Agency::Usgs : name == "emsc" ? Agency::Emsc : Agency::GeoNet;
}

// Runs the steps of a table row on `monitor` and tells what it handed over. Steps:
// "usgs: uA uB" an agency's whole answer, "emsc! eA" a failed one (with what was read before the
// failure), "usgs~ uA" a whole one whose request around home failed, "usgs? uA" a whole one
// handed over while its request around home is still out, "emsc= e1 e2" a whole one that held as
// many events as it may list, "push eA" a pushed create, "update eA" a pushed update,
// "min 5.0" a new threshold, "off" one alert per quake switched off, "loud" quiet aftershocks
// switched off, "later 49" the clock moved on
// by hours (back, when negative), "home" the home of the near-home rows set with the rule on.
QStringList run_steps(Monitor& monitor, const QStringList& steps)
{
    QStringList out;
    const QMetaObject::Connection alerted =
        QObject::connect(&monitor, &Monitor::alerts_raised, [&](const QuakeAlertList& alerts) {
            for (const QuakeAlert& alert : alerts)
                out << "alert " + alert.event.id;
        });
    const QMetaObject::Connection also = QObject::connect(
        &monitor, &Monitor::also_reported, [&](const QuakeEvent& quake, const QuakeEvent& report) {
            out << "also " + quake.id + ' ' + report.id;
        });
    const QMetaObject::Connection counted =
        QObject::connect(&monitor, &Monitor::aftershock_counted,
                         [&](const QuakeEvent& mainshock, const QuakeEvent& aftershock) {
                             out << "counted " + mainshock.id + ' ' + aftershock.id;
                         });
    UtcMicros now = NOW;
    monitor.set_clock([&now] { return now; });
    for (const QString& step : steps) {
        QStringList words = step.split(' ', Qt::SkipEmptyParts);
        const QString head = words.takeFirst();
        QuakeEventList events;
        for (const QString& word : std::as_const(words))
            events.append(report(word));
        if (head == "push" || head == "update") {
            monitor.take_push(
                PushMessage{head == "push" ? PushAction::Create : PushAction::Update, events.first()});
        } else if (head == "min") {
            monitor.set_min_mag(words.first().toDouble());
        } else if (head == "off") {
            monitor.set_one_alert_per_quake(false);
        } else if (head == "loud") {
            monitor.set_quiet_aftershocks(false);
        } else if (head == "later") {
            now += words.first().toInt() * HOUR;
        } else if (head == "home") {
            monitor.set_nearby_watch(home_watch(GeoPoint{45.18, 7.0}, FeelAlert{}));
        } else {
            const bool failed = head.endsWith('!');
            const bool nearby_failed = head.endsWith('~');
            const bool nearby_pending = head.endsWith('?');
            const bool cut = head.endsWith('=');
            const Agency agency = agency_named(head.chopped(1));
            QuakeEventList listed;
            // As the feeds' reader used to skip a feature: only a magnitude below the threshold,
            // unless the event may be felt at home.
            for (const QuakeEvent& e : std::as_const(events)) {
                if (!(e.mag < monitor.min_mag()) || monitor.rules().listable(e, monitor.min_mag()))
                    listed.append(e);
            }
            AgencyAnswer answer{.events = listed,
                                .outcome =
                                    AgencyOutcome{.ok = !failed, .error = {}, .at = now, .cut_before = {}},
                                .min_mag = monitor.min_mag(),
                                .watch = monitor.rules().nearby_watch(),
                                .nearby = {}};
            if (cut && !listed.isEmpty())
                answer.outcome.cut_before = listed.last().time_dt;
            if (nearby_failed)
                answer.nearby = AgencyOutcome{
                    .ok = false, .error = QStringLiteral("timed out"), .at = now, .cut_before = {}};
            answer.nearby_pending = nearby_pending;
            monitor.take_answer(agency, answer);
        }
    }
    QObject::disconnect(alerted);
    QObject::disconnect(also);
    QObject::disconnect(counted);
    monitor.set_clock(&current_utc_micros);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(varnholt::FeelAlert)

namespace varnholt {

class TestMonitor : public QObject
{
    Q_OBJECT

private slots:
    void alerts_by_arrival_order_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("handed_over");

        // One quake, reported in every order: alerted once, at its first report.
        QTest::newRow("USGS first") << SEED + QStringList{"usgs: uA", "emsc: eA", "geonet: gA"}
                                    << QStringList{"alert usgs:A", "also usgs:A emsc:A"};
        QTest::newRow("EMSC first") << SEED + QStringList{"emsc: eA", "usgs: uA", "geonet: gA"}
                                    << QStringList{"alert emsc:A", "also emsc:A usgs:A"};
        QTest::newRow("GeoNet first")
            << SEED + QStringList{"geonet: gA", "usgs: uA", "emsc: eA"}
            << QStringList{"alert geonet:A", "also geonet:A usgs:A", "also geonet:A emsc:A"};
        QTest::newRow("push first") << SEED + QStringList{"push eA", "usgs: uA", "emsc: eA", "geonet: gA"}
                                    << QStringList{"alert emsc:A", "also emsc:A usgs:A"};
        QTest::newRow("two agencies") << SEED + QStringList{"usgs: uA", "emsc: eA"}
                                      << QStringList{"alert usgs:A", "also usgs:A emsc:A"};
        QTest::newRow("two quakes 95 s apart")
            << SEED + QStringList{"usgs: uA", "emsc: eA", "usgs: uA uB", "emsc: eA eB"}
            << QStringList{"alert usgs:A", "also usgs:A emsc:A", "alert usgs:B", "also usgs:B emsc:B"};
        QTest::newRow("two quakes in one answer")
            << SEED + QStringList{"emsc: eB eA", "usgs: uB uA"}
            << QStringList{"alert emsc:B", "alert emsc:A", "also emsc:B usgs:B", "also emsc:A usgs:A"};
        QTest::newRow("the setting off")
            << SEED + QStringList{"off", "geonet: gA", "usgs: uA", "emsc: eA", "push eA"}
            << QStringList{"alert geonet:A", "alert usgs:A", "alert emsc:A"};
        QTest::newRow("48 hours later a report alerts again")
            << SEED + QStringList{"usgs: uA", "later 49", "emsc: eA"}
            << QStringList{"alert usgs:A", "alert emsc:A"};
        // Only an alert holds back later reports: a quake known from the start is not one.
        QTest::newRow("a known quake reported later by another agency")
            << QStringList{"usgs: uK", "emsc:", "geonet:", "emsc: eK"} << QStringList{"alert emsc:K"};

        // Seeding, agency by agency.
        QTest::newRow("first cycle seeds across three arrivals")
            << QStringList{"usgs: u1", "emsc: e2", "geonet: g3", "usgs: u1 uA"}
            << QStringList{"alert usgs:A"};
        QTest::newRow("failed agency in the middle of a cycle")
            << SEED + QStringList{"usgs: uA", "emsc!", "geonet:", "emsc: eB"}
            << QStringList{"alert usgs:A", "alert emsc:B"};
        QTest::newRow("a failure before the first whole answer does not seed")
            << QStringList{"usgs! u1", "usgs: u1 u2", "usgs: u1 u2 uA"} << QStringList{"alert usgs:A"};

        // Found wrong in review: each of these alerted wrongly, or failed to alert, before.
        QTest::newRow("first quake after a quiet start")
            << SEED + QStringList{"usgs: uA"} << QStringList{"alert usgs:A"};
        QTest::newRow("pushed event after a quiet start")
            << SEED + QStringList{"push eA"} << QStringList{"alert emsc:A"};
        QTest::newRow("agencies that recover after an outage at start")
            << QStringList{"usgs: uK", "emsc!", "geonet!", "emsc: e1 e2 e3 e4 e5 e6", "geonet: g1 gK"}
            << QStringList{};
        QTest::newRow("an early push waits for the first answer")
            << QStringList{"push eA", "usgs:", "emsc:", "geonet:"} << QStringList{};
        QTest::newRow("lowering the threshold")
            << QStringList{"usgs: uK uL", "emsc:", "geonet:", "min 5.0", "usgs: uK uL", "emsc: eL"}
            << QStringList{};
        QTest::newRow("pushed create of an old event") << SEED + QStringList{"push eOLD"} << QStringList{};
        QTest::newRow("NaN magnitude") << SEED + QStringList{"push eNAN", "usgs: uNAN"} << QStringList{};

        // Found wrong in the third review.
        QTest::newRow("a revision is paired as revised")
            << SEED + QStringList{"push eA@6.3", "update eA@7.2", "usgs: uA@7.3"}
            << QStringList{"alert emsc:A", "also emsc:A usgs:A"};
        QTest::newRow("USGS renames a quake known at start")
            << QStringList{"usgs: uK", "emsc:", "geonet:", "usgs: uK=us"} << QStringList{};
        QTest::newRow("USGS renames an alerted quake, one alert per report")
            << SEED + QStringList{"off", "usgs: uA", "usgs: uA=us", "usgs: uA=us"}
            << QStringList{"alert usgs:A"};
        QTest::newRow("GeoNet's report hidden in a merge surfaces alone")
            << QStringList{"usgs: uK", "emsc:", "geonet:", "geonet: gK", "usgs:"} << QStringList{};
        QTest::newRow("a later report is paired with its best match")
            << QStringList{"min 4.5"} + SEED + QStringList{"push eQ", "usgs: uR", "usgs: uR uQ"}
            << QStringList{"alert emsc:Q", "alert usgs:R", "also emsc:Q usgs:Q"};
        QTest::newRow("lowered threshold, then a failed answer")
            << QStringList{"usgs: uK uL", "emsc:", "geonet:", "min 5.0", "emsc!", "emsc: eL"}
            << QStringList{};
        QTest::newRow("lowered threshold, then a failed answer that read L")
            << QStringList{"usgs: uK uL", "emsc:", "geonet:", "min 5.0", "emsc! eL", "emsc: eL"}
            << QStringList{};
        QTest::newRow("lowered threshold, then a push")
            << QStringList{"usgs: uK uL", "emsc:", "geonet:", "min 5.0", "push eL", "emsc: eL"}
            << QStringList{};
        QTest::newRow("a push waits for EMSC's first answer")
            << QStringList{"usgs:", "geonet:", "push eK", "emsc: eK"} << QStringList{};
        QTest::newRow("a push near home waits for EMSC's answer around home")
            << QStringList{"home", "usgs:", "geonet:", "emsc~", "push eS", "emsc: eS"} << QStringList{};
        QTest::newRow("an answer cut at its limit")
            << QStringList{"usgs:", "geonet:", "emsc= e1 e2", "emsc: e1 e2 e3", "emsc: e1 e2 e3 eA"}
            << QStringList{"alert emsc:A"};
        QTest::newRow("a report of a quake older than any window")
            << QStringList{"usgs: uK", "emsc:", "geonet:", "later 100", "usgs:", "geonet: gK"}
            << QStringList{};
        QTest::newRow("the clock set right after running far behind")
            << SEED + QStringList{"later -1000", "usgs: uA", "later 1000", "emsc: eA"}
            << QStringList{"alert usgs:A", "also usgs:A emsc:A"};
    }
    void alerts_by_arrival_order()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, handed_over);
        FakeHttpClient http;
        Monitor monitor(http);
        QCOMPARE(run_steps(monitor, steps), handed_over);
    }

    // The table shows the latest list of each agency; once a cycle's three answers are in, exactly
    // their merge.
    void shown_list_is_the_merge_of_the_latest_lists()
    {
        FakeHttpClient http;
        Monitor monitor(http);
        QSignalSpy shown(&monitor, &Monitor::list_changed);
        run_steps(monitor, {"usgs: uK", "emsc: e1", "geonet: g2"});
        QCOMPARE(event_ids(monitor.events()), (QStringList{"emsc:1", "geonet:2", "usgs:K"}));
        QCOMPARE(shown.count(), 3);
        QVERIFY(shown[0][2].toBool());                           // each first answer seeded its agency
        emit monitor._poller.answered(AgencyAnswers{}, MIN_MAG); // the first cycle ends

        // The next cycle: USGS has A; the others' lists are last cycle's until theirs arrive.
        run_steps(monitor, {"usgs: uA uK"});
        QCOMPARE(event_ids(monitor.events()), (QStringList{"usgs:A", "emsc:1", "geonet:2", "usgs:K"}));
        run_steps(monitor, {"emsc!", "geonet: gA g2"});
        const QuakeEventList events = monitor.events();
        QCOMPARE(event_ids(events), event_ids(merge_agency_lists({report("uA"), report("uK")}, {},
                                                                 {report("gA"), report("g2")})));
        QCOMPARE(event_ids(events), (QStringList{"usgs:A", "geonet:2", "usgs:K"}));
        QCOMPARE(events.first().source, QStringLiteral("GeoNet+USGS"));
        QVERIFY(!shown.last()[2].toBool());
    }

    // Raising the threshold hides what falls below it at once; an update that lowers a pushed event
    // below it takes the kept copy out of the list.
    void lists_follow_the_threshold()
    {
        FakeHttpClient http;
        Monitor monitor(http);
        run_steps(monitor, SEED + QStringList{"push eA", "usgs: u1 uK"});
        QCOMPARE(event_ids(monitor.events()), (QStringList{"emsc:A", "usgs:1", "usgs:K"}));
        monitor.take_push(PushMessage{PushAction::Update, report("eA-")});
        QCOMPARE(event_ids(monitor.events()), (QStringList{"usgs:1", "usgs:K"}));
        QVERIFY(monitor.pushed_pending().isEmpty());
        monitor.set_min_mag(6.5);
        run_steps(monitor, {"geonet:"});
        QCOMPARE(event_ids(monitor.events()), (QStringList{"usgs:1"}));
    }

    // A quake below the threshold is alerted once, as near home, when it may be felt there at the
    // chosen level; nothing without a home or with the rule off, and nothing for a far one.
    void alerts_quakes_that_may_be_felt_at_home_data()
    {
        QTest::addColumn<bool>("home");
        QTest::addColumn<FeelAlert>("rule");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("alerted");
        QTest::addColumn<QStringList>("shown");
        const FeelAlert on{};
        QTest::newRow("near, felt") << true << on << QStringList{"push eS", "push eS", "emsc:"}
                                    << QStringList{"emsc:S near home"} << QStringList{"emsc:S"};
        QTest::newRow("near, threshold quake keeps its kind")
            << true << on << QStringList{"push eA"} << QStringList{"emsc:A threshold"}
            << QStringList{"emsc:A"};
        QTest::newRow("far") << true << on << QStringList{"push eF"} << QStringList{} << QStringList{};
        QTest::newRow("level not reached") << true << FeelAlert{.enabled = true, .level = 6}
                                           << QStringList{"push eS"} << QStringList{} << QStringList{};
        QTest::newRow("rule off") << true << FeelAlert{.enabled = false, .level = 3} << QStringList{"push eS"}
                                  << QStringList{} << QStringList{};
        QTest::newRow("no home") << false << on << QStringList{"push eS"} << QStringList{} << QStringList{};
    }
    void alerts_quakes_that_may_be_felt_at_home()
    {
        QFETCH(bool, home);
        QFETCH(FeelAlert, rule);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, alerted);
        QFETCH(QStringList, shown);
        FakeHttpClient http;
        Monitor monitor(http);
        monitor.set_nearby_watch(
            home_watch(home ? std::optional<GeoPoint>(GeoPoint{45.18, 7.0}) : std::nullopt, rule));
        QStringList out;
        connect(&monitor, &Monitor::alerts_raised, this, [&](const QuakeAlertList& alerts) {
            for (const QuakeAlert& alert : alerts)
                out << alert.event.id + (alert.kind == AlertKind::NearHome ? " near home" : " threshold");
        });
        run_steps(monitor, SEED + steps);
        QCOMPARE(out, alerted);
        QCOMPARE(event_ids(monitor.events()), shown);
    }

    // With three places, each quake alerts once, named by the places whose rules it matched: felt
    // at Home and within Office's region, within the far Parents' region alone, or at the
    // threshold.
    void alerts_once_naming_the_places()
    {
        FakeHttpClient http;
        Monitor monitor(http);
        const PlaceList places{
            home_place(GeoPoint{45.18, 7.0}, FeelAlert{}),
            Place{.name = "Office",
                  .point = GeoPoint{45.07, 7.69},
                  .feel = FeelAlert{.enabled = false},
                  .region = RegionRule{.enabled = true, .min_mag = 4.0, .radius_km = 100.0}},
            Place{.name = "Parents",
                  .point = GeoPoint{44.8, 20.5},
                  .feel = FeelAlert{.enabled = false},
                  .region = RegionRule{.enabled = true, .min_mag = 4.0, .radius_km = 200.0}}};
        monitor.set_nearby_watch(NearbyWatch{places});
        QStringList out;
        connect(&monitor, &Monitor::alerts_raised, this, [&](const QuakeAlertList& alerts) {
            for (const QuakeAlert& alert : alerts)
                out << alert.event.id + (alert.kind == AlertKind::NearHome ? " near " : " threshold ") +
                           alert.places.join(", ");
        });
        run_steps(monitor, SEED + QStringList{"push eS", "push eS", "push eF", "push eA"});
        QCOMPARE(out, (QStringList{"emsc:S near Home, Office", "emsc:F near Parents", "emsc:A threshold "}));
    }

    // The small quakes around a new home, or those an answer around home could not bring, are old
    // news once they come: only a quake after them alerts.
    void quakes_felt_at_home_are_seeded_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("alerted");
        QTest::newRow("home from the start")
            << (QStringList{"home"} + SEED + QStringList{"usgs: uS"}) << QStringList{"alert usgs:S"};
        QTest::newRow("home set later")
            << (SEED + QStringList{"home", "usgs: uS", "usgs: uS uT"}) << QStringList{"alert usgs:T"};
        QTest::newRow("answer around home failed first")
            << QStringList{"home", "usgs:", "geonet:", "emsc~", "emsc: eS", "emsc: eS eT"}
            << QStringList{"alert emsc:T"};
        QTest::newRow("answer around home still out first")
            << QStringList{"home", "usgs:", "geonet:", "emsc?", "emsc: eS", "emsc: eS eT"}
            << QStringList{"alert emsc:T"};
        QTest::newRow("still out, a quake at the threshold alerts")
            << (QStringList{"home"} + SEED + QStringList{"emsc? eA"}) << QStringList{"alert emsc:A"};
        QTest::newRow("GeoNet's one answer")
            << (SEED + QStringList{"home", "geonet: gS", "geonet: gS gT"}) << QStringList{"alert geonet:T"};
    }
    void quakes_felt_at_home_are_seeded()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, alerted);
        FakeHttpClient http;
        Monitor monitor(http);
        QCOMPARE(run_steps(monitor, steps), alerted);
    }

    // After an alerted quake of M 5.5 or more, the small quakes in its zone that only the rule about
    // home would alert (S and T, level IV at home) are counted on it; those within 1.5 of its
    // magnitude or expected at V or more alert, and so does every quake at the threshold.
    void aftershocks_by_arrival_order_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("handed_over");
        const QStringList home = QStringList{"home"} + SEED;
        QTest::newRow("counted, not alerted")
            << home + QStringList{"usgs: uMS", "usgs: uMS uS", "usgs: uMS uS uT"}
            << QStringList{"alert usgs:MS", "counted usgs:MS usgs:S", "counted usgs:MS usgs:T"};
        QTest::newRow("1.5 below the mainshock alerts")
            << home + QStringList{"usgs: uMS@6.2", "usgs: uMS@6.2 uS@4.7"}
            << QStringList{"alert usgs:MS", "alert usgs:S"};
        QTest::newRow("1.6 below is counted") << home + QStringList{"usgs: uMS@6.2", "usgs: uMS@6.2 uS@4.6"}
                                              << QStringList{"alert usgs:MS", "counted usgs:MS usgs:S"};
        QTest::newRow("level V at home alerts") << home + QStringList{"usgs: uMS", "usgs: uMS uT@4.4"}
                                                << QStringList{"alert usgs:MS", "alert usgs:T"};
        QTest::newRow("at the threshold, alerted as always")
            << QStringList{"min 4.0"} + home + QStringList{"usgs: uMS", "usgs: uMS uS"}
            << QStringList{"alert usgs:MS", "alert usgs:S"};
        QTest::newRow("reported before its mainshock")
            << home + QStringList{"usgs: uS", "usgs: uS uMS", "usgs: uS uMS uT"}
            << QStringList{"alert usgs:S", "alert usgs:MS", "counted usgs:MS usgs:T"};
        QTest::newRow("another agency's report of a counted aftershock")
            << home + QStringList{"usgs: uMS", "usgs: uMS uS", "emsc: eMS eS"}
            << QStringList{"alert usgs:MS", "counted usgs:MS usgs:S", "also usgs:MS emsc:MS"};
        QTest::newRow("pushed") << home + QStringList{"usgs: uMS", "emsc: eMS", "push eS"}
                                << QStringList{"alert usgs:MS", "also usgs:MS emsc:MS",
                                               "counted usgs:MS emsc:S"};
        QTest::newRow("one alert per report opens one zone")
            << home + QStringList{"off", "usgs: uMS", "emsc: eMS", "usgs: uMS uS"}
            << QStringList{"alert usgs:MS", "alert emsc:MS", "counted usgs:MS usgs:S"};
        QTest::newRow("a mainshock far away")
            << home + QStringList{"usgs: uA", "usgs: uA uS"} << QStringList{"alert usgs:A", "alert usgs:S"};
        QTest::newRow("quiet aftershocks off") << home + QStringList{"loud", "usgs: uMS", "usgs: uMS uS"}
                                               << QStringList{"alert usgs:MS", "alert usgs:S"};
    }
    void aftershocks_by_arrival_order()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, handed_over);
        FakeHttpClient http;
        Monitor monitor(http);
        QCOMPARE(run_steps(monitor, steps), handed_over);
        // Counted aftershocks stay listed.
        const QList<AftershockTally>& tallies = monitor.rules().aftershock_tallies();
        for (const AftershockTally& tally : tallies) {
            for (const QuakeEvent& aftershock : tally.aftershocks)
                QVERIFY(event_ids(monitor.events()).contains(aftershock.id));
        }
    }

    // The health of the requests around home shows only while they are asked.
    void health_of_the_requests_around_home()
    {
        FakeHttpClient http;
        Monitor monitor(http);
        QVERIFY(!monitor.nearby_health(Agency::Usgs));
        run_steps(monitor, {"home", "usgs~", "emsc: eS"});
        QVERIFY(monitor.nearby_health(Agency::Usgs) && monitor.nearby_health(Agency::Usgs)->outage());
        QCOMPARE(monitor.nearby_health(Agency::Usgs)->last_error, QStringLiteral("timed out"));
        QVERIFY(!monitor.nearby_health(Agency::GeoNet));
        monitor.set_nearby_watch(NearbyWatch{});
        QVERIFY(!monitor.nearby_health(Agency::Emsc));
    }

    // A month of quakes at fifty a day: every one is alerted once, and the identifiers kept are those
    // of the last few days, not of the whole month.
    void seen_identifiers_are_forgotten_when_old_and_unlisted()
    {
        FakeHttpClient http;
        Monitor monitor(http);
        UtcMicros now = NOW;
        monitor.set_clock([&now] { return now; });
        int alerts = 0;
        connect(&monitor, &Monitor::alerts_raised, this,
                [&](const QuakeAlertList& alerts_raised) { alerts += int(alerts_raised.size()); });
        const auto quake_at = [](int n) {
            QuakeEvent e;
            e.id = QStringLiteral("usgs:q%1").arg(n);
            e.source = QStringLiteral("USGS");
            e.mag = 6.5;
            e.time_dt = NOW + n * 30 * MINUTE;
            e.time_ms = *e.time_dt / 1000;
            // Half an hour apart: never two reports of one quake.
            e.lat = FeedNumber{10.0};
            e.lon = FeedNumber{20.0};
            return e;
        };
        const int hours = 30 * 24;
        for (int hour = 0; hour <= hours; ++hour) {
            now = NOW + hour * HOUR;
            // USGS's day: the quakes of the last 24 hours, two an hour.
            QuakeEventList day;
            for (int n = 2 * hour; n > 2 * hour - 48; --n)
                day.append(quake_at(n));
            for (const Agency agency : AGENCIES)
                monitor.take_answer(agency, agency == Agency::Usgs ? day : QuakeEventList{},
                                    AgencyOutcome{.ok = true, .error = {}, .at = now, .cut_before = {}},
                                    MIN_MAG);
        }
        QCOMPARE(alerts, 2 * hours);
        // The listed day plus the three days of the window.
        QVERIFY2(monitor.rules().seen_ids().size() <= 48 + 2 * 72 + 2,
                 qPrintable(QString::number(monitor.rules().seen_ids().size())));
        monitor.set_clock(&current_utc_micros);
    }

    // The healthy agencies' events are alerted while a hung one still holds its cycle open.
    void a_hung_agency_holds_back_nobody()
    {
        FakeHttpClient http;
        http.set_answer(USGS_FEED_45_DAY, FakeHttpClient::ok("{\"features\": []}"));
        http.set_prefix_answer(EMSC_FDSN, FakeHttpClient::ok("{\"features\": []}"));
        http.set_prefix_answer(GEONET_QUAKE, FakeHttpClient::ok("{\"features\": []}"));
        Monitor monitor(http);
        monitor.set_realtime_stream(false);
        QSignalSpy finished(&monitor, &Monitor::cycle_finished);
        QSignalSpy alerted(&monitor, &Monitor::alerts_raised);
        monitor.start();
        QTRY_COMPARE(finished.count(), 1);

        const QByteArray time = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate).toUtf8();
        http.clear();
        http.set_answer(USGS_FEED_45_DAY, FakeHttpClient::ok("{\"features\": []}"));
        http.set_prefix_answer(
            EMSC_FDSN, FakeHttpClient::ok("{\"features\": [" + test::emsc_feature("NEW", 6.5, time) + "]}"));
        http.set_prefix_answer(GEONET_QUAKE, FakeHttpClient::hanging());
        monitor.poll();
        QTRY_COMPARE(alerted.count(), 1);
        QCOMPARE(alerted[0][0].value<QuakeAlertList>().first().event.id, QStringLiteral("emsc:NEW"));
        QVERIFY(monitor.busy());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(monitor.health(Agency::Emsc).ok, true);
        monitor.stop();
    }

    // An agency whose answers state their freshness is asked again just after its copy expires, on
    // its own and not on the interval; the others, which state nothing, wait for the interval. A
    // failed request puts the agency back on the interval.
    void an_agency_is_asked_when_its_copy_expires()
    {
        FakeHttpClient http;
        FakeHttpClient::Answer usgs = FakeHttpClient::ok("{\"features\": []}");
        usgs.headers += {{"Cache-Control", "public, max-age=60"}, {"Age", "59"}};
        http.set_answer(USGS_FEED_45_DAY, usgs);
        http.set_prefix_answer(EMSC_FDSN, FakeHttpClient::ok("{\"features\": []}"));
        http.set_prefix_answer(GEONET_QUAKE, FakeHttpClient::ok("{\"features\": []}"));
        Monitor monitor(http);
        monitor.set_realtime_stream(false);
        monitor.set_poll_interval_ms(30'000);
        QSignalSpy finished(&monitor, &Monitor::cycle_finished);
        monitor.start();
        QTRY_COMPARE(finished.count(), 1);
        // One second left of the copy, and the margin.
        const std::optional<qint64> next = monitor.next_request_in_ms(Agency::Usgs);
        QVERIFY(next && *next > 0 && *next <= 2000);
        QVERIFY(!monitor.next_request_in_ms(Agency::Emsc) && !monitor.next_request_in_ms(Agency::GeoNet));
        const auto asked = [&http](const QByteArray& prefix) {
            const QList<QByteArray> urls = http.requested_urls();
            return std::count_if(urls.begin(), urls.end(),
                                 [&](const QByteArray& u) { return u.startsWith(prefix); });
        };
        QTRY_COMPARE(asked(USGS_FEED_45_DAY), 2);
        QCOMPARE(asked(EMSC_FDSN), 1);
        QCOMPARE(asked(GEONET_QUAKE), 1);
        QCOMPARE(finished.count(), 1);

        // The interval asks only the agencies that are not on their copies' beat.
        monitor.poll_on_interval();
        QTRY_COMPARE(asked(GEONET_QUAKE), 2);
        QCOMPARE(asked(EMSC_FDSN), 2);
        QCOMPARE(asked(USGS_FEED_45_DAY), 2);

        // A failure: back on the interval, and the interval is a whole cycle again.
        http.set_answer(USGS_FEED_45_DAY, FakeHttpClient::status(503));
        QTRY_COMPARE(asked(USGS_FEED_45_DAY), 3);
        QTRY_VERIFY(!monitor.busy());
        QVERIFY(!monitor.next_request_in_ms(Agency::Usgs));
        monitor.poll_on_interval();
        QTRY_COMPARE(finished.count(), 2);
        monitor.stop();
    }

    // Through the real poller and HTTP client: USGS drips its answer until its time-out, while EMSC's
    // new event is alerted as soon as EMSC has answered.
    void dripping_agency_end_to_end()
    {
        LoopbackServer server;
        const QByteArray empty = "{\"features\": []}";
        server.route(test::path_of(USGS_FEED_45_DAY), LoopbackServer::drip(100, 100));
        server.route(test::path_of(EMSC_FDSN), LoopbackServer::answer(200, "application/json", empty));
        server.route(test::path_of(GEONET_QUAKE), LoopbackServer::answer(200, "application/json", empty));
        test::LoopbackAgencies http(server.base());
        Monitor monitor(http);
        monitor.set_realtime_stream(false);
        QSignalSpy finished(&monitor, &Monitor::cycle_finished);
        QSignalSpy alerted(&monitor, &Monitor::alerts_raised);
        monitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(!monitor.rules().seeded(Agency::Usgs));
        QVERIFY(monitor.rules().seeded(Agency::Emsc));

        const QByteArray time = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate).toUtf8();
        server.route(
            test::path_of(EMSC_FDSN),
            LoopbackServer::answer(200, "application/json",
                                   "{\"features\": [" + test::emsc_feature("NEW", 6.5, time) + "]}"));
        QElapsedTimer timer;
        timer.start();
        monitor.poll();
        QTRY_COMPARE_WITH_TIMEOUT(alerted.count(), 1, 10000);
        const qint64 alerted_after = timer.elapsed();
        QCOMPARE(finished.count(), 1);
        QVERIFY2(alerted_after < USGS_TIMEOUT_MS / test::LOOPBACK_TIME_SCALE,
                 qPrintable(QString::number(alerted_after)));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
        QCOMPARE(monitor.health(Agency::Usgs).last_error, QStringLiteral("timed out"));
    }
};

} // namespace varnholt

QTEST_GUILESS_MAIN(varnholt::TestMonitor)
#include "test_monitor.moc"
