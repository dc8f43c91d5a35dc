#include "monitoring/shaking_at_home.h"

#include <QtTest>

using namespace varnholt;

namespace {

// A quake `km` north of a home on the equator.
QuakeEvent quake_north_of_home(double mag, double km, std::optional<double> depth_km)
{
    QuakeEvent event;
    event.id = QStringLiteral("emsc:1");
    event.mag = mag;
    event.lat = FeedNumber{km / 111.19492664455873, false};
    event.lon = FeedNumber{0.0, false};
    if (depth_km)
        event.depth_km = FeedNumber{*depth_km, false};
    return event;
}

const GeoPoint HOME{0.0, 0.0};

} // namespace

class TestShakingAtHome : public QObject
{
    Q_OBJECT

private slots:
    void intensity_data()
    {
        QTest::addColumn<double>("mag");
        QTest::addColumn<double>("epicentral_km");
        QTest::addColumn<double>("mmi");
        QTest::addColumn<double>("sigma");
        QTest::newRow("M 5 at 10 km") << 5.0 << 10.0 << 5.50 << 1.09;
        QTest::newRow("M 5 at 100 km") << 5.0 << 100.0 << 2.82 << 0.84;
        QTest::newRow("M 6 at 50 km") << 6.0 << 50.0 << 5.13 << 0.88;
        QTest::newRow("M 7 at 100 km") << 7.0 << 100.0 << 5.66 << 0.84;
        QTest::newRow("M 7 at 300 km") << 7.0 << 300.0 << 4.22 << 0.82;
    }
    void intensity()
    {
        QFETCH(double, mag);
        QFETCH(double, epicentral_km);
        QFETCH(double, mmi);
        QFETCH(double, sigma);
        const IntensityPrediction p = predict_intensity(mag, hypocentral_km(epicentral_km, 10.0));
        QVERIFY2(std::fabs(p.mmi - mmi) < 0.005, qPrintable(QString::number(p.mmi)));
        QVERIFY2(std::fabs(p.sigma - sigma) < 0.005, qPrintable(QString::number(p.sigma)));
        // An absent depth counts as 10 km.
        QCOMPARE(predict_intensity(mag, hypocentral_km(epicentral_km, std::nullopt)).mmi, p.mmi);
    }

    void text_data()
    {
        QTest::addColumn<double>("mag");
        QTest::addColumn<double>("km");
        QTest::addColumn<double>("depth"); // NaN: none given
        QTest::addColumn<QString>("text");
        const double none = std::numeric_limits<double>::quiet_NaN();
        // 3.87 ± 1.01
        QTest::newRow("light nearby")
            << 4.3 << 20.0 << none << QString::fromUtf8("Expected at home: IV (light) · likely III–V");
        // 5.50 ± 1.09, the median just below 5.5
        QTest::newRow("moderate") << 5.0 << 10.0 << 10.0
                                  << QString::fromUtf8("Expected at home: V (moderate) · likely IV–VII");
        // 2.82 ± 0.84
        QTest::newRow("weak") << 5.0 << 100.0 << 10.0
                              << QString::fromUtf8("Expected at home: III (weak) · likely II–IV");
        QTest::newRow("far and large")
            << 6.3 << 9000.0 << 10.0 << QStringLiteral("Expected at home: not felt");
        QTest::newRow("small and near") << 1.0 << 30.0 << 5.0 << QStringLiteral("Expected at home: not felt");
        QTest::newRow("deep") << 6.0 << 0.0 << 600.0
                              << QString::fromUtf8("Expected at home: II (weak) · likely I–III");
    }
    void text()
    {
        QFETCH(double, mag);
        QFETCH(double, km);
        QFETCH(double, depth);
        QFETCH(QString, text);
        const auto shaking = shaking_at_home(
            quake_north_of_home(mag, km, std::isnan(depth) ? std::nullopt : std::optional(depth)), HOME);
        QVERIFY(shaking);
        QCOMPARE(shaking_at_home_text(*shaking), text);
    }

    void words_of_every_level()
    {
        QStringList all;
        for (int level = 1; level <= 10; ++level)
            all << roman_level(level) + ' ' + level_words(level);
        QCOMPARE(all.join(", "),
                 QStringLiteral("I not felt, II weak, III weak, IV light, V moderate, VI strong, "
                                "VII very strong, VIII severe, IX violent, X extreme"));
        QCOMPARE(intensity_level(-3.0), 1);
        QCOMPARE(intensity_level(4.49), 4);
        QCOMPARE(intensity_level(4.5), 5);
        QCOMPARE(intensity_level(12.0), 10);
        QCOMPARE(intensity_level(std::numeric_limits<double>::quiet_NaN()), 1);
    }

    void nothing_without_home_place_or_magnitude()
    {
        const QuakeEvent event = quake_north_of_home(5.0, 10.0, 10.0);
        QVERIFY(!shaking_at_home(event, std::nullopt));
        QuakeEvent no_place = event;
        no_place.lat.reset();
        QVERIFY(!shaking_at_home(no_place, HOME));
        QuakeEvent nan_mag = event;
        nan_mag.mag = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!shaking_at_home(nan_mag, HOME));
        QuakeEvent nan_depth = event;
        nan_depth.depth_km = FeedNumber{std::numeric_limits<double>::infinity(), false};
        QCOMPARE(shaking_at_home(nan_depth, HOME)->level, shaking_at_home(event, HOME)->level);
    }
};

QTEST_APPLESS_MAIN(TestShakingAtHome)
#include "test_shaking_at_home.moc"
