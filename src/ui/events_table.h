#pragma once

#include "catalogue/quake_event.h"
#include "sources/tsunami/tsunami_message.h"

#include <QHash>
#include <QTableWidget>
#include <optional>

namespace varnholt {

/**
 * The main window's list of events: one row per event, in the list's order, coloured by magnitude
 * band. The selection belongs to the event, not to the row: a refill keeps it on the same
 * identifier wherever that now stands, and drops it when the event has left the list.
 */
class EventsTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit EventsTable(QWidget* parent = nullptr);

    // Refills the rows from `events`, keeping the selected event selected. A quake in `tsunami`
    // (its identifier and the category of the warning centres' latest message about it: a
    // warning, advisory, watch or threat) is marked "⚠" before its place, named for screen readers
    // and explained in the tooltip.
    void fill(const QuakeEventList& events, const QHash<QString, TsunamiCategory>& tsunami = {});
    // The event of the selected row; absent without a selected row (a row that is only current, as
    // after tabbing into the table, is not chosen).
    std::optional<QuakeEvent> selected_event() const;
    // The selected row, or -1.
    int selected_row() const;
    // Selects and shows `row`, when there is one.
    void select_row(int row);

private:
    // Selects the first row of the event with identifier `id`; no row when it is not listed.
    void _select_event(const QString& id);

    QuakeEventList _events;
};

} // namespace varnholt
