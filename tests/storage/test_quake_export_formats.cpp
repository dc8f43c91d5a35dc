#include "storage/csv_table.h"
#include "storage/logged_quake.h"
#include "storage/quake_export_formats.h"
#include "storage/quake_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace varnholt {

namespace {

LoggedQuake quake(const QString& id, std::optional<qint64> time_s, std::optional<double> mag,
                  const QString& mag_type, const QString& place, std::optional<double> lat,
                  std::optional<double> lon, std::optional<double> depth_km)
{
    LoggedQuake q;
    q.event_id = id;
    q.time_s = time_s;
    q.mag = mag;
    q.mag_type = mag_type;
    q.place = place;
    q.lat = lat;
    q.lon = lon;
    q.depth_km = depth_km;
    q.url = QStringLiteral("https://example.org/event?id=1&x=<2>");
    q.source = QStringLiteral("GeoNet+USGS");
    return q;
}

constexpr qint64 T0 = 1714564800; // 2024-05-01 12:00:00 UTC

// Awkward places and identifiers, values missing here and there, an identifier logged twice.
const std::vector<LoggedQuake> QUAKES = {
    quake("usgs:us7000m", T0, 6.1, "mww", "Kermadec Islands, New Zealand", -29.5, -177.25, 33.3),
    quake("emsc:20240501_0000123", T0 + 61, 5.4, "", "The \"Big\" One <&> 'x'", 41.0, 19.5, std::nullopt),
    quake("geonet:2024p123456", T0 + 3600, 7.0, "", "Zürich – Ōtautahi 🌋", -43.53, 172.63, 0.0),
    quake("emsc:odd id/1", T0 + 7200, 5.0, "", "North | South|Pipe", 10.0, -10.0, 5.0),
    quake("usgs:nowhere", std::nullopt, 5.5, "", "Line one\nline two", std::nullopt, std::nullopt, 12.0),
    quake("usgs:lines", T0 + 8000, 5.1, "", "Line one\r\nline two\ttab", 2.0, 3.0, 4.0),
    quake("usgs:nomag", T0 + 9000, std::nullopt, "", "No magnitude", 1.0, 2.0, 3.0),
    quake("usgs:us7000m", T0 + 9999, 6.1, "mww", "Kermadec Islands, New Zealand", -29.5, -177.25, 33.3),
};

struct XmlEvent
{
    QString public_id;
    QString place;
    QString time, lat, lon, depth;
    QString mag, mag_type;
    QStringList references;
};

QList<XmlEvent> read_quakeml(const QByteArray& bytes, QString& root_namespace)
{
    QList<XmlEvent> events;
    QXmlStreamReader xml(bytes);
    QStringList path;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path.append(xml.name().toString());
            if (path.size() == 1)
                root_namespace = xml.namespaceUri().toString();
            if (xml.name() == QLatin1String("event"))
                events.append({xml.attributes().value(QLatin1String("publicID")).toString(),
                               {},
                               {},
                               {},
                               {},
                               {},
                               {},
                               {},
                               {}});
            else if (!events.isEmpty() && xml.attributes().hasAttribute(QLatin1String("publicID")))
                events.last().references.append(xml.attributes().value(QLatin1String("publicID")).toString());
        } else if (xml.isCharacters() && !xml.isWhitespace() && !events.isEmpty()) {
            const QString at = path.mid(path.size() - 3).join(QLatin1Char('/'));
            XmlEvent& e = events.last();
            const QString text = xml.text().toString();
            if (at.endsWith(QLatin1String("description/text")))
                e.place += text;
            else if (at == QLatin1String("origin/time/value"))
                e.time = text;
            else if (at == QLatin1String("origin/latitude/value"))
                e.lat = text;
            else if (at == QLatin1String("origin/longitude/value"))
                e.lon = text;
            else if (at == QLatin1String("origin/depth/value"))
                e.depth = text;
            else if (at == QLatin1String("magnitude/mag/value"))
                e.mag = text;
            else if (at.endsWith(QLatin1String("magnitude/type")))
                e.mag_type = text;
        } else if (xml.isEndElement()) {
            path.removeLast();
        }
    }
    if (xml.hasError())
        qWarning() << xml.errorString();
    return events;
}

} // namespace

class TestQuakeExportFormats : public QObject
{
    Q_OBJECT

private slots:
    void quakeml_reads_back_and_validates()
    {
        const QByteArray bytes = quakeml_document(QUAKES);
        QString root_namespace;
        const QList<XmlEvent> events = read_quakeml(bytes, root_namespace);
        QCOMPARE(root_namespace, QStringLiteral("http://quakeml.org/xmlns/quakeml/1.2"));
        QCOMPARE(events.size(), qsizetype(QUAKES.size()));
        QSet<QString> ids;
        for (const XmlEvent& e : events) {
            QVERIFY2(e.public_id.startsWith(QLatin1String("smi:local/varnholt/event/")),
                     qPrintable(e.public_id));
            ids.insert(e.public_id);
            for (const QString& reference : e.references)
                QVERIFY(reference.startsWith(e.public_id + QLatin1Char('/')));
        }
        QCOMPARE(ids.size(), events.size());
        QCOMPARE(events[0].public_id, QStringLiteral("smi:local/varnholt/event/usgs/us7000m"));
        QCOMPARE(events[7].public_id, QStringLiteral("smi:local/varnholt/event/usgs/us7000m/2"));
        QCOMPARE(events[3].public_id, QStringLiteral("smi:local/varnholt/event/emsc/odd*20id*2F1"));
        // Depth in metres, exactly.
        QCOMPARE(events[0].depth, QStringLiteral("33300"));
        QCOMPARE(events[0].time, QStringLiteral("2024-05-01T12:00:00Z"));
        QCOMPARE(events[0].lat, QStringLiteral("-29.5"));
        QCOMPARE(events[0].lon, QStringLiteral("-177.25"));
        QCOMPARE(events[0].mag, QStringLiteral("6.1"));
        QCOMPARE(events[0].mag_type, QStringLiteral("mww"));
        for (size_t i = 0; i < QUAKES.size(); ++i)
            QCOMPARE(events[qsizetype(i)].place,
                     QString(QUAKES[i].place).replace(QStringLiteral("\r\n"), "\n"));
        // Missing depth and type are left out; a zero depth is a value.
        QCOMPARE(events[1].depth, QString());
        QCOMPARE(events[1].mag_type, QString());
        QCOMPARE(events[1].lat, QStringLiteral("41.0"));
        QCOMPARE(events[2].depth, QStringLiteral("0"));
        // Without a time or position no origin, without a magnitude no magnitude.
        QCOMPARE(events[4].time, QString());
        QCOMPARE(events[4].mag, QStringLiteral("5.5"));
        QCOMPARE(events[6].mag, QString());
        QCOMPARE(events[6].depth, QStringLiteral("3000"));

        QTemporaryDir dir;
        const QString document = dir.filePath(QStringLiteral("history.xml"));
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        if (xmllint.isEmpty())
            QFAIL("xmllint is missing: install Debian's libxml2-utils (scripts/varnholt does)");
        for (const QByteArray& doc : {bytes, quakeml_document({})}) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(doc);
            file.close();
            QProcess check;
            check.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--relaxng"),
                                  QStringLiteral(VARNHOLT_TEST_DATA "/quakeml/QuakeML-1.2.rng"), document});
            QVERIFY(check.waitForFinished(60000));
            QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
                     check.readAllStandardError().constData());
        }
    }

    void fdsn_text_splits_on_bars()
    {
        const QStringList lines = QString::fromUtf8(fdsn_text_document(QUAKES)).split(QLatin1Char('\n'));
        // The header, the quakes but the one without time and position, the last line's end.
        QCOMPARE(lines.size(), qsizetype(QUAKES.size()) + 1);
        QCOMPARE(lines.first(),
                 QStringLiteral("#EventID | Time | Latitude | Longitude | Depth/km | Author | "
                                "Catalog | Contributor | ContributorID | MagType | Magnitude | "
                                "MagAuthor | EventLocationName"));
        QCOMPARE(lines.last(), QString());
        const QList<QStringList> expected = {
            {"usgs:us7000m", "2024-05-01T12:00:00", "-29.5", "-177.25", "33.3", "USGS", "", "USGS", "us7000m",
             "mww", "6.1", "USGS", "Kermadec Islands, New Zealand"},
            {"emsc:20240501_0000123", "2024-05-01T12:01:01", "41.0", "19.5", "", "EMSC", "", "EMSC",
             "20240501_0000123", "", "5.4", "EMSC", "The \"Big\" One <&> 'x'"},
            {"geonet:2024p123456", "2024-05-01T13:00:00", "-43.53", "172.63", "0.0", "GeoNet", "", "GeoNet",
             "2024p123456", "", "7.0", "GeoNet", "Zürich – Ōtautahi 🌋"},
            {"emsc:odd id/1", "2024-05-01T14:00:00", "10.0", "-10.0", "5.0", "EMSC", "", "EMSC", "odd id/1",
             "", "5.0", "EMSC", "North ¦ South¦Pipe"},
            {"usgs:lines", "2024-05-01T14:13:20", "2.0", "3.0", "4.0", "USGS", "", "USGS", "lines", "", "5.1",
             "USGS", "Line one  line two tab"},
            {"usgs:nomag", "2024-05-01T14:30:00", "1.0", "2.0", "3.0", "USGS", "", "USGS", "nomag", "", "",
             "", "No magnitude"},
        };
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(lines[i + 1].split(QLatin1Char('|')), expected[i]);
    }

    void geojson_reads_back()
    {
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(geojson_document(QUAKES), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(json[QLatin1String("type")].toString(), QStringLiteral("FeatureCollection"));
        const QJsonArray features = json[QLatin1String("features")].toArray();
        QCOMPARE(features.size(), qsizetype(QUAKES.size()));
        for (qsizetype i = 0; i < features.size(); ++i) {
            const LoggedQuake& q = QUAKES[size_t(i)];
            const QJsonObject feature = features[i].toObject();
            QCOMPARE(feature[QLatin1String("type")].toString(), QStringLiteral("Feature"));
            QCOMPARE(feature[QLatin1String("id")].toString(), q.event_id);
            const QJsonValue geometry = feature[QLatin1String("geometry")];
            if (q.lat) {
                QCOMPARE(geometry[QLatin1String("type")].toString(), QStringLiteral("Point"));
                // Longitude first, and no third coordinate: that would be a height.
                QCOMPARE(geometry[QLatin1String("coordinates")].toArray(), (QJsonArray{*q.lon, *q.lat}));
            } else {
                QVERIFY(geometry.isNull());
            }
            const QJsonObject properties = feature[QLatin1String("properties")].toObject();
            QCOMPARE(properties[QLatin1String("place")].toString(), q.place);
            QCOMPARE(properties[QLatin1String("url")].toString(), q.url);
            QCOMPARE(properties[QLatin1String("depth_km")].toVariant(),
                     q.depth_km ? QVariant(*q.depth_km) : QVariant::fromValue(nullptr));
            QCOMPARE(properties[QLatin1String("mag")].toVariant(),
                     q.mag ? QVariant(*q.mag) : QVariant::fromValue(nullptr));
            QCOMPARE(properties[QLatin1String("magType")].isNull(), q.mag_type.isEmpty());
        }
        QCOMPARE(features[0][QLatin1String("properties")][QLatin1String("time")].toString(),
                 QStringLiteral("2024-05-01T12:00:00Z"));
        QVERIFY(features[4][QLatin1String("properties")][QLatin1String("time")].isNull());
        QCOMPARE(QJsonDocument::fromJson(geojson_document({}))[QLatin1String("features")].toArray().size(),
                 0);
    }

    void kml_reads_back()
    {
        QXmlStreamReader xml(kml_document(QUAKES));
        QStringList names, whens, coordinates, mags;
        QString element, data;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                element = xml.name().toString();
                if (element == QLatin1String("kml"))
                    QCOMPARE(xml.namespaceUri().toString(), QStringLiteral("http://www.opengis.net/kml/2.2"));
                if (element == QLatin1String("Placemark")) {
                    for (QStringList* list : {&names, &whens, &coordinates, &mags})
                        list->append(QString());
                }
                if (element == QLatin1String("Data"))
                    data = xml.attributes().value(QLatin1String("name")).toString();
            } else if (xml.isCharacters() && !names.isEmpty()) {
                if (element == QLatin1String("name"))
                    names.last() += xml.text();
                else if (element == QLatin1String("when"))
                    whens.last() += xml.text();
                else if (element == QLatin1String("coordinates"))
                    coordinates.last() += xml.text();
                else if (element == QLatin1String("value") && data == QLatin1String("mag"))
                    mags.last() += xml.text();
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("Data"))
                    data.clear();
                element.clear();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(names,
                 (QStringList{"M 6.1 - Kermadec Islands, New Zealand", "M 5.4 - The \"Big\" One <&> 'x'",
                              "M 7.0 - Zürich – Ōtautahi 🌋", "M 5.0 - North | South|Pipe",
                              "M 5.5 - Line one\nline two", "M 5.1 - Line one\nline two\ttab", "No magnitude",
                              "M 6.1 - Kermadec Islands, New Zealand"}));
        QCOMPARE(whens, (QStringList{"2024-05-01T12:00:00Z", "2024-05-01T12:01:01Z", "2024-05-01T13:00:00Z",
                                     "2024-05-01T14:00:00Z", "", "2024-05-01T14:13:20Z",
                                     "2024-05-01T14:30:00Z", "2024-05-01T14:46:39Z"}));
        QCOMPARE(coordinates, (QStringList{"-177.25,-29.5", "19.5,41.0", "172.63,-43.53", "-10.0,10.0", "",
                                           "3.0,2.0", "2.0,1.0", "-177.25,-29.5"}));
        QCOMPARE(mags, (QStringList{"6.1", "5.4", "7.0", "5.0", "5.5", "5.1", "", "6.1"}));
    }

    void log_rows_become_quakes()
    {
        const QByteArray log =
            "logged_at_local,event_time_utc,mag,place,lat,lon,depth_km,event_id,url,note\r\n"
            "2024-05-01 12:01:00,2024-05-01 12:00:00 UTC, 6.1 ,\"A, "
            "B\",-29.5,-177.25,10,usgs:us7,https://x.org,"
            "auto_alert|GeoNet+USGS\r\n"
            "2024-05-01 12:01:00,-,,P,95.0,10.0,,emsc:1,,auto_alert|EMSC\r\n"
            "2024-05-01 12:01:00,2024-02-30 12:00:00 UTC,strong,Q,1.0\r\n";
        const QuakeLogRows rows(CsvTable::parse(log));
        QCOMPARE(rows.size(), 3);
        const LoggedQuake full = logged_quake(rows, 0);
        QCOMPARE(full.event_id, QStringLiteral("usgs:us7"));
        QCOMPARE(full.agency(), QStringLiteral("USGS"));
        QCOMPARE(full.agency_event_id(), QStringLiteral("us7"));
        QCOMPARE(full.time_s, std::optional<qint64>(T0));
        QCOMPARE(full.mag, std::optional<double>(6.1));
        QCOMPARE(full.place, QStringLiteral("A, B"));
        QCOMPARE(full.lat, std::optional<double>(-29.5));
        QCOMPARE(full.lon, std::optional<double>(-177.25));
        QCOMPARE(full.depth_km, std::optional<double>(10.0));
        QCOMPARE(full.source, QStringLiteral("GeoNet+USGS"));
        QVERIFY(full.mag_type.isEmpty());
        // No time, no magnitude, a latitude off the globe: no position at all.
        const LoggedQuake sparse = logged_quake(rows, 1);
        QVERIFY(!sparse.time_s && !sparse.mag && !sparse.lat && !sparse.lon && !sparse.depth_km);
        QCOMPARE(sparse.agency(), QStringLiteral("EMSC"));
        // A date that does not exist, a magnitude that is no number, a short record.
        const LoggedQuake short_record = logged_quake(rows, 2);
        QVERIFY(!short_record.time_s && !short_record.mag && !short_record.lat);
        QVERIFY(short_record.event_id.isEmpty());
        QCOMPARE(logged_utc_seconds("2024-02-29 23:59:59 UTC"), std::optional<qint64>(1709251199));
        QCOMPARE(logged_utc_seconds("1969-12-31 23:59:59 UTC"), std::optional<qint64>(-1));
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestQuakeExportFormats)
#include "test_quake_export_formats.moc"
