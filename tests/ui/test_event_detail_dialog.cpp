#include "catalogue/display_units.h"
#include "catalogue/event_helpers.h"
#include "fake_http_client.h"
#include "layout_checks.h"
#include "link_recorder.h"
#include "modal_answer.h"
#include "platform/number_text.h"
#include "screenshots.h"
#include "sound_recorder.h"
#include "sources/usgs/usgs_feed.h"
#include "temp_app_folder.h"
#include "ui/epicentre_map_widget.h"
#include "ui/event_detail_dialog.h"
#include "ui/quake_app.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using varnholt::test::FakeHttpClient;

namespace varnholt {

namespace {

const QByteArray STATION_SERVICE = "https://service.iris.edu/fdsnws/station/";
const QByteArray PLOT_SERVICE = "https://service.iris.edu/irisws/timeseries/";

// Three channels near (0, 0); ranked: IU.S1 (111 km), GE.S2 (278 km), then the temporary XO.T1.
const QByteArray STATIONS = "#Network|Station|Location|Channel|Latitude|Longitude|Elevation|Depth\n"
                            "XO|T1|00|HHZ|0.1|0.0|0|0|0|-90|X|1|1|M/S|100\n"
                            "GE|S2|10|HHZ|2.5|0.0|0|0|0|-90|X|1|1|M/S|100\n"
                            "IU|S1||BHZ|1.0|0.0|0|0|0|-90|X|1|1|M/S|20\n";

QuakeEvent quake()
{
    QuakeEvent event;
    event.id = QStringLiteral("usgs:us7000abcd");
    event.raw_id = QStringLiteral("us7000abcd");
    event.source = QStringLiteral("GeoNet+USGS");
    event.mag = 6.75;
    event.place = QStringLiteral("Kermadec Islands, New Zealand");
    event.time_dt = _parse_iso_to_dt(QStringLiteral("2024-05-01T12:00:00.750Z"));
    event.time_ms = 1714564800750;
    event.lat = FeedNumber{0.0, false};
    event.lon = FeedNumber{0.0, false};
    event.depth_km = FeedNumber{10.25, false};
    event.url = QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/us7000abcd");
    event.magType = QStringLiteral("mww");
    return event;
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The plot service's answers are never this small; padding keeps the image decodable.
    return bytes + QByteArray(3000, '\0');
}

QStringList row_texts(const QTableWidget* table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* item = table->item(row, column);
        texts.append(item ? item->text() : QString());
    }
    return texts;
}

} // namespace

class TestEventDetailDialog : public QObject
{
    Q_OBJECT

private:
    FakeHttpClient fake;
    test::TempAppFolder _folder;

    QTableWidget* stations(EventDetailDialog& dialog)
    {
        return dialog.findChild<QTableWidget*>(QStringLiteral("station_table"));
    }
    QLabel* wave_status(EventDetailDialog& dialog)
    {
        return dialog.findChild<QLabel*>(QStringLiteral("wave_status"));
    }

private slots:
    void init()
    {
        fake.clear();
    }
    void cleanup()
    {
        set_display_units({});
        // Every worker has let go of the client before the next test changes its answers.
        QTRY_COMPARE(fake.in_flight(), 0);
    }

    void form_texts_data()
    {
        QTest::addColumn<QuakeEvent>("event");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("values");
        QuakeEvent full = quake();
        QTest::newRow("every field") << full << "Event detail · M6.8 · Kermadec Islands, New Zealand"
                                     << "M 6.8  ·  GeoNet+USGS"
                                     << QStringList{"Kermadec Islands, New Zealand",
                                                    "2024-05-01 12:00:00 UTC",
                                                    "0.0000",
                                                    "0.0000",
                                                    "10.2 km",
                                                    "mww",
                                                    "GeoNet+USGS",
                                                    "us7000abcd"};
        QuakeEvent bare;
        bare.id = QStringLiteral("emsc:");
        bare.mag = 5.05;
        bare.time_ms = 1700000000123;
        bare.lat = FeedNumber{-41.123456, false};
        QTest::newRow("empty texts and no longitude")
            << bare << "Event detail · M5.0 · ?"
            << "M 5.0  ·  ?"
            << QStringList{"?", "2023-11-14 22:13:20 UTC", "-41.1235", "-", "-", "-", "-", "emsc:"};
        QuakeEvent nothing;
        nothing.mag = 7.0;
        QTest::newRow("no time, place or identifier")
            << nothing << "Event detail · M7.0 · ?"
            << "M 7.0  ·  ?" << QStringList{"?", "-", "-", "-", "-", "-", "-", "-"};
    }
    void form_texts()
    {
        QFETCH(QuakeEvent, event);
        QFETCH(QString, title);
        QFETCH(QString, heading);
        QFETCH(QStringList, values);
        EventDetailDialog dialog(event, fake, _folder.paths);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("title"))->text(), heading);
        auto* form = dialog.findChild<QFormLayout*>(QStringLiteral("event_form"));
        QVERIFY(form);
        // Without a home or the agency's figures, nothing under the map.
        QCOMPARE(dialog.findChild<QFormLayout*>(QStringLiteral("more_form"))->rowCount(), 0);
        const QStringList keys = {"Place", "Time (UTC)", "Latitude", "Longitude",
                                  "Depth", "Mag type",   "Source",   "Event ID"};
        QCOMPARE(form->rowCount(), keys.size());
        for (int row = 0; row < keys.size(); ++row) {
            auto* key = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            auto* value = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
            QCOMPARE(key->text(), keys[row]);
            QCOMPARE(key->objectName(), QStringLiteral("key"));
            QCOMPARE(value->text(), values[row]);
            QCOMPARE(value->objectName(), QStringLiteral("val"));
            QVERIFY(value->wordWrap());
            QVERIFY(value->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        QCOMPARE(form->labelAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }

    void layout_and_look()
    {
        fake.set_prefix_answer(STATION_SERVICE, FakeHttpClient::ok(STATIONS, "text/plain"));
        fake.set_prefix_answer(PLOT_SERVICE + "1/query?net=IU&sta=S1&",
                               FakeHttpClient::ok(png(900, 280), "image/png"));
        QVERIFY(test::install_land_map(_folder));
        EventDetailDialog dialog(quake(), fake, _folder.paths, nullptr,
                                 MapContext{load_land_outlines(_folder.paths), GeoPoint{5.6, -0.2}});
        // The given sizes, or what the layout needs with the desktop's font where that is more.
        const QSize needed = dialog.layout()->totalMinimumSize();
        QCOMPARE(dialog.minimumSize(), QSize(560, 520).expandedTo(needed));
        QCOMPARE(dialog.size(), QSize(620, 580).expandedTo(needed));
        QCOMPARE(dialog.styleSheet(),
                 QStringLiteral(
                     "QDialog { background-color: #0b1019; color: #c8d4e8; }"
                     "QLabel#title { color: #00ff88; font-size: 16px; font-weight: bold; }"
                     "QLabel#key { color: #6d7d92; }"
                     "QLabel#val { color: #c8d4e8; font-weight: bold; }"
                     "QPushButton { background-color: #121820; color: #c8d4e8; border: 1px solid #1e2a3a; "
                     "padding: 8px 12px; }"
                     "QPushButton:hover { background-color: #1a2433; }"
                     "QTableWidget { background-color: #0d121c; color: #c8d4e8; gridline-color: #1e2a3a; "
                     "border: 1px solid #1e2a3a; }"
                     "QHeaderView::section { background-color: #121820; color: #00ff88; padding: 3px; "
                     "border: 1px solid #1e2a3a; }"
                     "QToolTip { color: #c8d4e8; background-color: #121820; border: 1px solid #1e2a3a; "
                     "padding: 2px; }"
                     "QWidget:disabled { color: #738196; }"));
        QTableWidget* table = stations(dialog);
        QCOMPARE(table->maximumHeight(), 140);
        QCOMPARE(table->columnCount(), 5);
        const QStringList headers = {"Net", "Sta", "Loc", "Cha", "Dist km"};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(table->horizontalHeaderItem(column)->text(), headers[column]);
            QCOMPARE(table->horizontalHeader()->sectionResizeMode(column), QHeaderView::Stretch);
        }
        QVERIFY(table->verticalHeader()->isHidden());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        auto* wave_img = dialog.findChild<QLabel*>(QStringLiteral("wave_img"));
        QCOMPARE(wave_img->minimumHeight(), 140);
        QCOMPARE(wave_img->styleSheet(), QStringLiteral("background: #0d121c; border: 1px solid #1e2a3a;"));
        QCOMPARE(wave_status(dialog)->styleSheet(), QStringLiteral("color: #00e5ff;"));

        // Top to bottom: heading, form, link buttons, stations, waveform line and image, Close.
        QList<QPushButton*> buttons;
        for (const char* name : {"open_map_btn", "open_event_page_btn", "open_alert_btn", "close_btn"})
            buttons.append(dialog.findChild<QPushButton*>(QLatin1String(name)));
        QCOMPARE(buttons[0]->text(), QStringLiteral("Open Map"));
        QCOMPARE(buttons[1]->text(), QStringLiteral("Open Event Page"));
        QCOMPARE(buttons[2]->text(), QStringLiteral("Open Alert Popup"));
        QCOMPARE(buttons[3]->text(), QStringLiteral("Close"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_COMPARE(table->rowCount(), 3);
        QTRY_VERIFY(!wave_img->pixmap().isNull());
        QVERIFY(buttons[0]->geometry().right() < buttons[1]->geometry().left());
        QVERIFY(buttons[1]->geometry().right() < buttons[2]->geometry().left());
        const QList<QWidget*> column = {dialog.findChild<QLabel*>(QStringLiteral("title")),
                                        buttons[0],
                                        table,
                                        wave_status(dialog),
                                        wave_img,
                                        buttons[3]};
        for (int i = 1; i < column.size(); ++i)
            QVERIFY(column[i]->geometry().top() >= column[i - 1]->geometry().bottom());
        QVERIFY(qAbs(buttons[3]->geometry().center().x() - dialog.width() / 2) < 4);
        // At the starting size nothing is clipped, and the rows measured from home leave the station
        // table room for two whole stations at least.
        QCOMPARE(test::clipped_texts(dialog), QStringList());
        test::save_shot(dialog, QStringLiteral("event_detail_dialog"));
        QVERIFY2(table->viewport()->height() >= 2 * table->rowHeight(0),
                 qPrintable(QString::number(table->viewport()->height())));
    }

    void station_table_when_found()
    {
        fake.set_prefix_answer(STATION_SERVICE, FakeHttpClient::ok(STATIONS, "text/plain"));
        EventDetailDialog dialog(quake(), fake, _folder.paths);
        QTableWidget* table = stations(dialog);
        QTRY_COMPARE(table->rowCount(), 3);
        QCOMPARE(row_texts(table, 0), (QStringList{"IU", "S1", "--", "BHZ", "111"}));
        QCOMPARE(row_texts(table, 1), (QStringList{"GE", "S2", "10", "HHZ", "278"}));
        QCOMPARE(row_texts(table, 2), (QStringList{"XO", "T1", "00", "HHZ", "11"}));
        for (int column = 0; column < 5; ++column)
            QCOMPARE(table->item(0, column)->textAlignment(), int(Qt::AlignCenter));
        // The card asks for the nearest eight channels within 12 degrees.
        QTRY_VERIFY(fake.requested_urls().contains(
            "https://service.iris.edu/fdsnws/station/1/query?latitude=0.0&longitude=0.0&maxradius=12.0"
            "&channel=%2AHZ&level=channel&format=text&nodata=404"));
    }

    // With more places than Home, one row gives each place where the quake may be felt.
    void tells_the_places_where_it_may_be_felt()
    {
        fake.set_prefix_answer(STATION_SERVICE, FakeHttpClient::ok(STATIONS, "text/plain"));
        const PlaceList places{
            home_place(GeoPoint{0.0, 10.0}, FeelAlert{}),
            Place{.name = QStringLiteral("Office"), .point = GeoPoint{0.0, 1.0}, .feel = {}, .region = {}}};
        EventDetailDialog dialog(quake(), fake, _folder.paths, nullptr,
                                 MapContext{nullptr, GeoPoint{0.0, 10.0}, places});
        auto* form = dialog.findChild<QFormLayout*>(QStringLiteral("more_form"));
        QCOMPARE(qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget())->text(),
                 QStringLiteral("Places"));
        QCOMPARE(qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::FieldRole)->widget())->text(),
                 QStringLiteral("Office 111 km \u00b7 V; Home 1,112 km \u00b7 II"));
    }

    void maps_the_region_and_tells_the_distance_from_home()
    {
        fake.set_prefix_answer(STATION_SERVICE, FakeHttpClient::ok(STATIONS, "text/plain"));
        EventDetailDialog dialog(quake(), fake, _folder.paths, nullptr,
                                 MapContext{nullptr, GeoPoint{0.0, 10.0}});
        // The distance from home in a row of its own under the map, the event's rows as they are.
        QCOMPARE(dialog.findChild<QFormLayout*>(QStringLiteral("event_form"))->rowCount(), 8);
        auto* form = dialog.findChild<QFormLayout*>(QStringLiteral("more_form"));
        QCOMPARE(form->rowCount(), 2);
        QCOMPARE(qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget())->text(),
                 QStringLiteral("From home"));
        QCOMPARE(qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::FieldRole)->widget())->text(),
                 QStringLiteral("1,112 km W of home"));
        // Then the shaking expected there, with what the estimate leaves out.
        QCOMPARE(qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::LabelRole)->widget())->text(),
                 QStringLiteral("Expected at home"));
        auto* shaking = qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::FieldRole)->widget());
        QCOMPARE(shaking->text(), QStringLiteral("II (weak) · likely I–III"));
        QCOMPARE(shaking->toolTip(),
                 QStringLiteral("an estimate for average ground; local soil and the fault's "
                                "extent can change it a lot"));
        // The stations of the table on the map, the selected row's highlighted.
        auto* map = dialog.findChild<EpicentreMapWidget*>(QStringLiteral("region_map"));
        QVERIFY(map);
        QCOMPARE(map->epicentre(), std::optional<GeoPoint>(GeoPoint{0.0, 0.0}));
        QCOMPARE(map->home(), std::optional<GeoPoint>(GeoPoint{0.0, 10.0}));
        QTableWidget* table = stations(dialog);
        QTRY_COMPARE(table->rowCount(), 3);
        QCOMPARE(map->stations().size(), 3);
        QCOMPARE(map->stations()[1].sta, table->item(1, 1)->text());
        table->setCurrentCell(1, 2);
        QCOMPARE(map->selected_station(), 1);
        table->setCurrentCell(-1, -1);
        QCOMPARE(map->selected_station(), -1);
        // A row made current from the keyboard, but not selected, is not highlighted.
        table->setCurrentCell(2, 0, QItemSelectionModel::NoUpdate);
        QCOMPARE(map->selected_station(), -1);
    }

    void no_distance_from_home_without_a_finite_epicentre_data()
    {
        QTest::addColumn<QuakeEvent>("event");
        QuakeEvent unplaced = quake();
        unplaced.lat.reset();
        QTest::newRow("no latitude") << unplaced;
        QuakeEvent nan_lat = quake();
        nan_lat.lat = FeedNumber{qQNaN(), false};
        QTest::newRow("NaN latitude") << nan_lat;
        QuakeEvent inf_lon = quake();
        inf_lon.lon = FeedNumber{qInf(), false};
        QTest::newRow("infinite longitude") << inf_lon;
    }
    void no_distance_from_home_without_a_finite_epicentre()
    {
        QFETCH(QuakeEvent, event);
        fake.set_default_answer(FakeHttpClient::status(404));
        EventDetailDialog dialog(event, fake, _folder.paths, nullptr,
                                 MapContext{nullptr, GeoPoint{0.0, 10.0}});
        auto* form = dialog.findChild<QFormLayout*>(QStringLiteral("more_form"));
        QCOMPARE(qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget())->text(),
                 QStringLiteral("From home"));
        QCOMPARE(qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::FieldRole)->widget())->text(),
                 QStringLiteral("-"));
        QVERIFY(!dialog.findChild<EpicentreMapWidget*>(QStringLiteral("region_map"))->epicentre());
    }

    void station_table_when_none_found_data()
    {
        QTest::addColumn<bool>("coordinates");
        QTest::newRow("service has nothing") << true;
        QTest::newRow("no coordinates") << false;
    }
    void station_table_when_none_found()
    {
        QFETCH(bool, coordinates);
        fake.set_prefix_answer(STATION_SERVICE, FakeHttpClient::status(404));
        QuakeEvent event = quake();
        if (!coordinates)
            event.lon.reset();
        EventDetailDialog dialog(event, fake, _folder.paths);
        QTableWidget* table = stations(dialog);
        if (!coordinates) {
            // Nothing to ask: the answer is there at once.
            QCOMPARE(table->rowCount(), 1);
            QCOMPARE(table->item(0, 0)->text(), QStringLiteral("none found"));
        }
        QTRY_COMPARE(table->item(0, 0)->text(), QStringLiteral("none found"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(row_texts(table, 0), (QStringList{"none found", "", "", "", ""}));
        QCOMPARE(table->item(0, 0)->textAlignment(), 0);
        if (!coordinates) {
            QTRY_COMPARE(wave_status(dialog)->text(),
                         QStringLiteral("Waveform: Missing coordinates or time"));
            QVERIFY(fake.requested_urls().isEmpty());
        }
    }

    void station_table_while_searching_and_after_an_early_close()
    {
        fake.set_default_answer(FakeHttpClient::hanging());
        auto dialog = std::make_unique<EventDetailDialog>(quake(), fake, _folder.paths);
        QTableWidget* table = stations(*dialog);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(row_texts(table, 0), (QStringList{"searching…", "", "", "", ""}));
        QCOMPARE(wave_status(*dialog)->text(), QStringLiteral("Waveform: loading…"));
        // Both lookups are waiting on the network, and the dialog is already responsive.
        QTRY_COMPARE(fake.in_flight(), 2);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

        // Closing abandons both workers without waiting for them: they stop and answer nobody.
        dialog->reject();
        QVERIFY(dialog->isHidden());
        QTRY_COMPARE(fake.in_flight(), 0);
        QTest::qWait(0);
        QCOMPARE(row_texts(table, 0), (QStringList{"searching…", "", "", "", ""}));
        QCOMPARE(wave_status(*dialog)->text(), QStringLiteral("Waveform: loading…"));
        dialog.reset();
    }

    void destroying_the_dialog_leaves_the_workers_to_end_alone()
    {
        fake.set_default_answer(FakeHttpClient::hanging());
        auto dialog = std::make_unique<EventDetailDialog>(quake(), fake, _folder.paths);
        QTRY_COMPARE(fake.in_flight(), 2);
        dialog.reset();
        QTRY_COMPARE(fake.in_flight(), 0);
    }

    // The waveform line gives the plotted station's distance as the station table does.
    void waveform_line_in_miles()
    {
        set_display_units(DisplayUnits{false, true});
        fake.set_prefix_answer(STATION_SERVICE, FakeHttpClient::ok(STATIONS, "text/plain"));
        fake.set_prefix_answer(PLOT_SERVICE + "1/query?net=GE&sta=S2&",
                               FakeHttpClient::ok(png(900, 280), "image/png"));
        EventDetailDialog dialog(quake(), fake, _folder.paths);
        QTRY_COMPARE(wave_status(dialog)->text(),
                     QStringLiteral("Waveform: GE.S2.10.HHZ  ·  173 mi from epicenter"));
        const auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("station_table"));
        const auto rows = table->findItems(QStringLiteral("S2"), Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(table->item(rows[0]->row(), 4)->text(), QStringLiteral("173"));
    }

    void waveform_preview()
    {
        fake.set_prefix_answer(STATION_SERVICE, FakeHttpClient::ok(STATIONS, "text/plain"));
        fake.set_prefix_answer(PLOT_SERVICE + "1/query?net=GE&sta=S2&",
                               FakeHttpClient::ok(png(900, 280), "image/png"));
        EventDetailDialog dialog(quake(), fake, _folder.paths);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_COMPARE(wave_status(dialog)->text(),
                     QStringLiteral("Waveform: GE.S2.10.HHZ  ·  278 km from epicenter"));
        auto* wave_img = dialog.findChild<QLabel*>(QStringLiteral("wave_img"));
        const QPixmap shown = wave_img->pixmap();
        QCOMPARE(shown.width(), std::max(400, wave_img->width() - 8));
        QCOMPARE(shown.height(), qRound(shown.width() * 280.0 / 900.0));
    }

    void waveform_failure_leaves_the_image_empty()
    {
        EventDetailDialog dialog(quake(), fake, _folder.paths); // every request refused
        QTRY_COMPARE(wave_status(dialog)->text(),
                     QStringLiteral("Waveform: No nearby open stations found (IRIS)"));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("wave_img"))->pixmap().isNull());
    }

    void links_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QuakeEvent>("event");
        QTest::addColumn<QStringList>("opened");
        QuakeEvent event = quake();
        QTest::newRow("map") << "open_map_btn" << event
                             << QStringList{"https://www.openstreetmap.org/?mlat=0.0&mlon=0.0#map=7/0.0/0.0"};
        QTest::newRow("event page") << "open_event_page_btn" << event << QStringList{event.url};
        QuakeEvent no_url = event;
        no_url.url.clear();
        no_url.lat.reset();
        QTest::newRow("USGS home page without a link")
            << "open_event_page_btn" << no_url << QStringList{"https://earthquake.usgs.gov/"};
        QTest::newRow("fallback map without a coordinate")
            << "open_map_btn" << no_url << QStringList{"https://earthquake.usgs.gov/earthquakes/map/"};
        QuakeEvent local = event;
        local.url = QStringLiteral("file:///etc/passwd");
        QTest::newRow("an agency link that is not a web link")
            << "open_event_page_btn" << local << QStringList{};
    }
    void links()
    {
        QFETCH(QString, button);
        QFETCH(QuakeEvent, event);
        QFETCH(QStringList, opened);
        test::LinkRecorder browser;
        EventDetailDialog dialog(event, fake, _folder.paths);
        QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
        QStringList urls;
        for (const QUrl& url : browser.opened)
            urls.append(url.toString(QUrl::FullyEncoded));
        QCOMPARE(urls, opened);
    }

    void felt_reports_pager_level_and_report_button()
    {
        fake.set_default_answer(FakeHttpClient::status(404));
        QuakeEvent event = quake();
        event.felt = 312;
        event.alert = QStringLiteral("orange");
        {
            // Without a home: the agency's figures, no button.
            EventDetailDialog dialog(event, fake, _folder.paths);
            auto* form = dialog.findChild<QFormLayout*>(QStringLiteral("more_form"));
            QCOMPARE(form->rowCount(), 2);
            QCOMPARE(qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget())->text(),
                     QStringLiteral("Felt reports"));
            QCOMPARE(qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::FieldRole)->widget())->text(),
                     QStringLiteral("312"));
            QCOMPARE(qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::LabelRole)->widget())->text(),
                     QStringLiteral("PAGER alert"));
            auto* pager = qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::FieldRole)->widget());
            QCOMPARE(pager->text(), QStringLiteral("orange"));
            QVERIFY(pager->styleSheet().contains(QLatin1String(theme::PAGER_ORANGE)));
            QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("felt_btn")));
        }
        test::LinkRecorder browser;
        EventDetailDialog dialog(event, fake, _folder.paths, nullptr,
                                 MapContext{nullptr, GeoPoint{0.0, 10.0}});
        auto* felt = dialog.findChild<QPushButton*>(QStringLiteral("felt_btn"));
        QVERIFY(felt);
        QCOMPARE(felt->text(), QStringLiteral("Felt it? Report"));
        QTest::mouseClick(felt, Qt::LeftButton);
        QCOMPARE(browser.opened,
                 QList<QUrl>{QUrl(
                     QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/us7000abcd/tellus"))});
    }

    void open_alert_popup_sounds_the_ding_of_the_event_data()
    {
        QTest::addColumn<bool>("sound_on");
        QTest::newRow("sounds on") << true;
        QTest::newRow("sounds off") << false;
    }
    void open_alert_popup_sounds_the_ding_of_the_event()
    {
        QFETCH(bool, sound_on);
        test::SoundRecorder sounds;
        QuakeApp app(fake, _folder.paths, sounds.output());
        app.findChild<QCheckBox*>(QStringLiteral("sound_cb"))->setChecked(sound_on);
        EventDetailDialog dialog(quake(), fake, _folder.paths, &app);
        app._connect_dialog(dialog);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("open_alert_btn")), Qt::LeftButton);
        QCOMPARE(sounds.plays(), sound_on ? QStringList{"play m6_ding.wav"} : QStringList{});
    }

    void opening_from_the_main_window()
    {
        test::SoundRecorder sounds;
        fake.set_answer(USGS_FEED_45_DAY, FakeHttpClient::ok(test::read_test_data(
                                              "usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson")));
        test::TempAppFolder folder;
        QVERIFY(test::write_file(folder.paths.SETTINGS_PATH, "{\"min_mag\": 4.5}"));
        QuakeApp app(fake, folder.paths, sounds.output());
        QSignalSpy applied(&app, &QuakeApp::cycle_applied);
        QTRY_COMPARE(applied.count(), 1);
        auto* table = app.findChild<QTableWidget*>(QStringLiteral("events_table"));
        QVERIFY(table->rowCount() > 1);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));

        // Without a current row the button explains itself and a double-click does nothing.
        QString box_title, box_text;
        auto answer = test::answer_modal<QMessageBox>([&](QMessageBox* box) {
            box_title = box->windowTitle();
            box_text = box->text();
            box->accept();
        });
        QTest::mouseClick(app.findChild<QPushButton*>(QStringLiteral("detail_btn")), Qt::LeftButton);
        QCOMPARE(box_title, QStringLiteral("Event Detail"));
        QCOMPARE(box_text, QStringLiteral("Select a row in the table first."));
        app._on_table_double_click();
        QVERIFY(!app.findChild<EventDetailDialog*>());
        // A row made current from the keyboard, but not selected, is no choice either.
        table->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
        QString answered;
        const auto close_any = [&](QDialog* dialog) {
            answered = dialog->windowTitle();
            dialog->reject();
        };
        answer = test::answer_modal<QDialog>(close_any);
        QTest::mouseClick(app.findChild<QPushButton*>(QStringLiteral("detail_btn")), Qt::LeftButton);
        QCOMPARE(answered, QStringLiteral("Event Detail"));
        answered.clear();
        answer = test::answer_modal<QDialog>(close_any);
        app._on_table_double_click();
        QCOMPARE(answered, QString());
        answer.reset();

        // A double-click on a row opens that row's event, as transparent as the main window.
        fake.set_default_answer(FakeHttpClient::hanging());
        const QuakeEvent second = *[&] {
            table->setCurrentCell(1, 0);
            return app._selected_event();
        }();
        table->setCurrentCell(-1, -1);
        QString title;
        double opacity = 0;
        auto close_detail = test::answer_modal<EventDetailDialog>([&](EventDetailDialog* dialog) {
            title = dialog->windowTitle();
            opacity = dialog->windowOpacity();
            dialog->accept();
        });
        const QRect cell = table->visualRect(table->model()->index(1, 2));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(title,
                 QStringLiteral("Event detail · M%1 · %2").arg(fixed_text(second.mag, 1), second.place));
        QCOMPARE(opacity, app.windowOpacity());
        QVERIFY(qAbs(opacity - 0.9) < 0.01);
        // The dialog went with its modal run, and its lookups with it.
        QVERIFY(!app.findChild<EventDetailDialog*>());
        QTRY_COMPARE(fake.in_flight(), 0);

        // The button opens the current row's event too.
        title.clear();
        close_detail = test::answer_modal<EventDetailDialog>([&](EventDetailDialog* dialog) {
            title = dialog->windowTitle();
            dialog->reject();
        });
        QTest::mouseClick(app.findChild<QPushButton*>(QStringLiteral("detail_btn")), Qt::LeftButton);
        QCOMPARE(title,
                 QStringLiteral("Event detail · M%1 · %2").arg(fixed_text(second.mag, 1), second.place));
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestEventDetailDialog)
#include "test_event_detail_dialog.moc"
