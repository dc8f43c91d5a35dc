#pragma once

#include "catalogue/quake_event.h"

#include <QString>

namespace varnholt {

// Two blanks, a middle dot, two blanks: how the windows join the parts of a line.
inline const QString SEPARATOR = QStringLiteral("  \u00b7  ");

// "{lat:.3f}°, {lon:.3f}°", or "-" when either coordinate is absent.
QString epicenter_text(const QuakeEvent& event);

// "{depth_km:.1f} km", or "-" when the depth is absent (a depth of 0 is a depth).
QString depth_text(const QuakeEvent& event);

// "M6.2+": a magnitude threshold as the labels and the map's caption name it.
QString mag_label(double min_mag);

// The main window's status over the list shown: "Status: No M6.2+ in last day (or data outage)"
// when it is empty; "Status: Monitoring", with how many events at or above `min_mag` were already
// known when the answer that brought the list made its agency's events known (`seeded`).
QString list_status_text(const QuakeEventList& events, double min_mag, bool seeded);

// "Place: {place}  [{source}]", with "-" for an unknown place and "?" for an unknown source.
QString latest_place_text(const QuakeEvent& event);

// "Epicenter: {epicenter} · Depth: {depth} · Source: {source}", "?" for an unknown source.
QString latest_coords_text(const QuakeEvent& event);

// "auto updates every 2 minutes" for whole minutes, else "auto updates every 90 seconds".
QString autoupdate_text(int poll_interval_sec);

} // namespace varnholt
