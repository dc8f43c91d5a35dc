#include "sources/emsc/emsc_feed.h"

#include "catalogue/event_helpers.h"
#include "catalogue/service_hosts.h"
#include "platform/form_encoding.h"
#include "platform/json_reader.h"
#include "platform/number_text.h"
#include "sources/feed_reading.h"

#include <cmath>

namespace varnholt {

const QByteArray EMSC_FDSN = QByteArray("https://") + SEISMIC_PORTAL_HOST + "/fdsnws/event/1/query";
const QString EMSC_EVENT_PAGE =
    QStringLiteral("https://%1/Earthquake_information/earthquake.php?id=").arg(QLatin1String(EMSC_SITE_HOST));
const QString EMSC_EVENT_DETAILS =
    QStringLiteral("https://%1/eventdetails.html?unid=").arg(QLatin1String(SEISMIC_PORTAL_HOST));

namespace {

using namespace reading;

QuakeEvent emsc_event(const Value& feature, const Value& props, const Value* coords, double mag)
{
    QuakeEvent ev;
    QString unid = text_else(props, {"unid"}, QString());
    if (unid.isEmpty())
        unid = text_else(feature, {"id"}, QString());
    const QString source_id = text_else(props, {"source_id"}, QString());
    ev.raw_id = unid.isEmpty() ? source_id : unid;
    ev.id = QStringLiteral("emsc:") + ev.raw_id;
    ev.source = QStringLiteral("EMSC");
    ev.mag = mag;
    ev.place = text_else(props, {"flynn_region", "region"}, QStringLiteral("-"));
    set_iso_time(ev, props);
    const int count = coordinate_count(coords);
    if (json_member(props, "lat")) {
        if (const auto v = number_member(props, "lat"))
            ev.lat = FeedNumber{*v, false};
    } else if (coords && count >= 2) {
        ev.lat = coordinate(coords, 1, false);
    }
    if (json_member(props, "lon")) {
        if (const auto v = number_member(props, "lon"))
            ev.lon = FeedNumber{*v, false};
    } else if (coords && count >= 1) {
        ev.lon = coordinate(coords, 0, false);
    }
    if (const auto depth = number_member(props, "depth"))
        ev.depth_km = FeedNumber{std::fabs(*depth), false};
    else if (coords && count >= 3)
        ev.depth_km = absolute(coordinate(coords, 2, false));
    if (!source_id.isEmpty())
        ev.url = EMSC_EVENT_PAGE + source_id;
    else if (!unid.isEmpty())
        ev.url = EMSC_EVENT_DETAILS + unid;
    ev.magType = text_else(props, {"magtype", "magType"}, QString());
    return ev;
}

const FeatureReader EMSC_READER{&emsc_event};

} // namespace

QByteArray emsc_request_url(double min_mag, UtcMicros now)
{
    const QString start = format_utc(now - EMSC_WINDOW_US, QStringLiteral("%Y-%m-%dT%H:%M:%S"));
    return url_with_query(EMSC_FDSN, {{QStringLiteral("minmagnitude"), number_text(min_mag)},
                                      {QStringLiteral("starttime"), start},
                                      {QStringLiteral("format"), QStringLiteral("json")},
                                      {QStringLiteral("limit"), QString::number(EMSC_LIMIT)},
                                      {QStringLiteral("orderby"), QStringLiteral("time")}});
}

bool parse_emsc_answer(const QByteArray& body, double min_mag, QuakeEventList& out)
{
    return read_answer(EMSC_READER, body, min_mag, out) == AnswerRead::Whole;
}

bool parse_emsc_feature(const rapidjson::Value& feature, double min_mag, std::optional<QuakeEvent>& event)
{
    event.reset();
    try {
        event = read_feature(EMSC_READER, feature, min_mag);
    } catch (const ShapeError&) {
        return false;
    }
    return true;
}

QuakeEventList fetch_emsc_m5_plus(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                                  std::optional<UtcMicros> now, AgencyOutcome* outcome)
{
    const double threshold = min_mag.value_or(MIN_MAG);
    return fetch_answer(http, EMSC_READER, emsc_request_url(threshold, now.value_or(current_utc_micros())),
                        EMSC_TIMEOUT_MS, threshold, stop, outcome, nullptr, EMSC_LIMIT);
}

QuakeEventList fetch_emsc_query(HttpClient& http, const QByteArray& url, double min_mag, int limit,
                                const StopCheck& stop, AgencyOutcome* outcome)
{
    return fetch_answer(http, EMSC_READER, url, EMSC_TIMEOUT_MS, min_mag, stop, outcome, nullptr, limit);
}

} // namespace varnholt
