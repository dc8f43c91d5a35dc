#include "fake_http_client.h"
#include "layout_checks.h"
#include "link_recorder.h"
#include "modal_answer.h"
#include "screenshots.h"
#include "sound_recorder.h"
#include "storage/csv_table.h"
#include "storage/quake_log.h"
#include "temp_app_folder.h"
#include "ui/magnitude_time_chart.h"
#include "ui/quake_app.h"
#include "ui/quake_history_model.h"
#include "ui/quake_history_window.h"

#include <QAbstractItemModelTester>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <cmath>

using varnholt::test::FakeHttpClient;

namespace varnholt {

namespace {

const QByteArray HEADER = "logged_at_local,event_time_utc,mag,place,lat,lon,depth_km,event_id,url,note\r\n";

// One logged record; `fields` beyond the tenth are ignored by readers.
QByteArray record(const QString& logged, const QString& mag, const QString& depth = QStringLiteral("10.0"),
                  const QString& place = QStringLiteral("Kermadec Islands, New Zealand"),
                  const QString& event_time = QStringLiteral("2024-05-01 12:00:00 UTC"))
{
    return csv_record({logged, event_time, mag, place, QStringLiteral("-29.5"), QStringLiteral("-177.25"),
                       depth, QStringLiteral("usgs:us7000m"),
                       QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/us7000m"),
                       QStringLiteral("auto_alert|USGS")});
}

QStringList row_texts(const QAbstractItemModel* model, int row)
{
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

QStringList column_texts(const QAbstractItemModel* model, int column)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

} // namespace

class TestQuakeHistoryWindow : public QObject
{
    Q_OBJECT

private:
    test::TempAppFolder _folder;

    void write_log(const QByteArray& bytes)
    {
        QVERIFY(test::write_file(_folder.paths.QUAKE_LOG_PATH, bytes));
    }

    // A shown window whose first refresh has read the log.
    std::unique_ptr<QuakeHistoryWindow> shown_window(std::function<void()> on_closed = {})
    {
        auto window = std::make_unique<QuakeHistoryWindow>(_folder.paths, std::move(on_closed));
        window->show();
        return window;
    }

    static QString header_text(qsizetype n, const QString& path)
    {
        return QStringLiteral("Earthquake history - %1 events  ·  %2").arg(n).arg(path);
    }

private slots:
    void init()
    {
        QFile::remove(_folder.paths.QUAKE_LOG_PATH);
    }

    void window_and_table_look()
    {
        QuakeHistoryWindow window(_folder.paths);
        QCOMPARE(window.windowTitle(), QStringLiteral("Earthquake History (M5+)"));
        QVERIFY(window.windowFlags() & Qt::Window);
        QVERIFY(!window.parent());
        QCOMPARE(window.minimumSize(), QSize(900, 400));
        QCOMPARE(window.size(), QSize(1050, 480));
        QCOMPARE(window.hdr->text(), QStringLiteral("Earthquake history - loading…"));
        QCOMPARE(window.hdr->objectName(), QStringLiteral("hdr"));
        QCOMPARE(window.refresh_btn->text(), QStringLiteral("Refresh"));
        QCOMPARE(window.export_btn->text(), QStringLiteral("Export CSV…"));
        QCOMPARE(window.open_btn->text(), QStringLiteral("Open Log File"));
        QCOMPARE(
            window.styleSheet(),
            QStringLiteral("QWidget { background-color: #0b1019; color: #c8d4e8; }"
                           "QLabel#hdr { color: #00ff88; font-weight: bold; font-size: 13px; }"
                           "QTableView { background-color: #0d121c; gridline-color: #1e2a3a; "
                           "border: 1px solid #1e2a3a; color: #c8d4e8; }"
                           "QHeaderView::section { background-color: #121820; color: #00ff88; padding: 4px; "
                           "border: 1px solid #1e2a3a; font-weight: bold; }"
                           "QTableView::item:selected { background-color: #1a3a2a; color: #c8d4e8; }"
                           "QPushButton { background-color: #121820; color: #c8d4e8; border: 1px solid "
                           "#1e2a3a; padding: 5px 10px; }"
                           "QPushButton:hover { background-color: #1a2433; }"
                           "QToolTip { color: #c8d4e8; background-color: #121820; border: 1px solid #1e2a3a; "
                           "padding: 2px; }"
                           "QWidget:disabled { color: #738196; }"));

        QTableView* table = window.table;
        const QStringList titles = {
            "Logged (local)", "Event time (UTC)", "Mag", "Place", "Lat", "Lon", "Depth", "ID", "Note"};
        QCOMPARE(QuakeHistoryWindow::COLS, titles);
        QCOMPARE(table->model()->columnCount(), 9);
        // The given widths, or more where a header needs it with the desktop's font.
        const int widths[] = {140, 160, 50, 280, 100, 100, 100, 100};
        for (int column = 0; column < 9; ++column) {
            QCOMPARE(table->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);
            QCOMPARE(table->horizontalHeader()->sectionResizeMode(column), QHeaderView::Interactive);
            if (column < 8) {
                QVERIFY(table->columnWidth(column) >= widths[column]);
                QVERIFY(table->columnWidth(column) >= table->horizontalHeader()->sectionSizeHint(column));
            }
        }
        QVERIFY(table->horizontalHeader()->stretchLastSection());
        QVERIFY(table->verticalHeader()->isHidden());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(table->alternatingRowColors());
        QVERIFY(table->isSortingEnabled());
    }

    void the_model_keeps_its_contract()
    {
        QuakeHistoryWindow window(_folder.paths);
        QAbstractItemModelTester tester(window._model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Rows to read, a short record among them; then sorts, a longer log, an empty one, none.
        write_log(HEADER + record("2024-05-01 10:00:00", "6.1") + record("2024-05-01 11:00:00", "", "100.0") +
                  "2024-05-01 12:00:00,2024-05-01 11:59:00 UTC,5.5\r\n");
        window.show();
        QCOMPARE(window._model->rowCount(), 3);
        window.table->sortByColumn(3, Qt::AscendingOrder);
        window.table->sortByColumn(2, Qt::DescendingOrder);
        write_log(test::read_file(_folder.paths.QUAKE_LOG_PATH) + record("2024-05-01 13:00:00", "7.2"));
        window.refresh();
        QCOMPARE(window._model->rowCount(), 4);
        write_log(HEADER);
        window.refresh();
        QCOMPARE(window._model->rowCount(), 0);
        QFile::remove(_folder.paths.QUAKE_LOG_PATH);
        window.refresh();
        QCOMPARE(window._model->rowCount(), 0);
    }

    void rows_from_the_log_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QList<QStringList>>("rows");
        const QStringList full = {"2024-05-01 12:01:00",
                                  "2024-05-01 12:00:00 UTC",
                                  "6.5",
                                  "Kermadec Islands, New Zealand",
                                  "-29.5",
                                  "-177.25",
                                  "10.0",
                                  "usgs:us7000m",
                                  "auto_alert|USGS"};
        QTest::newRow("no log") << QByteArray() << QList<QStringList>{};
        QTest::newRow("header only") << HEADER << QList<QStringList>{};
        QTest::newRow("one event") << HEADER + record("2024-05-01 12:01:00", "6.5")
                                   << QList<QStringList>{full};
        QStringList no_mag = full;
        no_mag[2] = "";
        QTest::newRow("record without magnitude")
            << HEADER + record("2024-05-01 12:01:00", "") << QList<QStringList>{no_mag};
        QStringList seven = full;
        seven[7] = seven[8] = "-";
        QTest::newRow("record of seven fields")
            << HEADER + "2024-05-01 12:01:00,2024-05-01 12:00:00 UTC,6.5,"
                        "\"Kermadec Islands, New Zealand\",-29.5,-177.25,10.0\r\n"
            << QList<QStringList>{seven};
        QStringList no_note = full;
        no_note[8] = "-";
        QTest::newRow("header without note")
            << QByteArray("logged_at_local,event_time_utc,mag,place,lat,lon,depth_km,event_id,url\r\n"
                          "2024-05-01 12:01:00,2024-05-01 12:00:00 UTC,6.5,\"Kermadec Islands, New Zealand\","
                          "-29.5,-177.25,10.0,usgs:us7000m,https://x.org/e\r\n")
            << QList<QStringList>{no_note};
        QStringList quoted = full;
        quoted[3] = "Line one\nwith \"quotes\"";
        QTest::newRow("quoted place")
            << HEADER + record("2024-05-01 12:01:00", "6.5", "10.0", "Line one\nwith \"quotes\"")
            << QList<QStringList>{quoted};
    }
    void rows_from_the_log()
    {
        QFETCH(QByteArray, log);
        QFETCH(QList<QStringList>, rows);
        if (!log.isNull())
            write_log(log);
        auto window = shown_window();
        QCOMPARE(window->hdr->text(),
                 header_text(rows.size(), test::native_path(_folder.path("data/quakes.csv"))));
        const QAbstractItemModel* model = window->table->model();
        QCOMPARE(model->rowCount(), rows.size());
        for (int row = 0; row < rows.size(); ++row) {
            QCOMPARE(row_texts(model, row), rows[row]);
            for (int column = 0; column < 9; ++column)
                QCOMPARE(model->index(row, column).data(Qt::TextAlignmentRole).toInt(),
                         column == 3 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter));
        }
    }

    void rows_take_the_colour_of_their_band_data()
    {
        QTest::addColumn<QString>("mag");
        QTest::addColumn<QString>("colour");
        QTest::newRow("7.0") << "7.0"
                             << "#ff3131";
        QTest::newRow("6.0") << "6.0"
                             << "#ff9800";
        QTest::newRow("5.0") << "5.0"
                             << "#ffeb3b";
        QTest::newRow("4.9") << "4.9"
                             << "";
        QTest::newRow("missing") << ""
                                 << "";
        QTest::newRow("not a number") << "strong"
                                      << "";
        QTest::newRow("blanks around") << " 6.1 "
                                       << "#ff9800";
    }
    void rows_take_the_colour_of_their_band()
    {
        QFETCH(QString, mag);
        QFETCH(QString, colour);
        write_log(HEADER + record("2024-05-01 12:01:00", mag));
        auto window = shown_window();
        const QAbstractItemModel* model = window->table->model();
        for (int column = 0; column < 9; ++column) {
            const QVariant foreground = model->index(0, column).data(Qt::ForegroundRole);
            if (colour.isEmpty())
                QVERIFY(!foreground.isValid());
            else
                QCOMPARE(foreground.value<QColor>(), QColor(colour));
        }
    }

    void newest_logged_first_then_the_users_sort_is_kept()
    {
        write_log(HEADER + record("2024-05-01 10:00:00", "6.1", "35.0") +
                  record("2024-05-01 11:00:00", "6.2", "100.0") +
                  record("2024-05-01 09:00:00", "6.3", "5.0") + record("2024-05-01 11:00:00", "6.4", "35.0"));
        auto window = shown_window();
        QAbstractItemModel* model = window->table->model();
        QHeaderView* header = window->table->horizontalHeader();
        // Qt's starting indicator: the first column, descending; equal times keep the newest logged first.
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(column_texts(model, 2), (QStringList{"6.4", "6.2", "6.1", "6.3"}));

        // A click on "Depth" sorts it ascending as text: 100.0 before 35.0, ties in their order.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(6) + 5, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), 6);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(column_texts(model, 6), (QStringList{"100.0", "35.0", "35.0", "5.0"}));
        QCOMPARE(column_texts(model, 2), (QStringList{"6.2", "6.4", "6.1", "6.3"}));
        // Descending keeps ties in their order as well.
        window->table->sortByColumn(6, Qt::DescendingOrder);
        QCOMPARE(column_texts(model, 2), (QStringList{"6.3", "6.4", "6.1", "6.2"}));

        // A refresh, with a record more, keeps the user's column and direction.
        write_log(test::read_file(_folder.paths.QUAKE_LOG_PATH) +
                  record("2024-05-01 12:00:00", "6.5", "70.0"));
        QTest::mouseClick(window->refresh_btn, Qt::LeftButton);
        QCOMPARE(header->sortIndicatorSection(), 6);
        QCOMPARE(column_texts(model, 6), (QStringList{"70.0", "5.0", "35.0", "35.0", "100.0"}));
        QCOMPARE(window->hdr->text(), header_text(5, _folder.paths.QUAKE_LOG_PATH));
    }

    void text_sort_follows_utf16_order()
    {
        // U+FF21 sorts after U+1F30B as UTF-16 code units, though not as code points or UTF-8 bytes.
        const QStringList places = {"Ａ", "🌋", "z", "Zürich", "é", "Z"};
        QByteArray log = HEADER;
        for (const QString& place : places)
            log += record("2024-05-01 10:00:00", "6.0", "10.0", place);
        write_log(log);
        auto window = shown_window();
        window->table->sortByColumn(3, Qt::AscendingOrder);
        QStringList expected = places;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(column_texts(window->table->model(), 3), expected);
        QCOMPARE(expected, (QStringList{"Z", "Zürich", "z", "é", "🌋", "Ａ"}));
    }

    void selection_follows_its_row_through_a_sort()
    {
        write_log(HEADER + record("2024-05-01 10:00:00", "6.1", "35.0") +
                  record("2024-05-01 11:00:00", "6.2", "100.0"));
        auto window = shown_window();
        window->table->selectRow(0);
        QCOMPARE(window->table->currentIndex().siblingAtColumn(2).data().toString(), QStringLiteral("6.2"));
        window->table->sortByColumn(2, Qt::AscendingOrder);
        QCOMPARE(window->table->currentIndex().row(), 1);
        QCOMPARE(window->table->currentIndex().siblingAtColumn(2).data().toString(), QStringLiteral("6.2"));
    }

    void export_copies_the_log_with_its_times_and_permissions()
    {
        write_log(HEADER + record("2024-05-01 10:00:00", "6.1"));
        auto window = shown_window();
        // Set after the window has read the log, since reading may move the access time.
        const QDateTime modified =
            QDateTime::fromString(QStringLiteral("2023-03-04T05:06:07.250Z"), Qt::ISODateWithMs);
        const QDateTime accessed =
            QDateTime::fromString(QStringLiteral("2023-05-06T07:08:09.500Z"), Qt::ISODateWithMs);
        {
            QFile log(_folder.paths.QUAKE_LOG_PATH);
            QVERIFY(log.open(QIODevice::ReadWrite));
            QVERIFY(log.setFileTime(modified, QFileDevice::FileModificationTime));
            QVERIFY(log.setFileTime(accessed, QFileDevice::FileAccessTime));
        }
        const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(_folder.paths.QUAKE_LOG_PATH, permissions));
        const QString target = _folder.path(QStringLiteral("exports/history.csv"));
        QVERIFY(QDir().mkpath(_folder.path(QStringLiteral("exports"))));
        QStringList asked;
        auto choose = test::answer_modal<QFileDialog>([&](QFileDialog* dialog) {
            asked << dialog->windowTitle() << dialog->nameFilters()
                  << QFileInfo(dialog->selectedFiles().value(0)).fileName() << dialog->selectedNameFilter();
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            dialog->selectFile(target);
            // QFileDialog's own accept is protected; the dialog's public one reaches it.
            static_cast<QDialog*>(dialog)->accept();
        });
        QStringList box;
        auto confirm = test::answer_modal<QMessageBox>([&](QMessageBox* message) {
            box << message->windowTitle() << message->text() << QString::number(message->icon());
            message->accept();
        });
        QTest::mouseClick(window->export_btn, Qt::LeftButton);
        // The copy of the log comes first and is the type chosen at the start.
        QCOMPARE(asked, (QStringList{"Export quake history", "CSV (*.csv)", "QuakeML 1.2 (*.xml)",
                                     "FDSN text (*.txt)", "GeoJSON (*.geojson)", "KML (*.kml)",
                                     "quakes_export.csv", "CSV (*.csv)"}));
        QCOMPARE(box, (QStringList{"Export", "Exported to:\n" + target,
                                   QString::number(QMessageBox::Information)}));
        const QFileInfo copy(target);
        QCOMPARE(copy.lastModified().toUTC(), modified);
        QCOMPARE(copy.lastRead().toUTC(), accessed);
        QCOMPARE(copy.permissions(), QFileInfo(_folder.paths.QUAKE_LOG_PATH).permissions());
        QCOMPARE(test::read_file(target), test::read_file(_folder.paths.QUAKE_LOG_PATH));
    }

    void export_failure_and_cancel()
    {
        auto window = shown_window(); // nothing logged yet
        const QString target = _folder.path(QStringLiteral("quakes_export.csv"));
        auto choose = test::answer_modal<QFileDialog>([&](QFileDialog* dialog) {
            dialog->selectFile(target);
            // QFileDialog's own accept is protected; the dialog's public one reaches it.
            static_cast<QDialog*>(dialog)->accept();
        });
        QStringList box;
        auto warn = test::answer_modal<QMessageBox>([&](QMessageBox* message) {
            box << message->windowTitle() << message->text() << QString::number(message->icon());
            message->accept();
        });
        QTest::mouseClick(window->export_btn, Qt::LeftButton);
        QCOMPARE(box, (QStringList{"Export failed", "No such file or directory",
                                   QString::number(QMessageBox::Warning)}));
        QVERIFY(!QFileInfo::exists(target));

        // Cancelling the file dialog does nothing at all.
        write_log(HEADER);
        box.clear();
        choose = test::answer_modal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        warn = test::answer_modal<QMessageBox>([&](QMessageBox* message) {
            box << message->windowTitle();
            message->accept();
        });
        QTest::mouseClick(window->export_btn, Qt::LeftButton);
        QVERIFY(box.isEmpty());
        QVERIFY(!QFileInfo::exists(target));
    }

    void chart_and_table_select_together()
    {
        write_log(HEADER + record("2024-05-01 10:00:00", "6.1", "35.0", "First") +
                  csv_record({"2024-05-01 10:30:00", "2024-05-02 12:00:00 UTC", "7.2", "Second"}) +
                  record("2024-05-01 11:00:00", "", "10.0", "Without magnitude") +
                  csv_record({"2024-05-01 12:00:00", "2024-05-03 12:00:00 UTC", "5.3", "Third"}));
        auto window = shown_window();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MagnitudeTimeChart* chart = window->chart;
        QAbstractItemModel* model = window->table->model();
        // The rows as shown: newest logged first.
        QCOMPARE(column_texts(model, 3), (QStringList{"Third", "Without magnitude", "Second", "First"}));
        QVERIFY(chart->position_of_row(0) && chart->position_of_row(2) && chart->position_of_row(3));
        QCOMPARE(chart->position_of_row(1), std::nullopt);

        // A click on a dot selects its row; a click beside the dots leaves the selection.
        QTest::mouseClick(chart, Qt::LeftButton, {}, chart->position_of_row(2)->toPoint());
        QCOMPARE(window->table->selectionModel()->selectedRows(), QModelIndexList{model->index(2, 0)});
        QCOMPARE(chart->selected_row(), 2);
        QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(chart->width() / 2, 3));
        QCOMPARE(chart->selected_row(), 2);

        // Selecting a row marks its dot, and none for a row without one.
        window->table->selectRow(3);
        QCOMPARE(chart->selected_row(), 3);
        window->table->selectRow(1);
        QCOMPARE(chart->selected_row(), 1);
        QCOMPARE(chart->position_of_row(chart->selected_row()), std::nullopt);

        // A sort moves the rows; each dot still stands for its quake's row.
        window->table->selectRow(0);
        const QPointF third = *chart->position_of_row(0);
        window->table->sortByColumn(2, Qt::DescendingOrder);
        QCOMPARE(column_texts(model, 3), (QStringList{"Second", "First", "Third", "Without magnitude"}));
        QCOMPARE(chart->row_at(third), std::optional<int>(2));
        QCOMPARE(chart->selected_row(), 2);
    }

    void export_in_a_chosen_format_data()
    {
        QTest::addColumn<QString>("name_filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("QuakeML") << "QuakeML 1.2 (*.xml)"
                                 << "out.xml"
                                 << "out.xml";
        QTest::newRow("FDSN text") << "FDSN text (*.txt)"
                                   << "out"
                                   << "out.txt";
        QTest::newRow("GeoJSON") << "GeoJSON (*.geojson)"
                                 << "out.geojson"
                                 << "out.geojson";
        QTest::newRow("KML") << "KML (*.kml)"
                             << "out.kml"
                             << "out.kml";
    }
    void export_in_a_chosen_format()
    {
        QFETCH(QString, name_filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        write_log(HEADER + record("2024-05-01 10:00:00", "6.1", "35.0", "Older | \"older\"") +
                  record("2024-05-01 11:00:00", "5.2", "", "Newer <&>"));
        auto window = shown_window();
        QTemporaryDir dir;
        auto choose = test::answer_modal<QFileDialog>([&](QFileDialog* dialog) {
            dialog->setDirectory(dir.path());
            // As a user's choice of the type does: it gives a name typed without an ending one.
            dialog->selectNameFilter(name_filter);
            emit dialog->filterSelected(name_filter);
            dialog->selectFile(dir.filePath(typed));
            static_cast<QDialog*>(dialog)->accept();
        });
        QStringList box;
        auto confirm = test::answer_modal<QMessageBox>([&](QMessageBox* message) {
            box << message->windowTitle() << message->text();
            message->accept();
        });
        QTest::mouseClick(window->export_btn, Qt::LeftButton);
        const QString target = dir.filePath(written);
        QCOMPARE(box, (QStringList{"Export", "Exported to:\n" + target}));
        const QByteArray bytes = test::read_file(target);
        // The quakes shown, in the table's order: the newer logged first.
        const qsizetype newer = bytes.indexOf("Newer"), older = bytes.indexOf("Older");
        QVERIFY(newer > 0 && older > newer);
        if (name_filter.startsWith(QLatin1String("GeoJSON")))
            QCOMPARE(QJsonDocument::fromJson(bytes)["features"].toArray().size(), 2);
        else if (name_filter.startsWith(QLatin1String("FDSN")))
            QVERIFY(bytes.startsWith("#EventID | Time |"));
        else
            QVERIFY(bytes.startsWith("<?xml"));

        // A target without write permission is refused and stays as it was.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
        box.clear();
        choose = test::answer_modal<QFileDialog>([&](QFileDialog* dialog) {
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            dialog->selectNameFilter(name_filter);
            dialog->selectFile(target);
            static_cast<QDialog*>(dialog)->accept();
        });
        confirm = test::answer_modal<QMessageBox>([&](QMessageBox* message) {
            box << message->windowTitle() << message->text();
            message->accept();
        });
        write_log(HEADER);
        window->refresh();
        QTest::mouseClick(window->export_btn, Qt::LeftButton);
        QCOMPARE(box, (QStringList{"Export failed", "Permission denied"}));
        QCOMPARE(test::read_file(target), bytes);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }

    void open_log_file_creates_a_missing_log_empty()
    {
        test::LinkRecorder desktop;
        auto window = shown_window();
        QTest::mouseClick(window->open_btn, Qt::LeftButton);
        QVERIFY(QFileInfo(_folder.paths.QUAKE_LOG_PATH).isFile());
        QCOMPARE(QFileInfo(_folder.paths.QUAKE_LOG_PATH).size(), 0);
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(_folder.paths.QUAKE_LOG_PATH)});

        // The next logged event writes the header first; opening again leaves the log as it is.
        QuakeEvent event;
        event.id = QStringLiteral("usgs:x");
        event.mag = 6.0;
        log_quake_event(_folder.paths.QUAKE_LOG_PATH, event, QStringLiteral("auto_alert"));
        const QByteArray logged = test::read_file(_folder.paths.QUAKE_LOG_PATH);
        QVERIFY(logged.startsWith(HEADER));
        QTest::mouseClick(window->open_btn, Qt::LeftButton);
        QCOMPARE(test::read_file(_folder.paths.QUAKE_LOG_PATH), logged);
        QCOMPARE(desktop.opened.size(), 2);
    }

    void close_only_hides_until_forced()
    {
        int closed = 0;
        auto window = shown_window([&] { ++closed; });
        QVERIFY(!window->close());
        QVERIFY(window->isHidden());
        QCOMPARE(closed, 1);

        window->show();
        window->_force_close = true;
        QVERIFY(window->close());
        QCOMPARE(closed, 1);
    }

    void main_window_toggle_and_log_commands()
    {
        FakeHttpClient fake;
        test::SoundRecorder sounds;
        test::LinkRecorder desktop;
        QPointer<QuakeHistoryWindow> history;
        {
            QuakeApp app(fake, _folder.paths, sounds.output());
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<QuakeHistoryWindow*>(widget))
                    history = window;
            }
            QVERIFY(history);
            QVERIFY(history->isHidden());
            auto* toggle = app.findChild<QPushButton*>(QStringLiteral("toggle_history_btn"));

            write_log(HEADER + record("2024-05-01 10:00:00", "6.1"));
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(history->isVisible());
            QCOMPARE(toggle->text(), QStringLiteral("Hide History"));
            QCOMPARE(history->windowOpacity(), app.windowOpacity());
            QCOMPARE(history->table->model()->rowCount(), 1);

            // Its close button hides it and sets the toggle back; the next toggle shows it re-read.
            QVERIFY(!history->close());
            QCOMPARE(toggle->text(), QStringLiteral("Show History"));
            write_log(test::read_file(_folder.paths.QUAKE_LOG_PATH) + record("2024-05-01 11:00:00", "6.2"));
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(history->isVisible());
            QCOMPARE(history->table->model()->rowCount(), 2);
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(history->isHidden());
            QCOMPARE(toggle->text(), QStringLiteral("Show History"));

            // "Open Quake Log" creates a missing log empty and opens it.
            QFile::remove(_folder.paths.QUAKE_LOG_PATH);
            QTest::mouseClick(app.findChild<QPushButton*>(QStringLiteral("open_log_btn")), Qt::LeftButton);
            QCOMPARE(QFileInfo(_folder.paths.QUAKE_LOG_PATH).size(), 0);
            QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(_folder.paths.QUAKE_LOG_PATH)});
        }
        // The main window takes its history window with it.
        QVERIFY(!history);
    }

    void window_look()
    {
        QByteArray log = HEADER;
        const char* places[] = {"Kermadec Islands, New Zealand",   "Near coast of Peru",
                                "Hindu Kush, Afghanistan",         "South of Fiji Islands",
                                "Off east coast of Honshu, Japan", "Southern Alaska",
                                "Central Mid-Atlantic Ridge",      "Vanuatu Islands"};
        const char* mags[] = {"7.3", "6.1", "5.4", "6.6", "4.8", "5.9", "6.2", "5.1"};
        for (int i = 0; i < 8; ++i)
            log +=
                record(QStringLiteral("2024-05-0%1 1%2:04:11").arg(i / 3 + 1).arg(i), QLatin1String(mags[i]),
                       QString::number(10 + 17.5 * i, 'f', 1), QLatin1String(places[i]),
                       QStringLiteral("2024-05-0%1 1%2:03:40 UTC").arg(i / 3 + 1).arg(i));
        // An aftershock sequence dying down after the M7.3 that opens the log, for the chart.
        const QDateTime mainshock(QDate(2024, 5, 1), QTime(10, 3, 40), Qt::UTC);
        for (int i = 0; i < 40; ++i) {
            const QDateTime at = mainshock.addSecs(qint64(3600.0 * 0.4 * std::pow(1.16, i)));
            const double mag = 5.0 + 1.4 * std::pow(((i * 37) % 20) / 20.0, 2.0) * (1.0 - i / 60.0);
            log += record(at.addSecs(30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          QString::number(mag, 'f', 1), QStringLiteral("10.0"),
                          QStringLiteral("Kermadec Islands, New Zealand"),
                          at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC"));
        }
        write_log(log);
        auto window = shown_window();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // At the starting size nothing is clipped, and both times stay on one line.
        QCOMPARE(window->size(), QSize(1050, 480));
        QCOMPARE(test::clipped_texts(*window), QStringList());
        QVERIFY(test::column_fits_on_one_line(*window->table, 0));
        QVERIFY(test::column_fits_on_one_line(*window->table, 1));
        window->table->selectRow(2);
        test::save_shot(*window, QStringLiteral("history_window"));
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestQuakeHistoryWindow)
#include "test_quake_history_window.moc"
