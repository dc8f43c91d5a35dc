#include "link_recorder.h"
#include "ui/web_links.h"

#include <QtTest>

using namespace varnholt;

class TestWebLinks : public QObject
{
    Q_OBJECT

private slots:
    void only_web_links_open_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://earthquake.usgs.gov/earthquakes/eventpage/us7000lx97" << true;
        QTest::newRow("http upper case") << "HTTP://example.org/x" << true;
        QTest::newRow("query and fragment")
            << "https://www.openstreetmap.org/?mlat=1.0&mlon=2.0#map=7/1.0/2.0" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("custom scheme") << "ms-settings:display" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("relative") << "/earthquake/2019p545576" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void only_web_links_open()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        test::LinkRecorder recorder({"http", "https", "file", "ms-settings", "javascript"});
        QCOMPARE(open_web_link(link), opens);
        QCOMPARE(recorder.opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(recorder.opened[0].toString(QUrl::FullyEncoded).toLower(), link.toLower());
    }
};

QTEST_MAIN(TestWebLinks)
#include "test_web_links.moc"
