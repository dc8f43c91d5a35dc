#include "ui/quake_history_window.h"

#include "catalogue/display_units.h"
#include "platform/copy_file_with_times.h"
#include "storage/app_paths.h"
#include "storage/quake_log.h"
#include "ui/quake_history_model.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"

#include <QCloseEvent>
#include <QColor>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace varnholt {

namespace {

constexpr int MIN_WIDTH = 900;
constexpr int MIN_HEIGHT = 400;
constexpr int START_WIDTH = 1050;
constexpr int START_HEIGHT = 480;
constexpr int COLUMN_WIDTHS[] = {140, 160, 50, 280};
// The two time columns, with the widest text each shows.
constexpr int LOGGED_COLUMN = 0;
constexpr int EVENT_TIME_COLUMN = 1;
const QString LOCAL_TIME_SAMPLE = QStringLiteral("0000-00-00 00:00:00");

} // namespace

QuakeHistoryWindow::QuakeHistoryWindow(const AppPaths& paths, std::function<void()> on_closed,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window), _log_path(paths.QUAKE_LOG_PATH), _on_closed(std::move(on_closed))
{
    setWindowTitle(QStringLiteral("Earthquake History (M5+)"));
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    resize(START_WIDTH, START_HEIGHT);
    setWindowIcon(QIcon(paths.resource_path(QStringLiteral("images/Varnholt.png"))));
    setStyleSheet(theme::history_window_style());

    hdr = named(new QLabel(QStringLiteral("Earthquake history - loading\u2026"), this), "hdr");
    refresh_btn = named(new QPushButton(QStringLiteral("Refresh"), this), "refresh_btn");
    connect(refresh_btn, &QPushButton::clicked, this, &QuakeHistoryWindow::refresh);
    export_btn = named(new QPushButton(QStringLiteral("Export CSV\u2026"), this), "export_btn");
    connect(export_btn, &QPushButton::clicked, this, &QuakeHistoryWindow::export_csv);
    open_btn = named(new QPushButton(QStringLiteral("Open Log File"), this), "open_btn");
    connect(open_btn, &QPushButton::clicked, this, &QuakeHistoryWindow::open_log_file);

    _model = new QuakeHistoryModel(COLS, this);
    table = named(new QTableView(this), "table");
    table->setModel(_model);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    theme::use_dark_alternate_rows(table);
    table->setSortingEnabled(true);
    // With the sort indicator in place, which the headers make room for.
    for (int column = 0; column < int(std::size(COLUMN_WIDTHS)); ++column) {
        const QString sample = column == LOGGED_COLUMN       ? LOCAL_TIME_SAMPLE
                               : column == EVENT_TIME_COLUMN ? time_width_sample(display_units())
                                                             : QString();
        set_column_width(table, column, COLUMN_WIDTHS[column], sample);
    }

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(hdr, 1);
    for (QPushButton* b : {refresh_btn, export_btn, open_btn})
        top->addWidget(b);
    layout->addLayout(top);
    layout->addWidget(table, 1);
    // The desktop's font may need more than the sizes above.
    fit_to_layout(this);
}

void QuakeHistoryWindow::refresh()
{
    table->setSortingEnabled(false);
    // The old rows go first, so that two logs are never held at once.
    _model->set_rows({});
    _model->set_rows(read_quake_log(_log_path));
    // Sorts again by the header's indicator: the user's last choice, else the newest logged first.
    table->setSortingEnabled(true);
    hdr->setText(QStringLiteral("Earthquake history - %1 events  \u00b7  %2")
                     .arg(QString::number(_model->rowCount()), _log_path));
}

void QuakeHistoryWindow::export_csv()
{
    QFileDialog dialog(this, QStringLiteral("Export quake history"), QStringLiteral("quakes_export.csv"),
                       QStringLiteral("CSV (*.csv)"));
    dialog.setObjectName(QStringLiteral("export_dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString target = dialog.selectedFiles().first();
    if (const std::optional<QString> failure = copy_file_with_times(_log_path, target))
        QMessageBox::warning(this, QStringLiteral("Export failed"), *failure);
    else
        QMessageBox::information(this, QStringLiteral("Export"), QStringLiteral("Exported to:\n") + target);
}

void QuakeHistoryWindow::open_log_file()
{
    open_log_at(_log_path);
}

void QuakeHistoryWindow::open_log_at(const QString& log_path)
{
    QFile log(log_path);
    // NewOnly never truncates a log that appeared meanwhile.
    if (!log.exists() && log.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        log.close();
    QDesktopServices::openUrl(QUrl::fromLocalFile(log_path));
}

void QuakeHistoryWindow::close_for_good()
{
    _force_close = true;
    hide();
    close();
    deleteLater();
}

void QuakeHistoryWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void QuakeHistoryWindow::closeEvent(QCloseEvent* event)
{
    if (_force_close) {
        event->accept();
        return;
    }
    hide();
    if (_on_closed) {
        try {
            _on_closed();
        } catch (...) {
            // The main window's button text is all the callback changes; the window stays hidden.
        }
    }
    event->ignore();
}

} // namespace varnholt
