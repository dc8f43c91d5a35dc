#include "storage/quake_export_formats.h"

#include "platform/number_text.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>
#include <QXmlStreamWriter>

namespace varnholt {

namespace {

const QString PUBLIC_ID_ROOT = QStringLiteral("smi:local/varnholt");

QString iso_time(qint64 seconds, bool with_zone)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return time.toString(with_zone ? QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")
                                   : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The decimal text of `km` × 1000, shifted in the text so that 33.3 km is 33300 m, not the
// 33299.999999999996 of a binary product.
QString metres_text(double km)
{
    const QString text = number_text(km);
    if (text.contains(QLatin1Char('e')))
        return number_text(km * 1000.0);
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    while (fraction.size() < 3)
        fraction.append(QLatin1Char('0'));
    whole += fraction.left(3);
    fraction = fraction.mid(3);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    QString result = whole;
    if (!fraction.isEmpty())
        result += QLatin1Char('.') + fraction;
    return negative && result != QLatin1String("0") ? QLatin1Char('-') + result : result;
}

// XML 1.0 allows no control character but tab and the line ends, and not U+FFFE or U+FFFF. A
// reader takes every CR LF or lone CR for an LF, so they are written as one.
QString xml_text(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QChar c : lines) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        clean.append(c);
    }
    return clean;
}

// A part of a publicID: letters, digits and "-._~" stay, every other UTF-8 byte becomes "*" and
// two hex digits, so that different identifiers stay different references.
QString public_id_part(const QString& text)
{
    QString part;
    for (const char byte : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~')
            part.append(QLatin1Char(char(b)));
        else
            part.append(QStringLiteral("*%1").arg(unsigned(b), 2, 16, QLatin1Char('0')).toUpper());
    }
    return part;
}

// Each quake's event reference, unique in the document even where the log holds an identifier
// twice or none.
std::vector<QString> event_public_ids(const std::vector<LoggedQuake>& quakes)
{
    std::vector<QString> ids;
    ids.reserve(quakes.size());
    QSet<QString> used;
    for (const LoggedQuake& quake : quakes) {
        const QString agency = quake.agency();
        QString id = PUBLIC_ID_ROOT + QStringLiteral("/event/");
        if (!agency.isEmpty() && !quake.agency_event_id().isEmpty())
            id += agency.toLower() + QLatin1Char('/') + public_id_part(quake.agency_event_id());
        else if (!quake.event_id.isEmpty())
            id += public_id_part(quake.event_id);
        else
            id += QStringLiteral("unnamed");
        QString unique = id;
        for (int n = 2; used.contains(unique); ++n)
            unique = id + QLatin1Char('/') + QString::number(n);
        used.insert(unique);
        ids.push_back(unique);
    }
    return ids;
}

void write_value(QXmlStreamWriter& xml, const QString& element, const QString& value)
{
    xml.writeStartElement(element);
    xml.writeTextElement(QStringLiteral("value"), value);
    xml.writeEndElement();
}

// A text field of the FDSN format: no "|", which parts the fields, and no line break.
QString fdsn_field(const QString& text)
{
    QString field = text;
    field.replace(QLatin1Char('|'), QChar(0x00A6));
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(u'\t')})
        field.replace(c, QLatin1Char(' '));
    return field;
}

QString optional_number(const std::optional<double>& value)
{
    return value ? number_text(*value) : QString();
}

void append_json_string(QByteArray& out, const QString& text)
{
    out += '"';
    for (const char byte : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        switch (b) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (b < 0x20)
                out += QStringLiteral("\\u%1").arg(unsigned(b), 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += byte;
        }
    }
    out += '"';
}

void append_json_number(QByteArray& out, const std::optional<double>& value)
{
    out += value ? number_text(*value).toLatin1() : QByteArray("null");
}

// The maps' magnitude bands, as KML styles: 7+, 6+, 5+ and below.
struct KmlBand
{
    const char* id;
    const char* colour; // aabbggrr
    const char* scale;
};
constexpr KmlBand KML_BANDS[] = {{"m7", "ff3131ff", "1.3"},
                                 {"m6", "ff0098ff", "1.1"},
                                 {"m5", "ff3bebff", "0.9"},
                                 {"below_m5", "ffe8d4c8", "0.7"}};

const KmlBand& kml_band(const std::optional<double>& mag)
{
    const double m = mag.value_or(0.0);
    return m >= 7.0 ? KML_BANDS[0] : m >= 6.0 ? KML_BANDS[1] : m >= 5.0 ? KML_BANDS[2] : KML_BANDS[3];
}

} // namespace

QByteArray quakeml_document(const std::vector<LoggedQuake>& quakes)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    const QString quakeml_ns = QStringLiteral("http://quakeml.org/xmlns/quakeml/1.2");
    const QString bed_ns = QStringLiteral("http://quakeml.org/xmlns/bed/1.2");
    xml.writeNamespace(quakeml_ns, QStringLiteral("q"));
    xml.writeDefaultNamespace(bed_ns);
    xml.writeStartElement(quakeml_ns, QStringLiteral("quakeml"));
    xml.writeStartElement(bed_ns, QStringLiteral("eventParameters"));
    xml.writeAttribute(QStringLiteral("publicID"), PUBLIC_ID_ROOT + QStringLiteral("/history"));
    const std::vector<QString> ids = event_public_ids(quakes);
    for (size_t i = 0; i < quakes.size(); ++i) {
        const LoggedQuake& quake = quakes[i];
        const QString origin_id = ids[i] + QStringLiteral("/origin");
        const QString magnitude_id = ids[i] + QStringLiteral("/magnitude");
        // The schema wants an origin's time and position, and a magnitude's value.
        const bool has_origin = quake.time_s && quake.lat && quake.lon;
        xml.writeStartElement(QStringLiteral("event"));
        xml.writeAttribute(QStringLiteral("publicID"), ids[i]);
        if (has_origin)
            xml.writeTextElement(QStringLiteral("preferredOriginID"), origin_id);
        if (quake.mag)
            xml.writeTextElement(QStringLiteral("preferredMagnitudeID"), magnitude_id);
        xml.writeTextElement(QStringLiteral("type"), QStringLiteral("earthquake"));
        if (!quake.place.isEmpty()) {
            xml.writeStartElement(QStringLiteral("description"));
            xml.writeTextElement(QStringLiteral("text"), xml_text(quake.place));
            xml.writeTextElement(QStringLiteral("type"), QStringLiteral("region name"));
            xml.writeEndElement();
        }
        if (!quake.agency().isEmpty()) {
            xml.writeStartElement(QStringLiteral("creationInfo"));
            xml.writeTextElement(QStringLiteral("agencyID"), quake.agency());
            xml.writeEndElement();
        }
        if (has_origin) {
            xml.writeStartElement(QStringLiteral("origin"));
            xml.writeAttribute(QStringLiteral("publicID"), origin_id);
            write_value(xml, QStringLiteral("time"), iso_time(*quake.time_s, true));
            write_value(xml, QStringLiteral("latitude"), number_text(*quake.lat));
            write_value(xml, QStringLiteral("longitude"), number_text(*quake.lon));
            if (quake.depth_km)
                write_value(xml, QStringLiteral("depth"), metres_text(*quake.depth_km));
            xml.writeEndElement();
        }
        if (quake.mag) {
            xml.writeStartElement(QStringLiteral("magnitude"));
            xml.writeAttribute(QStringLiteral("publicID"), magnitude_id);
            write_value(xml, QStringLiteral("mag"), number_text(*quake.mag));
            if (!quake.mag_type.isEmpty())
                xml.writeTextElement(QStringLiteral("type"), xml_text(quake.mag_type).left(32));
            if (has_origin)
                xml.writeTextElement(QStringLiteral("originID"), origin_id);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QByteArray fdsn_text_document(const std::vector<LoggedQuake>& quakes)
{
    QString text = FDSN_TEXT_HEADER + QLatin1Char('\n');
    for (const LoggedQuake& quake : quakes) {
        // Every line of the services has an origin, and readers (ObsPy's, for one) refuse the whole
        // file over a line without a time or position.
        if (!quake.time_s || !quake.lat || !quake.lon)
            continue;
        const QString agency = quake.agency();
        const QStringList fields = {fdsn_field(quake.event_id),
                                    quake.time_s ? iso_time(*quake.time_s, false) : QString(),
                                    optional_number(quake.lat),
                                    optional_number(quake.lon),
                                    optional_number(quake.depth_km),
                                    agency,
                                    QString(),
                                    agency,
                                    fdsn_field(quake.agency_event_id()),
                                    fdsn_field(quake.mag_type),
                                    optional_number(quake.mag),
                                    quake.mag ? agency : QString(),
                                    fdsn_field(quake.place)};
        text += fields.join(QLatin1Char('|')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

QByteArray geojson_document(const std::vector<LoggedQuake>& quakes)
{
    QByteArray out = "{\"type\": \"FeatureCollection\", \"features\": [";
    bool first = true;
    for (const LoggedQuake& quake : quakes) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"type\": \"Feature\", \"id\": ";
        append_json_string(out, quake.event_id);
        out += ", \"geometry\": ";
        if (quake.lat && quake.lon) {
            out += "{\"type\": \"Point\", \"coordinates\": [";
            append_json_number(out, quake.lon);
            out += ", ";
            append_json_number(out, quake.lat);
            out += "]}";
        } else {
            out += "null";
        }
        out += ", \"properties\": {\"mag\": ";
        append_json_number(out, quake.mag);
        out += ", \"magType\": ";
        if (quake.mag_type.isEmpty())
            out += "null";
        else
            append_json_string(out, quake.mag_type);
        out += ", \"place\": ";
        append_json_string(out, quake.place);
        out += ", \"time\": ";
        if (quake.time_s)
            append_json_string(out, iso_time(*quake.time_s, true));
        else
            out += "null";
        out += ", \"depth_km\": ";
        append_json_number(out, quake.depth_km);
        out += ", \"url\": ";
        append_json_string(out, quake.url);
        out += ", \"source\": ";
        append_json_string(out, quake.source);
        out += "}}";
    }
    out += "\n]}\n";
    return out;
}

QByteArray kml_document(const std::vector<LoggedQuake>& quakes)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    xml.writeStartElement(QStringLiteral("kml"));
    xml.writeStartElement(QStringLiteral("Document"));
    xml.writeTextElement(QStringLiteral("name"), QStringLiteral("Earthquake history"));
    for (const KmlBand& band : KML_BANDS) {
        xml.writeStartElement(QStringLiteral("Style"));
        xml.writeAttribute(QStringLiteral("id"), QLatin1String(band.id));
        xml.writeStartElement(QStringLiteral("IconStyle"));
        xml.writeTextElement(QStringLiteral("color"), QLatin1String(band.colour));
        xml.writeTextElement(QStringLiteral("scale"), QLatin1String(band.scale));
        xml.writeStartElement(QStringLiteral("Icon"));
        xml.writeTextElement(QStringLiteral("href"),
                             QStringLiteral("https://maps.google.com/mapfiles/kml/shapes/shaded_dot.png"));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    }
    for (const LoggedQuake& quake : quakes) {
        const QString place = xml_text(quake.place);
        QString name = quake.mag ? QStringLiteral("M %1").arg(fixed_text(*quake.mag, 1)) : QString();
        if (!place.isEmpty())
            name += name.isEmpty() ? place : QStringLiteral(" - ") + place;
        if (name.isEmpty())
            name = xml_text(quake.event_id);
        // Earth browsers read a description as HTML: the texts are escaped, the lines parted by <br>.
        QStringList lines;
        if (quake.time_s)
            lines << QStringLiteral("Time: %1 UTC")
                         .arg(iso_time(*quake.time_s, false).replace(QLatin1Char('T'), QLatin1Char(' ')));
        if (quake.mag)
            lines << QStringLiteral("Magnitude: %1").arg(number_text(*quake.mag)) +
                         (quake.mag_type.isEmpty() ? QString()
                                                   : QLatin1Char(' ') + quake.mag_type.toHtmlEscaped());
        if (quake.depth_km)
            lines << QStringLiteral("Depth: %1 km").arg(number_text(*quake.depth_km));
        if (!quake.event_id.isEmpty())
            lines << QStringLiteral("ID: %1").arg(quake.event_id.toHtmlEscaped());
        if (quake.url.startsWith(QLatin1String("https://")) || quake.url.startsWith(QLatin1String("http://")))
            lines << QStringLiteral("<a href=\"%1\">%1</a>").arg(quake.url.toHtmlEscaped());
        xml.writeStartElement(QStringLiteral("Placemark"));
        xml.writeTextElement(QStringLiteral("name"), name);
        xml.writeStartElement(QStringLiteral("description"));
        xml.writeCDATA(xml_text(lines.join(QStringLiteral("<br>"))));
        xml.writeEndElement();
        if (quake.time_s) {
            xml.writeStartElement(QStringLiteral("TimeStamp"));
            xml.writeTextElement(QStringLiteral("when"), iso_time(*quake.time_s, true));
            xml.writeEndElement();
        }
        xml.writeTextElement(QStringLiteral("styleUrl"),
                             QLatin1Char('#') + QLatin1String(kml_band(quake.mag).id));
        xml.writeStartElement(QStringLiteral("ExtendedData"));
        const auto data = [&](const QString& key, const QString& value) {
            if (value.isEmpty())
                return;
            xml.writeStartElement(QStringLiteral("Data"));
            xml.writeAttribute(QStringLiteral("name"), key);
            xml.writeTextElement(QStringLiteral("value"), value);
            xml.writeEndElement();
        };
        data(QStringLiteral("event_id"), xml_text(quake.event_id));
        data(QStringLiteral("mag"), optional_number(quake.mag));
        data(QStringLiteral("mag_type"), xml_text(quake.mag_type));
        data(QStringLiteral("depth_km"), optional_number(quake.depth_km));
        xml.writeEndElement();
        if (quake.lat && quake.lon) {
            xml.writeStartElement(QStringLiteral("Point"));
            xml.writeTextElement(QStringLiteral("coordinates"),
                                 number_text(*quake.lon) + QLatin1Char(',') + number_text(*quake.lat));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QByteArray export_document(ExportFormat format, const std::vector<LoggedQuake>& quakes)
{
    switch (format) {
    case ExportFormat::QuakeMl:
        return quakeml_document(quakes);
    case ExportFormat::FdsnText:
        return fdsn_text_document(quakes);
    case ExportFormat::GeoJson:
        return geojson_document(quakes);
    case ExportFormat::Kml:
        return kml_document(quakes);
    }
    return {};
}

} // namespace varnholt
