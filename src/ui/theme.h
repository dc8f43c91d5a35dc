#pragma once

#include <QString>

class QAbstractItemView;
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
inline constexpr char MUTED[] = "#6b7a8f";
inline constexpr char WAVEFORM_TEXT[] = "#00e5ff";
// Links are drawn in the waveform cyan: the desktop's default link blue is unreadable on the dark
// background.
inline constexpr char LINK[] = "#00e5ff";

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

// The maps: the sea is the window background and the land a step lighter, with a faint
// graticule and a coast line a little lighter again. Home and stations are drawn in the waveform
// cyan, the epicentre in the red of the strongest band.
inline constexpr const char* MAP_SEA = WINDOW_BACKGROUND;
inline constexpr const char* MAP_LAND = BORDER;
inline constexpr char MAP_COAST[] = "#2a3a50";
inline constexpr char MAP_GRATICULE[] = "#151d2a";
inline constexpr const char* MAP_HOME = WAVEFORM_TEXT;
inline constexpr const char* MAP_EPICENTRE = POPUP_TITLE;

// Main window.
QString events_table_style();
QString status_outage_style();
QString status_monitoring_style();
// The small per-source health line under the status.
QString health_line_style();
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
QString detail_stations_label_style();
QString detail_wave_status_style();
QString detail_image_style();

// Settings and About dialogs.
QString settings_dialog_style();
// The home fields of the settings dialog and the message under them when they cannot be used.
QString settings_field_style();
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
