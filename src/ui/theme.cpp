#include "ui/theme.h"

#include <QAbstractItemView>
#include <QColor>
#include <QPalette>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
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
        {"{disabled}", DISABLED_TEXT},
        {"{outage}", OUTAGE},
        {"{tooltip}", TOOLTIP_BACKGROUND},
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
                                       "%1::item:selected { background-color: {selected}; color: {text}; }")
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
// Every dark window's tooltips and disabled widgets. A tooltip is a label styled by its widget's
// window, so a window's light label colour would otherwise land on the desktop's light tip.
const char* const COMMON_RULES = "QToolTip { color: {text}; background-color: {tooltip}; "
                                 "border: 1px solid {border}; padding: 2px; }"
                                 "QWidget:disabled { color: {disabled}; }";
const char* const STATUS_MONITORING = "limegreen";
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

const std::vector<ColourPair>& colour_pairs()
{
    // The band colours are those of `band_colour`; the tables' selected row draws its text in the
    // table's own colour.
    static const std::vector<ColourPair> PAIRS{
        {"text", TEXT, WINDOW_BACKGROUND},
        {"muted", MUTED, WINDOW_BACKGROUND},
        {"status monitoring", STATUS_MONITORING, WINDOW_BACKGROUND},
        {"health outage", OUTAGE, WINDOW_BACKGROUND},
        {"accent heading", ACCENT, WINDOW_BACKGROUND},
        {"waveform status", WAVEFORM_TEXT, WINDOW_BACKGROUND},
        {"settings error", POPUP_TITLE, WINDOW_BACKGROUND},
        {"disabled", DISABLED_TEXT, WINDOW_BACKGROUND},
        {"M7 latest label", BAND_M7, WINDOW_BACKGROUND, true},
        {"M6 latest label", BAND_M6, WINDOW_BACKGROUND, true},
        {"M5 latest label", BAND_M5, WINDOW_BACKGROUND, true},
        {"button", TEXT, HEADER_BACKGROUND},
        {"settings page tab", TEXT, HEADER_BACKGROUND},
        {"settings page tab hover", TEXT, HOVER},
        {"settings page tab shown", ACCENT, WINDOW_BACKGROUND},
        {"button hover", TEXT, HOVER},
        {"button disabled", DISABLED_TEXT, HEADER_BACKGROUND},
        {"tooltip", TEXT, TOOLTIP_BACKGROUND},
        {"table text", TEXT, TABLE_BACKGROUND},
        {"table alternate row", TEXT, HEADER_BACKGROUND},
        {"table selected row", TEXT, SELECTED_ROW},
        {"table header", ACCENT, HEADER_BACKGROUND},
        {"M7 table row", BAND_M7, TABLE_BACKGROUND},
        {"M6 table row", BAND_M6, TABLE_BACKGROUND},
        {"M5 table row", BAND_M5, TABLE_BACKGROUND},
        {"M7 table alternate row", BAND_M7, HEADER_BACKGROUND},
        {"M6 table alternate row", BAND_M6, HEADER_BACKGROUND},
        {"M5 table alternate row", BAND_M5, HEADER_BACKGROUND},
        {"field text", TEXT, TABLE_BACKGROUND},
        {"field disabled", DISABLED_TEXT, TABLE_BACKGROUND},
        {"link", LINK, TABLE_BACKGROUND},
        {"PAGER green", PAGER_GREEN, WINDOW_BACKGROUND},
        {"PAGER yellow", PAGER_YELLOW, WINDOW_BACKGROUND},
        {"PAGER orange", PAGER_ORANGE, WINDOW_BACKGROUND},
        {"PAGER red", PAGER_RED, WINDOW_BACKGROUND},
        {"map legend", TEXT, WINDOW_BACKGROUND},
        {"map tsunami mark on the sea", MAP_TSUNAMI, MAP_SEA},
        {"map tsunami mark on land", MAP_TSUNAMI, MAP_LAND},
        {"map legend muted", MUTED, WINDOW_BACKGROUND},
        {"history chart labels", MUTED, WINDOW_BACKGROUND},
        {"history chart count", WAVEFORM_TEXT, WINDOW_BACKGROUND},
        {"popup text", POPUP_TEXT, POPUP_BACKGROUND},
        {"popup text pulse", POPUP_TEXT, POPUP_BACKGROUND_PULSE},
        {"popup title", POPUP_TITLE, POPUP_BACKGROUND, true},
        {"popup title pulse", POPUP_TITLE, POPUP_BACKGROUND_PULSE, true},
        {"popup magnitude", POPUP_MAGNITUDE, POPUP_BACKGROUND, true},
        {"popup magnitude pulse", POPUP_MAGNITUDE, POPUP_BACKGROUND_PULSE, true},
        {"popup detail", POPUP_DETAIL, POPUP_BACKGROUND},
        {"popup detail pulse", POPUP_DETAIL, POPUP_BACKGROUND_PULSE},
        {"popup waveform", WAVEFORM_TEXT, POPUP_BACKGROUND},
        {"popup waveform pulse", WAVEFORM_TEXT, POPUP_BACKGROUND_PULSE},
        {"popup tsunami", POPUP_TITLE, POPUP_BACKGROUND},
        {"popup tsunami pulse", POPUP_TITLE, POPUP_BACKGROUND_PULSE},
        {"popup button", POPUP_BUTTON_TEXT, POPUP_BUTTON},
        {"popup button hover", POPUP_BUTTON_TEXT, POPUP_BUTTON_HOVER},
    };
    return PAIRS;
}

double contrast_ratio(const QColor& a, const QColor& b)
{
    // Relative luminance of sRGB, as WCAG 2 defines it.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString main_window_style()
{
    return sheet("QWidget { background-color: {window}; color: {text}; }"
                 "QCheckBox { color: {text}; }") +
           button_rules("background-color", "5px 10px") + sheet(COMMON_RULES);
}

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
    return QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(STATUS_MONITORING));
}

QString health_line_style(bool outage)
{
    return outage ? sheet("color: {outage}; font-size: 11px;") : sheet("color: {muted}; font-size: 11px;");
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
           table_rules("QTableView") + button_rules("background-color", "5px 10px") + sheet(COMMON_RULES);
}

QString pager_alert_style(const QString& level)
{
    const char* colour = level == QLatin1String("red")      ? PAGER_RED
                         : level == QLatin1String("orange") ? PAGER_ORANGE
                         : level == QLatin1String("yellow") ? PAGER_YELLOW
                                                            : PAGER_GREEN;
    return QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(colour));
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
                 "border: 1px solid {border}; }") +
           sheet(COMMON_RULES);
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
                 "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }"
                 // The page shown reads as the accent heading on the window; the others as buttons.
                 "QTabWidget::pane { border: 1px solid {border}; top: -1px; }"
                 "QTabBar::tab { background: {header}; color: {text}; border: 1px solid {border}; "
                 "padding: 6px 12px; }"
                 "QTabBar::tab:hover { background: {hover}; }"
                 "QTabBar::tab:selected { background: {window}; color: {accent}; "
                 "border-bottom-color: {window}; }") +
           button_rules("background", "6px 12px") +
           sheet("QSlider::groove:horizontal { height: 6px; background: {border}; border-radius: 3px; }"
                 "QSlider::handle:horizontal { width: 14px; margin: -5px 0; background: {accent}; "
                 "border-radius: 7px; }"
                 "QSpinBox, QDoubleSpinBox, QTimeEdit, QComboBox { background: {table}; color: {text}; "
                 "border: 1px solid {border}; padding: 4px; }"
                 "QComboBox QAbstractItemView { background: {table}; color: {text}; "
                 "selection-background-color: {selected}; selection-color: {text}; }"
                 "QSpinBox::up-button, QDoubleSpinBox::up-button, QTimeEdit::up-button { width: 16px; "
                 "height: 12px; "
                 "subcontrol-origin: border; subcontrol-position: top right; background: {header}; "
                 "border: 1px solid {border}; }"
                 "QSpinBox::down-button, QDoubleSpinBox::down-button, QTimeEdit::down-button { width: 16px; "
                 "height: 12px; "
                 "subcontrol-origin: border; subcontrol-position: bottom right; background: {header}; "
                 "border: 1px solid {border}; }"
                 // Styled buttons lose the platform's arrows: draw them as small triangles of border,
                 // muted at the end of the range.
                 "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QTimeEdit::up-arrow { width: 0; height: 0; "
                 "border-left: 4px solid transparent; border-right: 4px solid transparent; "
                 "border-bottom: 5px solid {text}; }"
                 "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QTimeEdit::down-arrow { width: 0; "
                 "height: 0; "
                 "border-left: 4px solid transparent; border-right: 4px solid transparent; "
                 "border-top: 5px solid {text}; }"
                 "QSpinBox::up-arrow:off, QDoubleSpinBox::up-arrow:off, QTimeEdit::up-arrow:off { "
                 "border-bottom-color: {muted}; }"
                 "QSpinBox::down-arrow:off, QDoubleSpinBox::down-arrow:off, QTimeEdit::down-arrow:off { "
                 "border-top-color: {muted}; }") +
           sheet(COMMON_RULES);
}

QString settings_field_style()
{
    return sheet(
        "QLineEdit { background: {table}; color: {text}; border: 1px solid {border}; padding: 4px; }");
}

QString settings_list_style()
{
    return sheet("QListWidget { background: {table}; color: {text}; border: 1px solid {border}; }"
                 "QListWidget::item:selected { background: {selected}; color: {text}; }");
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
           button_rules("background", "8px 16px") + sheet(COMMON_RULES);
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
