#pragma once

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QWidget>

namespace varnholt::test {

// The texts of the shown buttons and one-line labels of `window` that are narrower than their size
// hint: text that the desktop's font does not fit into the window as it is laid out now.
inline QStringList clipped_texts(const QWidget& window)
{
    QStringList clipped;
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->isVisible() && button->width() < button->sizeHint().width())
            clipped.append(button->text());
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty() &&
            label->width() < label->sizeHint().width())
            clipped.append(label->text());
    }
    return clipped;
}

// Whether every shown cell of `column` fits its text on one line: the view's size hint for a
// column asks each cell for its unwrapped width.
inline bool column_fits_on_one_line(const QTableView& view, int column)
{
    return static_cast<const QAbstractItemView&>(view).sizeHintForColumn(column) <= view.columnWidth(column);
}

} // namespace varnholt::test
