#include "ui/events_table.h"

#include "catalogue/display_units.h"
#include "monitoring/tsunami_texts.h"
#include "platform/number_text.h"
#include "ui/event_texts.h"
#include "ui/magnitude_bands.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <algorithm>
#include <iterator>

namespace varnholt {

namespace {

constexpr int MIN_HEIGHT = 180;
constexpr int COLUMN_WIDTHS[] = {155, 48, 220, 60, 90};
constexpr int TIME_COLUMN = 0;
constexpr int PLACE_COLUMN = 2;

QString or_dash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

EventsTable::EventsTable(QWidget* parent) : QTableWidget(0, 6, parent)
{
    setObjectName(QStringLiteral("events_table"));
    setHorizontalHeaderLabels({QStringLiteral("Time (UTC)"), QStringLiteral("Mag"), QStringLiteral("Place"),
                               QStringLiteral("Depth"), QStringLiteral("Source"), QStringLiteral("ID")});
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    verticalHeader()->setVisible(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    theme::use_dark_alternate_rows(this);
    setSortingEnabled(false);
    setMinimumHeight(MIN_HEIGHT);
    setStyleSheet(theme::events_table_style());
    // After the style sheet, which decides the header's font.
    for (int column = 0; column < int(std::size(COLUMN_WIDTHS)); ++column)
        set_column_width(this, column, COLUMN_WIDTHS[column]);
    set_column_width(this, TIME_COLUMN, COLUMN_WIDTHS[TIME_COLUMN], UTC_TIME_SAMPLE);
    follow_time_display(this, TIME_COLUMN, QStringLiteral("Time"), COLUMN_WIDTHS[TIME_COLUMN]);
}

void EventsTable::fill(const QuakeEventList& events, const QHash<QString, TsunamiCategory>& tsunami)
{
    const std::optional<QuakeEvent> selected = selected_event();
    _events = events;
    follow_time_display(this, TIME_COLUMN, QStringLiteral("Time"), COLUMN_WIDTHS[TIME_COLUMN]);
    setRowCount(int(events.size()));
    for (int row = 0; row < int(events.size()); ++row) {
        const QuakeEvent& event = events[row];
        QString texts[] = {
            display_event_time(event, display_units()),
            fixed_text(event.mag, 1),
            or_dash(event.place),
            event.depth_km ? fixed_text(event.depth_km->value, 0) : QStringLiteral("-"),
            or_dash(event.source),
            !event.raw_id.isEmpty() ? event.raw_id : or_dash(event.id),
        };
        const auto mark = tsunami.constFind(event.id);
        if (mark != tsunami.constEnd())
            texts[PLACE_COLUMN] = QStringLiteral("\u26a0 ") + texts[PLACE_COLUMN];
        const char* colour = band_colour(magnitude_band(event.mag));
        for (int column = 0; column < int(std::size(texts)); ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setTextAlignment(column == PLACE_COLUMN ? Qt::AlignLeft | Qt::AlignVCenter
                                                          : Qt::AlignCenter);
            if (colour)
                item->setForeground(QBrush(QColor(QLatin1String(colour))));
            if (column == PLACE_COLUMN && mark != tsunami.constEnd()) {
                const QString words = QStringLiteral("Tsunami ") + tsunami_category_words(*mark);
                item->setToolTip(words);
                item->setData(Qt::AccessibleTextRole, words + QStringLiteral(": ") + or_dash(event.place));
            }
            setItem(row, column, item);
        }
    }
    _select_event(selected ? selected->id : QString());
}

std::optional<QuakeEvent> EventsTable::selected_event() const
{
    const int row = selected_row();
    if (row < 0 || row >= _events.size())
        return std::nullopt;
    return _events[row];
}

int EventsTable::selected_row() const
{
    // Tabbing into the table makes a row current without selecting it; only a selected row is the
    // user's choice.
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void EventsTable::select_row(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    selectRow(row);
    scrollToItem(item(row, 0));
}

void EventsTable::_select_event(const QString& id)
{
    const auto at = std::find_if(_events.cbegin(), _events.cend(),
                                 [&id](const QuakeEvent& event) { return !id.isEmpty() && event.id == id; });
    if (at == _events.cend()) {
        clearSelection();
        return;
    }
    selectRow(int(at - _events.cbegin()));
}

} // namespace varnholt
