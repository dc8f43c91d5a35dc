#include "ui/magnitude_time_chart.h"

#include <QSignalSpy>
#include <QtTest>

namespace varnholt {

class TestMagnitudeTimeChart : public QObject
{
    Q_OBJECT

private slots:
    void a_click_on_a_dot_names_its_row()
    {
        MagnitudeTimeChart chart;
        chart.resize(600, 170);
        constexpr qint64 T0 = 1714564800;
        // Given out of time order; row 4 lies almost on row 3, a minute later and a little bigger.
        chart.set_quakes({{T0 + 86400, 6.0, 2},
                          {T0, 5.1, 0},
                          {T0 + 2 * 86400, 7.4, 1},
                          {T0 + 3 * 86400, 5.5, 3},
                          {T0 + 3 * 86400 + 60, 5.6, 4}});
        const QPointF first = *chart.position_of_row(0), last = *chart.position_of_row(1);
        // Time across, magnitude up.
        QVERIFY(first.x() < chart.position_of_row(2)->x());
        QVERIFY(chart.position_of_row(2)->x() < last.x());
        QVERIFY(last.y() < chart.position_of_row(2)->y());
        QVERIFY(chart.position_of_row(2)->y() < first.y());
        for (int row : {0, 1, 2})
            QCOMPARE(chart.row_at(*chart.position_of_row(row) + QPointF(1.5, -1.5)), std::optional<int>(row));
        // Overlapping dots: the nearer wins.
        QCOMPARE(chart.row_at(*chart.position_of_row(4)), std::optional<int>(4));
        QCOMPARE(chart.row_at(*chart.position_of_row(3) + QPointF(0, 0.01)), std::optional<int>(3));
        // Off the dots, and a row without a dot.
        QCOMPARE(chart.row_at(first + QPointF(0, -40)), std::nullopt);
        QCOMPARE(chart.position_of_row(5), std::nullopt);

        QSignalSpy clicked(&chart, &MagnitudeTimeChart::row_clicked);
        QTest::mouseClick(&chart, Qt::LeftButton, {}, last.toPoint());
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].toInt(), 1);
        QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(clicked.size(), 1);

        // A resize moves the dots, and the mapping follows.
        chart.resize(900, 300);
        QVERIFY(chart.position_of_row(1)->x() > last.x());
        QCOMPARE(chart.row_at(*chart.position_of_row(1)), std::optional<int>(1));
    }

    void dot_size_follows_the_magnitude()
    {
        QVERIFY(MagnitudeTimeChart::dot_radius(5.0) < MagnitudeTimeChart::dot_radius(6.0));
        QVERIFY(MagnitudeTimeChart::dot_radius(6.0) < MagnitudeTimeChart::dot_radius(7.0));
        QCOMPARE(MagnitudeTimeChart::dot_radius(5.0), 3.0);
        QCOMPARE(MagnitudeTimeChart::dot_radius(10.0), 12.0);
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestMagnitudeTimeChart)
#include "test_magnitude_time_chart.moc"
