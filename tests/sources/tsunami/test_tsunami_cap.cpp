#include "catalogue/event_helpers.h"
#include "fake_http_client.h"
#include "fixture_edits.h"
#include "sources/tsunami/tsunami_atom.h"
#include "sources/tsunami/tsunami_cap.h"

#include <QtTest>

using namespace varnholt;

using varnholt::test::at;
using varnholt::test::replaced;

namespace {

const QString NTWC_ATOM = QStringLiteral("tsunami_ntwc_atom_2026-11-23_vanuatu_sentryatlas.xml");
const QString NTWC_CAP = QStringLiteral("tsunami_ntwc_cap_2026-11-23_vanuatu_sentryatlas.xml");
const QString PTWC_CAP = QStringLiteral("tsunami_ptwc_cap_2026-11-23_vanuatu_sentryatlas.xml");
const QString NTWC_CAP_2022 = QStringLiteral("tsunami_ntwc_cap_2022-06-05_haida_gwaii_tsunami-events.xml");
const QString PTWC_CAP_URL =
    QStringLiteral("https://www.tsunami.gov/events/PHEB/2026/11/23/26327000/1/WEGM42/PHEBCAP.xml");

TsunamiMessage ntwc_entry()
{
    return parse_tsunami_atom(test::read_test_data(NTWC_ATOM)).messages.first();
}

// No recorded cancellation was found: NTWC's recorded alert sent again as the cancellation of a
// warning, its second message, naming the first as CAP does (sender,identifier,sent).
QByteArray synthetic_cancellation()
{
    return replaced(
        test::read_test_data(NTWC_CAP),
        {{"<identifier>PAAQ-1-toxos9</identifier>", "<identifier>PAAQ-2-toxos9</identifier>"},
         {"<msgType>Alert</msgType>", "<msgType>Cancel</msgType>"},
         {"<scope>Public</scope>",
          "<scope>Public</scope>\n  <references>ntwc@noaa.gov,PAAQ-1-toxos9,2026-11-23T02:49:25-00:00\n"
          "   ntwc@noaa.gov,PAAQ-1-other,2026-11-23T02:49:25-00:00 broken</references>"},
         {"<event>Tsunami Information</event>", "<event>Tsunami Warning</event>"},
         {"toxos9/1/WEAK53/WEAK53.txt</web>", "toxos9/2/WEAK51/WEAK51.txt</web>"}});
}

} // namespace

Q_DECLARE_METATYPE(std::optional<double>)

class TestTsunamiCap : public QObject
{
    Q_OBJECT

private slots:
    void reads_alerts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("system_category");
        QTest::addColumn<qint64>("expires");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("location");
        QTest::addColumn<std::optional<double>>("magnitude");
        QTest::addColumn<std::optional<double>>("lat");
        QTest::addColumn<std::optional<double>>("lon");
        QTest::addColumn<qint64>("origin");
        QTest::newRow("NTWC 2026")
            << NTWC_CAP << "PAAQ-1-toxos9" << qint64(at("2026-11-23T02:49:25Z")) << "NTWC"
            << "Tsunami Information"
            << "" << qint64(at("2026-11-23T03:49:25Z"))
            << "http://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/WEAK53.txt"
            << "in the Vanuatu Islands region" << std::optional(6.5) << std::optional(-13.5)
            << std::optional(172.3) << qint64(at("2026-11-23T02:41:00Z"));
        QTest::newRow("PTWC 2026")
            << PTWC_CAP << "PHEB-1-26327000" << qint64(at("2026-11-23T02:49:16Z")) << "PTWC"
            << "Tsunami Information"
            << "" << qint64(at("2026-11-23T03:49:16Z"))
            << "http://www.tsunami.gov/events/PHEB/2026/11/23/26327000/1/WEGM42/WEGM42.txt"
            << "VANUATU REGION" << std::optional(6.5) << std::optional(-13.546) << std::optional(172.279)
            << qint64(at("2026-11-23T02:40:57Z"));
        QTest::newRow("NTWC 2022, eventCode")
            << NTWC_CAP_2022 << "PAAQ-1-rcz9ap" << qint64(at("2022-06-05T00:05:50Z")) << "NTWC"
            << "Tsunami Information"
            << "Information" << qint64(at("2022-06-05T01:05:50Z"))
            << "http://ntwc.arh.noaa.gov/events/PAAQ/2022/06/04/rcz9ap/1/WEAK53/WEAK53.txt"
            << "100 miles SE of Sandspit, Haida Gwaii" << std::optional(5.6) << std::optional(51.885)
            << std::optional(-131.076) << qint64(at("2022-06-04T23:59:13Z"));
    }
    void reads_alerts()
    {
        QFETCH(QString, file);
        const std::optional<CapAlert> alert = parse_cap_alert(test::read_test_data(file));
        QVERIFY(alert);
        QTEST(alert->identifier, "identifier");
        QCOMPARE(alert->sender, QStringLiteral("ntwc@noaa.gov"));
        QTEST(qint64(alert->sent.value_or(0)), "sent");
        QCOMPARE(alert->status, QStringLiteral("Actual"));
        QCOMPARE(alert->msg_type, TsunamiMsgType::Alert);
        QTEST(alert->source, "source");
        QVERIFY(alert->references.isEmpty());
        QTEST(alert->event, "event");
        QTEST(alert->system_category, "system_category");
        QTEST(qint64(alert->expires.value_or(0)), "expires");
        QTEST(alert->web, "web");
        QTEST(alert->location_name, "location");
        QTEST(alert->magnitude, "magnitude");
        QTEST(alert->lat, "lat");
        QTEST(alert->lon, "lon");
        QTEST(qint64(alert->origin_time.value_or(0)), "origin");
    }

    void refuses_documents_data()
    {
        QTest::addColumn<QByteArray>("document");
        const QByteArray real = test::read_test_data(NTWC_CAP);
        QTest::newRow("cut short") << real.left(real.size() - 20);
        QTest::newRow("Atom feed") << test::read_test_data(NTWC_ATOM);
        QTest::newRow("CAP 1.1") << replaced(real, {{"emergency:cap:1.2", "emergency:cap:1.1"}});
        QTest::newRow("no identifier") << replaced(real, {{"<identifier>PAAQ-1-toxos9</identifier>", ""}});
    }
    void refuses_documents()
    {
        QFETCH(QByteArray, document);
        QVERIFY(!parse_cap_alert(document));
    }

    void completes_the_entry()
    {
        TsunamiMessage m = ntwc_entry();
        const TsunamiMessage entry = m;
        QVERIFY(merge_cap_alert(m, *parse_cap_alert(test::read_test_data(NTWC_CAP))));
        QCOMPARE(m.msg_type, TsunamiMsgType::Alert);
        QCOMPARE(m.expires, std::optional(at("2026-11-23T03:49:25Z")));
        QCOMPARE(m.category, TsunamiCategory::Information);
        QVERIFY(m.actual);
        // What the entry had stays the entry's: its https bulletin, its place.
        QCOMPARE(m.bulletin_url, entry.bulletin_url);
        QCOMPARE(m.place, entry.place);
        QCOMPARE(m.issue_time, entry.issue_time);
    }

    void another_message_is_not_merged()
    {
        TsunamiMessage m = ntwc_entry();
        const TsunamiMessage entry = m;
        QVERIFY(!merge_cap_alert(m, *parse_cap_alert(test::read_test_data(PTWC_CAP))));
        QVERIFY(!merge_cap_alert(m, *parse_cap_alert(synthetic_cancellation())));
        QCOMPARE(m, entry);
    }

    void message_from_the_alert_alone()
    {
        const std::optional<TsunamiMessage> m =
            tsunami_message_from_cap(*parse_cap_alert(test::read_test_data(PTWC_CAP)), PTWC_CAP_URL);
        QVERIFY(m);
        QCOMPARE(m->centre, QStringLiteral("PTWC"));
        QCOMPARE(m->event_code, QStringLiteral("26327000"));
        QCOMPARE(m->message_number, 1);
        QCOMPARE(m->product_code, QStringLiteral("WEGM42"));
        QCOMPARE(m->category, TsunamiCategory::Information);
        QCOMPARE(m->issue_time, at("2026-11-23T02:49:16Z"));
        QCOMPARE(m->place, QStringLiteral("VANUATU REGION"));
        QCOMPARE(m->magnitude, std::optional(6.5));
        QCOMPARE(m->lat, std::optional(-13.546));
        QCOMPARE(m->lon, std::optional(172.279));
        QCOMPARE(
            m->bulletin_url,
            QStringLiteral("http://www.tsunami.gov/events/PHEB/2026/11/23/26327000/1/WEGM42/WEGM42.txt"));
        QCOMPARE(m->cap_url, PTWC_CAP_URL);
        QCOMPARE(m->expires, std::optional(at("2026-11-23T03:49:16Z")));
        // A CAP link of another message than the alert's identifier names is refused.
        QVERIFY(!tsunami_message_from_cap(
            *parse_cap_alert(test::read_test_data(PTWC_CAP)),
            QString(PTWC_CAP_URL).replace(QLatin1String("/1/"), QLatin1String("/2/"))));
    }

    void cancellation_keeps_what_it_cancels()
    {
        const std::optional<TsunamiMessage> m =
            tsunami_message_from_cap(*parse_cap_alert(synthetic_cancellation()), {});
        QVERIFY(m);
        QCOMPARE(m->message_number, 2);
        QCOMPARE(m->product_code, QStringLiteral("WEAK51"));
        QCOMPARE(m->msg_type, TsunamiMsgType::Cancel);
        QCOMPARE(m->category, TsunamiCategory::Cancellation);
        QCOMPARE(m->named_category, TsunamiCategory::Warning);
        QCOMPARE(m->references,
                 QStringList({QStringLiteral("PAAQ-1-toxos9"), QStringLiteral("PAAQ-1-other")}));
    }

    void exercise_is_not_actual()
    {
        TsunamiMessage m = ntwc_entry();
        QVERIFY(merge_cap_alert(
            m, *parse_cap_alert(replaced(test::read_test_data(NTWC_CAP),
                                         {{"<status>Actual</status>", "<status>Exercise</status>"}}))));
        QVERIFY(!m.actual);
    }
};

QTEST_GUILESS_MAIN(TestTsunamiCap)
#include "test_tsunami_cap.moc"
