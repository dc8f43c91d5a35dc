#include "fake_http_client.h"
#include "sources/answer_cache.h"
#include "sources/tsunami/tsunami_feeds.h"
#include "sources/tsunami/tsunami_watch.h"

#include <QSignalSpy>
#include <QtTest>

using namespace varnholt;
using test::FakeHttpClient;

namespace {

const QByteArray NTWC_ATOM = test::read_test_data("tsunami_ntwc_atom_2026-11-23_vanuatu_sentryatlas.xml");
const QByteArray NTWC_CAP = test::read_test_data("tsunami_ntwc_cap_2026-11-23_vanuatu_sentryatlas.xml");
const QByteArray NTWC_CAP_URL = "https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/PAAQCAP.xml";
const QByteArray LAST_MODIFIED = "Mon, 23 Nov 2026 02:49:30 GMT";

// The feed as the server sends it: the recorded document with the Last-Modified it is reported
// to send (and no ETag).
FakeHttpClient::Answer feed_answer()
{
    FakeHttpClient::Answer answer = FakeHttpClient::ok(NTWC_ATOM, "application/xml");
    answer.headers.append({"Last-Modified", LAST_MODIFIED});
    return answer;
}

FakeHttpClient::Answer answer_named(const QString& name)
{
    if (name == QLatin1String("feed"))
        return feed_answer();
    if (name == QLatin1String("304"))
        return FakeHttpClient::status(304);
    if (name == QLatin1String("503"))
        return FakeHttpClient::status(503, "busy");
    if (name == QLatin1String("cut"))
        return FakeHttpClient::ok(NTWC_ATOM.left(NTWC_ATOM.size() / 2), "application/xml");
    if (name == QLatin1String("cap"))
        return FakeHttpClient::ok(NTWC_CAP, "application/xml");
    if (name == QLatin1String("cap cut"))
        return FakeHttpClient::ok(NTWC_CAP.left(NTWC_CAP.size() - 20), "application/xml");
    return FakeHttpClient::failure(QStringLiteral("Connection refused"));
}

} // namespace

class TestTsunamiWatch : public QObject
{
    Q_OBJECT

private slots:
    // A tick of the minute's timer that comes a little early still polls; a second poll soon after
    // the first does not.
    void poll_due_data()
    {
        QTest::addColumn<qint64>("since_last_ms");
        QTest::addColumn<bool>("due");
        QTest::newRow("just started") << qint64(0) << false;
        QTest::newRow("half a minute") << qint64(30'000) << false;
        QTest::newRow("a coarse tick 5 % early") << qint64(57'000) << true;
        QTest::newRow("on time") << qint64(60'000) << true;
        QTest::newRow("late") << qint64(90'000) << true;
    }
    void poll_due()
    {
        QFETCH(qint64, since_last_ms);
        QFETCH(bool, due);
        QCOMPARE(tsunami_poll_due(since_last_ms, TSUNAMI_POLL_INTERVAL_MS), due);
    }

    // Each step: "feed answer/CAP answer => outcome|messages|CAP asked|completed now".
    // A 304 re-reads the kept feed; a CAP read whole is not asked again; only whole documents
    // count.
    void feed_sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("read, then not modified")
            << QStringList{"feed/cap => ok|1|cap|complete", "304/cap => ok|1|-|-", "304/cap => ok|1|-|-"};
        QTest::newRow("CAP failing, then read")
            << QStringList{"feed/fail => ok|1|cap|-", "304/cap cut => ok|1|cap|-",
                           "304/cap => ok|1|cap|complete", "304/cap => ok|1|-|-"};
        QTest::newRow("feed failing")
            << QStringList{"fail/cap => connection refused|0|-|-", "503/cap => HTTP 503|0|-|-",
                           "feed/cap => ok|1|cap|complete"};
        QTest::newRow("feed cut short") << QStringList{"cut/cap => unexpected answer|0|-|-"};
        QTest::newRow("304 with nothing kept") << QStringList{"304/cap => HTTP 304|0|-|-"};
    }
    void feed_sequences()
    {
        QFETCH(QStringList, steps);
        FakeHttpClient http;
        AnswerCache cache;
        QSet<QString> completed;
        for (const QString& step : steps) {
            const QStringList sides = step.split(QStringLiteral(" => "));
            const QStringList answers = sides[0].split(QLatin1Char('/'));
            const QStringList expected = sides[1].split(QLatin1Char('|'));
            http.clear();
            http.set_answer(NTWC_ATOM_URL, answer_named(answers[0]));
            http.set_answer(NTWC_CAP_URL, answer_named(answers[1]));
            AgencyOutcome outcome;
            const QList<TsunamiMessage> messages =
                fetch_tsunami_feed(http, NTWC_ATOM_URL, &cache, completed, {},
                                   QDeadlineTimer(TSUNAMI_FEED_DEADLINE_MS), &outcome);
            const QString words = outcome.ok ? QStringLiteral("ok") : outcome.error;
            QCOMPARE(words, expected[0]);
            QCOMPARE(QString::number(messages.size()), expected[1]);
            const bool cap_asked = http.tsunami_requested_urls().contains(NTWC_CAP_URL);
            QCOMPARE(cap_asked, expected[2] == QLatin1String("cap"));
            const bool now_complete = !messages.isEmpty() && messages[0].msg_type == TsunamiMsgType::Alert &&
                                      !completed.contains(tsunami_message_key(messages[0]));
            QCOMPARE(now_complete, expected[3] == QLatin1String("complete"));
            for (const TsunamiMessage& m : messages) {
                if (m.msg_type != TsunamiMsgType::Unknown)
                    completed.insert(tsunami_message_key(m));
            }
            // Validators only once a whole feed with them is kept; If-Modified-Since, never an ETag.
            const auto headers = http.requested_headers();
            if (!headers.isEmpty()) {
                QCOMPARE(headers.first().first, QByteArray(NTWC_ATOM_URL));
                QCOMPARE(headers.first().second, (HttpHeaders{{"If-Modified-Since", LAST_MODIFIED}}));
            }
        }
    }

    // The watch asks both feeds on its threads and hands them over together: the failure of one
    // is named with its centre, and the other's message comes through completed.
    void polls_both_feeds_together()
    {
        FakeHttpClient http;
        http.set_answer(NTWC_ATOM_URL, feed_answer());
        http.set_answer(NTWC_CAP_URL, FakeHttpClient::ok(NTWC_CAP));
        http.set_answer(PTWC_ATOM_URL, FakeHttpClient::status(503, "busy"));
        TsunamiWatch watch(http);
        QSignalSpy answered(&watch, &TsunamiWatch::answered);
        watch.start();
        QVERIFY(watch.busy());
        QTRY_COMPARE(answered.count(), 1);
        const auto answer = answered.first().first().value<TsunamiAnswer>();
        QVERIFY(!answer.outcome.ok);
        QCOMPARE(answer.outcome.error, QStringLiteral("PTWC: HTTP 503"));
        QCOMPARE(answer.messages.size(), 1);
        QCOMPARE(answer.messages[0].msg_type, TsunamiMsgType::Alert);

        // At most once a minute, however often it is asked.
        watch.poll();
        QVERIFY(!watch.busy());
        QCOMPARE(http.tsunami_requested_urls().size(), 3);

        // Polled again: the CAP read whole is not asked for again.
        watch.stop();
        watch.set_poll_interval_ms(0);
        watch.poll();
        QTRY_COMPARE(answered.count(), 2);
        QCOMPARE(http.tsunami_requested_urls().size(), 5);
        QCOMPARE(http.tsunami_requested_urls().count(NTWC_CAP_URL), 1);
    }

    // Stopped while a feed hangs: the request is aborted and nothing is handed over.
    void stop_abandons_the_poll()
    {
        FakeHttpClient http;
        http.set_answer(NTWC_ATOM_URL, FakeHttpClient::hanging());
        http.set_answer(PTWC_ATOM_URL, FakeHttpClient::hanging());
        auto watch = std::make_unique<TsunamiWatch>(http);
        QSignalSpy answered(watch.get(), &TsunamiWatch::answered);
        watch->start();
        QTRY_COMPARE(http.tsunami_requested_urls().size(), 2);
        watch->stop();
        QVERIFY(!watch->busy());
        QVERIFY(!watch->running());
        QElapsedTimer ended;
        ended.start();
        watch.reset();
        QVERIFY(ended.elapsed() < 1000);
        QTest::qWait(50);
        QCOMPARE(answered.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTsunamiWatch)
#include "test_tsunami_watch.moc"
