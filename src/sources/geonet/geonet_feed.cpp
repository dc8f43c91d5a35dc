#include "sources/geonet/geonet_feed.h"

#include "catalogue/agency_merge.h"
#include "catalogue/service_hosts.h"
#include "sources/feed_reading.h"

namespace varnholt {

const QByteArray GEONET_QUAKE = QByteArray("https://") + GEONET_API_HOST + "/quake";
const QString GEONET_EVENT_PAGE =
    QStringLiteral("https://%1/earthquake/").arg(QLatin1String(GEONET_SITE_HOST));
const QString GEONET_MISSING_ID = QStringLiteral("unknown");

namespace {

using namespace reading;

QuakeEvent geonet_event(const Value&, const Value& props, const Value* coords, double mag)
{
    QuakeEvent ev;
    ev.raw_id = text_else(props, {"publicID"}, QString());
    const QString key = ev.raw_id.isEmpty() ? GEONET_MISSING_ID : ev.raw_id;
    ev.id = QStringLiteral("geonet:") + key;
    ev.source = QStringLiteral("GeoNet");
    ev.mag = mag;
    ev.place = text_else(props, {"locality"}, QStringLiteral("New Zealand"));
    set_iso_time(ev, props);
    if (coordinate_count(coords) < 2)
        throw ShapeError{};
    ev.lon = coordinate(coords, 0, false);
    ev.lat = coordinate(coords, 1, false);
    // The live service gives [lon, lat] and the depth as a property of its own; a third
    // coordinate that is missing or null (or no geometry at all) leaves the property to decide.
    if (coordinate_count(coords) >= 3)
        ev.depth_km = coordinate(coords, 2, false);
    if (!ev.depth_km) {
        if (const auto depth = number_member(props, "depth"))
            ev.depth_km = FeedNumber{*depth, false};
    }
    ev.url = GEONET_EVENT_PAGE + key;
    ev.magType = text_else(props, {"type"}, QString());
    return ev;
}

const FeatureReader GEONET_READER{&geonet_event, true};

} // namespace

bool parse_geonet_answer(const QByteArray& body, double min_mag, QuakeEventList& out)
{
    const bool ok = read_answer(GEONET_READER, body, min_mag, out) == AnswerRead::Whole;
    sort_newest_first(out);
    return ok;
}

QuakeEventList fetch_geonet_m5_plus(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                                    AgencyOutcome* outcome)
{
    QuakeEventList events = fetch_answer(http, GEONET_READER, GEONET_QUAKE + "?MMI=0", GEONET_TIMEOUT_MS,
                                         min_mag.value_or(MIN_MAG), stop, outcome);
    sort_newest_first(events);
    return events;
}

} // namespace varnholt
