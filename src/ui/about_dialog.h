#pragma once

#include <QDialog>

namespace varnholt {

// What the program does, its features and its data sources, with links that open in the browser.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // With a parent, the dialog wears its icon and opens as transparent as it is.
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace varnholt
