#pragma once

#include "catalogue/agency.h"
#include "catalogue/quake_event.h"
#include "platform/http_client.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace varnholt {

// GeoNet's quake API and its event pages.
extern const QByteArray GEONET_QUAKE;
extern const QString GEONET_EVENT_PAGE;
// Stands for a missing GeoNet publicID in identifiers and links.
extern const QString GEONET_MISSING_ID;

inline constexpr int GEONET_TIMEOUT_MS = 12'000;

// Reads a GeoNet answer as `parse_usgs_answer` reads USGS's, then sorts it newest first.
bool parse_geonet_answer(const QByteArray& body, double min_mag, QuakeEventList& out);

// Never fails, as `fetch_usgs_m5_plus`; newest first.
QuakeEventList fetch_geonet_m5_plus(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                                    const StopCheck& stop = {}, AgencyOutcome* outcome = nullptr);

} // namespace varnholt
