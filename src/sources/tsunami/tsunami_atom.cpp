#include "sources/tsunami/tsunami_atom.h"

#include "catalogue/event_helpers.h"
#include "sources/tsunami/tsunami_link_path.h"
#include "sources/tsunami/tsunami_xml.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace varnholt {

namespace {

struct RawEntry
{
    QString title;
    QString updated;
    QString lat;
    QString lon;
    QString summary; // flattened, a line per <br/>
    QString summary_link;
    QString cap_link;
    QString bulletin_link;
    QString other_link;
};

std::optional<double> number_in(const QString& text)
{
    static const QRegularExpression LEADING(QStringLiteral("^\\s*([-+]?[0-9]+(?:\\.[0-9]*)?)"));
    const QRegularExpressionMatch m = LEADING.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(m.captured(1), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> coordinate(const QString& text, double limit)
{
    const std::optional<double> value = number_in(text);
    if (!value || std::fabs(*value) > limit)
        return std::nullopt;
    return value;
}

// "Label: value" lines of the summary, labels without their colon.
QString summary_value(const QString& summary, const QString& label)
{
    const QStringList lines = summary.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        if (line.left(colon).simplified().compare(label, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).simplified();
    }
    return {};
}

std::optional<TsunamiMessage> message_of(const RawEntry& raw, const QString& feed_title)
{
    std::optional<TsunamiLinkPath> path;
    for (const QString* link : {&raw.cap_link, &raw.bulletin_link, &raw.summary_link, &raw.other_link}) {
        path = parse_tsunami_link_path(*link);
        if (path)
            break;
    }
    if (!path)
        return std::nullopt;

    std::optional<TsunamiCategory> category =
        tsunami_category_from_words(summary_value(raw.summary, QStringLiteral("Category")));
    if (!category)
        category = tsunami_category_from_words(feed_title);
    if (!category)
        return std::nullopt;

    std::optional<UtcMicros> issued =
        _parse_bulletin_issue_time(summary_value(raw.summary, QStringLiteral("Bulletin Issue Time")));
    if (!issued)
        issued = _parse_iso_to_dt(raw.updated.trimmed());
    if (!issued)
        return std::nullopt;

    TsunamiMessage m;
    m.centre = path->centre;
    m.event_code = path->event_code;
    m.message_number = path->message_number;
    m.product_code = path->product_code;
    m.category = *category;
    m.named_category = *category;
    m.issue_time = *issued;
    m.lat = coordinate(raw.lat, 90.0);
    m.lon = coordinate(raw.lon, 180.0);
    if (!m.lat || !m.lon) {
        const QStringList parts =
            summary_value(raw.summary, QStringLiteral("Lat/Lon")).split(QLatin1Char('/'));
        if (parts.size() == 2) {
            m.lat = coordinate(parts[0], 90.0);
            m.lon = coordinate(parts[1], 180.0);
        }
        if (!m.lat || !m.lon)
            m.lat = m.lon = std::nullopt;
    }
    m.magnitude = number_in(summary_value(raw.summary, QStringLiteral("Preliminary Magnitude")));
    m.place = raw.title.simplified();
    m.bulletin_url = tsunami_web_link(raw.bulletin_link);
    if (m.bulletin_url.isEmpty())
        m.bulletin_url = tsunami_web_link(raw.summary_link);
    m.cap_url = tsunami_web_link(raw.cap_link);
    return m;
}

} // namespace

std::optional<UtcMicros> _parse_bulletin_issue_time(const QString& text)
{
    static const QRegularExpression FORM(
        QStringLiteral("^(\\d{4})\\.(\\d{2})\\.(\\d{2}) (\\d{2}:\\d{2}:\\d{2})(?: UTC)?$"));
    const QRegularExpressionMatch m = FORM.match(text.simplified());
    if (!m.hasMatch())
        return std::nullopt;
    return _parse_iso_to_dt(m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') +
                            m.captured(3) + QLatin1Char('T') + m.captured(4) + QLatin1Char('Z'));
}

TsunamiAtomRead parse_tsunami_atom(const QByteArray& document)
{
    QList<RawEntry> entries;
    QString feed_title;
    QStringList stack; // local names of the open elements
    bool root_is_feed = false;
    int summary_depth = 0; // depth of the open <summary> inside an entry, 0 when none

    const bool whole = read_tsunami_xml(document, [&](const QXmlStreamReader& r) {
        const bool in_entry = stack.size() >= 2 && stack[1] == QLatin1String("entry");
        switch (r.tokenType()) {
        case QXmlStreamReader::StartElement: {
            const QString name = r.name().toString();
            if (stack.isEmpty())
                root_is_feed = name == QLatin1String("feed");
            stack.append(name);
            if (stack.size() == 2 && name == QLatin1String("entry")) {
                entries.append(RawEntry{});
                return;
            }
            if (!in_entry)
                return;
            RawEntry& e = entries.last();
            if (summary_depth > 0) {
                if (name == QLatin1String("br"))
                    e.summary.append(QLatin1Char('\n'));
                else if (name == QLatin1String("a") && e.summary_link.isEmpty())
                    e.summary_link = r.attributes().value(QStringLiteral("href")).toString();
            } else if (stack.size() == 3 && name == QLatin1String("summary")) {
                summary_depth = 3;
            } else if (stack.size() == 3 && name == QLatin1String("link")) {
                const QXmlStreamAttributes a = r.attributes();
                const QString href = a.value(QStringLiteral("href")).toString();
                const QString rel = a.value(QStringLiteral("rel")).toString();
                if (a.value(QStringLiteral("type")) == QLatin1String("application/cap+xml"))
                    e.cap_link = href;
                else if (rel == QLatin1String("alternate"))
                    e.bulletin_link = href;
                else
                    e.other_link = href;
            }
            return;
        }
        case QXmlStreamReader::EndElement:
            if (stack.size() == summary_depth)
                summary_depth = 0;
            stack.removeLast();
            return;
        case QXmlStreamReader::Characters: {
            if (stack.size() == 2 && stack[0] == QLatin1String("feed") &&
                stack[1] == QLatin1String("title")) {
                feed_title.append(r.text());
                return;
            }
            if (!in_entry)
                return;
            RawEntry& e = entries.last();
            if (summary_depth > 0) {
                e.summary.append(r.text());
                return;
            }
            if (stack.size() != 3)
                return;
            const QString& name = stack[2];
            if (name == QLatin1String("title"))
                e.title.append(r.text());
            else if (name == QLatin1String("updated"))
                e.updated.append(r.text());
            else if (name == QLatin1String("lat"))
                e.lat.append(r.text());
            else if (name == QLatin1String("long"))
                e.lon.append(r.text());
            return;
        }
        default:
            return;
        }
    });

    TsunamiAtomRead read;
    if (!whole || !root_is_feed)
        return read;
    read.ok = true;
    for (const RawEntry& raw : entries) {
        if (std::optional<TsunamiMessage> m = message_of(raw, feed_title))
            read.messages.append(*m);
        else
            ++read.skipped;
    }
    return read;
}

} // namespace varnholt
