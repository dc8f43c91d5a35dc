#pragma once

#include <QAbstractItemView>
#include <QColor>
#include <QPalette>

namespace varnholt {

// Widgets are named after their fields so that tests and tools can find them.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Alternating rows in a tone of the dark palette. The tables' style sheets name no alternate row
// colour, and the desktop's default one is light, which would leave every second row's light text
// unreadable.
inline void use_dark_alternate_rows(QAbstractItemView* view)
{
    view->setAlternatingRowColors(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::AlternateBase, QColor(0x12, 0x18, 0x20));
    view->setPalette(palette);
}

} // namespace varnholt
