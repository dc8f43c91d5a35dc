#include "catalogue/event_helpers.h"
#include "fake_http_client.h"
#include "fixture_edits.h"
#include "sources/tsunami/tsunami_atom.h"
#include "sources/tsunami/tsunami_feeds.h"
#include "sources/tsunami/tsunami_link_path.h"

#include <QtTest>

using namespace varnholt;

using varnholt::test::at;
using varnholt::test::replaced;

namespace {

const QString NTWC_2026 = QStringLiteral("tsunami_ntwc_atom_2026-11-23_vanuatu_sentryatlas.xml");
const QString NTWC_2022 = QStringLiteral("tsunami_ntwc_atom_2022-07-15_kodiak_tsunami-events.xml");

// No recording of PTWC's feed was found: this is the recorded NTWC feed of the same quake with
// PTWC's place, epicentre, issue time and links (from PTWC's recorded CAP alert of it) and a
// threat message's category.
QByteArray synthetic_ptwc_threat_feed()
{
    return replaced(
        test::read_test_data(NTWC_2026),
        {{"PAAQ/2026/11/23/toxos9/1/WEAK53/PAAQCAP.xml", "PHEB/2026/11/23/26327000/1/WEPA40/PHEBCAP.xml"},
         {"href=\"https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/WEAK53.txt\" type",
          "href=\"https://www.tsunami.gov/events/PHEB/2026/11/23/26327000/1/WEPA40/WEPA40.txt \" type"},
         {"<title>in the Vanuatu Islands region</title>", "<title>VANUATU  REGION</title>"},
         {"<strong>Category:</strong> Information", "<strong>Category:</strong> Threat"},
         {"<geo:lat>-13.500</geo:lat>", "<geo:lat>-13.546</geo:lat>"},
         {"2026.11.23 02:49:25 UTC", "2026.11.23 02:49:16 UTC"}});
}

QByteArray with_doctype(const QByteArray& doctype, const QByteArray& title_prefix)
{
    QByteArray text = test::read_test_data(NTWC_2026);
    text.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype + "\n");
    return replaced(text, {{"<title>in the Vanuatu", "<title>" + title_prefix + "in the Vanuatu"}});
}

} // namespace

Q_DECLARE_METATYPE(std::optional<double>)

class TestTsunamiAtom : public QObject
{
    Q_OBJECT

private slots:
    void reads_entries_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("event_code");
        QTest::addColumn<QString>("product_code");
        QTest::addColumn<int>("category");
        QTest::addColumn<qint64>("issue_time");
        QTest::addColumn<std::optional<double>>("lat");
        QTest::addColumn<std::optional<double>>("lon");
        QTest::addColumn<std::optional<double>>("magnitude");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("bulletin");
        QTest::addColumn<QString>("cap");

        QTest::newRow("NTWC 2026, information")
            << test::read_test_data(NTWC_2026) << "NTWC"
            << "toxos9"
            << "WEAK53" << int(TsunamiCategory::Information) << qint64(at("2026-11-23T02:49:25Z"))
            << std::optional(-13.5) << std::optional(172.3) << std::optional(6.5)
            << "in the Vanuatu Islands region"
            << "https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/WEAK53.txt"
            << "https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/PAAQCAP.xml";
        QTest::newRow("NTWC 2022 on its former http host")
            << test::read_test_data(NTWC_2022) << "NTWC"
            << "rf32nv"
            << "WEAK53" << int(TsunamiCategory::Information) << qint64(at("2022-07-15T22:37:07Z"))
            << std::optional(56.228) << std::optional(-148.67) << std::optional(4.5)
            << "180 miles SE of Kodiak City, Alaska"
            << "http://ntwc.arh.noaa.gov/events/PAAQ/2022/07/15/rf32nv/1/WEAK53/WEAK53.txt"
            << "http://ntwc.arh.noaa.gov/events/PAAQ/2022/07/15/rf32nv/1/WEAK53/PAAQCAP.xml";
        QTest::newRow("PTWC threat (synthetic), padded link and title")
            << synthetic_ptwc_threat_feed() << "PTWC"
            << "26327000"
            << "WEPA40" << int(TsunamiCategory::Threat) << qint64(at("2026-11-23T02:49:16Z"))
            << std::optional(-13.546) << std::optional(172.3) << std::optional(6.5) << "VANUATU REGION"
            << "https://www.tsunami.gov/events/PHEB/2026/11/23/26327000/1/WEPA40/WEPA40.txt"
            << "https://www.tsunami.gov/events/PHEB/2026/11/23/26327000/1/WEPA40/PHEBCAP.xml";
        QTest::newRow("no issue time in the summary: updated")
            << replaced(test::read_test_data(NTWC_2026), {{"2026.11.23 02:49:25 UTC", ""},
                                                          {"<updated>2026-11-23T02:49:25Z</updated>\n<geo",
                                                           "<updated>2026-11-23T02:50:00Z</updated>\n<geo"}})
            << "NTWC"
            << "toxos9"
            << "WEAK53" << int(TsunamiCategory::Information) << qint64(at("2026-11-23T02:50:00Z"))
            << std::optional(-13.5) << std::optional(172.3) << std::optional(6.5)
            << "in the Vanuatu Islands region"
            << "https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/WEAK53.txt"
            << "https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/PAAQCAP.xml";
        QTest::newRow("epicentre out of range: none")
            << replaced(
                   test::read_test_data(NTWC_2026),
                   {{"<geo:lat>-13.500</geo:lat>", "<geo:lat>-93.5</geo:lat>"}, {"-13.500 / 172.300", "x"}})
            << "NTWC"
            << "toxos9"
            << "WEAK53" << int(TsunamiCategory::Information) << qint64(at("2026-11-23T02:49:25Z"))
            << std::optional<double>() << std::optional<double>() << std::optional(6.5)
            << "in the Vanuatu Islands region"
            << "https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/WEAK53.txt"
            << "https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/PAAQCAP.xml";
        QTest::newRow("bulletin link not http: none")
            << replaced(
                   test::read_test_data(NTWC_2026),
                   {{"href=\"https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/WEAK53.txt\" "
                     "type",
                     "href=\"file:///events/PAAQ/2026/11/23/toxos9/1/WEAK53/WEAK53.txt\" type"},
                    {"<a href=\"https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/WEAK53.txt\">",
                     "<a href=\"javascript:alert(1)\">"}})
            << "NTWC"
            << "toxos9"
            << "WEAK53" << int(TsunamiCategory::Information) << qint64(at("2026-11-23T02:49:25Z"))
            << std::optional(-13.5) << std::optional(172.3) << std::optional(6.5)
            << "in the Vanuatu Islands region"
            << ""
            << "https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/PAAQCAP.xml";
    }
    void reads_entries()
    {
        QFETCH(QByteArray, document);
        const TsunamiAtomRead read = parse_tsunami_atom(document);
        QVERIFY(read.ok);
        QCOMPARE(read.skipped, 0);
        QCOMPARE(read.messages.size(), 1);
        const TsunamiMessage& m = read.messages.first();
        QTEST(m.centre, "centre");
        QTEST(m.event_code, "event_code");
        QCOMPARE(m.message_number, 1);
        QTEST(m.product_code, "product_code");
        QTEST(int(m.category), "category");
        QCOMPARE(m.named_category, m.category);
        QTEST(qint64(m.issue_time), "issue_time");
        QTEST(m.lat, "lat");
        QTEST(m.lon, "lon");
        QTEST(m.magnitude, "magnitude");
        QTEST(m.place, "place");
        QTEST(m.bulletin_url, "bulletin");
        QTEST(m.cap_url, "cap");
        QCOMPARE(m.msg_type, TsunamiMsgType::Unknown);
        QVERIFY(!m.expires);
        QVERIFY(m.actual);
    }

    void refuses_documents_data()
    {
        QTest::addColumn<QByteArray>("document");
        const QByteArray real = test::read_test_data(NTWC_2026);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << real.left(real.size() / 2);
        QTest::newRow("content after the root") << real + "<feed/>";
        QTest::newRow("not a feed") << test::read_test_data(
            QStringLiteral("tsunami_ntwc_cap_2026-11-23_vanuatu_sentryatlas.xml"));
        QTest::newRow("HTML error page") << QByteArray("<html><body>403 Forbidden</html>");
        QTest::newRow("undeclared entity") << replaced(real, {{"<title>in the", "<title>&nbsp;in the"}});
        QTest::newRow("entities beyond the expansion cap") << with_doctype(
            "<!DOCTYPE feed [<!ENTITY a \"0123456789012345678901234567890123456789\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>",
            "&c;");
        QByteArray deep = "<feed>";
        for (int i = 0; i < TSUNAMI_XML_MAX_DEPTH; ++i)
            deep += "<x>";
        for (int i = 0; i < TSUNAMI_XML_MAX_DEPTH; ++i)
            deep += "</x>";
        QTest::newRow("nested too deep") << deep + "</feed>";
        QByteArray big = real;
        big.append(QByteArray(qsizetype(TSUNAMI_DOCUMENT_MAX_BYTES) - big.size() + 1, ' '));
        QTest::newRow("one byte over the size cap") << big;
    }
    void refuses_documents()
    {
        QFETCH(QByteArray, document);
        const TsunamiAtomRead read = parse_tsunami_atom(document);
        QVERIFY(!read.ok);
        QVERIFY(read.messages.isEmpty());
    }

    void reads_up_to_the_caps()
    {
        QByteArray big = test::read_test_data(NTWC_2026);
        big.append(QByteArray(qsizetype(TSUNAMI_DOCUMENT_MAX_BYTES) - big.size(), ' '));
        QCOMPARE(parse_tsunami_atom(big).messages.size(), 1);
        const QByteArray declared = with_doctype("<!DOCTYPE feed [<!ENTITY a \"Tonga; \">]>", "&a;");
        const TsunamiAtomRead read = parse_tsunami_atom(declared);
        QVERIFY(read.ok);
        QCOMPARE(read.messages.first().place, QStringLiteral("Tonga; in the Vanuatu Islands region"));
    }

    void external_entity_is_not_expanded()
    {
        QTemporaryFile secret;
        QVERIFY(secret.open());
        secret.write("SECRET-CONTENT");
        secret.close();
        const QByteArray doctype =
            "<!DOCTYPE feed [<!ENTITY x SYSTEM \"file://" + secret.fileName().toUtf8() + "\">]>";
        const TsunamiAtomRead read = parse_tsunami_atom(with_doctype(doctype, "&x;"));
        QVERIFY(read.ok);
        QCOMPARE(read.messages.size(), 1);
        QCOMPARE(read.messages.first().place, QStringLiteral("in the Vanuatu Islands region"));
    }

    void entry_without_a_message_is_skipped()
    {
        const QByteArray other =
            replaced(test::read_test_data(NTWC_2026),
                     {{"</entry>", "</entry><entry><title>x</title><link rel=\"alternate\" "
                                   "href=\"https://www.tsunami.gov/\"/></entry>"}});
        const TsunamiAtomRead read = parse_tsunami_atom(other);
        QVERIFY(read.ok);
        QCOMPARE(read.messages.size(), 1);
        QCOMPARE(read.skipped, 1);
    }

    void link_path_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("event_code");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("product");
        QTest::newRow("NTWC CAP")
            << "https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/PAAQCAP.xml" << true << "NTWC"
            << "2026-11-23"
            << "toxos9" << 1 << "WEAK53";
        QTest::newRow("PTWC bulletin, message 12")
            << "http://www.tsunami.gov/events/PHEB/2025/07/29/25210000/12/WEPA40/WEPA40.txt" << true << "PTWC"
            << "2025-07-29"
            << "25210000" << 12 << "WEPA40";
        QTest::newRow("energy map folder")
            << "http://www.tsunami.gov/events/PHEB/2026/11/23/26327000/1/WEGM42/ " << false << ""
            << ""
            << "" << 0 << "";
        QTest::newRow("other centre")
            << "https://www.tsunami.gov/events/PXXX/2026/11/23/x/1/WEAK53/a.xml" << false << ""
            << ""
            << "" << 0 << "";
        QTest::newRow("message 0") << "https://www.tsunami.gov/events/PAAQ/2026/11/23/x/0/WEAK53/a.xml"
                                   << false << ""
                                   << ""
                                   << "" << 0 << "";
        QTest::newRow("month 13") << "https://www.tsunami.gov/events/PAAQ/2026/13/23/x/1/WEAK53/a.xml"
                                  << false << ""
                                  << ""
                                  << "" << 0 << "";
    }
    void link_path()
    {
        QFETCH(QString, link);
        QFETCH(bool, valid);
        const std::optional<TsunamiLinkPath> path = parse_tsunami_link_path(link);
        QCOMPARE(path.has_value(), valid);
        if (!path)
            return;
        QTEST(path->centre, "centre");
        QTEST(QStringLiteral("%1-%2-%3")
                  .arg(path->year)
                  .arg(path->month, 2, 10, QLatin1Char('0'))
                  .arg(path->day, 2, 10, QLatin1Char('0')),
              "date");
        QTEST(path->event_code, "event_code");
        QTEST(path->message_number, "number");
        QTEST(path->product_code, "product");
    }

    void cap_fetch_url_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("expected");
        const QString cap =
            QStringLiteral("https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/PAAQCAP.xml");
        const QString feed = QString::fromLatin1(NTWC_ATOM_URL);
        QTest::newRow("https, same host") << cap << feed << cap;
        QTest::newRow("host in capitals")
            << QString(cap).replace(QLatin1String("www.tsunami.gov"), QLatin1String("WWW.Tsunami.GOV"))
            << feed << cap;
        QTest::newRow("PTWC feed")
            << QStringLiteral("https://www.tsunami.gov/events/PHEB/2026/11/23/26327000/1/WEGM42/PHEBCAP.xml")
            << QString::fromLatin1(PTWC_ATOM_URL)
            << "https://www.tsunami.gov/events/PHEB/2026/11/23/26327000/1/WEGM42/PHEBCAP.xml";
        QTest::newRow("http") << QString(cap).replace(QLatin1String("https:"), QLatin1String("http:")) << feed
                              << "";
        QTest::newRow("other host") << QString(cap).replace(QLatin1String("www.tsunami.gov"),
                                                            QLatin1String("tsunami.gov.example"))
                                    << feed << "";
        QTest::newRow("other port") << QString(cap).replace(QLatin1String("gov/"), QLatin1String("gov:8443/"))
                                    << feed << "";
        QTest::newRow("user information")
            << QString(cap).replace(QLatin1String("//"), QLatin1String("//u:p@")) << feed << "";
        QTest::newRow("not a message path")
            << QStringLiteral("https://www.tsunami.gov/events/xml/PAAQCAP.xml") << feed << "";
        QTest::newRow("query") << cap + QStringLiteral("?a=1") << feed << "";
        QTest::newRow("former http host")
            << QStringLiteral("http://ntwc.arh.noaa.gov/events/PAAQ/2022/07/15/rf32nv/1/WEAK53/PAAQCAP.xml")
            << QStringLiteral("http://ntwc.arh.noaa.gov/events/xml/PAAQAtom.xml") << "";
    }
    void cap_fetch_url()
    {
        QFETCH(QString, link);
        QFETCH(QString, feed);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = tsunami_cap_fetch_url(link, QUrl(feed));
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), expected);
    }
};

QTEST_GUILESS_MAIN(TestTsunamiAtom)
#include "test_tsunami_atom.moc"
