#include "platform/form_encoding.h"
#include "platform/number_text.h"

#include <QtTest>
#include <limits>

using namespace varnholt;

class TestTextEncoding : public QObject
{
    Q_OBJECT

private slots:
    void number_text_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 30.0 << "30.0";
        QTest::newRow("one") << 1.0 << "1.0";
        QTest::newRow("tenth") << 0.9 << "0.9";
        QTest::newRow("threshold") << 6.2 << "6.2";
        QTest::newRow("negative") << -41.5 << "-41.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("shortest") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("small fixed") << 0.0001 << "0.0001";
        QTest::newRow("small exp") << 0.00001 << "1e-05";
        QTest::newRow("small exp digits") << 0.000015 << "1.5e-05";
        QTest::newRow("big fixed") << 1e15 << "1000000000000000.0";
        QTest::newRow("big exp") << 1e16 << "1e+16";
        QTest::newRow("huge") << 1.5e300 << "1.5e+300";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "inf";
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "-inf";
    }
    void number_text()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(varnholt::number_text(value), expected);
    }

    void fixed_text_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half down to even") << 10.5 << 0 << "10";
        QTest::newRow("half up to even") << 11.5 << 0 << "12";
        QTest::newRow("one decimal") << 7.04 << 1 << "7.0";
        QTest::newRow("binary below half") << 2.675 << 2 << "2.67";
        QTest::newRow("three decimals") << -33.4567 << 3 << "-33.457";
    }
    void fixed_text()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(varnholt::fixed_text(value, decimals), expected);
    }

    void form_encode_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("colons") << "starttime"
                                << "2024-05-01T10:20:30" << QByteArray("starttime=2024-05-01T10%3A20%3A30");
        QTest::newRow("star") << "channel"
                              << "*HZ" << QByteArray("channel=%2AHZ");
        QTest::newRow("commas") << "network"
                                << "AU,CN" << QByteArray("network=AU%2CCN");
        QTest::newRow("space plus") << "q"
                                    << "a b+c" << QByteArray("q=a+b%2Bc");
        QTest::newRow("unreserved") << "k-._~"
                                    << "AZaz09-._~" << QByteArray("k-._~=AZaz09-._~");
        QTest::newRow("utf8") << "place" << QString::fromUtf8("Sü") << QByteArray("place=S%C3%BC");
        QTest::newRow("reserved") << "x"
                                  << "/?#&=%" << QByteArray("x=%2F%3F%23%26%3D%25");
    }
    void form_encode()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(varnholt::form_encode({{key, value}}), expected);
    }

    void form_encode_keeps_order()
    {
        QCOMPARE(varnholt::url_with_query("https://h/p", {{"b", "1"}, {"a", "2"}}),
                 QByteArray("https://h/p?b=1&a=2"));
        QCOMPARE(varnholt::url_with_query("https://h/p", {}), QByteArray("https://h/p"));
    }

    // Qt must send the bytes we encoded, not a re-encoded or decoded form of them.
    void url_bytes_survive_qurl()
    {
        const QByteArray url =
            "https://h/p?starttime=2024-05-01T10%3A20%3A30&channel=%2AHZ&network=AU%2CCN&q=a+b";
        const QUrl parsed = QUrl::fromEncoded(url, QUrl::StrictMode);
        QVERIFY(parsed.isValid());
        QCOMPARE(parsed.toEncoded(), url);
    }
};

QTEST_GUILESS_MAIN(TestTextEncoding)
#include "test_text_encoding.moc"
