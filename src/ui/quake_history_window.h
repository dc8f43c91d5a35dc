#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QSplitter;
class QTableView;

namespace varnholt {

class AppPaths;
class MagnitudeTimeChart;
class QuakeHistoryModel;

/**
 * The quake log as a sortable table, newest logged event first, coloured by magnitude band, under
 * a magnitude–time chart of the same quakes, with commands to re-read, export and open the log.
 * Every show re-reads the log. A click on a dot selects its row; the selected row's dot is ringed.
 *
 * A top-level window kept for the whole run: its close button only hides it (and tells the main
 * window through `on_closed`) until the shutdown calls `close_for_good`.
 */
class QuakeHistoryWindow : public QWidget
{
    Q_OBJECT

public:
    // The nine column titles.
    static inline const QStringList COLS = {QStringLiteral("Logged (local)"),
                                            QStringLiteral("Event time (UTC)"),
                                            QStringLiteral("Mag"),
                                            QStringLiteral("Place"),
                                            QStringLiteral("Lat"),
                                            QStringLiteral("Lon"),
                                            QStringLiteral("Depth"),
                                            QStringLiteral("ID"),
                                            QStringLiteral("Note")};

    QuakeHistoryWindow(const AppPaths& paths, std::function<void()> on_closed = {},
                       QWidget* parent = nullptr);

    // Re-reads the log and rebuilds the table and the header label; the sort in force stays.
    void refresh();
    // Asks for a target file and a file type. "CSV" copies the log there, time stamps and permission
    // bits included; every other type writes the quakes shown, in the table's order, in its format.
    void export_csv();
    void open_log_file();
    // Opens the log at `log_path` in the desktop's default application, first creating it empty
    // when it is missing (the next logged event then writes the header). Failures are silent.
    static void open_log_at(const QString& log_path);

    // Closes the window for good (its close button only hides it) and schedules its deletion; for
    // the shutdown.
    void close_for_good();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TestQuakeHistoryWindow;

    // Set by `close_for_good` only: a close request is then accepted instead of hiding the window.
    bool _force_close = false;
    const QString _log_path;
    std::function<void()> _on_closed;

    QLabel* hdr = nullptr;
    QPushButton* refresh_btn = nullptr;
    QPushButton* export_btn = nullptr;
    QPushButton* open_btn = nullptr;
    QTableView* table = nullptr;
    QuakeHistoryModel* _model = nullptr;
    MagnitudeTimeChart* chart = nullptr;
    QSplitter* _splitter = nullptr;
    // Set while a refresh refills the table, which draws the chart once at its end.
    bool _refreshing = false;

    // Draws the chart anew from the table's rows in their present order.
    void _update_chart();
    // Rings the dot of the selected row.
    void _show_selection_in_chart();
    void _select_row_of_chart(int row);
};

} // namespace varnholt
