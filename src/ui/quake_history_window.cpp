#include "ui/quake_history_window.h"

#include "catalogue/display_units.h"
#include "platform/copy_file_with_times.h"
#include "platform/file_replacement.h"
#include "storage/app_paths.h"
#include "storage/quake_export_formats.h"
#include "storage/quake_log.h"
#include "ui/magnitude_time_chart.h"
#include "ui/quake_history_model.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"

#include <QCloseEvent>
#include <QColor>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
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
constexpr int MAG_COLUMN = 2;
// The chart's share of the height at the start: the rest goes to the table.
constexpr int START_CHART_HEIGHT = 170;

// The file types of the export, the log's own copy first and chosen at the start.
struct ExportChoice
{
    QString name_filter;
    std::optional<ExportFormat> format; // none: the copy of the log
    QString suffix;
};
const ExportChoice EXPORT_CHOICES[] = {
    {QStringLiteral("CSV (*.csv)"), std::nullopt, QStringLiteral("csv")},
    {QStringLiteral("QuakeML 1.2 (*.xml)"), ExportFormat::QuakeMl, QStringLiteral("xml")},
    {QStringLiteral("FDSN text (*.txt)"), ExportFormat::FdsnText, QStringLiteral("txt")},
    {QStringLiteral("GeoJSON (*.geojson)"), ExportFormat::GeoJson, QStringLiteral("geojson")},
    {QStringLiteral("KML (*.kml)"), ExportFormat::Kml, QStringLiteral("kml")},
};

const ExportChoice& export_choice(const QString& name_filter)
{
    for (const ExportChoice& choice : EXPORT_CHOICES) {
        if (choice.name_filter == name_filter)
            return choice;
    }
    return EXPORT_CHOICES[0];
}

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

    chart = new MagnitudeTimeChart(this);
    chart->set_row_text([this](int row) {
        return QStringLiteral("M %1  \u00b7  %2\n%3")
            .arg(_model->text(row, MAG_COLUMN), _model->text(row, QuakeHistoryModel::PLACE_COLUMN),
                 _model->text(row, QuakeHistoryModel::EVENT_TIME_COLUMN));
    });
    connect(chart, &MagnitudeTimeChart::row_clicked, this, &QuakeHistoryWindow::_select_row_of_chart);
    // A sort by the user reorders the rows the dots stand for.
    connect(_model, &QAbstractItemModel::layoutChanged, this, [this] {
        if (!_refreshing)
            _update_chart();
    });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QuakeHistoryWindow::_show_selection_in_chart);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(hdr, 1);
    for (QPushButton* b : {refresh_btn, export_btn, open_btn})
        top->addWidget(b);
    layout->addLayout(top);
    _splitter = named(new QSplitter(Qt::Vertical, this), "splitter");
    _splitter->setChildrenCollapsible(false);
    _splitter->addWidget(chart);
    _splitter->addWidget(table);
    _splitter->setStretchFactor(1, 1);
    _splitter->setSizes({START_CHART_HEIGHT, START_HEIGHT});
    layout->addWidget(_splitter, 1);
    // The desktop's font may need more than the sizes above.
    fit_to_layout(this);
}

void QuakeHistoryWindow::refresh()
{
    _refreshing = true;
    table->setSortingEnabled(false);
    // The old rows go first, so that two logs are never held at once.
    _model->set_rows({});
    _model->set_rows(read_quake_log(_log_path));
    // Sorts again by the header's indicator: the user's last choice, else the newest logged first.
    table->setSortingEnabled(true);
    _refreshing = false;
    _update_chart();
    hdr->setText(QStringLiteral("Earthquake history - %1 events  \u00b7  %2")
                     .arg(QString::number(_model->rowCount()), _log_path));
}

void QuakeHistoryWindow::_update_chart()
{
    std::vector<MagnitudeTimeChart::Quake> quakes;
    const int rows = _model->rowCount();
    quakes.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const std::optional<qint64> time = _model->origin_time_s(row);
        const std::optional<double> mag = _model->magnitude(row);
        if (time && mag)
            quakes.push_back({*time, *mag, row});
    }
    chart->set_quakes(std::move(quakes));
    _show_selection_in_chart();
}

void QuakeHistoryWindow::_show_selection_in_chart()
{
    const QItemSelectionModel* selection = table->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row()))
        chart->set_selected_row(current.row());
    else if (const QModelIndexList rows = selection->selectedRows(); !rows.isEmpty())
        chart->set_selected_row(rows.first().row());
    else
        chart->set_selected_row(-1);
}

void QuakeHistoryWindow::_select_row_of_chart(int row)
{
    table->selectRow(row);
    table->scrollTo(_model->index(row, 0));
}

void QuakeHistoryWindow::export_csv()
{
    QStringList filters;
    for (const ExportChoice& choice : EXPORT_CHOICES)
        filters.append(choice.name_filter);
    QFileDialog dialog(this, QStringLiteral("Export quake history"), QStringLiteral("quakes_export.csv"));
    dialog.setNameFilters(filters);
    dialog.setObjectName(QStringLiteral("export_dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Another type gives the proposed name its ending, and a name typed without one gets it; the
    // copy of the log takes the name as typed, as it always has.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& name_filter) {
        const ExportChoice& chosen = export_choice(name_filter);
        dialog.setDefaultSuffix(chosen.format ? chosen.suffix : QString());
        const QFileInfo typed(dialog.selectedFiles().value(0));
        for (const ExportChoice& choice : EXPORT_CHOICES) {
            if (typed.suffix() == choice.suffix) {
                dialog.selectFile(typed.completeBaseName() + QLatin1Char('.') + chosen.suffix);
                break;
            }
        }
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString target = dialog.selectedFiles().first();
    const ExportChoice& choice = export_choice(dialog.selectedNameFilter());
    const std::optional<QString> failure =
        choice.format
            ? replace_file_checked(target, export_document(*choice.format, _model->shown_quakes()), _log_path)
            : copy_file_with_times(_log_path, target);
    if (failure)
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
