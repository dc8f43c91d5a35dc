#pragma once

#include <QString>
#include <vector>

class QAbstractItemView;
class QColor;
class QTextBrowser;

namespace varnholt::theme {

// The dark palette of the events table, the history window and the dialogs.
inline constexpr char WINDOW_BACKGROUND[] = "#0b1019";
inline constexpr char TEXT[] = "#c8d4e8";
inline constexpr char ACCENT[] = "#00ff88";
inline constexpr char TABLE_BACKGROUND[] = "#0d121c";
inline constexpr char BORDER[] = "#1e2a3a";
inline constexpr char HEADER_BACKGROUND[] = "#121820";
inline constexpr char HOVER[] = "#1a2433";
inline constexpr char SELECTED_ROW[] = "#1a3a2a";
// The nearest lighter shade of "#6b7a8f" that reads on the window background (4.5 : 1).
inline constexpr char MUTED[] = "#6d7d92";
// Text of disabled widgets: the nearest shade of the muted grey that still reads on a button.
inline constexpr char DISABLED_TEXT[] = "#738196";
// A source that did not answer, in the health line.
inline constexpr char OUTAGE[] = "#ff3131";
// Tooltips take the button background, so that light text never lands on the desktop's light tip.
inline constexpr const char* TOOLTIP_BACKGROUND = HEADER_BACKGROUND;
inline constexpr char WAVEFORM_TEXT[] = "#00e5ff";
// Links are drawn in the waveform cyan: the desktop's default link blue is unreadable on the dark
// background.
inline constexpr char LINK[] = "#00e5ff";

// Text of the magnitude bands 7+, 6+ and 5+.
inline constexpr char BAND_M7[] = "#ff3131";
inline constexpr char BAND_M6[] = "#ff9800";
inline constexpr char BAND_M5[] = "#ffeb3b";

// PAGER's alert levels, in the detail dialog.
inline constexpr char PAGER_GREEN[] = "#00e676";
inline constexpr const char* PAGER_YELLOW = BAND_M5;
inline constexpr const char* PAGER_ORANGE = BAND_M6;
inline constexpr const char* PAGER_RED = BAND_M7;

// The alert popup's red palette.
inline constexpr char POPUP_TEXT[] = "#ffcccc";
inline constexpr char POPUP_BACKGROUND[] = "#1a0505";
inline constexpr char POPUP_BACKGROUND_PULSE[] = "#2a0808";
inline constexpr char POPUP_TITLE[] = "#ff3131";
inline constexpr char POPUP_MAGNITUDE[] = "#ff9800";
inline constexpr char POPUP_DETAIL[] = "#ffaaaa";
inline constexpr char POPUP_BUTTON_TEXT[] = "#fff";
inline constexpr char POPUP_BUTTON[] = "#5a1010";
inline constexpr char POPUP_BUTTON_HOVER[] = "#7a1818";

// The maps: the sea is the window background and the land a slate clearly lighter (1.78 : 1, so
// continents show at the main window's starting size), with a faint graticule and a coast line
// lighter again. Home and stations are drawn in the waveform cyan, the epicentre in the red of the
// strongest band.
inline constexpr const char* MAP_SEA = WINDOW_BACKGROUND;
inline constexpr char MAP_LAND[] = "#2e3f56";
inline constexpr char MAP_COAST[] = "#5a7090";
inline constexpr char MAP_GRATICULE[] = "#151d2a";
inline constexpr const char* MAP_HOME = WAVEFORM_TEXT;
inline constexpr const char* MAP_EPICENTRE = POPUP_TITLE;
// Tsunami marks: white, the one colour no magnitude band, home or selection uses.
inline constexpr char MAP_TSUNAMI[] = "#ffffff";

// One text colour on one background, as some window of the program shows it. `large` text (18 px,
// or 14 px bold, and more) needs 3 : 1, all other text 4.5 : 1.
struct ColourPair
{
    const char* name;
    const char* text;
    const char* background;
    bool large = false;
};
// Every text and background pair the style sheets and maps below put together.
const std::vector<ColourPair>& colour_pairs();
// The WCAG 2 contrast ratio of two colours, 1 to 21.
double contrast_ratio(const QColor& a, const QColor& b);

// Main window: the dark palette of the other windows, its buttons and check boxes as theirs.
QString main_window_style();
QString events_table_style();
QString status_outage_style();
QString status_monitoring_style();
// The small per-source health line under the status; a source in `outage` in the outage colour.
QString health_line_style(bool outage = false);
// The latest-event label in a magnitude band's colour.
QString latest_label_style(const char* band_colour);

// Alert popup; `pulse` is the flashing phase, which changes only the base background.
QString popup_style(bool pulse);
QString popup_image_style();
QString tsunami_style();

// History window.
QString history_window_style();

// Event detail dialog.
QString detail_dialog_style();
// A PAGER level ("green", "yellow", "orange", "red") in its colour.
QString pager_alert_style(const QString& level);
QString detail_stations_label_style();
QString detail_wave_status_style();
QString detail_image_style();

// Settings and About dialogs.
QString settings_dialog_style();
// The text fields of the settings dialog and the message under them when they cannot be used.
QString settings_field_style();
// The settings dialog's list of places, its selected row as the tables' selected row.
QString settings_list_style();
// The dialog's own rules colour labels only, and the desktop's text colour may be dark.
QString settings_check_style();
QString settings_error_style();
QString about_dialog_style();

// Alternating rows in a tone of the dark palette. The tables' style sheets name no alternate row
// colour, and the desktop's default one is light, which would leave every second row's light text
// unreadable.
void use_dark_alternate_rows(QAbstractItemView* view);
// Links of the browser's documents in `LINK`; call before the document is set.
void use_readable_links(QTextBrowser* browser);

} // namespace varnholt::theme
