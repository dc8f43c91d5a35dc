/*
 * Turns the bytes of a JSON settings file into an AppSettings and back into text. Reading starts
 * from the defaults and replaces one value for each key found, so a bad value costs that value and
 * not the whole file; only bytes that are not UTF-8 or not a JSON object give up everything.
 * Writing puts out five fixed lines and then the optional ones that differ from what an absent key
 * reads back as, so the two directions must agree on those defaults. The watched places have two
 * forms, the home keys and the "places" list, and a pair of functions converts between them and a
 * plain list.
 */
#include "storage/app_settings.h"

#include "platform/atomic_file.h"
#include "platform/json_reader.h"
#include "platform/number_text.h"
#include "storage/utf8_validation.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <optional>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace varnholt {

namespace {

// The explicit NaN test matters: NaN fails both comparisons and would otherwise come back
// unchanged. With the limits 0.5 and 1.0, 0.2 gives 0.5, and both 1.7 and NaN give 1.0.
double clamp_double(double value, double low, double high)
{
    // NaN counts as above the upper limit.
    if (std::isnan(value) || value > high)
        return high;
    return value < low ? low : value;
}

// Compares before it casts, because casting a floating value outside the range of int is undefined
// behaviour. NaN would pass both comparisons, so callers must rule it out first.
int clamp_to_int(long double value, int low, int high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return static_cast<int>(value);
}

// Text holding a whole decimal number: optional sign, digits grouped by single underscores,
// white space around. Saturates far beyond any limit it is clamped to.
std::optional<long double> parse_whole_text(const QString& input)
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    bool minus = false;
    // Takes one sign at most: a second one, as in "+-5", is refused by the digit test in the loop.
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        minus = text[i++] == QLatin1Char('-');
    // Empty text and a lone sign hold no number.
    if (i >= text.size())
        return std::nullopt;
    long double value = 0;
    bool last_was_digit = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'_') {
            // An underscore needs a digit on each side: "1_000" reads as 1000, while "_5", "5_"
            // and "1__0" are refused.
            if (!last_was_digit || i + 1 >= text.size() ||
                !(text[i + 1].unicode() >= u'0' && text[i + 1].unicode() <= u'9'))
                return std::nullopt;
            last_was_digit = false;
            continue;
        }
        // ASCII digits only, so a decimal point, an exponent or a digit of another script makes
        // the whole text unusable.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The cap keeps a very long run of digits from growing to infinity, while staying far
        // above what an int can hold, so the later clamp still gives the right limit.
        value = std::min<long double>(value * 10 + (c - u'0'), 1e30L);
        last_was_digit = true;
    }
    return minus ? -value : value;
}

std::optional<int> json_to_clamped_int(const rapidjson::Value& value, int low, int high)
{
    if (value.IsInt64())
        return clamp_to_int(static_cast<long double>(value.GetInt64()), low, high);
    // Reached for whole numbers above the signed 64-bit range, which then clamp to the upper
    // limit.
    if (value.IsUint64())
        return clamp_to_int(static_cast<long double>(value.GetUint64()), low, high);
    if (value.IsNumber()) {
        const double d = value.GetDouble();
        // Infinity and NaN count as unusable here and are not pulled to a limit, which also keeps
        // NaN away from the cast.
        if (!std::isfinite(d))
            return std::nullopt;
        // Drops the fraction toward zero before clamping.
        return clamp_to_int(std::trunc(static_cast<long double>(d)), low, high);
    }
    if (value.IsBool())
        return clamp_to_int(value.GetBool() ? 1 : 0, low, high);
    if (value.IsString()) {
        const auto whole = parse_whole_text(
            QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength())));
        if (whole)
            return clamp_to_int(*whole, low, high);
    }
    return std::nullopt;
}

// Non-finite values get their own spellings; finite ones go through number_text.
QByteArray json_float_text(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return number_text(value).toUtf8();
}

// "HH:MM" with hours 00 to 23 and minutes 00 to 59, as the settings file writes a clock time.
std::optional<int> minute_of_day(const rapidjson::Value& value)
{
    // The length test refuses "7:00", which must be written "07:00", and makes it valid to read
    // exactly five bytes below.
    if (!value.IsString() || value.GetStringLength() != 5)
        return std::nullopt;
    const QTime time = QTime::fromString(QString::fromLatin1(value.GetString(), 5), QStringLiteral("HH:mm"));
    // "23:00" gives 23 * 60 + 0 = 1380.
    return time.isValid() ? std::optional<int>(time.hour() * 60 + time.minute()) : std::nullopt;
}

// An exact, case-sensitive match over the full length of the string; a value that is not a string
// simply does not match.
bool string_is(const rapidjson::Value& value, const char* text)
{
    return value.IsString() && QByteArrayView(value.GetString(), value.GetStringLength()) == text;
}

const char* native_line_end()
{
#if defined(Q_OS_WIN)
    return "\r\n";
#else
    return "\n";
#endif
}

// A place of the "places" list; absent without a name or a position on the globe.
std::optional<Place> place_from_json(const rapidjson::Value& value)
{
    if (!value.IsObject())
        return std::nullopt;
    const rapidjson::Value* name = json_member(value, "name");
    const rapidjson::Value* lat = json_member(value, "lat");
    const rapidjson::Value* lon = json_member(value, "lon");
    if (!name || !name->IsString() || !lat || !lon)
        return std::nullopt;
    Place place;
    // Trimmed before the emptiness test, so a name of nothing but spaces counts as no name.
    place.name = QString::fromUtf8(name->GetString(), int(name->GetStringLength())).trimmed();
    const std::optional<double> lat_value = json_to_double(*lat);
    const std::optional<double> lon_value = json_to_double(*lon);
    // Name and position are essential, so a fault in either drops the place. The rules below are
    // optional, and an unusable value there keeps what a new Place starts with.
    if (place.name.isEmpty() || !lat_value || !lon_value || !valid_home(*lat_value, *lon_value))
        return std::nullopt;
    place.point = GeoPoint{*lat_value, *lon_value};
    if (const rapidjson::Value* v = json_member(value, "feel_alert"))
        place.feel.enabled = json_truthy(v);
    if (const rapidjson::Value* v = json_member(value, "feel_alert_level"))
        place.feel.level = json_to_clamped_int(*v, FEEL_ALERT_LEVEL_LOWEST, FEEL_ALERT_LEVEL_HIGHEST)
                               .value_or(place.feel.level);
    if (const rapidjson::Value* v = json_member(value, "region"))
        place.region.enabled = json_truthy(v);
    if (const rapidjson::Value* v = json_member(value, "region_min_mag")) {
        const std::optional<double> d = json_to_double(*v);
        // A number out of range moves to the nearer limit, unlike the coordinates, which are
        // refused.
        if (d)
            place.region.min_mag = clamp_double(*d, REGION_MAG_LOWEST, REGION_MAG_HIGHEST);
    }
    if (const rapidjson::Value* v = json_member(value, "region_radius_km")) {
        const std::optional<double> d = json_to_double(*v);
        if (d)
            place.region.radius_km = clamp_double(*d, REGION_RADIUS_MIN_KM, REGION_RADIUS_MAX_KM);
    }
    return place;
}

// The usable places of the list, in its order: a place without a name or a position, or with the
// name of an earlier one, is left out, and no more than `PLACES_MAX` are kept.
PlaceList places_from_json(const rapidjson::Value& array)
{
    // The argument must already be known to be an array, which the caller checks.
    PlaceList places;
    for (const rapidjson::Value& value : array.GetArray()) {
        // Counts places kept, not entries read, so a rejected entry does not use up room for a
        // later one.
        if (places.size() == PLACES_MAX)
            break;
        std::optional<Place> place = place_from_json(value);
        if (!place)
            continue;
        // The check works on a whole list, so the place is tried on a copy, which replaces the
        // list only if no problem is reported.
        PlaceList with = places;
        with.append(*place);
        if (place_list_problem(with).isEmpty())
            places = with;
    }
    return places;
}

// The writer adds the surrounding quotes and escapes quotes, backslashes and control characters,
// so any name can go into the file as it is.
QByteArray json_string_text(const QString& text)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    const QByteArray utf8 = text.toUtf8();
    writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

// One place a line: its name and position, and its rules where they differ from a new place's.
QByteArray places_json_text(const PlaceList& places, const char* line_end)
{
    // Supplies the values that an absent key reads back as; place_from_json starts from the same
    // kind of fresh Place.
    const Place fresh;
    QList<QByteArray> lines;
    for (const Place& place : places) {
        QByteArray line = "    {\"name\": " + json_string_text(place.name) +
                          ", \"lat\": " + json_float_text(place.point.lat) +
                          ", \"lon\": " + json_float_text(place.point.lon);
        // Left out while the rule is on, which relies on a new place starting with it on. The
        // region rule below is the reverse: written when on, so it relies on starting off.
        if (!place.feel.enabled)
            line += ", \"feel_alert\": false";
        if (place.feel.level != fresh.feel.level)
            line += ", \"feel_alert_level\": " + QByteArray::number(place.feel.level);
        if (place.region.enabled)
            line += ", \"region\": true";
        if (place.region.min_mag != fresh.region.min_mag)
            line += ", \"region_min_mag\": " + json_float_text(place.region.min_mag);
        if (place.region.radius_km != fresh.region.radius_km)
            line += ", \"region_radius_km\": " + json_float_text(place.region.radius_km);
        lines.append(line + '}');
    }
    const QByteArray le(line_end);
    // An empty list is still written, because it means "no places", whereas an absent key means
    // "use the home keys".
    if (lines.isEmpty())
        return "  \"places\": []";
    return "  \"places\": [" + le + lines.join("," + le) + le + "  ]";
}

} // namespace

PlaceList settings_places(const AppSettings& settings)
{
    // Tests whether the list is present, not whether it has entries: a present but empty list wins
    // over a home.
    if (settings.places)
        return *settings.places;
    return home_watch(settings.home, settings.feel_alert).places;
}

void set_settings_places(AppSettings& settings, const PlaceList& places, const FeelAlert& feel_alert)
{
    // The home keys carry a position and a felt-quake rule, but neither a name nor a region rule.
    // One place called HOME_PLACE_NAME with a default region rule therefore fits them, whatever
    // its felt-quake rule; the same place with its region rule switched on needs the list.
    const bool home_keys_say_it =
        places.isEmpty() || (places.size() == 1 && places.first().name == HOME_PLACE_NAME &&
                             places.first().region == RegionRule{});
    settings.places = home_keys_say_it ? std::nullopt : std::optional<PlaceList>(places);
    // Set from the first place even when the list is written too, so list order decides which
    // place is the home.
    settings.home = places.isEmpty() ? std::nullopt : std::optional<GeoPoint>(places.first().point);
    settings.feel_alert = places.isEmpty() ? feel_alert : places.first().feel;
}

AppSettings load_settings(const QString& path)
{
    AppSettings settings = DEFAULT_SETTINGS;
    // A folder at this path also gives the defaults.
    if (!QFileInfo(path).isFile())
        return settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    const QByteArray bytes = file.readAll();
    file.close();
    return settings_from_bytes(bytes);
}

AppSettings settings_from_bytes(const QByteArray& bytes)
{
    AppSettings settings = DEFAULT_SETTINGS;
    // RapidJSON would skip a byte-order mark, which the file must not have.
    if (bytes.startsWith("\xEF\xBB\xBF") || utf8_valid_prefix(bytes) != bytes.size())
        return settings;
    rapidjson::Document doc;
    if (!parse_json(bytes, doc) || !doc.IsObject())
        return settings;

    // The pattern for the numbers below: an absent key keeps the default, an unusable value gives
    // the default, and a number out of range gives the nearer limit, so an opacity of 0.2 becomes
    // 0.5.
    if (const rapidjson::Value* v = json_member(doc, "opacity")) {
        const std::optional<double> d = json_to_double(*v);
        settings.opacity = d ? clamp_double(*d, OPACITY_MIN, OPACITY_MAX) : DEFAULT_SETTINGS.opacity;
    }
    if (const rapidjson::Value* v = json_member(doc, "poll_interval_sec")) {
        settings.poll_interval_sec = json_to_clamped_int(*v, POLL_INTERVAL_MIN_SEC, POLL_INTERVAL_MAX_SEC)
                                         .value_or(DEFAULT_SETTINGS.poll_interval_sec);
    }
    if (const rapidjson::Value* v = json_member(doc, "min_mag")) {
        const std::optional<double> d = json_to_double(*v);
        settings.min_mag = d ? clamp_double(*d, MIN_MAG_LOWEST, MIN_MAG_HIGHEST) : DEFAULT_SETTINGS.min_mag;
    }
    if (const rapidjson::Value* v = json_member(doc, "always_on_top"))
        settings.always_on_top = json_truthy(v);
    if (const rapidjson::Value* v = json_member(doc, "sound_enabled"))
        settings.sound_enabled = json_truthy(v);

    // No clamping here: a home outside the globe is not a place near the edge of it.
    const rapidjson::Value* home_lat = json_member(doc, "home_lat");
    const rapidjson::Value* home_lon = json_member(doc, "home_lon");
    // One coordinate alone is ignored, and the home stays unset.
    if (home_lat && home_lon) {
        const std::optional<double> lat = json_to_double(*home_lat);
        const std::optional<double> lon = json_to_double(*home_lon);
        if (lat && lon && valid_home(*lat, *lon))
            settings.home = GeoPoint{*lat, *lon};
    }
    // No fallback value here: an unusable height leaves the setting unset, while 5000 becomes
    // 4000.
    if (const rapidjson::Value* v = json_member(doc, "map_height"))
        settings.map_height = json_to_clamped_int(*v, 0, MAP_HEIGHT_MAX);
    if (const rapidjson::Value* v = json_member(doc, "realtime_stream"))
        settings.realtime_stream = json_truthy(v);
    if (const rapidjson::Value* v = json_member(doc, "one_alert_per_quake"))
        settings.one_alert_per_quake = json_truthy(v);
    // Any value other than "local" reads as false, and so does any unit other than "miles" below.
    if (const rapidjson::Value* v = json_member(doc, "time_display"))
        settings.display.local_time = string_is(*v, "local");
    if (const rapidjson::Value* v = json_member(doc, "distance_unit"))
        settings.display.miles = string_is(*v, "miles");
    if (const rapidjson::Value* v = json_member(doc, "quiet_hours"))
        settings.quiet_hours.enabled = json_truthy(v);
    // Read whether or not quiet hours are on, so the chosen times survive switching them off.
    if (const rapidjson::Value* v = json_member(doc, "quiet_from"))
        settings.quiet_hours.from_minute =
            minute_of_day(*v).value_or(DEFAULT_SETTINGS.quiet_hours.from_minute);
    if (const rapidjson::Value* v = json_member(doc, "quiet_to"))
        settings.quiet_hours.to_minute = minute_of_day(*v).value_or(DEFAULT_SETTINGS.quiet_hours.to_minute);
    if (const rapidjson::Value* v = json_member(doc, "feel_alert"))
        settings.feel_alert.enabled = json_truthy(v);
    if (const rapidjson::Value* v = json_member(doc, "feel_alert_level"))
        settings.feel_alert.level = json_to_clamped_int(*v, FEEL_ALERT_LEVEL_LOWEST, FEEL_ALERT_LEVEL_HIGHEST)
                                        .value_or(DEFAULT_SETTINGS.feel_alert.level);
    if (const rapidjson::Value* v = json_member(doc, "tsunami_messages"))
        settings.tsunami_messages = json_truthy(v);
    if (const rapidjson::Value* v = json_member(doc, "quiet_aftershocks"))
        settings.quiet_aftershocks = json_truthy(v);
    // A value that is not an array is ignored and the home keys stay in force. An array counts as
    // the list even when none of its entries is usable.
    if (const rapidjson::Value* v = json_member(doc, "places"); v && v->IsArray())
        settings.places = places_from_json(*v);
    return settings;
}

// Shared by the home keys and the listed places. The ends are included: latitude 90 passes and
// 90.01 is refused.
bool valid_home(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && lat >= -90.0 && lat <= 90.0 && lon >= -180.0 &&
           lon <= 180.0;
}

QByteArray settings_json_text(const AppSettings& settings, const char* line_end)
{
    // These five are written even at their defaults, in this order.
    QList<QByteArray> lines{
        "  \"opacity\": " + json_float_text(settings.opacity),
        "  \"poll_interval_sec\": " + QByteArray::number(settings.poll_interval_sec),
        "  \"min_mag\": " + json_float_text(settings.min_mag),
        QByteArray("  \"always_on_top\": ") + (settings.always_on_top ? "true" : "false"),
        QByteArray("  \"sound_enabled\": ") + (settings.sound_enabled ? "true" : "false"),
    };
    // Written only as false, because an absent key reads back as true; changing the default in
    // AppSettings would change what existing files mean.
    if (!settings.realtime_stream)
        lines.append("  \"realtime_stream\": false");
    if (settings.home) {
        lines.append("  \"home_lat\": " + json_float_text(settings.home->lat));
        lines.append("  \"home_lon\": " + json_float_text(settings.home->lon));
    }
    // Tests presence, so a height of 0 is written as well.
    if (settings.map_height)
        lines.append("  \"map_height\": " + QByteArray::number(*settings.map_height));
    if (!settings.one_alert_per_quake)
        lines.append("  \"one_alert_per_quake\": false");
    if (settings.display.local_time)
        lines.append("  \"time_display\": \"local\"");
    if (settings.display.miles)
        lines.append("  \"distance_unit\": \"miles\"");
    const QuietHours& quiet = settings.quiet_hours;
    if (quiet.enabled)
        lines.append("  \"quiet_hours\": true");
    // Compared with the default independently of the switch above, so moved times are kept while
    // quiet hours are off.
    if (quiet.from_minute != DEFAULT_SETTINGS.quiet_hours.from_minute)
        lines.append("  \"quiet_from\": \"" + clock_text(quiet.from_minute).toLatin1() + '"');
    if (quiet.to_minute != DEFAULT_SETTINGS.quiet_hours.to_minute)
        lines.append("  \"quiet_to\": \"" + clock_text(quiet.to_minute).toLatin1() + '"');
    if (!settings.feel_alert.enabled)
        lines.append("  \"feel_alert\": false");
    if (settings.feel_alert.level != DEFAULT_SETTINGS.feel_alert.level)
        lines.append("  \"feel_alert_level\": " + QByteArray::number(settings.feel_alert.level));
    if (!settings.tsunami_messages)
        lines.append("  \"tsunami_messages\": false");
    if (!settings.quiet_aftershocks)
        lines.append("  \"quiet_aftershocks\": false");
    // This entry can span several lines, hence the line end passed on to it.
    if (settings.places)
        lines.append(places_json_text(*settings.places, line_end));
    const QByteArray le(line_end);
    // Joining puts commas between entries only, so the last has none, and no line end follows the
    // closing brace.
    return "{" + le + lines.join("," + le) + le + "}";
}

void save_settings(const AppSettings& settings, const QString& path)
{
    // Replacing through a new file would otherwise slip past a settings file made read-only.
    const QFileInfo info(path);
    // A file that does not exist yet goes on to be created.
    if (info.exists() && !info.isWritable())
        return;
    write_file_atomically(path, settings_json_text(settings, native_line_end()));
}

} // namespace varnholt
