#include "ui/widget_helpers.h"

#include "catalogue/display_units.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>

namespace varnholt {

QLabel* make_label(const char* name, const QString& text, QWidget* parent, bool align_left)
{
    auto* l = named(new QLabel(text, parent), name);
    if (align_left)
        l->setAlignment(Qt::AlignLeft);
    return l;
}

QPushButton* make_button(const char* name, const QString& text, const QString& tooltip, QWidget* parent)
{
    auto* b = named(new QPushButton(text, parent), name);
    if (!tooltip.isEmpty())
        b->setToolTip(tooltip);
    return b;
}

void fit_to_layout(QWidget* window)
{
    // Size hints depend on the fonts that the style sheets set when the widgets are polished.
    window->ensurePolished();
    if (!window->layout())
        return;
    const QSize minimum = window->minimumSize().expandedTo(window->layout()->totalMinimumSize());
    window->setMinimumSize(minimum);
    // A window never resized takes its size hint when it is first shown.
    if (window->testAttribute(Qt::WA_Resized))
        window->resize(window->size().expandedTo(minimum));
}

void set_column_width(QTableView* view, int column, int width, const QString& sample)
{
    view->ensurePolished();
    int needed = view->horizontalHeader()->sectionSizeHint(column);
    if (!sample.isEmpty()) {
        // The item view draws its text inside a margin on either side, and the grid line takes a
        // pixel of the cell.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int grid = view->showGrid() ? 1 : 0;
        needed = std::max(needed, QFontMetrics(view->font()).horizontalAdvance(sample) + 2 * margin + grid);
    }
    view->setColumnWidth(column, std::max(width, needed));
}

void follow_time_display(QTableWidget* table, int column, const QString& base, int width)
{
    const QString title = time_title(base, display_units());
    QTableWidgetItem* header = table->horizontalHeaderItem(column);
    if (header && header->text() == title)
        return;
    if (header)
        header->setText(title);
    else
        table->setHorizontalHeaderItem(column, new QTableWidgetItem(title));
    set_column_width(table, column, width, time_width_sample(display_units()));
}

} // namespace varnholt
