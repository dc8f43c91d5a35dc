#include "ui/theme.h"

#include <QColor>
#include <QtTest>

using namespace varnholt;

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    // The formula itself, on pairs whose ratios are known.
    void contrast_formula_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("background");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << "#000000"
                                        << "#ffffff" << 21.0;
        QTest::newRow("same colour") << "#6b7a8f"
                                     << "#6b7a8f" << 1.0;
        QTest::newRow("order does not matter") << "#ffffff"
                                               << "#000000" << 21.0;
        // The figures that showed the old muted grey and the light window.
        QTest::newRow("old muted on window") << "#6b7a8f"
                                             << "#0b1019" << 4.36;
        QTest::newRow("yellow on window") << "#ffeb3b"
                                          << "#0b1019" << 15.60;
        QTest::newRow("yellow on light grey") << "#ffeb3b"
                                              << "#efefef" << 1.06;
    }
    void contrast_formula()
    {
        QFETCH(QString, text);
        QFETCH(QString, background);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(theme::contrast_ratio(QColor(text), QColor(background)) - ratio) < 0.005,
                 qPrintable(QString::number(theme::contrast_ratio(QColor(text), QColor(background)))));
    }

    // Every pair the theme puts together reads: 4.5 : 1, or 3 : 1 for large text.
    void pairs_read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("background");
        QTest::addColumn<bool>("large");
        for (const theme::ColourPair& pair : theme::colour_pairs())
            QTest::newRow(pair.name) << QString::fromLatin1(pair.text) << QString::fromLatin1(pair.background)
                                     << pair.large;
    }
    void pairs_read()
    {
        QFETCH(QString, text);
        QFETCH(QString, background);
        QFETCH(bool, large);
        const double ratio = theme::contrast_ratio(QColor(text), QColor(background));
        QVERIFY2(ratio >= (large ? 3.0 : 4.5), qPrintable(QString::number(ratio, 'f', 2)));
    }

    // The muted grey is the old one made just light enough: one step darker would not read.
    void muted_is_the_nearest_shade_that_reads()
    {
        const QColor muted(QLatin1String(theme::MUTED));
        const QColor window(QLatin1String(theme::WINDOW_BACKGROUND));
        QVERIFY(theme::contrast_ratio(muted, window) >= 4.5);
        QVERIFY(theme::contrast_ratio(muted.darker(103), window) < 4.5);
        const QColor old(QStringLiteral("#6b7a8f"));
        QVERIFY(std::abs(muted.hslHue() - old.hslHue()) <= 1);
        QVERIFY(muted.lightness() > old.lightness());
    }

    // Land stands out from the sea while the map stays dark.
    void land_stands_out_from_sea()
    {
        const QColor land(QLatin1String(theme::MAP_LAND));
        const QColor sea(QLatin1String(theme::MAP_SEA));
        QVERIFY(theme::contrast_ratio(land, sea) >= 1.6);
        QVERIFY(theme::contrast_ratio(QColor(QLatin1String(theme::TEXT)), land) >= 4.5);
        QVERIFY(theme::contrast_ratio(QColor(QLatin1String(theme::MAP_COAST)), land) > 1.5);
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
