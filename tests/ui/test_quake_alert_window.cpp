#include "catalogue/display_units.h"
#include "catalogue/event_helpers.h"
#include "layout_checks.h"
#include "link_recorder.h"
#include "screenshots.h"
#include "temp_app_folder.h"
#include "tracking_http_client.h"
#include "ui/epicentre_map_widget.h"
#include "ui/quake_alert_window.h"
#include "waveform_answers.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using varnholt::test::TrackingHttpClient;

namespace {

const QString SUCCESS = QStringLiteral("Waveform: IU.S1.--.BHZ  \u00b7  111 km from epicenter");
const QString LOCATING = QStringLiteral("Waveform: locating nearest station\u2026");

// An event at (lat, 0) with every field present.
varnholt::QuakeEvent quake(double lat = 0.0)
{
    varnholt::QuakeEvent event;
    event.id = QStringLiteral("usgs:us7000abcd");
    event.raw_id = QStringLiteral("us7000abcd");
    event.source = QStringLiteral("USGS");
    event.mag = 6.8;
    event.place = QStringLiteral("45 km SW of Somewhere, Chile");
    event.time_ms = 1700000000123;
    event.time_dt = varnholt::ms_to_dt(1700000000123.0);
    event.lat = varnholt::FeedNumber{lat, false};
    event.lon = varnholt::FeedNumber{0.0, false};
    event.depth_km = varnholt::FeedNumber{35.0, false};
    event.url = QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/us7000abcd");
    return event;
}

QString popup_style(const QString& background)
{
    return QStringLiteral("QWidget { color: #ffcccc; background-color: ") + background +
           QStringLiteral("; }"
                          "QLabel#title { color: #ff3131; font-size: 20px; font-weight: bold; }"
                          "QLabel#mag { color: #ff9800; font-size: 28px; font-weight: bold; }"
                          "QLabel#detail { color: #ffaaaa; font-size: 13px; }"
                          "QLabel#wave { color: #00e5ff; font-size: 12px; }"
                          "QPushButton { color: #fff; background-color: #5a1010; font-weight: bold; "
                          "border: 1px solid #ff3131; padding: 8px 14px; }"
                          "QPushButton:hover { background-color: #7a1818; }");
}

} // namespace

namespace varnholt {

class TestQuakeAlertWindow : public QObject
{
    Q_OBJECT

private:
    TrackingHttpClient* http = nullptr;
    test::TempAppFolder _folder;

    std::unique_ptr<QuakeAlertWindow> make_window()
    {
        return std::make_unique<QuakeAlertWindow>(_folder.paths, *http);
    }

private slots:
    void init()
    {
        http = new TrackingHttpClient;
    }

    // Every worker has ended before its client goes.
    void cleanup()
    {
        set_display_units({});
        http->release();
        QTRY_VERIFY(http->workers_gone());
        delete http;
        http = nullptr;
    }

    void construction()
    {
        auto window = make_window();
        QuakeAlertWindow& w = *window;
        QVERIFY(w.isHidden());
        QVERIFY(!w.parent());
        QCOMPARE(w.windowTitle(), QStringLiteral("⚠ M5+ EARTHQUAKE ALERT"));
        // Qt adds the title bar and its menu to any window that names one of its buttons.
        QCOMPARE(w.windowFlags(), Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                                      Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        // The given sizes, or what the layout needs with the desktop's font where that is more: the
        // five buttons side by side are wider than 640 pixels with common fonts.
        const QSize needed = w.layout()->totalMinimumSize();
        QCOMPARE(w.minimumSize(), QSize(520, 420).expandedTo(needed));
        QCOMPARE(w.size(), QSize(640, 560).expandedTo(needed));
        QCOMPARE(w.styleSheet(), popup_style(QStringLiteral("#1a0505")));

        auto* layout = qobject_cast<QVBoxLayout*>(w.layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), 4);
        const QList<std::tuple<QLabel*, QString, QString>> labels = {
            {w.title, "title", "⚠ SIGNIFICANT EARTHQUAKE"},
            {w.mag_lbl, "mag", "M -"},
            {w.place_lbl, "detail", "Place: -"},
            {w.time_lbl, "detail", "Time: -"},
            {w.coords_lbl, "detail", "Coords / Depth: -"},
            {w.shaking_lbl, "detail", ""},
            {w.also_lbl, "detail", ""},
            {w.aftershocks_lbl, "detail", ""},
            {w.tsunami_lbl, "detail", ""},
            {w.wave_status, "wave", "Waveform: waiting…"},
            {w.wave_img, "", ""},
        };
        for (const auto& [label, name, text] : labels) {
            QCOMPARE(label->objectName(), name);
            QCOMPARE(label->text(), text);
            QCOMPARE(label->alignment(), Qt::AlignCenter);
        }
        // The first four lines stand beside the locator map; the epicentre, shaking, also-reported,
        // aftershock and tsunami lines below them take the whole width.
        auto* header = qobject_cast<QGridLayout*>(layout->itemAt(0)->layout());
        QVERIFY(header);
        auto position = [&](QWidget* widget) {
            int row = -1, column = -1, rows = 0, columns = 0;
            header->getItemPosition(header->indexOf(widget), &row, &column, &rows, &columns);
            return QList<int>{row, column, rows, columns};
        };
        for (int i = 0; i < 9; ++i)
            QCOMPARE(position(std::get<0>(labels[i])), (QList<int>{i, 0, 1, i < 4 ? 1 : 2}));
        QCOMPARE(position(w.locator_map), (QList<int>{0, 1, 4, 1}));
        QCOMPARE(w.locator_map->size(), QSize(200, 110));
        QCOMPARE(layout->itemAt(1)->widget(), w.wave_status);
        QCOMPARE(layout->itemAt(2)->widget(), w.wave_img);
        QCOMPARE(layout->stretch(2), 1);
        QVERIFY(w.place_lbl->wordWrap());
        QCOMPARE(w.wave_img->minimumHeight(), 160);
        QVERIFY(!w.wave_img->hasScaledContents());
        QCOMPARE(w.wave_img->styleSheet(),
                 QStringLiteral("background-color: #0d121c; border: 1px solid #1e2a3a;"));

        QLayout* row = layout->itemAt(3)->layout();
        const QList<QPushButton*> buttons = {w.open_usgs_btn, w.open_map_btn,   w.open_plot_btn,
                                             w.felt_btn,      w.retry_wave_btn, w.dismiss_btn};
        const QStringList texts = {"Open Event Page", "Open Map",       "Open Waveform URL",
                                   "Felt it? Report", "Retry Waveform", "Dismiss"};
        // Only with a home.
        QVERIFY(w.felt_btn->isHidden());
        QCOMPARE(row->count(), buttons.size());
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(row->itemAt(i)->widget(), buttons[i]);
            QCOMPARE(buttons[i]->text(), texts[i]);
        }

        QVERIFY(w._pulse_timer->isActive());
        QCOMPARE(w._pulse_timer->interval(), 700);
        QVERIFY(!w._pulse);
        QVERIFY(!w._event);
        QVERIFY(!w._worker);
    }

    void event_texts_data()
    {
        QTest::addColumn<QuakeEvent>("event");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("tsunami_style");

        QuakeEvent plain = quake();
        QTest::newRow("all fields") << plain
                                    << QStringList{"M 6.8", "45 km SW of Somewhere, Chile  [USGS]",
                                                   "Time: 2023-11-14 22:13:20 UTC",
                                                   "Epicenter: 0.000°, 0.000°  ·  Depth: 35.0 km  ·  USGS",
                                                   ""}
                                    << "";
        QuakeEvent south = quake(-33.4567);
        south.mag = 7.04;
        south.depth_km = FeedNumber{0.0, false};
        south.tsunami = 1;
        QTest::newRow("south, depth 0.0, M 7.04, tsunami")
            << south
            << QStringList{"M 7.0", "45 km SW of Somewhere, Chile  [USGS]", "Time: 2023-11-14 22:13:20 UTC",
                           "Epicenter: -33.457°, 0.000°  ·  Depth: 0.0 km  ·  USGS",
                           "⚠ Tsunami flag set by USGS"}
            << "color: #ff3131; font-weight: bold;";
        QuakeEvent bare = quake();
        bare.lon.reset();
        bare.depth_km.reset();
        bare.time_dt.reset();
        bare.place.clear();
        bare.source.clear();
        QTest::newRow("no coordinates, depth, place or source; time from milliseconds")
            << bare
            << QStringList{"M 6.8", "-  [?]", "Time: 2023-11-14 22:13:20 UTC",
                           "Epicenter: -  ·  Depth: -  ·  ?", ""}
            << "";
        QuakeEvent timeless = bare;
        timeless.time_ms.reset();
        QTest::newRow("no time") << timeless
                                 << QStringList{"M 6.8", "-  [?]", "Time: -",
                                                "Epicenter: -  ·  Depth: -  ·  ?", ""}
                                 << "";
    }
    void event_texts()
    {
        QFETCH(QuakeEvent, event);
        QFETCH(QStringList, texts);
        QFETCH(QString, tsunami_style);
        auto window = make_window();
        // A tsunami line left from an earlier event goes.
        QuakeEvent earlier = quake();
        earlier.tsunami = 1;
        window->show_alert(earlier);
        window->show_alert(event);
        QCOMPARE(window->mag_lbl->text(), texts[0]);
        QCOMPARE(window->place_lbl->text(), texts[1]);
        QCOMPARE(window->time_lbl->text(), texts[2]);
        QCOMPARE(window->coords_lbl->text(), texts[3]);
        QCOMPARE(window->tsunami_lbl->text(), texts[4]);
        QCOMPARE(window->tsunami_lbl->styleSheet(), tsunami_style);
        QCOMPARE(window->wave_status->text(), LOCATING);
        QCOMPARE(window->_event->id, event.id);
        // Nothing answers, so each lookup ends with its reason.
        const QString reason = event.lon ? QStringLiteral("Waveform: No nearby open stations found (IRIS)")
                                         : QStringLiteral("Waveform: Missing coordinates or time");
        QTRY_COMPARE(window->wave_status->text(), reason);
    }

    void showing_comes_forward_but_activates_only_when_hidden()
    {
        auto window = make_window();
        window->show_alert(quake());
        QVERIFY(window->isVisible());
        QTRY_VERIFY(window->isActiveWindow());

        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        window->show_alert(quake());
        QVERIFY(window->isVisible());
        QVERIFY(other.isActiveWindow());
    }

    void only_the_newest_lookup_reports_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("two events in quick succession") << false;
        QTest::newRow("a retry") << true;
    }
    void only_the_newest_lookup_reports()
    {
        QFETCH(bool, retry);
        test::serve_one_station_plot(*http);
        // The first lookup is stuck until the later one has reported; then it reports too, late.
        http->hold("/fdsnws/station/");
        auto window = make_window();
        window->show_alert(quake());
        QTRY_COMPARE(http->holding(), 1);
        // A retry gives up waiting on the first lookup, which does not answer its stop.
        if (retry)
            window->_retry_waveform();
        else
            window->show_alert(quake());
        QTRY_COMPARE(window->wave_status->text(), SUCCESS);
        QVERIFY(!window->wave_img->pixmap().isNull());
        http->release();
        QTRY_VERIFY(http->workers_gone());
        QCOMPARE(http->worker_count(), 2);
        QCOMPARE(window->wave_status->text(), SUCCESS);
        QVERIFY(!window->wave_img->pixmap().isNull());
        QVERIFY(window->_plot_url->startsWith(QString::fromLatin1(IRIS_TIMESERIES + "?net=IU&sta=S1&")));
    }

    void a_result_queued_before_its_worker_was_replaced_is_ignored()
    {
        http->set_default_answer(test::FakeHttpClient::hanging());
        auto window = make_window();
        QuakeEvent placeless = quake();
        placeless.lat.reset();
        window->show_alert(placeless);
        // Its result is queued here; no event is handled before the next event replaces it.
        QVERIFY(window->_worker->wait(5000));
        window->show_alert(quake());
        QTRY_COMPARE(http->in_flight(), 1);
        QCOMPARE(window->wave_status->text(), LOCATING);
    }

    void waits_are_bounded_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("deaf");
        QTest::addColumn<int>("bound_ms");
        QTest::newRow("retry, request deaf to its stop") << true << true << 1500;
        QTest::newRow("stop, request deaf to its stop") << false << true << 2000;
        QTest::newRow("retry, request that stops") << true << false << 0;
        QTest::newRow("stop, request that stops") << false << false << 0;
    }
    void waits_are_bounded()
    {
        QFETCH(bool, retry);
        QFETCH(bool, deaf);
        QFETCH(int, bound_ms);
        if (deaf)
            http->hold("/fdsnws/station/");
        else
            http->set_default_answer(test::FakeHttpClient::hanging());
        auto window = make_window();
        window->show_alert(quake());
        const QPointer<WaveformWorker> first = window->_worker;
        QTRY_COMPARE(deaf ? http->holding() : http->in_flight(), 1);

        QElapsedTimer waited;
        waited.start();
        if (retry)
            window->_retry_waveform();
        else
            window->_stop_worker();
        const qint64 elapsed = waited.elapsed();
        // The bound is kept, with room for a busy machine; a request that stops ends the wait early.
        QVERIFY2(elapsed >= bound_ms - 50 && elapsed < std::max(bound_ms, 500) + 1000,
                 qPrintable(QString::number(elapsed)));
        if (deaf)
            QVERIFY(first); // abandoned, never destroyed while it runs
        QVERIFY(window->_worker != first);
        QCOMPARE(bool(window->_worker), retry);
        QCOMPARE(window->wave_status->text(),
                 retry ? QStringLiteral("Waveform: retrying nearby stations…") : LOCATING);

        // A stopped lookup reports nothing, also when it ends late.
        if (!retry) {
            http->release();
            QTRY_VERIFY(http->workers_gone());
            QCOMPARE(window->wave_status->text(), LOCATING);
        }
    }

    void plot_scaling_data()
    {
        QTest::addColumn<int>("label_width");
        QTest::addColumn<int>("plot_width");
        QTest::newRow("900 wide") << 900 << 890;
        QTest::newRow("300 wide") << 300 << 400;
    }
    void plot_scaling()
    {
        QFETCH(int, label_width);
        QFETCH(int, plot_width);
        auto window = make_window();
        window->wave_img->resize(label_width, 200);
        WaveformResult result{true,
                              QStringLiteral("IU.S1.--.BHZ  ·  111 km from epicenter"),
                              test::seismogram_image(),
                              QStringLiteral("https://service.iris.edu/plot"),
                              {},
                              {}};
        window->_on_waveform(result);
        QCOMPARE(window->wave_img->pixmap().width(), plot_width);
        QCOMPARE(window->wave_img->pixmap().height(), qRound(280.0 * plot_width / 900.0));
        QCOMPARE(window->wave_status->text(), SUCCESS);
        QCOMPARE(window->_plot_url, result.plot_url);

        // A failure clears the plot and still keeps the URL of the last channel tried.
        window->_on_waveform(WaveformResult{false,
                                            QStringLiteral("No waveform yet"),
                                            QImage(),
                                            QStringLiteral("https://service.iris.edu/last"),
                                            {},
                                            {}});
        QVERIFY(window->wave_img->pixmap().isNull());
        QCOMPARE(window->wave_status->text(), QStringLiteral("Waveform: No waveform yet"));
        QCOMPARE(window->_plot_url, std::optional<QString>(QStringLiteral("https://service.iris.edu/last")));
    }

    void links()
    {
        test::LinkRecorder browser;
        http->set_default_answer(test::FakeHttpClient::hanging());
        auto window = make_window();
        const auto click_all = [&] {
            for (QPushButton* button : {window->open_usgs_btn, window->open_map_btn, window->open_plot_btn})
                button->click();
            return browser.take();
        };
        // Before any event every button, retry included, does nothing.
        window->retry_wave_btn->click();
        QVERIFY(!window->_worker);
        QCOMPARE(click_all(), QStringList());

        QuakeEvent event = quake(-41.5);
        window->show_alert(event);
        QCOMPARE(click_all(),
                 (QStringList{event.url, "https://www.openstreetmap.org/?mlat=-41.5&mlon=0.0#map=7/-41.5/0.0",
                              event.url}));

        // The plot URL goes first once a lookup has named one, and stays during a retry.
        window->_on_waveform(WaveformResult{false,
                                            QStringLiteral("none"),
                                            QImage(),
                                            QStringLiteral("https://service.iris.edu/plot?x=1"),
                                            {},
                                            {}});
        window->open_plot_btn->click();
        window->_retry_waveform();
        window->open_plot_btn->click();
        QCOMPARE(browser.take(),
                 (QStringList{"https://service.iris.edu/plot?x=1", "https://service.iris.edu/plot?x=1"}));

        // A link from outside data that is not a web link is never handed on.
        event.url = QStringLiteral("file:///etc/passwd");
        event.lat.reset();
        window->show_alert(event);
        QCOMPARE(click_all(), QStringList{"https://earthquake.usgs.gov/earthquakes/map/"});
        event.url.clear();
        window->show_alert(event);
        QCOMPARE(click_all(), QStringList{"https://earthquake.usgs.gov/earthquakes/map/"});
    }

    void flashing_dismissing_and_closing()
    {
        http->set_default_answer(test::FakeHttpClient::hanging());
        auto window = make_window();
        const QString base = popup_style(QStringLiteral("#1a0505"));
        const QString pulse = popup_style(QStringLiteral("#2a0808"));

        // Hidden, only the phase flips.
        window->_flash();
        QVERIFY(window->_pulse);
        QCOMPARE(window->styleSheet(), base);
        window->_flash();

        window->show_alert(quake());
        window->_flash();
        QCOMPARE(window->styleSheet(), pulse);
        window->_flash();
        QCOMPARE(window->styleSheet(), base);
        QTRY_COMPARE(window->styleSheet(), pulse); // the timer's next step

        // "Dismiss" only hides: the lookup goes on and the flashing resumes with the next event.
        const QPointer<WaveformWorker> lookup = window->_worker;
        window->dismiss_btn->click();
        QVERIFY(window->isHidden());
        QVERIFY(window->_pulse_timer->isActive());
        QVERIFY(window->_worker == lookup);
        QVERIFY(lookup && lookup->isRunning());

        // A close stops the lookup and the flashing for good; the window stays usable.
        window->show_alert(quake());
        QVERIFY(window->close());
        QVERIFY(window->isHidden());
        QVERIFY(!window->_pulse_timer->isActive());
        QVERIFY(!window->_worker);
        window->show_alert(quake());
        QVERIFY(window->isVisible());
        QVERIFY(!window->_pulse_timer->isActive());
    }

    void measures_the_epicentre_from_home()
    {
        auto window = make_window();
        window->show_alert(quake(-33.4567));
        const QString plain = QStringLiteral("Epicenter: -33.457°, 0.000°  ·  Depth: 35.0 km  ·  USGS");
        QCOMPARE(window->coords_lbl->text(), plain);
        QCOMPARE(window->locator_map->epicentre(), std::optional<GeoPoint>(GeoPoint{-33.4567, 0.0}));
        // A home set while the event shows is measured at once; cleared, the line is as before.
        window->set_map(MapContext{nullptr, GeoPoint{-33.4567, 10.0}});
        QCOMPARE(window->coords_lbl->text(), plain + QStringLiteral("  ·  927 km W of home"));
        QCOMPARE(window->locator_map->home(), std::optional<GeoPoint>(GeoPoint{-33.4567, 10.0}));
        QuakeEvent unplaced = quake();
        unplaced.lon.reset();
        window->show_alert(unplaced);
        QCOMPARE(window->coords_lbl->text(), QStringLiteral("Epicenter: -  ·  Depth: 35.0 km  ·  USGS"));
        QVERIFY(!window->locator_map->epicentre());
        window->set_map(MapContext{});
        window->show_alert(quake(-33.4567));
        QCOMPARE(window->coords_lbl->text(), plain);
    }

    // Later reports of the quake shown make one line under the epicentre line, in the order they
    // came; reports of another quake, or a new alert, leave nothing of it.
    void names_later_reports_of_the_quake_shown()
    {
        auto window = make_window();
        window->show_alert(quake());
        QVERIFY(window->also_lbl->isHidden());
        QuakeEvent emsc = quake();
        emsc.id = QStringLiteral("emsc:20231114_0000123");
        emsc.source = QStringLiteral("EMSC");
        emsc.mag = 6.65;
        QuakeEvent geonet = quake();
        geonet.id = QStringLiteral("geonet:2023p123456");
        geonet.source = QStringLiteral("GeoNet");
        geonet.mag = 6.1;
        window->add_also_reported(QStringLiteral("usgs:other"), emsc);
        QVERIFY(window->also_lbl->isHidden());
        window->add_also_reported(quake().id, emsc);
        QCOMPARE(window->also_lbl->text(), QStringLiteral("Also reported by EMSC: M 6.7"));
        QVERIFY(!window->also_lbl->isHidden());
        window->add_also_reported(quake().id, geonet);
        QCOMPARE(window->also_lbl->text(), QStringLiteral("Also reported by EMSC: M 6.7, GeoNet: M 6.1"));
        window->show_alert(emsc);
        QVERIFY(window->also_lbl->isHidden());
        QVERIFY(window->also_lbl->text().isEmpty());
    }

    void near_home_heading_shaking_line_and_felt_report()
    {
        test::LinkRecorder browser;
        http->set_default_answer(test::FakeHttpClient::hanging());
        auto window = make_window();
        QuakeEvent small = quake(20.0 / 111.19492664455873);
        small.mag = 4.3;
        small.depth_km = FeedNumber{10.0, false};
        // Without a home: the heading, lines and buttons of every alert.
        window->show_alert(small);
        QCOMPARE(window->title->text(), QStringLiteral("⚠ SIGNIFICANT EARTHQUAKE"));
        QVERIFY(window->shaking_lbl->isHidden());
        QVERIFY(window->felt_btn->isHidden());

        window->set_map(MapContext{nullptr, GeoPoint{0.0, 0.0}});
        window->show_alert(small, AlertLoudness::Full, AlertKind::NearHome);
        QCOMPARE(window->title->text(), QStringLiteral("⚠ EARTHQUAKE NEAR HOME"));
        QVERIFY(!window->shaking_lbl->isHidden());
        QCOMPARE(window->shaking_lbl->text(), QStringLiteral("Expected at home: IV (light) · likely III–V"));
        QCOMPARE(
            window->shaking_lbl->toolTip(),
            QStringLiteral("an estimate for average ground; local soil and the fault's extent can change "
                           "it a lot"));
        // Right under the epicentre line.
        auto* header = qobject_cast<QGridLayout*>(window->layout()->itemAt(0)->layout());
        QVERIFY(header);
        int row = -1, coords_row = -1, column = 0, span = 0;
        header->getItemPosition(header->indexOf(window->shaking_lbl), &row, &column, &span, &span);
        header->getItemPosition(header->indexOf(window->coords_lbl), &coords_row, &column, &span, &span);
        QCOMPARE(row, coords_row + 1);

        QVERIFY(!window->felt_btn->isHidden());
        QCOMPARE(window->felt_btn->text(), QStringLiteral("Felt it? Report"));
        window->felt_btn->click();
        QCOMPARE(browser.take(),
                 QStringList{"https://earthquake.usgs.gov/earthquakes/eventpage/us7000abcd/tellus"});
        QuakeEvent emsc = small;
        emsc.id = QStringLiteral("emsc:20240501_0000042");
        emsc.url = QStringLiteral("javascript:alert(1)");
        window->show_alert(emsc, AlertLoudness::Full, AlertKind::NearHome);
        window->felt_btn->click();
        QCOMPARE(browser.take(), QStringList());

        // The threshold's own alert keeps its heading; a far quake shows "not felt".
        window->show_alert(quake(60.0));
        QCOMPARE(window->title->text(), QStringLiteral("⚠ SIGNIFICANT EARTHQUAKE"));
        QCOMPARE(window->shaking_lbl->text(), QStringLiteral("Expected at home: not felt"));
        window->set_map(MapContext{});
        QVERIFY(window->shaking_lbl->isHidden());
        QVERIFY(window->felt_btn->isHidden());
    }

    // With more places than Home, the heading names the first place whose rules the quake matched,
    // and the line under the epicentre the places where it may be felt and the other places matched.
    void names_the_places_it_was_alerted_for()
    {
        http->set_default_answer(test::FakeHttpClient::hanging());
        auto window = make_window();
        const PlaceList places{
            home_place(GeoPoint{0.0, 0.0}, FeelAlert{}),
            Place{.name = QStringLiteral("Office"), .point = GeoPoint{0.0, 2.698}, .feel = {}, .region = {}}};
        window->set_map(MapContext{nullptr, GeoPoint{0.0, 0.0}, places});
        QuakeEvent small = quake(20.0 / 111.19492664455873);
        small.mag = 4.3;
        small.depth_km = FeedNumber{10.0, false};
        window->show_alert(small, AlertLoudness::Full, AlertKind::NearHome, {"Office", "Home"});
        QCOMPARE(window->title->text(), QStringLiteral("\u26a0 EARTHQUAKE NEAR OFFICE"));
        QCOMPARE(window->shaking_lbl->text(), QStringLiteral("May be felt at Home (IV)\nAlso near Home"));
        QVERIFY(!window->felt_btn->isHidden());
        QCOMPARE(window->locator_map->places(), places);
        test::save_shot(*window, QStringLiteral("alert_popup_places"));
        window->show_alert(quake(60.0));
        QCOMPARE(window->title->text(), QStringLiteral("\u26a0 SIGNIFICANT EARTHQUAKE"));
        QCOMPARE(window->shaking_lbl->text(), QStringLiteral("not felt at your places"));
    }

    void no_distance_for_a_non_finite_epicentre_data()
    {
        QTest::addColumn<QuakeEvent>("event");
        QTest::addColumn<QString>("coords");
        QuakeEvent nan_lat = quake();
        nan_lat.lat = FeedNumber{qQNaN(), false};
        QTest::newRow("NaN latitude") << nan_lat << "Epicenter: nan°, 0.000°  ·  Depth: 35.0 km  ·  USGS";
        QuakeEvent inf_lon = quake(-33.4567);
        inf_lon.lon = FeedNumber{-qInf(), false};
        QTest::newRow("infinite longitude")
            << inf_lon << "Epicenter: -33.457°, -inf°  ·  Depth: 35.0 km  ·  USGS";
    }
    void no_distance_for_a_non_finite_epicentre()
    {
        QFETCH(QuakeEvent, event);
        QFETCH(QString, coords);
        auto window = make_window();
        window->set_map(MapContext{nullptr, GeoPoint{-33.4567, 10.0}});
        window->show_alert(event);
        QCOMPARE(window->coords_lbl->text(), coords);
        QVERIFY(!window->locator_map->epicentre());
    }

    void station_distance_follows_the_unit_data()
    {
        QTest::addColumn<bool>("miles");
        QTest::addColumn<QString>("status");
        QTest::newRow("km") << false << SUCCESS;
        QTest::newRow("miles") << true
                               << QStringLiteral(u"Waveform: IU.S1.--.BHZ  \u00b7  69 mi from epicenter");
    }
    void station_distance_follows_the_unit()
    {
        QFETCH(bool, miles);
        QFETCH(QString, status);
        set_display_units(DisplayUnits{false, miles});
        test::serve_one_station_plot(*http);
        auto window = make_window();
        window->show_alert(quake());
        QTRY_COMPARE(window->wave_status->text(), status);
    }

    void popup_look()
    {
        test::serve_one_station_plot(*http);
        QVERIFY(test::install_land_map(_folder));
        auto window = make_window();
        window->set_map(MapContext{load_land_outlines(_folder.paths), GeoPoint{52.52, 13.4}});
        QuakeEvent event = quake();
        event.mag = 7.3;
        event.tsunami = 1;
        window->show_alert(event);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->wave_status->text(), SUCCESS);
        QVERIFY(window->wave_img->pixmap().width() >= 400);
        window->_flash();
        // At its starting size every button and label shows its whole text.
        QCOMPARE(test::clipped_texts(*window), QStringList());
        QVERIFY(window->width() >= 640);
        test::save_shot(*window, QStringLiteral("alert_popup"));
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestQuakeAlertWindow)
#include "test_quake_alert_window.moc"
