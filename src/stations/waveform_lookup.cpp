#include "stations/waveform_lookup.h"

#include "catalogue/event_helpers.h"
#include "catalogue/service_hosts.h"
#include "platform/form_encoding.h"
#include "platform/number_text.h"
#include "stations/station_finder.h"

#include <QStringList>
#include <exception>

namespace varnholt {

const QByteArray IRIS_TIMESERIES = QByteArray("https://") + IRIS_HOST + "/irisws/timeseries/1/query";

namespace {

constexpr UtcMicros MICROS_PER_SECOND = 1'000'000;
constexpr UtcMicros LEAD_IN_SEC = 60;
// A smaller body is an error page or an empty frame, never a plot.
constexpr qsizetype MIN_PLOT_BYTES = 2000;
// How much of a refused answer is searched for the service's "no data" text.
constexpr qsizetype ERROR_HEAD_CHARS = 180;
constexpr int SAMPLE_NAMES = 4;

bool is_plot_answer(const HttpResponse& response)
{
    return response.status == 200 && response.header("content-type").toLower().contains("image") &&
           response.body.size() > MIN_PLOT_BYTES;
}

// The first `count` characters (code points, not UTF-16 units) of an answer's text.
QString text_head(const QByteArray& body, qsizetype count)
{
    // A UTF-8 character takes at most four bytes, so this prefix always holds enough of them.
    const QString text = QString::fromUtf8(body.left(count * 4));
    qsizetype units = 0;
    for (qsizetype chars = 0; chars < count && units < text.size(); ++chars)
        units += (text[units].isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

QString refusal_reason(const HttpResponse& response)
{
    QString head = text_head(response.body, ERROR_HEAD_CHARS);
    head.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (head.contains(u"No data found"))
        return QStringLiteral("no data yet");
    return QStringLiteral("HTTP ") + QString::number(response.status);
}

QString exhausted_message(int tried, const QStringList& names, const QString& last_error)
{
    QString sample_part;
    if (tried > 0) {
        QString sample = names.mid(0, SAMPLE_NAMES).join(QStringLiteral(", "));
        if (tried > SAMPLE_NAMES)
            sample += QStringLiteral(u", \u2026 (+") + QString::number(tried - SAMPLE_NAMES) + u')';
        sample_part = QStringLiteral(" (") + sample + u')';
    }
    return QStringLiteral("No waveform yet after trying ") + QString::number(tried) +
           QStringLiteral(" station(s)") + sample_part + QStringLiteral(". Last: ") + last_error +
           QStringLiteral(
               ". Data may still be propagating - use Open Waveform URL / event page, or retry in a "
               "few minutes.");
}

void run_lookup(HttpClient& http, const QuakeEvent& event, const StopCheck& stop, WaveformResult& result)
{
    const auto stopped = [&stop] { return stop && stop(); };
    if (!event.lat || !event.lon || !event.time_dt) {
        result.message = QStringLiteral("Missing coordinates or time");
        return;
    }
    const StationCandidateList candidates = find_nearby_stations(
        http, event.lat, event.lon, WAVEFORM_STATION_RADIUS_DEG, WAVEFORM_STATION_LIMIT, stop);
    // A search cut short by the stop found nothing for a reason of our own: report it as stopped.
    if (candidates.isEmpty() && !stopped()) {
        result.message = QStringLiteral("No nearby open stations found (IRIS)");
        return;
    }
    const int duration = _plot_duration_sec(event.mag);

    std::optional<QString> last_url;
    QString last_error = QStringLiteral("no data");
    int tried = 0;
    QStringList names;
    for (const StationCandidate& c : candidates) {
        if (stopped())
            break;
        const QString url = *build_waveform_plot_url(c.net, c.sta, c.loc, c.cha, event.time_dt, duration);
        last_url = url;
        ++tried;
        names.append(c.net + u'.' + c.sta + u'.' + c.cha);

        const HttpResponse response = http.get(url.toUtf8(), PLOT_TIMEOUT_MS, stop);
        if (!response.ok) {
            last_error = response.error;
            continue;
        }
        if (!is_plot_answer(response)) {
            last_error = refusal_reason(response);
            continue;
        }
        QImage image = QImage::fromData(response.body);
        if (image.isNull())
            continue;
        result.ok = true;
        result.image = std::move(image);
        result.plot_url = url;
        result.channel = c.net + u'.' + c.sta + u'.' + c.loc + u'.' + c.cha;
        result.channel_km = c.dist_km;
        // The kilometre form, for whoever reads the result without a display unit.
        result.message = waveform_status_text(result, DisplayUnits{});
        return;
    }
    result.plot_url = last_url;
    result.message = exhausted_message(tried, names, last_error);
}

} // namespace

std::optional<QString> build_waveform_plot_url(const QString& net, const QString& sta, const QString& loc,
                                               const QString& cha, std::optional<UtcMicros> start_dt,
                                               int duration_sec)
{
    if (!start_dt)
        return std::nullopt;
    const QString pattern = QStringLiteral("%Y-%m-%dT%H:%M:%S");
    const UtcMicros window_start = *start_dt - LEAD_IN_SEC * MICROS_PER_SECOND;
    const UtcMicros window_end = *start_dt + static_cast<UtcMicros>(duration_sec) * MICROS_PER_SECOND;
    const FormPairs query = {
        {QStringLiteral("net"), net},
        {QStringLiteral("sta"), sta},
        {QStringLiteral("loc"), loc.isEmpty() ? QStringLiteral("--") : loc},
        {QStringLiteral("cha"), cha},
        {QStringLiteral("starttime"), format_utc(window_start, pattern)},
        {QStringLiteral("endtime"), format_utc(window_end, pattern)},
        {QStringLiteral("output"), QStringLiteral("plot")},
        {QStringLiteral("width"), QStringLiteral("900")},
        {QStringLiteral("height"), QStringLiteral("280")},
    };
    return QString::fromLatin1(url_with_query(IRIS_TIMESERIES, query));
}

int _plot_duration_sec(double mag)
{
    const double m = mag != 0.0 ? mag : 5.0;
    if (m < 5.5)
        return 360;
    if (m < 6.5)
        return 600;
    return 900;
}

WaveformResult lookup_waveform(HttpClient& http, const QuakeEvent& event, const StopCheck& stop)
{
    WaveformResult result;
    try {
        run_lookup(http, event, stop, result);
    } catch (const std::exception& e) {
        result.ok = false;
        result.image = QImage();
        result.message = QStringLiteral("Waveform fetch error: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        result.ok = false;
        result.image = QImage();
        result.message = QStringLiteral("Waveform fetch error: unknown failure");
    }
    return result;
}

QString waveform_status_text(const WaveformResult& result, const DisplayUnits& units)
{
    if (!result.ok || !result.channel_km)
        return result.message;
    const double distance = units.miles ? *result.channel_km / KM_PER_MILE : *result.channel_km;
    return result.channel + QStringLiteral(u"  \u00B7  ") + fixed_text(distance, 0) + QLatin1Char(' ') +
           distance_unit_text(units) + QStringLiteral(" from epicenter");
}

} // namespace varnholt
