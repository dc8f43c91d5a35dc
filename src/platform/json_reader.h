#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <rapidjson/document.h>

namespace varnholt {

// Parses a whole JSON text; NaN, Infinity and -Infinity are accepted and numbers are read with
// full precision. False for anything that is not exactly one JSON value. Valid JSON that RapidJSON
// alone refuses is read too: a float beyond the double range as +-Infinity, an integer beyond it as
// the largest double of its sign, and an escaped unpaired UTF-16 surrogate as U+FFFD. The one JSON
// reading path of the program: agency answers and the settings file.
bool parse_json(const QByteArray& text, rapidjson::Document& doc);

// Member of an object by name, the last one when a name repeats; nullptr when missing.
const rapidjson::Value* json_member(const rapidjson::Value& object, const char* name);

// Truthiness as a scripting language sees it: null, false, 0, "", [] and {} are false.
bool json_truthy(const rapidjson::Value* value);

// A JSON number, a truth value, or text holding a decimal number (blanks around it and "_"
// between digits allowed, "nan"/"inf"/"infinity" in any case) as a double; absent otherwise.
std::optional<double> json_to_double(const rapidjson::Value& value);

// Text of a decimal number in the same liberal form as json_to_double.
std::optional<double> parse_decimal_text(const QString& text);

// A scalar as text: strings as they are, integers in decimal, other numbers by number_text,
// true as "True"; absent for objects and arrays.
std::optional<QString> json_to_text(const rapidjson::Value& value);

} // namespace varnholt
