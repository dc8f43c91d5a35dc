#include "ui/widget_helpers.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QStyle>
#include <QTableView>
#include <QWidget>
#include <algorithm>

namespace varnholt {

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

} // namespace varnholt
