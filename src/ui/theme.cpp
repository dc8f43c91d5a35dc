#include "ui/theme.h"

#include <QAbstractItemView>
#include <QColor>
#include <QPalette>
#include <QTextBrowser>
#include <QTextDocument>
#include <utility>

namespace varnholt::theme {

namespace {

// Style sheets are written with the palette's names in braces, so that every colour has one home.
QString with_palette(QString sheet)
{
    static const std::pair<const char*, const char*> NAMES[] = {
        {"{window}", WINDOW_BACKGROUND},
        {"{text}", TEXT},
        {"{accent}", ACCENT},
        {"{table}", TABLE_BACKGROUND},
        {"{border}", BORDER},
        {"{header}", HEADER_BACKGROUND},
        {"{hover}", HOVER},
        {"{selected}", SELECTED_ROW},
        {"{muted}", MUTED},
        {"{wave}", WAVEFORM_TEXT},
        {"{popup-text}", POPUP_TEXT},
        {"{popup-title}", POPUP_TITLE},
        {"{popup-mag}", POPUP_MAGNITUDE},
        {"{popup-detail}", POPUP_DETAIL},
        {"{popup-button-text}", POPUP_BUTTON_TEXT},
        {"{popup-button}", POPUP_BUTTON},
        {"{popup-button-hover}", POPUP_BUTTON_HOVER},
    };
    for (const auto& [name, colour] : NAMES)
        sheet.replace(QLatin1String(name), QLatin1String(colour));
    return sheet;
}

QString sheet(const char* text)
{
    return with_palette(QLatin1String(text));
}

// A table of the main or history window: `table_class` is QTableWidget or QTableView.
QString table_rules(const char* table_class)
{
    return with_palette(QStringLiteral("%1 { background-color: {table}; gridline-color: {border}; "
                                       "border: 1px solid {border}; color: {text}; }"
                                       "QHeaderView::section { background-color: {header}; color: {accent}; "
                                       "padding: 4px; border: 1px solid {border}; font-weight: bold; }"
                                       "%1::item:selected { background-color: {selected}; }")
                            .arg(QLatin1String(table_class)));
}

// Buttons of the dark windows; `property` spells the background as that window always has.
QString button_rules(const char* property, const char* padding)
{
    return with_palette(
        QStringLiteral("QPushButton { %1: {header}; color: {text}; border: 1px solid {border}; "
                       "padding: %2; }"
                       "QPushButton:hover { %1: {hover}; }")
            .arg(QLatin1String(property), QLatin1String(padding)));
}

const char* const DIALOG_RULE = "QDialog { background-color: {window}; color: {text}; }";
const char* const DIALOG_TITLE_RULE = "QLabel#title { color: {accent}; font-size: 16px; font-weight: bold; }";

// The popup's sheet on the base background `background`.
QString popup_sheet(const char* background)
{
    return sheet("QWidget { color: {popup-text}; background-color: %1; }"
                 "QLabel#title { color: {popup-title}; font-size: 20px; font-weight: bold; }"
                 "QLabel#mag { color: {popup-mag}; font-size: 28px; font-weight: bold; }"
                 "QLabel#detail { color: {popup-detail}; font-size: 13px; }"
                 "QLabel#wave { color: {wave}; font-size: 12px; }"
                 "QPushButton { color: {popup-button-text}; background-color: {popup-button}; "
                 "font-weight: bold; border: 1px solid {popup-title}; padding: 8px 14px; }"
                 "QPushButton:hover { background-color: {popup-button-hover}; }")
        .arg(QLatin1String(background));
}

} // namespace

QString events_table_style()
{
    return table_rules("QTableWidget");
}

QString status_outage_style()
{
    return sheet("color: {muted}; font-weight: bold;");
}

QString status_monitoring_style()
{
    return QStringLiteral("color: limegreen; font-weight: bold;");
}

QString health_line_style()
{
    return sheet("color: {muted}; font-size: 11px;");
}

QString latest_label_style(const char* band_colour)
{
    return QStringLiteral("color: %1; font-weight: bold; font-size: 16px;").arg(QLatin1String(band_colour));
}

QString popup_style(bool pulse)
{
    // Built once: the popup sets one of the two on every step of its flashing.
    static const QString STEADY = popup_sheet(POPUP_BACKGROUND);
    static const QString PULSE = popup_sheet(POPUP_BACKGROUND_PULSE);
    return pulse ? PULSE : STEADY;
}

QString popup_image_style()
{
    return sheet("background-color: {table}; border: 1px solid {border};");
}

QString tsunami_style()
{
    return sheet("color: {popup-title}; font-weight: bold;");
}

QString history_window_style()
{
    return sheet("QWidget { background-color: {window}; color: {text}; }"
                 "QLabel#hdr { color: {accent}; font-weight: bold; font-size: 13px; }") +
           table_rules("QTableView") + button_rules("background-color", "5px 10px");
}

QString detail_dialog_style()
{
    return sheet(DIALOG_RULE) + sheet(DIALOG_TITLE_RULE) +
           sheet("QLabel#key { color: {muted}; }"
                 "QLabel#val { color: {text}; font-weight: bold; }") +
           button_rules("background-color", "8px 12px") +
           sheet("QTableWidget { background-color: {table}; color: {text}; gridline-color: {border}; "
                 "border: 1px solid {border}; }"
                 "QHeaderView::section { background-color: {header}; color: {accent}; padding: 3px; "
                 "border: 1px solid {border}; }");
}

QString detail_stations_label_style()
{
    return sheet("color: {wave}; font-weight: bold;");
}

QString detail_wave_status_style()
{
    return sheet("color: {wave};");
}

QString detail_image_style()
{
    return sheet("background: {table}; border: 1px solid {border};");
}

QString settings_dialog_style()
{
    return sheet(DIALOG_RULE) + sheet("QLabel { color: {text}; }") +
           sheet("QGroupBox { color: {accent}; font-weight: bold; border: 1px solid {border}; "
                 "margin-top: 10px; padding-top: 12px; }"
                 "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }") +
           button_rules("background", "6px 12px") +
           sheet("QSlider::groove:horizontal { height: 6px; background: {border}; border-radius: 3px; }"
                 "QSlider::handle:horizontal { width: 14px; margin: -5px 0; background: {accent}; "
                 "border-radius: 7px; }"
                 "QSpinBox, QDoubleSpinBox { background: {table}; color: {text}; border: 1px solid {border}; "
                 "padding: 4px; }"
                 "QSpinBox::up-button, QDoubleSpinBox::up-button { width: 16px; height: 12px; "
                 "subcontrol-origin: border; subcontrol-position: top right; background: {header}; "
                 "border: 1px solid {border}; }"
                 "QSpinBox::down-button, QDoubleSpinBox::down-button { width: 16px; height: 12px; "
                 "subcontrol-origin: border; subcontrol-position: bottom right; background: {header}; "
                 "border: 1px solid {border}; }"
                 // Styled buttons lose the platform's arrows: draw them as small triangles of border,
                 // muted at the end of the range.
                 "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { width: 0; height: 0; "
                 "border-left: 4px solid transparent; border-right: 4px solid transparent; "
                 "border-bottom: 5px solid {text}; }"
                 "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { width: 0; height: 0; "
                 "border-left: 4px solid transparent; border-right: 4px solid transparent; "
                 "border-top: 5px solid {text}; }"
                 "QSpinBox::up-arrow:off, QDoubleSpinBox::up-arrow:off { border-bottom-color: {muted}; }"
                 "QSpinBox::down-arrow:off, QDoubleSpinBox::down-arrow:off { border-top-color: {muted}; }");
}

QString settings_field_style()
{
    return sheet(
        "QLineEdit { background: {table}; color: {text}; border: 1px solid {border}; padding: 4px; }");
}

QString settings_check_style()
{
    return sheet("QCheckBox { color: {text}; }");
}

QString settings_error_style()
{
    return sheet("color: {popup-title};");
}

QString about_dialog_style()
{
    return sheet(DIALOG_RULE) + sheet(DIALOG_TITLE_RULE) +
           sheet("QLabel#sub { color: {muted}; font-size: 12px; }"
                 "QTextBrowser { background: {table}; color: {text}; border: 1px solid {border}; "
                 "padding: 8px; }") +
           button_rules("background", "8px 16px");
}

void use_dark_alternate_rows(QAbstractItemView* view)
{
    view->setAlternatingRowColors(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::AlternateBase, QColor(QLatin1String(HEADER_BACKGROUND)));
    view->setPalette(palette);
}

void use_readable_links(QTextBrowser* browser)
{
    browser->document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(QLatin1String(LINK)));
}

} // namespace varnholt::theme
