/*
 * Runs the main window through whole cycles against a fake HTTP client and checks what its labels,
 * table, map and settings file hold afterwards. A typical test sets the answers of the fake,
 * builds a window, which starts its first cycle by itself, waits for `cycle_applied`, then changes
 * the answers and runs another cycle. The fake, an application folder and a sound recorder live as
 * long as the test object; the fake is cleared before each test, and tests that compare the
 * settings file use a folder of their own. Events are placed at fixed offsets from one base time,
 * so that texts and order can be compared exactly.
 */
#include "catalogue/agency.h"
#include "event_ids.h"
#include "fake_http_client.h"
#include "layout_checks.h"
#include "modal_answer.h"
#include "platform/number_text.h"
#include "screenshots.h"
#include "sound_recorder.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/usgs/usgs_feed.h"
#include "temp_app_folder.h"
#include "ui/event_detail_dialog.h"
#include "ui/health_line.h"
#include "ui/quake_alert_window.h"
#include "ui/quake_app.h"
#include "ui/summary_labels.h"
#include "ui/theme.h"
#include "ui/world_map_widget.h"
#include "usgs_features.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using varnholt::test::event_ids;
using varnholt::test::FakeHttpClient;
using varnholt::test::read_test_data;
using varnholt::test::usgs_answer;
using varnholt::test::usgs_feature;

namespace {

// In milliseconds, as the feed gives its times. The odd 123 ms must not show: the expected texts
// stop at the whole second, 22:13:20.
constexpr qint64 T0 = 1700000000123; // 2023-11-14 22:13:20.123 UTC

// `count` USGS events from M6.2 upwards, one minute apart, newest first.
QList<QByteArray> known_features(int count)
{
    QList<QByteArray> features;
    // Magnitude and age grow together: us0 is M6.2 at T0 minus 1 minute, us11 is M7.3 at T0 minus
    // 12 minutes. A list ordered by magnitude would therefore come out reversed. T0 itself stays
    // free for an event newer than all of these.
    for (int i = 0; i < count; ++i)
        features.append(usgs_feature("us" + QByteArray::number(i), 6.2 + 0.1 * i, T0 - 60'000 * (i + 1)));
    return features;
}

// The two USGS fixtures as one answer, so that the listed events span more bands.
QByteArray merged_usgs_fixtures()
{
    // Features are joined in file order, neither sorted nor checked for duplicates; ordering them
    // is left to the code under test.
    QJsonArray features;
    for (const char* name : {"usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson",
                             "usgs_significant_week_2020-03-26_tasnuvaairen.geojson"}) {
        for (const auto& feature :
             QJsonDocument::fromJson(read_test_data(QLatin1String(name)))["features"].toArray())
            features.append(feature);
    }
    // The outer object gives the joined list the shape of a single feed answer, so it can stand in
    // for one.
    return QJsonDocument(QJsonObject{{"type", "FeatureCollection"}, {"features", features}}).toJson();
}

// Counts paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The event is counted before the widget handles it, so a paint is a sign that the event
        // loop delivered one, not that drawing has finished.
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget; true would swallow it and the window would not
        // be drawn at all.
        return false;
    }
};

} // namespace

namespace varnholt {

// Qt Test calls the private slots as test functions, apart from `init`, which runs before each
// test and each data row, and the `_data` slots, which supply the rows for the test of the same
// name. The windows are locals of the tests, while the members below are shared by all of them.
class TestQuakeApp : public QObject
{
    Q_OBJECT

private:
    // Passed to windows by reference and used from the cycle's thread, so it has to outlive each
    // window; as a member it does.
    FakeHttpClient fake;
    // Shared by most windows here. A window starts from the settings stored in its folder, so a
    // threshold saved into this one would change the "M6.2+" texts that other tests expect.
    test::TempAppFolder _folder;
    test::SoundRecorder _sounds;

    // A window whose first cycle has been applied.
    std::unique_ptr<QuakeApp> started_app(HttpClient& http)
    {
        // The constructor starts the first cycle. The spy is attached only afterwards, which works
        // because the result is applied later, from the event loop that the wait below keeps
        // running.
        auto app = std::make_unique<QuakeApp>(http, _folder.paths, _sounds.output());
        QSignalSpy applied(app.get(), &QuakeApp::cycle_applied);
        // On failure QTRY_COMPARE leaves the enclosing function with a plain `return;`, which does
        // not compile in a function that returns a pointer. The lambda takes that return instead,
        // so after a timeout the test is marked as failed but the caller still gets its window.
        [&] { QTRY_COMPARE(applied.count(), 1); }();
        return app;
    }

    // Runs one more cycle and waits until it has been applied.
    static void run_cycle(QuakeApp& app)
    {
        // The spy comes before the request, so that even a quick cycle is counted. Call this with
        // no cycle in flight: a request made during one is run after it, and the wait would then
        // end on the older cycle's signal.
        QSignalSpy applied(&app, &QuakeApp::cycle_applied);
        app.update_quakes();
        // A timeout here returns from this helper only; the calling test records the failure and
        // goes on.
        QTRY_COMPARE(applied.count(), 1);
    }

    // As a drag of the handle does: the map gets `map_height`, the table the rest.
    static void move_splitter(QuakeApp& app, int map_height)
    {
        const QList<int> sizes = app.map_splitter->sizes();
        // The sum is kept, so the table gives up what the map gains: from {260, 300}, a height of
        // 320 asks for {320, 240}.
        app.map_splitter->setSizes({map_height, sizes[0] + sizes[1] - map_height});
        // `setSizes` does not emit `splitterMoved`, so the signal a user's drag would send is sent
        // by hand. Index 1 is the handle between map and table; index 0 belongs to the hidden one
        // before the first widget.
        emit app.map_splitter->splitterMoved(map_height, 1);
    }

private slots:
    void init()
    {
        // Drops answers, defaults and recorded requests alike. Otherwise the hanging default of
        // one test would hold up the first cycle of the next, and counts of requested URLs would
        // not start from zero. With nothing set, every agency is unreachable.
        fake.clear();
    }

    void starts_from_persisted_settings()
    {
        test::TempAppFolder folder;
        // Each of the five values differs from its default (0.9, 30, 6.2, true, true), so a value
        // that was not read would show up below.
        const QByteArray stored = "{\"opacity\": 0.7, \"poll_interval_sec\": 120, \"min_mag\": 5.5, "
                                  "\"always_on_top\": false, \"sound_enabled\": false}";
        // The file has to be there before the window is built, as the constructor takes its
        // starting values from it.
        QVERIFY(test::write_file(folder.paths.SETTINGS_PATH, stored));
        test::SoundRecorder sounds;
        QuakeApp app(fake, folder.paths, sounds.output());
        // The threshold has to reach the monitor, which filters the events, and the interval has
        // to reach the timer, in milliseconds: 120 s becomes 120000.
        QCOMPARE(app._monitor.min_mag(), 5.5);
        QCOMPARE(app._settings.poll_interval_sec(), 120);
        QCOMPARE(app.timer->interval(), 120000);
        QCOMPARE(app.summary_labels->autoupdate_label->text(),
                 QStringLiteral("auto updates every 2 minutes"));
        QVERIFY(!app.always_on_top_cb->isChecked());
        QVERIFY(!app.sound_cb->isChecked());
        QVERIFY(!(app.windowFlags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(app._settings.opacity(), 0.7);
        QVERIFY(qAbs(app.windowOpacity() - 0.7) < 0.01); // the window keeps 8 bits of it
        // Starting writes nothing; switching the sound on saves all five values at once.
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH), stored);
        // Changing the check box emits its signal, so this takes the same path as a click. The
        // file then goes from the one stored line to the indented layout, with opacity still 0.7
        // and not the rounded value the window reports.
        app.sound_cb->setChecked(true);
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH),
                 QByteArray("{\n  \"opacity\": 0.7,\n  \"poll_interval_sec\": 120,\n  \"min_mag\": 5.5,\n"
                            "  \"always_on_top\": false,\n  \"sound_enabled\": true\n}"));
        // The sounds were written into the application folder and loaded.
        QVERIFY(QFileInfo::exists(folder.paths.SOUND_DIR + QStringLiteral("/m7_ding.wav")));
        app.play_alert_sound(7.2);
        QCOMPARE(sounds.plays(), QStringList{QStringLiteral("play m7_ding.wav")});
    }

    void construction()
    {
        // With answers that do not come, no cycle is applied during the test, so the starting
        // texts and the empty table cannot be replaced while they are being compared.
        fake.set_default_answer(FakeHttpClient::hanging());
        QuakeApp app(fake, _folder.paths, _sounds.output());
        QCOMPARE(app.windowTitle(), QStringLiteral("USGS + EMSC M5+ Varnholt - LIVE"));
        // The given sizes, or what the layout needs with the desktop's font where that is more.
        const QSize needed = app.layout()->totalMinimumSize();
        // The layout may need more than 640 with a wide font, so the larger of the two is
        // expected. The size below follows the same rule for width and height separately.
        QCOMPARE(app.minimumWidth(), std::max(640, needed.width()));
        // Taller by the map above the table.
        QCOMPARE(app.size(),
                 QSize(720, 560 + SettingsInForce::DEFAULT_MAP_HEIGHT + app.map_splitter->handleWidth())
                     .expandedTo(needed));
        QVERIFY(app.windowFlags() & Qt::WindowStaysOnTopHint);
        // The dark palette of the other windows, so the band colours of the labels read.
        QCOMPARE(app.styleSheet(), theme::main_window_style());
        QVERIFY(app.styleSheet().startsWith("QWidget { background-color: #0b1019; color: #c8d4e8; }"));
        QVERIFY(app.timer->isActive());
        QCOMPARE(app.timer->interval(), 30'000);

        // In the order in which they stand in the column, with the health line left out; the loop
        // below relies on this order, and `texts` runs parallel to it.
        const QList<QLabel*> labels = {app.summary_labels->status_label,    app.summary_labels->count_label,
                                       app.summary_labels->latest_label,    app.summary_labels->latest_place,
                                       app.summary_labels->time_label,      app.summary_labels->coords_label,
                                       app.summary_labels->autoupdate_label};
        const QStringList texts = {"Status: Starting…",
                                   "M5+ (last day): -",
                                   "Latest: -",
                                   "Place: -",
                                   "Event time: -",
                                   "Coords / Depth: -",
                                   "auto updates every 30 seconds"};
        auto* layout = qobject_cast<QVBoxLayout*>(app.layout());
        QVERIFY(layout);
        // The summary lines come first, in a column spaced as the window's own, without margins.
        QCOMPARE(layout->itemAt(0)->widget(), app.summary_labels);
        auto* lines = qobject_cast<QVBoxLayout*>(app.summary_labels->layout());
        QVERIFY(lines);
        QCOMPARE(lines->contentsMargins(), QMargins());
        QCOMPARE(lines->spacing(), layout->spacing());
        // Seven labels and the health line.
        QCOMPARE(lines->count(), 8);
        // The health line stands right under the status line.
        QCOMPARE(lines->itemAt(1)->widget(), app.health_line);
        for (int i = 0; i < labels.size(); ++i) {
            // The health line at index 1 pushes the labels after the first down by one: label 0 is
            // at 0, label 1 at 2, and label 6 at 7, the last of the eight.
            QCOMPARE(lines->itemAt(i == 0 ? 0 : i + 1)->widget(), labels[i]);
            QCOMPARE(labels[i]->text(), texts[i]);
            // The first six labels are aligned left only; the last one also asks for vertical
            // centring.
            QCOMPARE(labels[i]->alignment(),
                     i < 6 ? Qt::Alignment(Qt::AlignLeft) : Qt::AlignLeft | Qt::AlignVCenter);
        }
        QVERIFY(app.summary_labels->latest_place->wordWrap());
        // The map above the table in a splitter, which has the stretch, as the table has in it.
        QCOMPARE(layout->itemAt(1)->widget(), app.map_splitter);
        // The stretch makes the splitter take the height that is left over, so the summary lines
        // and the button rows keep theirs when the window grows.
        QCOMPARE(layout->stretch(1), 1);
        QCOMPARE(app.map_splitter->orientation(), Qt::Vertical);
        QCOMPARE(app.map_splitter->widget(0), app.world_map);
        QCOMPARE(app.map_splitter->widget(1), app.events_table);
        // Summary lines, splitter and two rows of buttons, with nothing after them.
        QCOMPARE(layout->count(), 4);

        // Returns the widgets of a nested row in order. `index` must name an item that is a
        // layout, since a plain widget's item has none. Stretches stay in the list, so their place
        // in the row is compared too.
        auto row_widgets = [&](int index) {
            QList<QWidget*> widgets;
            QLayout* row = layout->itemAt(index)->layout();
            for (int i = 0; i < row->count(); ++i)
                widgets.append(row->itemAt(i)->widget()); // a stretch gives nullptr
            return widgets;
        };
        QCOMPARE(row_widgets(2),
                 (QList<QWidget*>{app.open_log_btn, app.toggle_history_btn, app.detail_btn, app.alert_sel_btn,
                                  app.show_current_btn, app.force_check_btn}));
        QCOMPARE(row_widgets(3), (QList<QWidget*>{app.always_on_top_cb, app.sound_cb, app.test_sound_btn,
                                                  nullptr, app.settings_btn, app.about_btn}));
        QVERIFY(app.always_on_top_cb->isChecked());
        QVERIFY(app.sound_cb->isChecked());

        // Held as QAbstractButton so that push buttons and check boxes fit in one list. The
        // tooltip of the log button is the path of the CSV file in this test's folder, in the
        // platform's notation.
        const QList<std::tuple<QAbstractButton*, QString, QString>> buttons = {
            {app.open_log_btn, "Open Quake Log", test::native_path(_folder.path("data/quakes.csv"))},
            {app.toggle_history_btn, "Show History", ""},
            {app.settings_btn, "Settings", ""},
            {app.about_btn, "About", ""},
            {app.always_on_top_cb, "Always on Top", ""},
            {app.sound_cb, "Alert Sound", "Play dings when a new M5+ event is detected"},
            {app.test_sound_btn, "Test Sound", "Play the M5 / M6 / M7 ding patterns"},
            {app.force_check_btn, "Check Now", ""},
            {app.show_current_btn, "Show Current Event",
             "Open the alert popup for the latest M5+ event (with details + waveform)"},
            {app.detail_btn, "Event Detail…",
             "Open detail card (map / stations / waveform) for selected row"},
            {app.alert_sel_btn, "Alert Selected", "Open the always-on-top alert popup for the selected row"},
        };
        for (const auto& [widget, text, tooltip] : buttons) {
            QCOMPARE(widget->text(), text);
            QCOMPARE(widget->toolTip(), tooltip);
        }

        QTableWidget* table = app.events_table;
        QCOMPARE(table->columnCount(), 6);
        const QStringList headers = {"Time (UTC)", "Mag", "Place", "Depth", "Source", "ID"};
        // The given widths, or more where a header or the time needs it with the desktop's font.
        const int widths[] = {155, 48, 220, 60, 90};
        for (int column = 0; column < 6; ++column) {
            QCOMPARE(table->horizontalHeaderItem(column)->text(), headers[column]);
            QCOMPARE(table->horizontalHeader()->sectionResizeMode(column), QHeaderView::Interactive);
            // `widths` holds five entries and the ID column is the sixth: it stretches to the
            // table's edge, so no width is expected of it.
            if (column < 5) {
                QVERIFY(table->columnWidth(column) >= widths[column]);
                // At least the header's own size hint, so that its text is not cut with a larger
                // font.
                QVERIFY(table->columnWidth(column) >= table->horizontalHeader()->sectionSizeHint(column));
            }
        }
        QVERIFY(table->horizontalHeader()->stretchLastSection());
        QVERIFY(table->verticalHeader()->isHidden());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(table->alternatingRowColors());
        // A row number doubles as the index of the event in `_last_events` and of its circle on
        // the map. Sorting by a click on a header would break that match.
        QVERIFY(!table->isSortingEnabled());
        QCOMPARE(table->minimumHeight(), 180);
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(
            table->styleSheet(),
            QStringLiteral("QTableWidget { background-color: #0d121c; gridline-color: #1e2a3a; "
                           "border: 1px solid #1e2a3a; color: #c8d4e8; }"
                           "QHeaderView::section { background-color: #121820; color: #00ff88; "
                           "padding: 4px; border: 1px solid #1e2a3a; font-weight: bold; }"
                           "QTableWidget::item:selected { background-color: #1a3a2a; color: #c8d4e8; }"));
    }

    // The first events an agency delivers only record what is already known; from then on an event
    // is new if its id has not been seen, whatever its time or place in the list.
    void first_events_seed_then_new_ones_are_handed_over()
    {
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer(known_features(12)));
        auto app = started_app(fake);
        QCOMPARE(app->summary_labels->status_label->text(),
                 QStringLiteral("Status: Monitoring  ·  12 M6.2+ already known (no auto-popup on startup)"));
        QCOMPARE(app->summary_labels->status_label->styleSheet(),
                 QStringLiteral("color: limegreen; font-weight: bold;"));
        // Seeding is kept per agency, and USGS is the only one that answers here.
        QVERIFY(app->_monitor.rules().seeded(Agency::Usgs));
        QCOMPARE(app->_monitor.rules().seen_ids().size(), 12);

        // The newest event is new, one new event is listed twice, and the known ones stay.
        QList<QByteArray> features = known_features(12);
        // M6.5 at T0, one minute newer than us0, so it leads the list.
        features.prepend(usgs_feature("new_newest", 6.5, T0));
        features.append(
            {usgs_feature("new_older", 6.3, T0 - 3'600'000), usgs_feature("new_older", 6.3, T0 - 3'600'000)});
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer(features));
        // Attached after the first cycle, so it counts only what later cycles hand over.
        QSignalSpy handed_over(app.get(), &QuakeApp::new_events_detected);
        run_cycle(*app);
        QCOMPARE(handed_over.count(), 1);
        // An hour before T0 is older than all twelve known events, yet `new_older` counts as new,
        // because the id decides. Its second listing is dropped, and the ids carry the agency as a
        // prefix.
        QCOMPARE(event_ids(handed_over[0][0].value<QuakeEventList>()),
                 (QStringList{"usgs:new_newest", "usgs:new_older"}));
        QCOMPARE(app->summary_labels->status_label->text(), QStringLiteral("Status: Monitoring"));
        QCOMPARE(app->summary_labels->status_label->styleSheet(),
                 QStringLiteral("color: limegreen; font-weight: bold;"));
        // 12 known, one newest and two listings of the older event make 15: the label counts the
        // list as delivered, while the hand-over above leaves out the repeat.
        QCOMPARE(app->summary_labels->count_label->text(), QStringLiteral("M6.2+ (last day): 15"));

        // Nothing is new twice.
        run_cycle(*app);
        // Still one emission: the signal is not sent with an empty list.
        QCOMPARE(handed_over.count(), 1);
    }

    // An outage at startup must not count as seeding. If it did, all events of the first cycle
    // that succeeds would be handed over as new, although they may have happened long before.
    void empty_first_cycle_leaves_seeding_to_the_first_events()
    {
        auto app = started_app(fake); // every agency unreachable
        QCOMPARE(app->summary_labels->status_label->text(),
                 QStringLiteral("Status: No M6.2+ in last day (or data outage)"));
        QCOMPARE(app->summary_labels->status_label->styleSheet(),
                 QStringLiteral("color: #6d7d92; font-weight: bold;"));
        QCOMPARE(app->summary_labels->count_label->text(), QStringLiteral("M6.2+ (last day): 0"));
        QCOMPARE(app->summary_labels->latest_label->text(), QStringLiteral("Latest: -"));
        // No agency is marked, so the next cycle is still treated as the first.
        QVERIFY(!app->_monitor.rules().any_seeded());
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        test::save_shot(*app, QStringLiteral("main_window_outage"));

        fake.set_answer(USGS_FEED_45_DAY, usgs_answer(known_features(3)));
        // The three events now arriving are taken as known: the status line names them and nothing
        // is handed over.
        QSignalSpy handed_over(app.get(), &QuakeApp::new_events_detected);
        run_cycle(*app);
        QVERIFY(app->_monitor.rules().seeded(Agency::Usgs));
        QCOMPARE(handed_over.count(), 0);
        QVERIFY(app->summary_labels->status_label->text().endsWith(
            QStringLiteral("3 M6.2+ already known (no auto-popup on startup)")));
    }

    void empty_cycle_keeps_the_latest_event_labels()
    {
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer(known_features(2)));
        auto app = started_app(fake);
        // Selects a row so that the empty cycle has a selection to lose; row 1 holds us1, the
        // second newest.
        app->events_table->setCurrentCell(1, 0);
        QCOMPARE(app->_selected_event()->id, QStringLiteral("usgs:us1"));
        // These four describe the latest event and keep their last content through an outage,
        // while the status and count labels are rewritten.
        const QList<QLabel*> kept = {app->summary_labels->latest_label, app->summary_labels->latest_place,
                                     app->summary_labels->time_label, app->summary_labels->coords_label};
        QStringList texts, styles;
        for (QLabel* label : kept) {
            texts.append(label->text());
            styles.append(label->styleSheet());
        }

        fake.clear(); // all agencies down
        run_cycle(*app);
        QCOMPARE(app->summary_labels->status_label->text(),
                 QStringLiteral("Status: No M6.2+ in last day (or data outage)"));
        QCOMPARE(app->summary_labels->status_label->styleSheet(),
                 QStringLiteral("color: #6d7d92; font-weight: bold;"));
        QCOMPARE(app->summary_labels->count_label->text(), QStringLiteral("M6.2+ (last day): 0"));
        QCOMPARE(app->events_table->rowCount(), 0);
        // The labels are only text left standing. The stored event is gone, so anything that works
        // on the latest event finds none.
        QVERIFY(!app->_latest_event);
        QVERIFY(!app->_selected_event());
        for (int i = 0; i < kept.size(); ++i) {
            QCOMPARE(kept[i]->text(), texts[i]);
            QCOMPARE(kept[i]->styleSheet(), styles[i]);
        }
    }

    void latest_event_labels_data()
    {
        // Each row gives one event, the four texts expected for it and the colour of the magnitude
        // line. The last two arguments of `usgs_feature` are raw JSON for coordinates and place.
        QTest::addColumn<QByteArray>("feature");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("colour");
        // GeoJSON puts longitude first, so [-120.12345,35.0,10.5] is shown as 35.000°, -120.123°
        // with a depth of 10.5 km.
        QTest::newRow("below 5 is yellow")
            << usgs_feature("us1", 4.8, T0, "[-120.12345,35.0,10.5]")
            << QStringList{"Latest: M 4.8", "Place: Off the east coast of Honshu, Japan  [USGS]",
                           "Event time: 2023-11-14 22:13:20 UTC",
                           "Epicenter: 35.000°, -120.123°  ·  Depth: 10.5 km  ·  Source: USGS"}
            << "#ffeb3b";
        // 7.04 is shown as 7.0 and takes the colour for 7 and above. A null place or position
        // becomes a dash, while the agency is still named.
        QTest::newRow("7 and above, no coordinates")
            << usgs_feature("us2", 7.04, T0, "null", "null")
            << QStringList{"Latest: M 7.0", "Place: -  [USGS]", "Event time: 2023-11-14 22:13:20 UTC",
                           "Epicenter: -  ·  Depth: -  ·  Source: USGS"}
            << "#ff3131";
        // 6.0 sits exactly on the limit and belongs to the upper band. Zero is a valid coordinate
        // and is printed, while the missing third number leaves the depth as a dash.
        QTest::newRow("6 and above, no depth")
            << usgs_feature("us3", 6.0, T0, "[0,0]")
            << QStringList{"Latest: M 6.0", "Place: Off the east coast of Honshu, Japan  [USGS]",
                           "Event time: 2023-11-14 22:13:20 UTC",
                           "Epicenter: 0.000°, 0.000°  ·  Depth: -  ·  Source: USGS"}
            << "#ff9800";
    }
    void latest_event_labels()
    {
        QFETCH(QByteArray, feature);
        QFETCH(QStringList, texts);
        QFETCH(QString, colour);
        auto app = started_app(fake);
        // M4.8 lies below the default of 6.2 and would be filtered out. The new threshold takes
        // effect with the next cycle, which is why the answer is set and a cycle run after it.
        app->_monitor.set_min_mag(4.5);
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer({feature}));
        run_cycle(*app);
        QCOMPARE(app->summary_labels->count_label->text(), QStringLiteral("M4.5+ (last day): 1"));
        QCOMPARE(app->summary_labels->latest_label->text(), texts[0]);
        QCOMPARE(app->summary_labels->latest_label->styleSheet(),
                 QStringLiteral("color: %1; font-weight: bold; font-size: 16px;").arg(colour));
        QCOMPARE(app->summary_labels->latest_place->text(), texts[1]);
        QCOMPARE(app->summary_labels->time_label->text(), texts[2]);
        QCOMPARE(app->summary_labels->coords_label->text(), texts[3]);
    }

    void events_table_rows()
    {
        auto app = started_app(fake);
        app->_monitor.set_min_mag(4.5);
        // One event for each colour band, a second apart so that the order is fixed, with a
        // missing position, a negative depth and a missing place among them.
        fake.set_answer(USGS_FEED_45_DAY,
                        usgs_answer({usgs_feature("us_a", 7.04, T0, "[140.5,35.25,11.5]"),
                                     usgs_feature("us_b", 6.0, T0 - 1000, "null"),
                                     usgs_feature("", 5.0, T0 - 2000, "[140.5,35.25,-10.5]", "null"),
                                     usgs_feature("us_d", 4.8, T0 - 3000)}));
        run_cycle(*app);
        // Depths are shown as whole kilometres without a sign, and a half goes to the even
        // neighbour: 11.5 becomes 12, while -10.5 becomes 10. A missing position gives a dash.
        const QList<QStringList> rows = {
            {"2023-11-14 22:13:20 UTC", "7.0", "Off the east coast of Honshu, Japan", "12", "USGS", "us_a"},
            {"2023-11-14 22:13:19 UTC", "6.0", "Off the east coast of Honshu, Japan", "-", "USGS", "us_b"},
            {"2023-11-14 22:13:18 UTC", "5.0", "-", "10", "USGS", "usgs:"},
            {"2023-11-14 22:13:17 UTC", "4.8", "Off the east coast of Honshu, Japan", "10", "USGS", "us_d"},
        };
        const QStringList colours = {"#ff3131", "#ff9800", "#ffeb3b", ""};
        QTableWidget* table = app->events_table;
        QCOMPARE(table->rowCount(), rows.size());
        for (int row = 0; row < rows.size(); ++row) {
            for (int column = 0; column < 6; ++column) {
                const QTableWidgetItem* item = table->item(row, column);
                QCOMPARE(item->text(), rows[row][column]);
                QVERIFY(!(item->flags() & Qt::ItemIsEditable));
                // Only the place, column 2, is left-aligned, as its length varies; the other
                // columns are centred.
                QCOMPARE(item->textAlignment(),
                         column == 2 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter));
                // A row with no colour listed must leave the role unset, so that the text colour
                // of the table's style applies to it.
                if (colours[row].isEmpty())
                    QVERIFY(!item->data(Qt::ForegroundRole).isValid());
                else
                    QCOMPARE(item->foreground().color(), QColor(colours[row]));
            }
        }

        // A shorter list drops the surplus rows; the selected event has left it, and so has the
        // selection.
        table->setCurrentCell(0, 0);
        // A single event with another id replaces the four, so neither the old rows nor the
        // selected us_a may remain.
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer({usgs_feature("us_e", 5.5, T0 + 1000)}));
        run_cycle(*app);
        QCOMPARE(table->rowCount(), 1);
        QVERIFY(!app->_selected_event());
    }

    // Whole minutes are given in minutes, with the singular for 60 and the plural for 120; 90 is
    // no whole number of minutes and stays in seconds.
    void autoupdate_text_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("30") << 30 << "auto updates every 30 seconds";
        QTest::newRow("60") << 60 << "auto updates every 1 minute";
        QTest::newRow("90") << 90 << "auto updates every 90 seconds";
        QTest::newRow("120") << 120 << "auto updates every 2 minutes";
    }
    void autoupdate_text()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        auto app = started_app(fake);
        app->_settings.apply(seconds, std::nullopt, std::nullopt);
        // The label is told the interval by a call of its own here; it gets the value read back
        // from the settings, so a value changed by `apply` would show.
        app->summary_labels->show_poll_interval(app->_settings.poll_interval_sec());
        QCOMPARE(app->summary_labels->autoupdate_label->text(), text);
    }

    // Requests made while a cycle runs are merged into a single further cycle, however many there
    // are, and that one works with the settings in force when it starts.
    void requests_during_a_cycle_start_one_more()
    {
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer(known_features(2)));
        // The first cycle's three requests wait until released.
        for (int i = 0; i < 3; ++i)
            fake.hold({}, FakeHttpClient::Hold::stoppable);
        // The holds are registered before this line because the first cycle starts with the
        // window.
        QuakeApp app(fake, _folder.paths, _sounds.output());
        QStringList counts;
        // Runs while a result is being applied, when the cycle is not quite over. Its request has
        // to be merged with those made earlier; only the first call makes one, or the cycles would
        // never end.
        connect(&app, &QuakeApp::cycle_applied, this, [&] {
            counts.append(app.summary_labels->count_label->text());
            // One more request while the first cycle is being applied.
            if (counts.size() == 1)
                app.update_quakes();
        });
        // One request per agency; once all three are held, the cycle is surely under way and
        // cannot finish before the release.
        QTRY_COMPARE(fake.holding(), 3);

        // A click, a timer tick and a settings Apply with a raised threshold, all during the first cycle.
        QTest::mouseClick(app.force_check_btn, Qt::LeftButton);
        app.update_quakes();
        app._monitor.set_min_mag(6.3);
        app.update_quakes();
        // None of the requests has started a second cycle alongside the first.
        QCOMPARE(fake.requested_urls().size(), 3);

        fake.release();
        QTRY_COMPARE(counts.size(), 2);
        // Not busy after the second result, so no third cycle is waiting.
        QVERIFY(!app._monitor.busy());
        // Two cycles with three requests each, although four were asked for during the first.
        QCOMPARE(fake.requested_urls().size(), 6);
        // The first cycle keeps the threshold of 6.2 it began with, although it was raised in
        // between. The second uses 6.3, which drops us0 at 6.2 and keeps us1 at 6.3.
        QCOMPARE(counts, (QStringList{"M6.2+ (last day): 2", "M6.3+ (last day): 1"}));
    }

    // The requests must not run on the window's own thread: answers that hang would block its
    // event loop and no paint event would be delivered.
    void window_paints_while_a_cycle_waits()
    {
        fake.set_default_answer(FakeHttpClient::hanging());
        QuakeApp app(fake, _folder.paths, _sounds.output());
        PaintCounter counter;
        // Installed before the window is shown, so that its first paint is counted.
        app.installEventFilter(&counter);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QTRY_VERIFY(counter.paints > 0);
        // Showing may cause several paints, so the number so far is noted and one more is demanded
        // after `update`, which only schedules it for the event loop.
        const int paints = counter.paints;
        app.update();
        QTRY_VERIFY(counter.paints > paints);
        // All three requests are still waiting, so the paints above happened during a cycle.
        QTRY_COMPARE(fake.in_flight(), 3);
        QCOMPARE(app.summary_labels->status_label->text(), QStringLiteral("Status: Starting…"));
        test::save_shot(app, QStringLiteral("main_window_starting"));
    }

    // Both ways to end a window during a cycle, closing and destroying it, must stop the requests
    // without applying a result.
    void closing_drops_the_cycle_in_flight()
    {
        fake.set_default_answer(FakeHttpClient::hanging());
        auto app = std::make_unique<QuakeApp>(fake, _folder.paths, _sounds.output());
        QSignalSpy applied(app.get(), &QuakeApp::cycle_applied);
        QTRY_COMPARE(fake.in_flight(), 3);
        QVERIFY(app->close());
        QVERIFY(!app->timer->isActive());
        // The monitor gives up the cycle at once, while the requests end a little later on their
        // own thread; hence the wait on the next check.
        QVERIFY(!app->_monitor.busy());
        QTRY_COMPARE(fake.in_flight(), 0);

        // A window destroyed during a cycle returns once the cycle's thread has let go of the client.
        app->update_quakes();
        // Waits for the requests to be under way again, so that the destructor really meets a
        // running cycle.
        QTRY_COMPARE(fake.in_flight(), 3);
        app.reset();
        // Compared at once, without a wait: when the destructor returns, the thread must no longer
        // use the client, as its owner may destroy it next.
        QCOMPARE(fake.in_flight(), 0);
        // The spy has been there since the start, so this covers both the closed and the destroyed
        // cycle.
        QCOMPARE(applied.count(), 0);
    }

    void map_and_table_select_the_same_event()
    {
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer(known_features(12)));
        auto app = started_app(fake);
        // -1 stands for no selection on the map.
        QCOMPARE(app->world_map->selected(), -1);
        app->events_table->selectRow(3);
        QCOMPARE(app->world_map->selected(), 3);
        // A click on a circle selects its row.
        emit app->world_map->event_clicked(5);
        // `value(0)` gives an empty range if nothing is selected, where an index would be out of
        // range.
        QCOMPARE(app->events_table->selectedRanges().value(0).topRow(), 5);
        QCOMPARE(app->world_map->selected(), 5);
        QCOMPARE(app->_selected_event()->id, app->_last_events[5].id);
        // A new list keeps the two in step.
        run_cycle(*app);
        QCOMPARE(app->world_map->selected(), app->events_table->selectedRanges().value(0).topRow());
        // Clearing works in the same direction as selecting: the map follows the table back to -1.
        app->events_table->clearSelection();
        QCOMPARE(app->world_map->selected(), -1);

        // A double-click on a circle opens that event's detail dialog, as a double-click on its row does.
        QString opened;
        // Has to be set up before the double-click, because the dialog is modal: the emit below
        // returns only once `reject` has closed it, and by then the title has been noted.
        auto close_detail = test::answer_modal<EventDetailDialog>([&](EventDetailDialog* dialog) {
            opened = dialog->windowTitle();
            dialog->reject();
        });
        emit app->world_map->event_double_clicked(2);
        // No row was selected, so the title shows that the index of the circle picks the event:
        // index 2 is us2 with M6.4.
        QCOMPARE(opened, QStringLiteral("Event detail · M%1 · %2")
                             .arg(fixed_text(app->_last_events[2].mag, 1), app->_last_events[2].place));
    }

    // A refill keeps the selection on the same event wherever it now stands, and drops it once the
    // event has left the list; the map follows.
    void selection_follows_the_event()
    {
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer(known_features(4)));
        auto app = started_app(fake);
        app->events_table->selectRow(2);
        QCOMPARE(app->_selected_event()->id, QStringLiteral("usgs:us2"));

        QList<QByteArray> features = known_features(4);
        // A newer event on top moves us2 from row 2 to row 3; a selection kept by row number would
        // now point at us1.
        features.prepend(usgs_feature("newer", 6.3, T0));
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer(features));
        run_cycle(*app);
        QCOMPARE(app->_selected_event()->id, QStringLiteral("usgs:us2"));
        QCOMPARE(app->events_table->selectedRanges().value(0).topRow(), 3);
        QCOMPARE(app->world_map->selected(), 3);

        // Index 3 is us2, after newer, us0 and us1. Its row is then taken by us3, which must not
        // inherit the selection.
        features.removeAt(3);
        fake.set_answer(USGS_FEED_45_DAY, usgs_answer(features));
        run_cycle(*app);
        QVERIFY(!app->_selected_event());
        QCOMPARE(app->world_map->selected(), -1);
    }

    // Home and map height appear in the file only while they differ from the state without a
    // choice; going back removes them again.
    void keeps_home_and_map_height_only_when_chosen()
    {
        test::TempAppFolder folder;
        {
            // The block destroys this window before the next one starts, so what the second shows
            // can only come from the file.
            QuakeApp app(fake, folder.paths, _sounds.output());
            // Set home from the map's menu: saved at once, shown on the map and in the popup.
            emit app.world_map->home_chosen(GeoPoint{52.52, 13.4});
            QCOMPARE(app.world_map->home(), std::optional<GeoPoint>(GeoPoint{52.52, 13.4}));
            QVERIFY(test::read_file(folder.paths.SETTINGS_PATH).contains("\"home_lat\": 52.52"));
            // The map has its default height, which is not written down just because something
            // else is saved.
            QVERIFY(!test::read_file(folder.paths.SETTINGS_PATH).contains("map_height"));
            // The splitter moved by the user: saved with the rest.
            app.show();
            // The splitter has its real sizes only once the window is laid out on screen, and
            // `move_splitter` calculates with them.
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            move_splitter(app, 320);
            app.close();
        }
        // The height is the last entry in the file, directly before the closing brace.
        QVERIFY(test::read_file(folder.paths.SETTINGS_PATH).endsWith("\"map_height\": 320\n}"));
        {
            QuakeApp app(fake, folder.paths, _sounds.output());
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            // The exact height returns, so restoring it must allow for the window having been laid
            // out anew.
            QCOMPARE(app.world_map->height(), 320);
            QCOMPARE(app.world_map->home(), std::optional<GeoPoint>(GeoPoint{52.52, 13.4}));
            // An empty choice removes home, and the default height below counts as no choice, so
            // both entries leave the file.
            emit app.world_map->home_chosen(std::nullopt);
            move_splitter(app, SettingsInForce::DEFAULT_MAP_HEIGHT);
            app.close();
        }
        // Back to the five values alone.
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH),
                 QByteArray("{\n  \"opacity\": 0.9,\n  \"poll_interval_sec\": 30,\n  \"min_mag\": 6.2,\n"
                            "  \"always_on_top\": true,\n  \"sound_enabled\": true\n}"));
    }

    // A place added from the map's menu is kept with the others; a name taken or missing is
    // refused with its reason, and nothing changes.
    void adds_places_from_the_map()
    {
        test::TempAppFolder folder;
        QuakeApp app(fake, folder.paths, _sounds.output());
        // Home is itself a place and takes up its name, which is what the refusal further down
        // rests on. The file is noted afterwards as the state that refusals must leave untouched.
        emit app.world_map->home_chosen(GeoPoint{52.52, 13.4});
        const QByteArray home_file = test::read_file(folder.paths.SETTINGS_PATH);
        // `_add_place` returns the reason for a refusal, or an empty text on success. A name made
        // of blanks counts as missing.
        QCOMPARE(app._add_place(GeoPoint{48.14, 11.58}, QStringLiteral(" ")),
                 QStringLiteral("Every place needs a name."));
        QCOMPARE(app._add_place(GeoPoint{48.14, 11.58}, QStringLiteral("home")),
                 QStringLiteral("Two places are called \u201chome\u201d: each needs a name of its own."));
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH), home_file);
        // Drawn on the map from the start.
        QCOMPARE(app.world_map->places().size(), 1);
        QCOMPARE(app._add_place(GeoPoint{48.14, 11.58}, QStringLiteral("Office")), QString());
        QCOMPARE(app.world_map->places().size(), 2);
        // The alert window keeps a list of its own, which has to be brought up to date along with
        // the map's.
        QCOMPARE(app.alert_window->_places, app.world_map->places());
        // The line ends without a comma, so the new place stands last in the list.
        QVERIFY(test::read_file(folder.paths.SETTINGS_PATH)
                    .contains("    {\"name\": \"Office\", \"lat\": 48.14, \"lon\": 11.58}\n"));
        // A second window on the same folder shows that the places are read back as they were
        // written.
        QuakeApp again(fake, folder.paths, _sounds.output());
        QCOMPARE(again.world_map->places(), app.world_map->places());
    }

    void filled_window_look()
    {
        // The land map goes into the folder before the window is built, so that it is there when
        // the map is first drawn.
        QVERIFY(test::install_land_map(_folder));
        fake.set_answer(USGS_FEED_45_DAY, FakeHttpClient::ok(merged_usgs_fixtures()));
        // Matched by prefix, so the query that follows in the URL does not matter; the other two
        // feeds are matched by their full address.
        fake.set_prefix_answer(EMSC_FDSN, FakeHttpClient::ok(read_test_data(
                                              "emsc_fdsnws_json_albania_greece_2026-10-14_protestat.json")));
        fake.set_answer(GEONET_QUAKE + "?MMI=0", FakeHttpClient::ok(read_test_data(
                                                     "geonet_quake_mmi4_2019_aio-geonetnz-quakes.json")));
        auto app = started_app(fake);
        // The first cycle ran with the default threshold; at 4.5 the next one lets more of the
        // fixtures' events through and fills the table.
        app->_monitor.set_min_mag(4.5);
        run_cycle(*app);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        // Fixes how many events from the three agencies' fixtures are listed at 4.5. A change to
        // filtering or merging shows here first.
        QCOMPARE(app->events_table->rowCount(), 28);

        // Top to bottom: the labels, the table taking the spare height, the button row, the options row.
        const QList<QWidget*> column = {app->summary_labels->status_label,
                                        app->summary_labels->count_label,
                                        app->summary_labels->latest_label,
                                        app->summary_labels->latest_place,
                                        app->summary_labels->time_label,
                                        app->summary_labels->coords_label,
                                        app->summary_labels->autoupdate_label,
                                        app->map_splitter,
                                        app->open_log_btn,
                                        app->always_on_top_cb};
        // In the window's coordinates: the labels stand in a widget of their own.
        const auto frame = [&app](const QWidget* widget) {
            // A widget's own geometry is relative to its parent, so the labels and the buttons
            // could not be compared without mapping both into the window.
            return QRect(widget->mapTo(app.get(), QPoint(0, 0)), widget->size());
        };
        // Each widget must start no higher than the last pixel row of the one before, so touching
        // is allowed and overlapping by more than that is not.
        for (int i = 1; i < column.size(); ++i)
            QVERIFY(frame(column[i]).top() >= frame(column[i - 1]).bottom());
        // The map sits above the table and the table is as tall as it was in a window without a map.
        QVERIFY(app->world_map->geometry().bottom() < app->events_table->geometry().top());
        QCOMPARE(app->world_map->height(), SettingsInForce::DEFAULT_MAP_HEIGHT);
        // Window height less splitter height is what everything else takes up. With 900 and 700
        // that is 200, so the table needs at least 560 - 200 = 360.
        QVERIFY(app->events_table->height() >= 560 - (app->height() - app->map_splitter->height()));
        // The stretch in the last row pushes the About button to within 20 pixels of the right
        // edge.
        QVERIFY(app->about_btn->geometry().right() > app->width() - 20);
        // At the starting size nothing is clipped, and the times stay on one line.
        QCOMPARE(test::clipped_texts(*app), QStringList());
        QVERIFY(test::column_fits_on_one_line(*app->events_table, 0));
        QVERIFY(app->events_table->columnWidth(0) >= 155);
        // Selected for the picture, so that it shows the highlighted row and its circle.
        app->events_table->selectRow(2);
        test::save_shot(*app, QStringLiteral("main_window"));
    }
};

} // namespace varnholt

// Creates the QApplication that widgets need and runs the test slots. The include below must
// follow the class: it holds the meta-object code for a Q_OBJECT class defined in a source file,
// and without it the program does not link.
QTEST_MAIN(varnholt::TestQuakeApp)
#include "test_quake_app.moc"
