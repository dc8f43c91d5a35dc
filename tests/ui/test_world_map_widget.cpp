#include "catalogue/event_helpers.h"
#include "geo/land_outlines.h"
#include "screenshots.h"
#include "temp_app_folder.h"
#include "ui/epicentre_map_widget.h"
#include "ui/map_colours.h"
#include "ui/world_map_widget.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

using varnholt::EpicentreMapWidget;
using varnholt::GeoPoint;
using varnholt::LandOutlines;
using varnholt::QuakeEvent;
using varnholt::QuakeEventList;
using varnholt::TsunamiCategory;
using varnholt::WorldMapWidget;

namespace {

QuakeEvent event_at(double lat, double lon, double mag, const QString& place)
{
    QuakeEvent e;
    e.id = QStringLiteral("usgs:") + place;
    e.raw_id = place;
    e.source = QStringLiteral("USGS");
    e.mag = mag;
    e.place = place;
    e.time_ms = 1'700'000'000'000;
    e.time_dt = *e.time_ms * 1000;
    e.lat = varnholt::FeedNumber{lat, false};
    e.lon = varnholt::FeedNumber{lon, false};
    return e;
}

// Newest first: Tonga (latest), Chile, an event without coordinates, Japan.
QuakeEventList sample_events()
{
    QuakeEvent unplaced = event_at(0, 0, 6.0, QStringLiteral("unplaced"));
    unplaced.lat.reset();
    return {event_at(-20.0, -175.0, 7.1, QStringLiteral("Tonga")),
            event_at(-33.0, -71.0, 6.4, QStringLiteral("Chile")), unplaced,
            event_at(36.0, 141.0, 5.2, QStringLiteral("Japan"))};
}

std::shared_ptr<const LandOutlines> shipped_land()
{
    return std::make_shared<const LandOutlines>(LandOutlines::load(QStringLiteral(VARNHOLT_LAND_MAP)));
}

QPoint pixel_of(const varnholt::MapCanvas& map, GeoPoint place)
{
    return map.frame().project(place).toPoint();
}

varnholt::TsunamiMessage tsunami_message(varnholt::TsunamiCategory category, const QString& place, double lat,
                                         double lon)
{
    varnholt::TsunamiMessage m;
    m.centre = QStringLiteral("NTWC");
    m.event_code = place;
    m.message_number = 1;
    m.category = m.named_category = category;
    m.issue_time = *varnholt::_parse_iso_to_dt(QStringLiteral("2023-11-14T22:41:00Z"));
    m.lat = lat;
    m.lon = lon;
    m.magnitude = 7.8;
    m.place = place;
    return m;
}

// Pixels near `centre` that are the mark's white.
int white_pixels_around(const QImage& image, QPoint centre, int reach)
{
    int white = 0;
    for (int y = centre.y() - reach; y <= centre.y() + reach; ++y)
        for (int x = centre.x() - reach; x <= centre.x() + reach; ++x)
            if (image.valid(x, y) && image.pixelColor(x, y).lightness() > 240)
                ++white;
    return white;
}

bool near_colour(QColor got, QColor want, int slack = 40)
{
    return qAbs(got.red() - want.red()) <= slack && qAbs(got.green() - want.green()) <= slack &&
           qAbs(got.blue() - want.blue()) <= slack;
}

} // namespace

namespace varnholt {

class TestWorldMapWidget : public QObject
{
    Q_OBJECT

private slots:
    void draws_events_whatever_the_land_file_data();
    void draws_events_whatever_the_land_file();
    void picks_the_event_under_a_click();
    void highlights_the_selected_event();
    void names_event_and_home_distance_in_the_tooltip();
    void sets_and_clears_home_and_centre_from_its_menu();
    void blank_sides_are_no_place();
    void marks_the_epicentre_and_its_stations();
    void marks_quakes_and_lone_messages_of_tsunami_centres();
};

void TestWorldMapWidget::draws_events_whatever_the_land_file_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("land_drawn");
    QFile shipped(QStringLiteral(VARNHOLT_LAND_MAP));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QTest::newRow("shipped") << shipped.readAll() << true;
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("cut short") << QByteArray(R"({"type":"Topology","arcs":[[[0,0],[1)") << false;
    QTest::newRow("not json") << QByteArray("\xff\xfe garbage") << false;
}

void TestWorldMapWidget::draws_events_whatever_the_land_file()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, land_drawn);
    varnholt::test::TempAppFolder folder;
    const QString path = folder.path(QStringLiteral("maps/land-110m.json"));
    if (!file.isEmpty())
        QVERIFY(varnholt::test::write_file(path, file));

    WorldMapWidget map;
    // Found through the resource lookup, as the program finds it beside the executable.
    map.set_land(varnholt::load_land_outlines(folder.paths));
    map.resize(720, 360);
    map.set_events(sample_events(), 5.0);
    const QImage image = map.grab().toImage();
    if (land_drawn)
        varnholt::test::save_shot(map, QStringLiteral("world_map"));

    // The M7 circle in its band colour, on land or sea alike.
    QVERIFY(near_colour(image.pixelColor(pixel_of(map, {-20.0, -175.0})), QColor(0xff, 0x31, 0x31)));
    // The middle of the Sahara is land, or plain sea without a usable file.
    const QColor sahara = image.pixelColor(pixel_of(map, {22.0, 12.0}));
    QCOMPARE(sahara, land_drawn ? varnholt::map_colours::LAND : varnholt::map_colours::SEA);
}

void TestWorldMapWidget::picks_the_event_under_a_click()
{
    WorldMapWidget map;
    map.resize(720, 360);
    map.set_events(sample_events(), 5.0);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    QSignalSpy clicked(&map, &WorldMapWidget::event_clicked);
    QSignalSpy opened(&map, &WorldMapWidget::event_double_clicked);

    const QPoint japan = pixel_of(map, {36.0, 141.0});
    QTest::mouseClick(&map, Qt::LeftButton, {}, japan + QPoint(4, -3));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.takeFirst().at(0).toInt(), 3);
    // Far from every circle: nothing is picked.
    QTest::mouseClick(&map, Qt::LeftButton, {}, pixel_of(map, {0.0, 20.0}));
    QCOMPARE(clicked.count(), 0);
    QTest::mouseDClick(&map, Qt::LeftButton, {}, pixel_of(map, {-33.0, -71.0}));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.takeFirst().at(0).toInt(), 1);
    // Near two circles, the nearer one.
    QCOMPARE(map.event_at(map.frame().project({-20.0, -175.0}) + QPointF(1, 1)), std::optional<int>(0));
}

void TestWorldMapWidget::highlights_the_selected_event()
{
    WorldMapWidget map;
    map.resize(720, 360);
    map.set_events(sample_events(), 5.0);
    const QPoint chile = pixel_of(map, {-33.0, -71.0});
    const int ring = int(WorldMapWidget::marker_radius(6.4) + 6.0);
    const QPoint on_ring = chile + QPoint(0, -ring);
    QVERIFY(!near_colour(map.grab().toImage().pixelColor(on_ring), varnholt::map_colours::ACCENT));
    map.set_selected(1);
    QCOMPARE(map.selected(), 1);
    QVERIFY(near_colour(map.grab().toImage().pixelColor(on_ring), varnholt::map_colours::ACCENT, 90));
    // An event without coordinates can be selected but shows nowhere; a new list drops the selection.
    map.set_selected(2);
    QCOMPARE(map.selected(), 2);
    map.set_events(sample_events(), 5.0);
    QCOMPARE(map.selected(), -1);
    map.set_selected(99);
    QCOMPARE(map.selected(), -1);
}

void TestWorldMapWidget::names_event_and_home_distance_in_the_tooltip()
{
    WorldMapWidget map;
    map.set_events(sample_events(), 5.0);
    QCOMPARE(map.tooltip_text(3), QStringLiteral("Japan\nM 5.2  ·  2023-11-14 22:13:20 UTC  ·  USGS"));
    map.set_home(GeoPoint{35.68, 139.69});
    QCOMPARE(map.tooltip_text(3),
             QStringLiteral("Japan\nM 5.2  ·  2023-11-14 22:13:20 UTC  ·  USGS\n123 km E of home\n"
                            "Expected at home: III (weak) · likely II–IV"));
    QCOMPARE(map.tooltip_text(7), QString());
}

void TestWorldMapWidget::sets_and_clears_home_and_centre_from_its_menu()
{
    WorldMapWidget map;
    map.resize(720, 360);
    QSignalSpy home(&map, &WorldMapWidget::home_chosen);
    QSignalSpy centre(&map, &WorldMapWidget::centre_chosen);
    auto action = [](QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    };

    std::unique_ptr<QMenu> menu(map._context_menu(map.frame().project({52.52, 13.41}).toPoint()));
    QVERIFY(action(menu.get(), QStringLiteral("Centre on the Pacific"))->isChecked());
    QVERIFY(!action(menu.get(), QStringLiteral("Clear home"))->isEnabled());
    QSignalSpy place(&map, &WorldMapWidget::place_wanted);
    action(menu.get(), QStringLiteral("Add place here\u2026"))->trigger();
    QCOMPARE(place.count(), 1);
    const auto chosen = std::optional<GeoPoint>(place.takeFirst().at(0).value<GeoPoint>());
    QVERIFY(qAbs(chosen->lat - 52.52) <= 0.5 && qAbs(chosen->lon - 13.41) <= 0.5);
    // Kept to two decimals.
    QCOMPARE(chosen->lat, std::round(chosen->lat * 100) / 100);

    map.set_home(chosen);
    menu.reset(map._context_menu(QPoint(10, 10)));
    action(menu.get(), QStringLiteral("Clear home"))->trigger();
    QCOMPARE(home.count(), 1);
    QVERIFY(!home.takeFirst().at(0).value<std::optional<GeoPoint>>());

    action(menu.get(), QStringLiteral("Centre on the Atlantic"))->trigger();
    QCOMPARE(map.centre(), WorldMapWidget::Centre::Atlantic);
    QCOMPARE(centre.count(), 1);
    QCOMPARE(map.frame().project({0.0, 0.0}), QPointF(360, 180));
}

void TestWorldMapWidget::blank_sides_are_no_place()
{
    // Wide and short: blank bands left and right of the drawn world; an event just inside its
    // western edge.
    WorldMapWidget map;
    map.resize(720, 200);
    map.set_events({event_at(0.0, -29.5, 6.0, QStringLiteral("Edge"))}, 5.0);
    const QRectF world = map.frame().world_rect();
    QVERIFY(world.left() > 2 * WorldMapWidget::HIT_DISTANCE);
    const QPointF inside(world.left() + 1, map.frame().project({0.0, -29.5}).y());
    const QPointF beside = inside - QPointF(4, 0);
    QCOMPARE(map.event_at(inside), std::optional<int>(0));
    QCOMPARE(map.event_at(beside), std::nullopt);

    auto has_set_home = [&](QPointF at) {
        std::unique_ptr<QMenu> menu(map._context_menu(at.toPoint()));
        const auto actions = menu->actions();
        return std::any_of(actions.begin(), actions.end(),
                           [](QAction* a) { return a->text() == QStringLiteral("Add place here\u2026"); });
    };
    QVERIFY(has_set_home(inside));
    QVERIFY(!has_set_home(beside));
    QVERIFY(!has_set_home(QPointF(5, 100)));
    QVERIFY(!has_set_home(QPointF(715, 100)));
}

void TestWorldMapWidget::marks_the_epicentre_and_its_stations()
{
    EpicentreMapWidget locator(EpicentreMapWidget::Reach::World);
    locator.set_land(shipped_land());
    locator.set_epicentre(GeoPoint{-20.0, -175.0});
    QCOMPARE(locator.size(), QSize(200, 110));
    // Centred on the epicentre's meridian.
    QCOMPARE(locator.frame().project({-20.0, -175.0}).x(), 100.0);
    QVERIFY(near_colour(locator.grab().toImage().pixelColor(pixel_of(locator, {-20.0, -175.0})),
                        varnholt::map_colours::EPICENTRE));
    varnholt::test::save_shot(locator, QStringLiteral("locator_map"));

    EpicentreMapWidget region(EpicentreMapWidget::Reach::Region);
    region.set_land(shipped_land());
    region.resize(300, 200);
    region.set_epicentre(GeoPoint{-20.0, -175.0});
    const double bare = region.region_radius_deg();
    varnholt::StationCandidate near{QStringLiteral("IU"),
                                    QStringLiteral("AFI"),
                                    QStringLiteral("00"),
                                    QStringLiteral("BHZ"),
                                    600.0,
                                    -13.9,
                                    -171.8};
    varnholt::StationCandidate far = near;
    far.sta = QStringLiteral("SNZO");
    far.dist_km = 2600.0;
    far.lat = -41.3;
    far.lon = 174.7;
    region.set_stations({near, far});
    QVERIFY(region.region_radius_deg() > bare);
    // Every station lies inside the map, across the antimeridian too.
    for (const GeoPoint p : {GeoPoint{-13.9, -171.8}, GeoPoint{-41.3, 174.7}})
        QVERIFY(region.rect().contains(pixel_of(region, p)));
    region.set_selected_station(1);
    QCOMPARE(region.selected_station(), 1);
    QVERIFY(near_colour(region.grab().toImage().pixelColor(pixel_of(region, {-41.3, 174.7})),
                        varnholt::map_colours::ACCENT));
    region.set_stations({near});
    QCOMPARE(region.selected_station(), -1);
}

void TestWorldMapWidget::marks_quakes_and_lone_messages_of_tsunami_centres()
{
    WorldMapWidget map;
    map.resize(720, 360);
    map.set_events(sample_events(), 5.0);
    const QImage before = map.grab().toImage();
    const QPoint tonga = pixel_of(map, {-20.0, -175.0});
    const QPoint chile = pixel_of(map, {-33.0, -71.0});
    const QPoint mexico = pixel_of(map, {15.0, -100.0});
    const QPoint alaska = pixel_of(map, {55.0, -160.0});
    for (const QPoint at : {tonga, chile, mexico, alaska})
        QCOMPARE(white_pixels_around(before, at, 20), 0);

    // A warning marks Chile; an information statement leaves Tonga unmarked; a warning and a
    // cancellation that match no listed quake stand on their own.
    varnholt::TsunamiMessage information =
        tsunami_message(TsunamiCategory::Information, QStringLiteral("Tonga"), -20.0, -175.0);
    information.centre = QStringLiteral("PTWC");
    map.set_tsunami(
        {{QStringLiteral("usgs:Chile"),
          tsunami_message(TsunamiCategory::Warning, QStringLiteral("Chile"), -33.0, -71.0)},
         {QStringLiteral("usgs:Tonga"), information}},
        {tsunami_message(TsunamiCategory::Warning, QStringLiteral("Off Mexico"), 15.0, -100.0),
         tsunami_message(TsunamiCategory::Cancellation, QStringLiteral("Alaska Peninsula"), 55.0, -160.0)});
    const QImage after = map.grab().toImage();
    varnholt::test::save_shot(map, QStringLiteral("world_map_tsunami"));
    QCOMPARE(white_pixels_around(after, tonga, 20), 0);
    QVERIFY(white_pixels_around(after, chile, 20) > 20);
    // The warning's triangle is filled, the cancellation's only drawn.
    QVERIFY(white_pixels_around(after, mexico, 8) > white_pixels_around(after, alaska, 8));
    QVERIFY(white_pixels_around(after, alaska, 8) > 10);

    QCOMPARE(map.accessibleDescription(),
             QStringLiteral("Tsunami warning: Chile; Tsunami warning: Off Mexico, no listed quake; "
                            "Tsunami cancellation: Alaska Peninsula, no listed quake"));
    QVERIFY(map.tooltip_text(1).endsWith(QStringLiteral("\nTsunami warning (NTWC, 22:41 UTC)")));
    QVERIFY(
        map.tooltip_text(0).endsWith(QStringLiteral("\nTsunami information statement (PTWC): no threat")));
    QCOMPARE(map.tsunami_message_at(QPointF(mexico) + QPointF(2, 2)), std::optional<int>(0));
    QCOMPARE(map.tsunami_message_at(QPointF(chile)), std::nullopt);
    QCOMPARE(map.tsunami_tooltip_text(0),
             QStringLiteral("Tsunami warning (NTWC, 22:41 UTC)\nOff Mexico  ·  M 7.8 (preliminary)\n"
                            "No listed quake matches this message"));

    // A new list without Chile drops its mark.
    map.set_events({sample_events()[0]}, 5.0);
    QCOMPARE(map.accessibleDescription(),
             QStringLiteral("Tsunami warning: Off Mexico, no listed quake; "
                            "Tsunami cancellation: Alaska Peninsula, no listed quake"));
}
} // namespace varnholt

QTEST_MAIN(varnholt::TestWorldMapWidget)
#include "test_world_map_widget.moc"
