#include "platform/json_reader.h"

#include "platform/number_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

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

// The replacement for a number token that RapidJSON cannot hold or read safely, or nothing when it
// reads the token well by itself. RapidJSON refuses a whole document for a number whose integer digits or
// decimal exponent reach about 308; such a number is rewritten as the same double in a form it accepts, a
// float beyond the double range as Infinity, and an integer beyond it as the largest double, so that an
// integer stays finite and whole and is clamped like any other large integer. A number of more
// significant digits than a 64-bit integer holds is rewritten too: RapidJSON's exact reading sums
// them into one and can wrap it to zero ("184467440737095516155"), and no double needs more than 17.
std::optional<QByteArray> tamed_number(QByteArrayView word)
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
        return std::nullopt; // not a JSON number: RapidJSON says so itself
    QByteArrayView frac_digits;
    bool is_float = false;
    if (i < word.size() && word[i] == '.') {
        const qsizetype frac_begin = ++i;
        while (i < word.size() && is_digit(word[i]))
            ++i;
        frac_digits = word.sliced(frac_begin, i - frac_begin);
        if (frac_digits.isEmpty())
            return std::nullopt;
        is_float = true;
    }
    long long exponent = 0;
    const bool has_exponent = i < word.size() && (word[i] == 'e' || word[i] == 'E');
    if (has_exponent) {
        ++i;
        bool exp_minus = false;
        if (i < word.size() && (word[i] == '+' || word[i] == '-'))
            exp_minus = word[i++] == '-';
        if (i >= word.size())
            return std::nullopt;
        for (; i < word.size(); ++i) {
            if (!is_digit(word[i]))
                return std::nullopt;
            exponent = std::min(exponent * 10 + (word[i] - '0'), 1'000'000'000LL);
        }
        if (exp_minus)
            exponent = -exponent;
        is_float = true;
    }
    if (i != word.size())
        return std::nullopt;

    // Decimal exponent of the leading digit; small numbers never trouble RapidJSON.
    long long lead = 0;
    qsizetype significant = 0;
    qsizetype first = 0;
    while (first < int_digits.size() && int_digits[first] == '0')
        ++first;
    if (first < int_digits.size()) {
        lead = int_digits.size() - first - 1;
        significant = int_digits.size() - first + frac_digits.size();
    } else {
        first = 0;
        while (first < frac_digits.size() && frac_digits[first] == '0')
            ++first;
        if (first == frac_digits.size()) {
            // RapidJSON's exact reading of a zero with a far exponent (or many zero decimals) asks
            // for the leading zero bits of a zero, which is undefined; a plain zero keeps its sign.
            if (has_exponent || frac_digits.size() > 20)
                return QByteArray(minus ? "-0.0" : "0.0");
            return std::nullopt;
        }
        lead = -(first + 1);
        significant = frac_digits.size() - first;
    }
    // Numbers near or below the smallest double overflow RapidJSON's exponent arithmetic. An
    // integer of up to 20 digits is read exactly as one, and stays an integer.
    constexpr qsizetype SAFE_DIGITS = 19;
    const bool many_digits = significant > SAFE_DIGITS && (is_float || int_digits.size() > 20);
    if (lead + exponent < 300 && lead + exponent > -300 && int_digits.size() < 300 && !many_digits)
        return std::nullopt;

    double value = 0.0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        if (lead + exponent < 0)
            return QByteArray(minus ? "-0.0" : "0.0");
        if (is_float)
            return QByteArray(minus ? "-Infinity" : "Infinity");
        value = minus ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    // Shortest scientific form: one integer digit and a small exponent, which RapidJSON reads back
    // exactly.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return QByteArray(buffer, written.ptr - buffer);
}

// End of the JSON number that starts at `at`: the longest prefix that the number grammar allows.
// `at` itself when no number starts there.
qsizetype number_end(const char* data, qsizetype size, qsizetype at)
{
    qsizetype j = at;
    if (j < size && data[j] == '-')
        ++j;
    const qsizetype digits = j;
    if (j < size && data[j] == '0') {
        ++j;
    } else {
        while (j < size && is_digit(data[j]))
            ++j;
    }
    if (j == digits)
        return j == at ? at : j; // a lone minus sign
    if (j + 1 < size && data[j] == '.' && is_digit(data[j + 1])) {
        j += 2;
        while (j < size && is_digit(data[j]))
            ++j;
    }
    if (j < size && (data[j] == 'e' || data[j] == 'E')) {
        qsizetype k = j + 1;
        if (k < size && (data[k] == '+' || data[k] == '-'))
            ++k;
        if (k < size && is_digit(data[k])) {
            j = k;
            while (j < size && is_digit(data[j]))
                ++j;
        }
    }
    return j;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
int escaped_unit(const char* data, qsizetype size, qsizetype at)
{
    if (at + 6 > size || data[at] != '\\' || data[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (int k = 2; k < 6; ++k) {
        const int h = hex_value(data[at + k]);
        if (h < 0)
            return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

// Nesting deeper than this is refused, as a recursive JSON reader would; nothing we read comes
// anywhere near it, and it keeps a text of nothing but brackets quick to turn down.
constexpr int MAX_NESTING = 1000;

/**
 * Readies a JSON text for RapidJSON, or refuses it. Valid JSON that RapidJSON would refuse is
 * rewritten: numbers beyond its range (see tamed_number) and escapes of unpaired UTF-16 surrogates,
 * which become U+FFFD. Refused: a NUL byte, which would end RapidJSON's input early and hide what
 * follows, and words such as "Inf", "-NaN", "Infe40" or "NInf" that RapidJSON takes but that are not
 * the literals NaN, Infinity and -Infinity we accept. The text is copied only when something is rewritten.
 */
std::optional<QByteArray> prepared_json(const QByteArray& text)
{
    if (text.contains('\0'))
        return std::nullopt;
    const char* const data = text.constData();
    const qsizetype size = text.size();
    QByteArray out; // stays empty until something has to be rewritten
    qsizetype copied = 0;
    const auto rewrite = [&](qsizetype from, qsizetype to, QByteArrayView with) {
        if (out.isEmpty())
            out.reserve(size + 16);
        out.append(data + copied, from - copied);
        out.append(with);
        copied = to;
    };
    int depth = 0;
    qsizetype i = 0;
    while (i < size) {
        const char c = data[i];
        if (c == '"') {
            for (++i; i < size && data[i] != '"';) {
                if (data[i] != '\\') {
                    ++i;
                    continue;
                }
                const int unit = escaped_unit(data, size, i);
                if (unit < 0xD800 || unit > 0xDFFF) {
                    i += 2; // any other escape; RapidJSON judges it
                    continue;
                }
                const int next = unit <= 0xDBFF ? escaped_unit(data, size, i + 6) : -1;
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    i += 12; // a proper pair
                    continue;
                }
                rewrite(i, i + 6, "\\ufffd");
                i += 6;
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
            // A number is taken as far as the JSON grammar goes, since RapidJSON reads that much
            // before it looks at what follows ("0e40x" is read as 0e40 first).
            qsizetype end = number_end(data, size, i);
            if (end == i || (end == i + 1 && c == '-')) {
                end = i;
                while (end < size && is_word_char(data[end]))
                    ++end;
                // RapidJSON takes every word that starts with N or I (after a minus) for NaN or
                // Infinity: it also reads Inf and -NaN, skips a leading N ("NInf"), and goes on after
                // its literals into a fraction or exponent ("Infe40", "NaN.5", "NInfe5"), where its
                // reading runs off its digits.
                const QByteArrayView word(data + i, end - i);
                const QByteArrayView bare = c == '-' ? word.sliced(1) : word;
                if ((bare.startsWith('N') || bare.startsWith('I')) && word != "NaN" && word != "Infinity" &&
                    word != "-Infinity")
                    return std::nullopt;
            } else if (end < size && is_word_char(data[end])) {
                // No JSON number is followed directly by these ("1e400E99", "0x1"), and a rewritten
                // number must not run on into them ("InfinityE99").
                return std::nullopt;
            } else if (const std::optional<QByteArray> tamed =
                           tamed_number(QByteArrayView(data + i, end - i))) {
                rewrite(i, end, *tamed);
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

} // namespace

bool parse_json(const QByteArray& text, rapidjson::Document& doc)
{
    const std::optional<QByteArray> prepared = prepared_json(text);
    if (!prepared)
        return false;
    // Iterative parsing: a deeply nested text must not exhaust the stack.
    constexpr unsigned FLAGS =
        rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
    doc.Parse<FLAGS>(prepared->constData(), static_cast<size_t>(prepared->size()));
    return !doc.HasParseError();
}

const rapidjson::Value* json_member(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const rapidjson::Value* found = nullptr;
    const auto len = static_cast<rapidjson::SizeType>(std::strlen(name));
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        if (it->name.GetStringLength() == len && std::memcmp(it->name.GetString(), name, len) == 0)
            found = &it->value;
    }
    return found;
}

bool json_truthy(const rapidjson::Value* value)
{
    if (!value)
        return false;
    switch (value->GetType()) {
    case rapidjson::kNullType:
    case rapidjson::kFalseType:
        return false;
    case rapidjson::kTrueType:
        return true;
    case rapidjson::kStringType:
        return value->GetStringLength() > 0;
    case rapidjson::kArrayType:
        return !value->Empty();
    case rapidjson::kObjectType:
        return value->MemberCount() > 0;
    case rapidjson::kNumberType:
        return value->GetDouble() != 0.0;
    }
    return false;
}

std::optional<double> parse_decimal_text(const QString& input)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString lowered = trimmed.toLower();
    QString sign;
    if (lowered.startsWith(QLatin1Char('+')) || lowered.startsWith(QLatin1Char('-'))) {
        sign = lowered.left(1);
        lowered = lowered.mid(1);
    }
    if (lowered == QLatin1String("nan"))
        return std::nan("");
    if (lowered == QLatin1String("inf") || lowered == QLatin1String("infinity"))
        return sign == QLatin1String("-") ? -INFINITY : INFINITY;

    // Underscores may only stand between two digits.
    std::string plain;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == QLatin1Char('_')) {
            if (i == 0 || i + 1 >= trimmed.size() || !trimmed[i - 1].isDigit() || !trimmed[i + 1].isDigit())
                return std::nullopt;
            continue;
        }
        if (c.unicode() > 127)
            return std::nullopt;
        const char ch = static_cast<char>(c.unicode());
        if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == 'e' || ch == 'E' ||
              ch == '+' || ch == '-'))
            return std::nullopt;
        // One sign at most, in front of the number or of its exponent ("+-7" is no number).
        if ((ch == '+' || ch == '-') && !plain.empty() && plain.back() != 'e' && plain.back() != 'E')
            return std::nullopt;
        plain.push_back(ch);
    }
    // from_chars reads the C locale's form whatever the desktop's language; it takes no "+".
    const char* first = plain.c_str();
    const char* last = first + plain.size();
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (result.ptr != last)
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives an infinity and too small a zero, as a float conversion does.
        const bool negative = *first == '-';
        const auto e = plain.find_first_of("eE");
        const bool tiny = e != std::string::npos && plain.find('-', e) != std::string::npos;
        value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -INFINITY : INFINITY);
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> json_to_double(const rapidjson::Value& value)
{
    if (value.IsNumber())
        return value.GetDouble();
    if (value.IsBool())
        return value.GetBool() ? 1.0 : 0.0;
    if (value.IsString())
        return parse_decimal_text(
            QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength())));
    return std::nullopt;
}

std::optional<QString> json_to_text(const rapidjson::Value& value)
{
    if (value.IsString())
        return QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()));
    if (value.IsInt64())
        return QString::number(value.GetInt64());
    if (value.IsUint64())
        return QString::number(value.GetUint64());
    if (value.IsNumber())
        return number_text(value.GetDouble());
    if (value.IsBool())
        return value.GetBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (value.IsNull())
        return QStringLiteral("None");
    return std::nullopt;
}

} // namespace varnholt
