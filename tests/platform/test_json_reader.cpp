#include "platform/json_reader.h"

#include <QtTest>

using namespace varnholt;

class TestJsonReader : public QObject
{
    Q_OBJECT

private slots:
    // The value of a one-element array as json_to_text shows it (an integer without a fraction, any
    // other number in its shortest form); "refused" for a text the reader turns down.
    void reads_numbers_and_literals_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer") << QByteArray("10") << "10";
        QTest::newRow("float with a zero fraction") << QByteArray("10.0") << "10.0";
        QTest::newRow("largest 64-bit integer")
            << QByteArray("18446744073709551615") << "18446744073709551615";
        QTest::newRow("NaN") << QByteArray("NaN") << "nan";
        QTest::newRow("Infinity") << QByteArray("Infinity") << "inf";
        QTest::newRow("-Infinity") << QByteArray("-Infinity") << "-inf";
        // RapidJSON's NaN and Infinity reading takes these too, and runs off its digits on some.
        QTest::newRow("NInf") << QByteArray("NInf") << "refused";
        QTest::newRow("NInf with an exponent") << QByteArray("NInfe5") << "refused";
        QTest::newRow("-NInf with a far exponent") << QByteArray("-NInfe244") << "refused";
        QTest::newRow("NaInf") << QByteArray("NaInf") << "refused";
        QTest::newRow("-NaNe5") << QByteArray("-NaNe5") << "refused";
        QTest::newRow("Infinite") << QByteArray("Infinite") << "refused";
        QTest::newRow("Infinityy") << QByteArray("Infinityy") << "refused";
        QTest::newRow("N") << QByteArray("N") << "refused";
        QTest::newRow("-I") << QByteArray("-I") << "refused";
        // More digits than 64 bits hold, which RapidJSON sums into one.
        QTest::newRow("digits that wrap a 64-bit sum")
            << QByteArray("1.84467440737095516155") << "1.8446744073709551";
        QTest::newRow("integer digits that wrap a 64-bit sum")
            << QByteArray("-184467440737095516155") << "-1.844674407370955e+20";
        QTest::newRow("many decimals") << QByteArray("6.2500000000000000000000000001") << "6.25";
        QTest::newRow("many digits with an exponent") << "0." + QByteArray(1000, '3') + "e-290"
                                                      << "3.3333333333333336e-291";
        QTest::newRow("many decimals after many zeros")
            << "0." + QByteArray(200, '0') + QByteArray(1000, '7') << "7.777777777777777e-201";
    }
    void reads_numbers_and_literals()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, expected);
        rapidjson::Document doc;
        if (!parse_json("[" + element + "]", doc)) {
            QCOMPARE(QStringLiteral("refused"), expected);
            return;
        }
        QVERIFY(doc.IsArray() && doc.Size() == 1);
        QCOMPARE(json_to_text(doc[0]).value_or(QStringLiteral("?")), expected);
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "test_json_reader.moc"
