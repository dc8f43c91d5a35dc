#include "storage/app_settings.h"

#include "platform/json_reader.h"
#include "platform/number_text.h"
#include "storage/utf8_validation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace varnholt {

namespace {

bool is_word_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
           c == '-' || c == '.';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A JSON number whose magnitude RapidJSON cannot hold (it refuses the whole document then) is
// replaced by one that every conversion and clamp treats alike: an integer or a finite float by
// 1e300, a float beyond the double range by Infinity. Anything else is returned as it is.
QByteArray tame_number(QByteArrayView word)
{
    qsizetype i = 0;
    const bool minus = word.startsWith('-');
    if (minus)
        ++i;
    const qsizetype int_begin = i;
    while (i < word.size() && is_digit(word[i]))
        ++i;
    const QByteArrayView int_digits = word.sliced(int_begin, i - int_begin);
    if (int_digits.isEmpty() || (int_digits.size() > 1 && int_digits[0] == '0'))
        return word.toByteArray();
    QByteArrayView frac_digits;
    bool is_float = false;
    if (i < word.size() && word[i] == '.') {
        const qsizetype frac_begin = ++i;
        while (i < word.size() && is_digit(word[i]))
            ++i;
        frac_digits = word.sliced(frac_begin, i - frac_begin);
        if (frac_digits.isEmpty())
            return word.toByteArray();
        is_float = true;
    }
    long long exponent = 0;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        bool exp_minus = false;
        if (i < word.size() && (word[i] == '+' || word[i] == '-'))
            exp_minus = word[i++] == '-';
        if (i >= word.size())
            return word.toByteArray();
        for (; i < word.size(); ++i) {
            if (!is_digit(word[i]))
                return word.toByteArray();
            exponent = std::min(exponent * 10 + (word[i] - '0'), 1'000'000'000LL);
        }
        if (exp_minus)
            exponent = -exponent;
        is_float = true;
    }
    if (i != word.size())
        return word.toByteArray();

    long long lead = 0;
    qsizetype first = 0;
    while (first < int_digits.size() && int_digits[first] == '0')
        ++first;
    if (first < int_digits.size()) {
        lead = int_digits.size() - first - 1;
    } else {
        first = 0;
        while (first < frac_digits.size() && frac_digits[first] == '0')
            ++first;
        if (first == frac_digits.size())
            return word.toByteArray(); // zero
        lead = -(first + 1);
    }
    if (lead + exponent < 300)
        return word.toByteArray();

    const QByteArray sign = minus ? QByteArray("-") : QByteArray();
    if (is_float) {
        double value = 0.0;
        const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
        if (result.ec == std::errc::result_out_of_range)
            return sign + "Infinity";
    }
    return sign + "1e300";
}

// Nesting deeper than this is refused, as a recursive JSON reader would; no settings file comes
// anywhere near it, and it keeps a file of nothing but brackets quick to turn down.
constexpr int MAX_NESTING = 1000;

// Prepares the file text for RapidJSON, or refuses it. A NUL byte would end RapidJSON's input
// early and hide trailing text; "Inf" and "-NaN" are accepted by RapidJSON but are not among the
// literals NaN, Infinity and -Infinity that the settings file allows.
std::optional<QByteArray> prepare_json(const QByteArray& text)
{
    if (text.contains('\0'))
        return std::nullopt;
    const char* const data = text.constData();
    const qsizetype size = text.size();
    QByteArray out; // stays empty until a number has to be rewritten
    qsizetype copied = 0;
    int depth = 0;
    qsizetype i = 0;
    while (i < size) {
        const char c = data[i];
        if (c == '"') {
            for (++i; i < size && data[i] != '"'; ++i) {
                if (data[i] == '\\')
                    ++i;
            }
            ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_NESTING)
                return std::nullopt;
            ++i;
        } else if (c == ']' || c == '}') {
            --depth;
            ++i;
        } else if (is_word_char(c)) {
            qsizetype end = i;
            while (end < size && is_word_char(data[end]))
                ++end;
            const QByteArrayView word(data + i, end - i);
            if (word == "Inf" || word == "-Inf" || word == "-NaN")
                return std::nullopt;
            const QByteArray tamed = tame_number(word);
            if (tamed != word) {
                out.append(data + copied, i - copied);
                out.append(tamed);
                copied = end;
            }
            i = end;
        } else {
            ++i;
        }
    }
    if (copied == 0)
        return text;
    out.append(data + copied, size - copied);
    return out;
}

double clamp_double(double value, double low, double high)
{
    // NaN counts as above the upper limit.
    if (std::isnan(value) || value > high)
        return high;
    return value < low ? low : value;
}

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
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        minus = text[i++] == QLatin1Char('-');
    if (i >= text.size())
        return std::nullopt;
    long double value = 0;
    bool last_was_digit = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'_') {
            if (!last_was_digit || i + 1 >= text.size() ||
                !(text[i + 1].unicode() >= u'0' && text[i + 1].unicode() <= u'9'))
                return std::nullopt;
            last_was_digit = false;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = std::min<long double>(value * 10 + (c - u'0'), 1e30L);
        last_was_digit = true;
    }
    return minus ? -value : value;
}

std::optional<int> json_to_clamped_int(const rapidjson::Value& value, int low, int high)
{
    if (value.IsInt64())
        return clamp_to_int(static_cast<long double>(value.GetInt64()), low, high);
    if (value.IsUint64())
        return clamp_to_int(static_cast<long double>(value.GetUint64()), low, high);
    if (value.IsNumber()) {
        const double d = value.GetDouble();
        if (!std::isfinite(d))
            return std::nullopt;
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

QByteArray json_float_text(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return number_text(value).toUtf8();
}

const char* native_line_end()
{
#if defined(Q_OS_WIN)
    return "\r\n";
#else
    return "\n";
#endif
}

} // namespace

AppSettings load_settings(const QString& path)
{
    AppSettings settings = DEFAULT_SETTINGS;
    if (!QFileInfo(path).isFile())
        return settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    const QByteArray bytes = file.readAll();
    file.close();
    // RapidJSON would skip a byte-order mark, which the file must not have.
    if (bytes.startsWith("\xEF\xBB\xBF") || utf8_valid_prefix(bytes) != bytes.size())
        return settings;
    const std::optional<QByteArray> text = prepare_json(bytes);
    if (!text)
        return settings;

    // Iterative parsing: a file of nothing but nested brackets must not exhaust the stack.
    constexpr unsigned FLAGS =
        rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
    rapidjson::Document doc;
    doc.Parse<FLAGS>(text->constData(), static_cast<size_t>(text->size()));
    if (doc.HasParseError() || !doc.IsObject())
        return settings;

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
    if (home_lat && home_lon) {
        const std::optional<double> lat = json_to_double(*home_lat);
        const std::optional<double> lon = json_to_double(*home_lon);
        if (lat && lon && valid_home(*lat, *lon))
            settings.home = GeoPoint{*lat, *lon};
    }
    if (const rapidjson::Value* v = json_member(doc, "map_height"))
        settings.map_height = json_to_clamped_int(*v, 0, MAP_HEIGHT_MAX);
    return settings;
}

bool valid_home(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && lat >= -90.0 && lat <= 90.0 && lon >= -180.0 &&
           lon <= 180.0;
}

QByteArray settings_json_text(const AppSettings& settings, const char* line_end)
{
    QList<QByteArray> lines{
        "  \"opacity\": " + json_float_text(settings.opacity),
        "  \"poll_interval_sec\": " + QByteArray::number(settings.poll_interval_sec),
        "  \"min_mag\": " + json_float_text(settings.min_mag),
        QByteArray("  \"always_on_top\": ") + (settings.always_on_top ? "true" : "false"),
        QByteArray("  \"sound_enabled\": ") + (settings.sound_enabled ? "true" : "false"),
    };
    if (settings.home) {
        lines.append("  \"home_lat\": " + json_float_text(settings.home->lat));
        lines.append("  \"home_lon\": " + json_float_text(settings.home->lon));
    }
    if (settings.map_height)
        lines.append("  \"map_height\": " + QByteArray::number(*settings.map_height));
    const QByteArray le(line_end);
    return "{" + le + lines.join("," + le) + le + "}";
}

void save_settings(const AppSettings& settings, const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return;
    // Replacing through a new file would otherwise slip past a settings file made read-only.
    if (info.exists() && !info.isWritable())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray text = settings_json_text(settings, native_line_end());
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

} // namespace varnholt
