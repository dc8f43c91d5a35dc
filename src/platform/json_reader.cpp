#include "platform/json_reader.h"

#include "platform/number_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace varnholt {

bool parse_json(const QByteArray& text, rapidjson::Document& doc)
{
    // Iterative parsing: a deeply nested answer must not exhaust the stack.
    constexpr unsigned FLAGS =
        rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
    doc.Parse<FLAGS>(text.constData(), static_cast<size_t>(text.size()));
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
