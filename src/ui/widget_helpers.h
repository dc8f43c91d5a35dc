#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

namespace varnholt {

// Widgets are named after their fields so that tests and tools can find them.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A named label, left-aligned unless `align_left` is false.
QLabel* make_label(const char* name, const QString& text, QWidget* parent, bool align_left = true);

// A named push button, with `tooltip` unless that is empty.
QPushButton* make_button(const char* name, const QString& text, const QString& tooltip, QWidget* parent);

// The widest text a UTC time cell shows, as `format_time_utc` writes it.
inline const QString UTC_TIME_SAMPLE = QStringLiteral("0000-00-00 00:00:00 UTC");

// Raises a window's minimum size to what its layout needs with the desktop's font, and a starting
// size given with `resize` to that minimum, so that no button or one-line label is clipped. Call
// once the layout is complete.
void fit_to_layout(QWidget* window);

// Sets a column to `width`, or wider where its header or a cell showing `sample` (in the view's
// font, on one line) needs more.
void set_column_width(QTableView* view, int column, int width, const QString& sample = {});

// Titles a table's time column "{base} (UTC)" or "{base} (local)" as the windows show times now,
// and sizes it for those times (at least `width`) whenever that choice has changed.
void follow_time_display(QTableWidget* table, int column, const QString& base, int width);

} // namespace varnholt
