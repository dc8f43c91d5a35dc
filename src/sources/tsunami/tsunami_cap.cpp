#include "sources/tsunami/tsunami_cap.h"

#include "catalogue/event_helpers.h"
#include "sources/tsunami/tsunami_link_path.h"
#include "sources/tsunami/tsunami_xml.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace varnholt {

namespace {

const QString CAP_NAMESPACE = QStringLiteral("urn:oasis:names:tc:emergency:cap:1.2");

struct Identifier
{
    QString centre;
    int number = 0;
    QString event_code;
};

std::optional<Identifier> parse_identifier(const QString& text)
{
    static const QRegularExpression FORM(QStringLiteral("^(PAAQ|PHEB)-(\\d{1,4})-([A-Za-z0-9]{1,32})$"));
    const QRegularExpressionMatch m = FORM.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return Identifier{tsunami_centre_of_code(m.captured(1)), m.captured(2).toInt(), m.captured(3)};
}

std::optional<double> finite_number(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

TsunamiMsgType msg_type_of(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("Alert"))
        return TsunamiMsgType::Alert;
    if (t == QLatin1String("Update"))
        return TsunamiMsgType::Update;
    if (t == QLatin1String("Cancel"))
        return TsunamiMsgType::Cancel;
    return TsunamiMsgType::Unknown;
}

// "sender,identifier,sent" triples separated by blanks.
QStringList referenced_identifiers(const QString& text)
{
    QStringList ids;
    const QStringList triples = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& triple : triples) {
        const QStringList parts = triple.split(QLatin1Char(','));
        if (parts.size() == 3 && !parts[1].isEmpty())
            ids.append(parts[1]);
    }
    return ids;
}

std::optional<TsunamiCategory> category_named(const CapAlert& alert)
{
    if (std::optional<TsunamiCategory> c = tsunami_category_from_words(alert.event))
        return c;
    return tsunami_category_from_words(alert.system_category);
}

void apply_alert(TsunamiMessage& m, const CapAlert& alert)
{
    m.msg_type = alert.msg_type;
    m.references = alert.references;
    m.expires = alert.expires;
    m.actual = alert.status == QLatin1String("Actual");
    if (std::optional<TsunamiCategory> named = category_named(alert);
        named && *named != TsunamiCategory::Cancellation)
        m.named_category = *named;
    m.category = alert.msg_type == TsunamiMsgType::Cancel ? TsunamiCategory::Cancellation : m.named_category;
    if (m.place.isEmpty())
        m.place = alert.location_name.simplified();
    if (!m.lat || !m.lon) {
        m.lat = alert.lat;
        m.lon = alert.lon;
    }
    if (!m.magnitude)
        m.magnitude = alert.magnitude;
    if (m.bulletin_url.isEmpty())
        m.bulletin_url = tsunami_web_link(alert.web);
}

} // namespace

std::optional<CapAlert> parse_cap_alert(const QByteArray& document)
{
    CapAlert alert;
    QStringList stack; // local names of the open elements
    bool root_is_alert = false;
    int info_blocks = 0;
    QString text; // the character data of the element that ends next
    QString value_name;
    QString value;

    const bool whole = read_tsunami_xml(document, [&](const QXmlStreamReader& r) {
        switch (r.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (stack.isEmpty())
                root_is_alert = r.name() == QLatin1String("alert") && r.namespaceUri() == CAP_NAMESPACE;
            stack.append(r.name().toString());
            text.clear();
            if (stack.size() == 2 && stack[1] == QLatin1String("info"))
                ++info_blocks;
            if (stack.size() == 3) {
                value_name.clear();
                value.clear();
            }
            return;
        case QXmlStreamReader::Characters:
            text.append(r.text());
            return;
        case QXmlStreamReader::EndElement:
            break;
        default:
            return;
        }
        const QString name = stack.takeLast();
        const QString leaf = text.trimmed();
        text.clear();
        if (stack.size() == 1) {
            if (name == QLatin1String("identifier"))
                alert.identifier = leaf;
            else if (name == QLatin1String("sender"))
                alert.sender = leaf;
            else if (name == QLatin1String("sent"))
                alert.sent = _parse_iso_to_dt(leaf);
            else if (name == QLatin1String("status"))
                alert.status = leaf;
            else if (name == QLatin1String("msgType"))
                alert.msg_type = msg_type_of(leaf);
            else if (name == QLatin1String("source"))
                alert.source = leaf;
            else if (name == QLatin1String("references"))
                alert.references = referenced_identifiers(leaf);
            return;
        }
        if (info_blocks != 1 || stack.size() < 2 || stack[1] != QLatin1String("info"))
            return;
        if (stack.size() == 2) {
            if (name == QLatin1String("event")) {
                alert.event = leaf;
            } else if (name == QLatin1String("expires")) {
                alert.expires = _parse_iso_to_dt(leaf);
            } else if (name == QLatin1String("web")) {
                alert.web = leaf;
            } else if (name == QLatin1String("eventCode") &&
                       value_name == QLatin1String("TsunamiSystemCategory")) {
                alert.system_category = value;
            } else if (name == QLatin1String("parameter")) {
                if (value_name == QLatin1String("EventLocationName")) {
                    alert.location_name = value.simplified();
                } else if (value_name == QLatin1String("EventPreliminaryMagnitude")) {
                    alert.magnitude = finite_number(value);
                } else if (value_name == QLatin1String("EventOriginTime")) {
                    alert.origin_time = _parse_iso_to_dt(value);
                } else if (value_name == QLatin1String("EventLatLon")) {
                    const QStringList parts = value.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(','));
                    const std::optional<double> lat =
                        parts.size() == 2 ? finite_number(parts[0]) : std::nullopt;
                    const std::optional<double> lon =
                        parts.size() == 2 ? finite_number(parts[1]) : std::nullopt;
                    if (lat && lon && std::fabs(*lat) <= 90.0 && std::fabs(*lon) <= 180.0) {
                        alert.lat = lat;
                        alert.lon = lon;
                    }
                }
            }
            return;
        }
        if (stack.size() == 3) {
            if (name == QLatin1String("valueName"))
                value_name = leaf;
            else if (name == QLatin1String("value"))
                value = leaf;
            else if (name == QLatin1String("areaDesc") && stack[2] == QLatin1String("area") &&
                     alert.location_name.isEmpty())
                alert.location_name = leaf.simplified();
        }
    });

    if (!whole || !root_is_alert || alert.identifier.isEmpty())
        return std::nullopt;
    return alert;
}

std::optional<TsunamiMessage> tsunami_message_from_cap(const CapAlert& alert, const QString& cap_url)
{
    const std::optional<Identifier> id = parse_identifier(alert.identifier);
    if (!id || !alert.sent)
        return std::nullopt;
    std::optional<TsunamiLinkPath> path = parse_tsunami_link_path(cap_url);
    if (!path)
        path = parse_tsunami_link_path(alert.web);
    if (!path || path->centre != id->centre || path->event_code != id->event_code ||
        path->message_number != id->number)
        return std::nullopt;
    const std::optional<TsunamiCategory> named = category_named(alert);
    if (!named && alert.msg_type != TsunamiMsgType::Cancel)
        return std::nullopt;

    TsunamiMessage m;
    m.centre = id->centre;
    m.event_code = id->event_code;
    m.message_number = id->number;
    m.product_code = path->product_code;
    m.named_category = named.value_or(TsunamiCategory::Cancellation);
    m.category = m.named_category;
    m.issue_time = *alert.sent;
    m.cap_url = tsunami_web_link(cap_url);
    apply_alert(m, alert);
    return m;
}

bool merge_cap_alert(TsunamiMessage& message, const CapAlert& alert)
{
    const std::optional<Identifier> id = parse_identifier(alert.identifier);
    if (!id || id->centre != message.centre || id->event_code != message.event_code ||
        id->number != message.message_number)
        return false;
    apply_alert(message, alert);
    return true;
}

} // namespace varnholt
