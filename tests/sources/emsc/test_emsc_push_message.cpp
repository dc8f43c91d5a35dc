#include "catalogue/event_helpers.h"
#include "fake_http_client.h"
#include "platform/json_reader.h"
#include "push_server.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/emsc/emsc_push_message.h"
#include "sources/emsc/pushed_events.h"

#include <QtTest>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using namespace varnholt;
using varnholt::test::emsc_feature;
using varnholt::test::push_message;
using varnholt::test::read_test_data;

namespace {

const QString EMSC_FIXTURE = QStringLiteral("emsc_fdsnws_json_albania_greece_2026-10-14_protestat.json");

// Every field of an event in one text, so that two events compare in one go.
QString fields(const QuakeEvent& e)
{
    const auto number = [](const std::optional<FeedNumber>& n) {
        return n ? feed_number_text(*n) : QStringLiteral("absent");
    };
    return QStringList{e.id,
                       e.raw_id,
                       e.source,
                       QString::number(e.mag, 'g', 17),
                       e.place,
                       e.time_ms ? QString::number(*e.time_ms) : QStringLiteral("absent"),
                       e.time_dt ? QString::number(*e.time_dt) : QStringLiteral("absent"),
                       number(e.lat),
                       number(e.lon),
                       number(e.depth_km),
                       e.url,
                       QString::number(e.tsunami),
                       e.magType}
        .join(QLatin1Char('|'));
}

QuakeEvent make_event(const QString& id, double mag, UtcMicros time)
{
    QuakeEvent e;
    e.id = id;
    e.raw_id = id.mid(5);
    e.source = QStringLiteral("EMSC");
    e.mag = mag;
    e.time_dt = time;
    e.time_ms = time / 1000;
    return e;
}

QStringList ids(const QuakeEventList& events)
{
    QStringList out;
    for (const auto& e : events)
        out << e.id + QLatin1Char('@') + QString::number(e.mag);
    return out;
}

const UtcMicros HOUR = 3600LL * 1'000'000;
const UtcMicros NOW = 1'800'000'000LL * 1'000'000;

} // namespace

class TestEmscPushMessage : public QObject
{
    Q_OBJECT

private slots:
    // Every feature of a real EMSC answer, sent as a message, gives the event the poll gives.
    void message_gives_the_polled_event()
    {
        const QByteArray body = read_test_data(EMSC_FIXTURE);
        QuakeEventList polled;
        QVERIFY(parse_emsc_answer(body, 0.0, polled));
        rapidjson::Document doc;
        QVERIFY(parse_json(body, doc));
        const auto& features = json_member(doc, "features")->GetArray();
        QCOMPARE(qsizetype(features.Size()), polled.size());
        for (rapidjson::SizeType i = 0; i < features.Size(); ++i) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            features[i].Accept(writer);
            const QByteArray feature(buffer.GetString(), qsizetype(buffer.GetSize()));
            const PushMessage created = parse_push_message(push_message("create", feature));
            QCOMPARE(created.action, PushAction::Create);
            QCOMPARE(fields(created.event), fields(polled[qsizetype(i)]));
            QCOMPARE(parse_push_message(push_message("update", feature)).action, PushAction::Update);
        }
    }

    void skipped_data()
    {
        QTest::addColumn<QByteArray>("message");
        const QByteArray good = emsc_feature("20261214_0000001", 6.5, "2026-12-14T10:00:00.1Z");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("hello {");
        QTest::newRow("truncated") << push_message("create", good).chopped(3);
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("no action") << QByteArray("{\"data\": " + good + "}");
        QTest::newRow("other action") << push_message("delete", good);
        QTest::newRow("action not text") << QByteArray("{\"action\": 1, \"data\": " + good + "}");
        QTest::newRow("no data") << QByteArray("{\"action\": \"create\"}");
        QTest::newRow("data not an object") << push_message("create", "[" + good + "]");
        QTest::newRow("no magnitude") << push_message("create", "{\"properties\": {\"unid\": \"X\"}}");
        QTest::newRow("magnitude NaN") << push_message("create", "{\"properties\": {\"mag\": NaN}}");
        QTest::newRow("magnitude infinite")
            << push_message("create", "{\"properties\": {\"mag\": Infinity}}");
        QTest::newRow("magnitude not a number")
            << push_message("create", "{\"properties\": {\"mag\": \"strong\"}}");
        QTest::newRow("properties not an object") << push_message("create", "{\"properties\": 5}");
        QTest::newRow("coordinates not a list")
            << push_message("create", "{\"properties\": {\"mag\": 7}, \"geometry\": {\"coordinates\": 1}}");
        QByteArray huge = push_message("create", good);
        huge.insert(huge.size() - 1, ", \"padding\": \"" + QByteArray(PUSH_MESSAGE_MAX_BYTES, 'x') + "\"");
        QTest::newRow("over the size cap") << huge;
    }
    void skipped()
    {
        QFETCH(QByteArray, message);
        QCOMPARE(parse_push_message(message).action, PushAction::Skip);
    }

    // Any magnitude is read: the receiver applies its threshold.
    void weak_event_is_read()
    {
        const PushMessage m =
            parse_push_message(push_message("create", emsc_feature("U1", 2.1, "2026-12-14T10:00:00Z")));
        QCOMPARE(m.action, PushAction::Create);
        QCOMPARE(m.event.id, QStringLiteral("emsc:U1"));
        QCOMPARE(m.event.mag, 2.1);
    }

    void merge_data()
    {
        QTest::addColumn<QuakeEventList>("answer");
        QTest::addColumn<QuakeEventList>("pending");
        QTest::addColumn<QStringList>("merged");
        QTest::addColumn<QStringList>("kept");
        const QuakeEvent a = make_event("emsc:A", 6.5, NOW - 1 * HOUR);
        const QuakeEvent b = make_event("emsc:B", 6.6, NOW - 3 * HOUR);
        QuakeEvent b_pushed = b;
        b_pushed.mag = 6.9;
        const QuakeEvent fresh = make_event("emsc:P", 7.0, NOW - 2 * HOUR);
        const QuakeEvent newest = make_event("emsc:N", 6.3, NOW);
        QTest::newRow("answer without the pushed event")
            << QuakeEventList{a, b} << QuakeEventList{fresh}
            << QStringList{"emsc:A@6.5", "emsc:P@7", "emsc:B@6.6"} << QStringList{"emsc:P@7"};
        QTest::newRow("answer's copy wins and the pushed one expires")
            << QuakeEventList{a, b} << QuakeEventList{b_pushed} << QStringList{"emsc:A@6.5", "emsc:B@6.6"}
            << QStringList{};
        QTest::newRow("failed answer keeps everything pushed")
            << QuakeEventList{} << QuakeEventList{newest, fresh} << QStringList{"emsc:N@6.3", "emsc:P@7"}
            << QStringList{"emsc:N@6.3", "emsc:P@7"};
        QTest::newRow("newest goes first")
            << QuakeEventList{a} << QuakeEventList{newest} << QStringList{"emsc:N@6.3", "emsc:A@6.5"}
            << QStringList{"emsc:N@6.3"};
        QTest::newRow("older than the query window")
            << QuakeEventList{a} << QuakeEventList{make_event("emsc:O", 7.1, NOW - 31 * HOUR)}
            << QStringList{"emsc:A@6.5"} << QStringList{};
        QTest::newRow("just inside the window")
            << QuakeEventList{} << QuakeEventList{make_event("emsc:W", 7.1, NOW - 30 * HOUR)}
            << QStringList{"emsc:W@7.1"} << QStringList{"emsc:W@7.1"};
        QTest::newRow("below the threshold")
            << QuakeEventList{a} << QuakeEventList{make_event("emsc:S", 6.1, NOW)}
            << QStringList{"emsc:A@6.5"} << QStringList{};
    }
    void merge()
    {
        QFETCH(QuakeEventList, answer);
        QFETCH(QuakeEventList, pending);
        QFETCH(QStringList, merged);
        QFETCH(QStringList, kept);
        QCOMPARE(ids(merge_pushed_events(answer, pending, 6.2, NOW)), merged);
        QCOMPARE(ids(pending), kept);
    }

    void keep_replaces_by_id()
    {
        QuakeEventList pending;
        keep_pushed_event(pending, make_event("emsc:A", 6.5, NOW));
        keep_pushed_event(pending, make_event("emsc:B", 6.6, NOW));
        keep_pushed_event(pending, make_event("emsc:A", 6.8, NOW));
        QCOMPARE(ids(pending), (QStringList{"emsc:A@6.8", "emsc:B@6.6"}));
    }
};

QTEST_GUILESS_MAIN(TestEmscPushMessage)
#include "test_emsc_push_message.moc"
