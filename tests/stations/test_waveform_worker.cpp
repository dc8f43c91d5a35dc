/*
 * Tests the waveform lookup in two ways: called directly on the test's own thread, and run by a
 * WaveformWorker that reports through signals. A FakeHttpClient takes the place of the IRIS
 * services; serve() loads it with a station list and one canned plot answer per station, so a
 * short list of answer names describes a whole search. The resulting message, plot URL and request
 * count then show how far the search went and why it ended. The worker tests go through Owner,
 * which receives results in the test's thread, so the event loop has to turn before those results
 * can be checked.
 */
#include "catalogue/event_helpers.h"
#include "fake_http_client.h"
#include "stations/waveform_lookup.h"
#include "stations/waveform_worker.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QtTest>
#include <atomic>
#include <stdexcept>

using namespace varnholt;
using varnholt::test::FakeHttpClient;

namespace {

// Ends the message of a lookup that gave up or was stopped without a picture. Messages are
// compared to the letter, so new wording in the lookup has to be repeated here and in the "five
// tried" row, which spells it out.
const QString TAIL = QStringLiteral(
    ". Data may still be propagating - use Open Waveform URL / event page, or retry in a few minutes.");

// The buffer writes straight into `bytes`, so the array is declared first and outlives it.
QByteArray encode_png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save() needs a device that is already open for writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A decodable PNG, padded after its end to exactly `size` bytes.
QByteArray png_of_size(qsizetype size)
{
    // One flat colour compresses to far less than 2000 bytes, the smallest size asked for below,
    // so there is always room left to pad.
    QImage image(90, 28, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes = encode_png(image);
    bytes.append(size - bytes.size(), '\0');
    return bytes;
}

// The first part of a PNG that is too large to compress away.
QByteArray truncated_png()
{
    // Noise hardly compresses: 200 x 200 pixels hold about 120,000 bytes of colour, so the first
    // 6000 bytes are a small part of the file.
    QImage image(200, 200, QImage::Format_RGB32);
    // The fixed seed gives the same picture on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate());
    }
    // 6000 bytes is well over the 2000 that the size check wants, so this answer can fail in
    // decoding but not on its size.
    return encode_png(image).left(6000);
}

// The location field between the two bars is left empty, which the lookup shows as "--". Distances
// in the expected messages follow from the latitude: S3 is at 3 * 111.2 = 333.6 km, shown as 334.
QByteArray station_line(int i)
{
    // Station i sits i degrees north of the epicentre at (0, 0): i * 111.2 km.
    return "IU|S" + QByteArray::number(i) + "||BHZ|" + QByteArray::number(i) +
           ".0|0.0|0|0|0|-90|STS-1|1|1|M/S|20\n";
}

// The closing "&" ends the station code, so that the prefix for S1 would not also match S10.
QByteArray plot_prefix(const QByteArray& sta)
{
    return "https://service.iris.edu/irisws/timeseries/1/query?net=IU&sta=" + sta + "&";
}

// Turns the answer names used in the test rows into responses. The bodies are built so that one
// property at a time decides the outcome: size, content type, decoding, status or text.
FakeHttpClient::Answer plot_answer(const QString& kind)
{
    if (kind == u"png")
        return FakeHttpClient::ok(png_of_size(3000), "image/png");
    if (kind == u"png2000")
        return FakeHttpClient::ok(png_of_size(2000), "image/png");
    if (kind == u"png2001")
        return FakeHttpClient::ok(png_of_size(2001), "image/png");
    // Replaces the headers altogether, so the picture is recognised only if both the header name
    // and its value are compared without regard to case.
    if (kind == u"capitals") {
        FakeHttpClient::Answer a = FakeHttpClient::ok(png_of_size(3000));
        a.headers = {{"content-TYPE", "IMAGE/PNG"}};
        return a;
    }
    // Right type and large enough, so decoding is the step that fails.
    if (kind == u"undecodable")
        return FakeHttpClient::ok(QByteArray(3000, 'x'), "image/png");
    if (kind == u"truncated")
        return FakeHttpClient::ok(truncated_png(), "image/png");
    // More than 3000 bytes long, so it is turned down for its type and not for being small.
    if (kind == u"html")
        return FakeHttpClient::ok("<html><body>" + QByteArray(3000, ' ') + "</body></html>", "text/html");
    if (kind == u"text")
        return FakeHttpClient::ok(QByteArray(3000, 'z'), "text/plain; charset=utf-8");
    if (kind == u"nodata")
        return FakeHttpClient::status(404, "Error 404: Not Found\n\nNo data found for the request\n");
    // "No data found" has 13 characters, so 167 dots before it make it end exactly at character
    // 180.
    if (kind == u"nodata at 180")
        return FakeHttpClient::status(404, QByteArray(167, '.') + "No data found");
    // One dot more, and the text ends at character 181.
    if (kind == u"nodata past 180")
        return FakeHttpClient::status(404, QByteArray(168, '.') + "No data found");
    // A line feed stands where the phrase normally has its second space.
    if (kind == u"nodata across line feed")
        return FakeHttpClient::status(204, "No data\nfound");
    if (kind == u"500")
        return FakeHttpClient::status(500);
    if (kind == u"hang")
        return FakeHttpClient::hanging();
    // Any other name ends here, "refused" as well as the "x" that
    // no_data_found_counts_characters() uses as a filler.
    return FakeHttpClient::failure(QStringLiteral("Connection refused"));
}

// Candidates S1..Sn near (0, 0), answering their plot requests as `plots` says.
void serve(FakeHttpClient& http, const QStringList& plots)
{
    QByteArray stations = "#Network|Station|Location|Channel|Latitude|Longitude|Elevation|Depth\n";
    // Station numbers start at 1 because a station number is also its latitude, while the list
    // counts from 0. Ascending numbers mean ascending distance, the order in which the expected
    // messages name them.
    for (int i = 1; i <= plots.size(); ++i) {
        stations += station_line(i);
        http.set_prefix_answer(plot_prefix("S" + QByteArray::number(i)), plot_answer(plots[i - 1]));
    }
    http.set_prefix_answer("https://service.iris.edu/fdsnws/station/",
                           FakeHttpClient::ok(stations, "text/plain"));
}

// Magnitude 6.0 falls in the 600 second class, which is why expected_plot_url() has 600 as its
// default. The time carries a fraction of a second that must not show up in a plot URL.
QuakeEvent quake(double mag = 6.0)
{
    QuakeEvent event;
    event.id = QStringLiteral("usgs:test");
    event.mag = mag;
    event.lat = FeedNumber{0.0, false};
    event.lon = FeedNumber{0.0, false};
    event.time_dt = _parse_iso_to_dt(QStringLiteral("2024-05-01T12:00:00.750Z"));
    return event;
}

// Built by the same function as the lookup's own URL; plot_url_text() is what pins that function
// to literal text. The result is dereferenced unchecked, which holds as long as quake() has a
// time.
QString expected_plot_url(const QString& sta, int duration = 600)
{
    return *build_waveform_plot_url(QStringLiteral("IU"), sta, QStringLiteral("--"), QStringLiteral("BHZ"),
                                    quake().time_dt, duration);
}

// Station searches go to another address, so they are not counted.
qsizetype plot_requests(const FakeHttpClient& http)
{
    const QList<QByteArray> urls = http.requested_urls();
    return std::count_if(urls.cbegin(), urls.cend(),
                         [](const QByteArray& u) { return u.contains("/timeseries/"); });
}

// Sets its flag once the general station query has been answered: a stop that arrives between the
// station search and the first channel.
class StopAfterSearch : public FakeHttpClient
{
public:
    std::atomic<bool> searched{false};

    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop) override
    {
        // The flag is raised after the base class has answered, so the search itself still gets
        // its stations and the stop is first seen after it.
        HttpResponse response = FakeHttpClient::get(url, timeout_ms, stop);
        if (url.contains("maxradius=18.0&channel"))
            searched = true;
        return response;
    }
};

// Throws where a plot is asked for.
class ThrowingOnPlots : public FakeHttpClient
{
public:
    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop) override
    {
        if (url.contains("/timeseries/"))
            throw std::runtime_error("out of sockets");
        return FakeHttpClient::get(url, timeout_ms, stop);
    }
};

// A window's side of a lookup: starts the worker and keeps what reaches it.
struct Owner : QObject
{
    QList<WaveformResult> results;
    QPointer<WaveformWorker> worker;

    void start(const QuakeEvent& event, HttpClient& http)
    {
        // The worker gets no parent, so destroying the Owner does not destroy a worker that is
        // still running.
        worker = new WaveformWorker(event, http);
        // Connected before start(), so that even an immediate result is not missed. Naming `this`
        // as context makes the lambda run in the Owner's thread and ends the connection when the
        // Owner is destroyed.
        connect(worker, &WaveformWorker::finished, this,
                [this](const WaveformResult& r) { results.append(r); });
        // The worker is its own context here, so it is deleted even when its Owner is gone. The
        // deletion waits for the event loop, and `worker` then turns null by itself.
        connect(worker, &PoolWorker::ended, worker, &QObject::deleteLater);
        worker->start();
    }
    // Uses `worker` unchecked, so it may be called only while the worker still exists.
    void abandon()
    {
        worker->requestInterruption();
        disconnect(worker, &WaveformWorker::finished, this, nullptr);
    }
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data is called first and fills the
// rows for the slot of the same name.
class TestWaveformWorker : public QObject
{
    Q_OBJECT

private slots:
    void plot_url_text_data()
    {
        QTest::addColumn<QString>("loc");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("expected");
        // The fraction is cut, not rounded: 12:00:00.750 counts as 12:00:00. The window opens 60 s
        // earlier, at 11:59:00, and closes 600 s later, at 12:10:00.
        QTest::newRow("fraction dropped, empty location")
            << ""
            << "2024-05-01T12:00:00.750Z" << 600
            << "https://service.iris.edu/irisws/timeseries/1/"
               "query?net=IU&sta=ANMO&loc=--&cha=BHZ&starttime=2024-05-"
               "01T11%3A59%3A00&endtime=2024-05-01T12%3A10%3A00&output=plot&width=900&height=280";
        // 00:00:30 less 60 s is 23:59:30 on the last day of the year before, so the date has to be
        // carried along with the time.
        QTest::newRow("location kept, back over midnight")
            << "00"
            << "2024-01-01T00:00:30.999999Z" << 900
            << "https://service.iris.edu/irisws/timeseries/1/"
               "query?net=IU&sta=ANMO&loc=00&cha=BHZ&starttime=2023-12-"
               "31T23%3A59%3A30&endtime=2024-01-01T00%3A15%3A30&output=plot&width=900&height=280";
    }
    void plot_url_text()
    {
        QFETCH(QString, loc);
        QFETCH(QString, origin);
        QFETCH(int, duration);
        QFETCH(QString, expected);
        QCOMPARE(build_waveform_plot_url(QStringLiteral("IU"), QStringLiteral("ANMO"), loc,
                                         QStringLiteral("BHZ"), _parse_iso_to_dt(origin), duration),
                 std::optional<QString>(expected));
        // Without an origin time there is no window to ask for, and so no URL.
        QCOMPARE(build_waveform_plot_url(QStringLiteral("IU"), QStringLiteral("ANMO"), loc,
                                         QStringLiteral("BHZ"), std::nullopt, duration),
                 std::nullopt);
    }

    void duration_data()
    {
        // The steps lie at 5.5 and 6.5, and both values already belong to the longer class.
        // Magnitude 0.0, used for unknown, gets the shortest.
        QTest::addColumn<double>("mag");
        QTest::addColumn<int>("seconds");
        QTest::newRow("unknown") << 0.0 << 360;
        QTest::newRow("4.0") << 4.0 << 360;
        QTest::newRow("5.4") << 5.4 << 360;
        QTest::newRow("5.5") << 5.5 << 600;
        QTest::newRow("6.4") << 6.4 << 600;
        QTest::newRow("6.5") << 6.5 << 900;
        QTest::newRow("9.1") << 9.1 << 900;
    }
    void duration()
    {
        QFETCH(double, mag);
        QFETCH(int, seconds);
        QCOMPARE(_plot_duration_sec(mag), seconds);
        FakeHttpClient http;
        serve(http, {QStringLiteral("png")});
        // Also checks that the lookup passes the event's own magnitude on, not just that the
        // function is right.
        QCOMPARE(lookup_waveform(http, quake(mag)).plot_url,
                 std::optional<QString>(expected_plot_url("S1", seconds)));
    }

    void missing_data_data()
    {
        QTest::addColumn<int>("missing");
        QTest::newRow("latitude") << 0;
        QTest::newRow("longitude") << 1;
        QTest::newRow("time") << 2;
    }
    void missing_data()
    {
        QFETCH(int, missing);
        QuakeEvent event = quake();
        if (missing == 0)
            event.lat.reset();
        else if (missing == 1)
            event.lon.reset();
        else
            event.time_dt.reset();
        FakeHttpClient http;
        serve(http, {QStringLiteral("png")});
        const WaveformResult result = lookup_waveform(http, event);
        QCOMPARE(result.message, QStringLiteral("Missing coordinates or time"));
        QVERIFY(!result.ok);
        QVERIFY(result.image.isNull());
        QCOMPARE(result.plot_url, std::nullopt);
        // The check comes before any network traffic, although stations were on offer.
        QVERIFY(http.requested_urls().isEmpty());
    }

    void no_stations()
    {
        FakeHttpClient http;
        // With this answer for every URL, the search makes four requests before it gives up, none
        // of them for a plot.
        http.set_default_answer(FakeHttpClient::status(404, "nodata"));
        const WaveformResult result = lookup_waveform(http, quake());
        QCOMPARE(result.message, QStringLiteral("No nearby open stations found (IRIS)"));
        QCOMPARE(result.plot_url, std::nullopt);
        QCOMPARE(http.requested_urls().size(), 4);
        QCOMPARE(plot_requests(http), 0);
    }

    void channels_data()
    {
        QTest::addColumn<QStringList>("plots");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("last");

        // `middle` runs from the station count to the last error; the lambda adds the fixed start
        // and TAIL.
        const auto exhausted = [](const QString& middle) {
            return QStringLiteral("No waveform yet after trying ") + middle + TAIL;
        };
        QTest::newRow("plot on the third")
            << QStringList{"refused", "nodata", "png"} << true
            << QStringLiteral(u"IU.S3.--.BHZ  \u00B7  334 km from epicenter") << "S3";
        // Four names are still listed in full. With five, as in the next row, the fifth is
        // replaced by "(+1)". "Last" quotes the latest error, not the first.
        QTest::newRow("four tried")
            << QStringList{"nodata", "html", "refused", "500"} << false
            << exhausted("4 station(s) (IU.S1.BHZ, IU.S2.BHZ, IU.S3.BHZ, IU.S4.BHZ). Last: HTTP 500") << "S4";
        QTest::newRow("five tried")
            << QStringList{"500", "html", "refused", "500", "nodata"} << false
            << QStringLiteral(u"No waveform yet after trying 5 station(s) (IU.S1.BHZ, IU.S2.BHZ, "
                              u"IU.S3.BHZ, IU.S4.BHZ, \u2026 (+1)). Last: no data yet. Data may "
                              u"still be propagating - use Open Waveform URL / event page, or "
                              u"retry in a few minutes.")
            << "S5";
        // A picture that cannot be decoded records no error of its own, so the initial "no data"
        // remains. This is not the same as "no data yet", which is the service's own reply.
        QTest::newRow("undecodable first") << QStringList{"undecodable"} << false
                                           << exhausted("1 station(s) (IU.S1.BHZ). Last: no data") << "S1";
        // For the same reason the HTTP 500 of the first station is still the last error after the
        // second one failed to decode.
        QTest::newRow("undecodable keeps the last error")
            << QStringList{"500", "undecodable"} << false
            << exhausted("2 station(s) (IU.S1.BHZ, IU.S2.BHZ). Last: HTTP 500") << "S2";
        QTest::newRow("truncated png")
            << QStringList{"nodata", "truncated"} << false
            << exhausted("2 station(s) (IU.S1.BHZ, IU.S2.BHZ). Last: no data yet") << "S2";
        // A picture has to be larger than 2000 bytes. One of exactly 2000 is handled like any
        // other unusable reply and reported by its status, although that is 200.
        QTest::newRow("png of 2000 bytes") << QStringList{"png2000"} << false
                                           << exhausted("1 station(s) (IU.S1.BHZ). Last: HTTP 200") << "S1";
        QTest::newRow("png of 2001 bytes")
            << QStringList{"png2001"} << true
            << QStringLiteral(u"IU.S1.--.BHZ  \u00B7  111 km from epicenter") << "S1";
        QTest::newRow("content type in capitals")
            << QStringList{"capitals"} << true
            << QStringLiteral(u"IU.S1.--.BHZ  \u00B7  111 km from epicenter") << "S1";
        QTest::newRow("html") << QStringList{"html"} << false
                              << exhausted("1 station(s) (IU.S1.BHZ). Last: HTTP 200") << "S1";
        QTest::newRow("text") << QStringList{"text"} << false
                              << exhausted("1 station(s) (IU.S1.BHZ). Last: HTTP 200") << "S1";
        QTest::newRow("no data found ends at 180")
            << QStringList{"nodata at 180"} << false
            << exhausted("1 station(s) (IU.S1.BHZ). Last: no data yet") << "S1";
        // The phrase has to end within the first 180 characters of the body; here it ends at 181,
        // so the plain status is reported.
        QTest::newRow("no data found past 180")
            << QStringList{"nodata past 180"} << false
            << exhausted("1 station(s) (IU.S1.BHZ). Last: HTTP 404") << "S1";
        QTest::newRow("no data found across a line feed")
            << QStringList{"nodata across line feed"} << false
            << exhausted("1 station(s) (IU.S1.BHZ). Last: no data yet") << "S1";
        QTest::newRow("refused") << QStringList{"refused"} << false
                                 << exhausted("1 station(s) (IU.S1.BHZ). Last: Connection refused") << "S1";
    }
    void channels()
    {
        QFETCH(QStringList, plots);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(QString, last);
        FakeHttpClient http;
        serve(http, plots);
        const WaveformResult result = lookup_waveform(http, quake());
        QCOMPARE(result.message, message);
        QCOMPARE(result.ok, ok);
        // A picture is present exactly when the lookup succeeded.
        QCOMPARE(result.image.isNull(), !ok);
        // The URL belongs to the station tried last, also after a failure, so the user can still
        // open it.
        QCOMPARE(result.plot_url, std::optional<QString>(expected_plot_url(last)));
        // Each listed station was asked once, with no retries.
        QCOMPARE(plot_requests(http), plots.size());
    }

    void no_data_found_counts_characters()
    {
        // 100 characters outside the BMP and then the text: within 180 characters, not 180 UTF-16 units.
        FakeHttpClient http;
        // The filler answers "refused", so the test would end with that error if the exact answer
        // set below were not used.
        serve(http, {QStringLiteral("x")});
        FakeHttpClient::Answer a = FakeHttpClient::status(404);
        // 100 + 67 + 13 = 180 characters. Each of the first 100 takes two UTF-16 units, so
        // counting units would give 280 and miss the text.
        a.body = QString::fromUcs4(std::u32string(100, U'\U0001F30B').c_str()).toUtf8() +
                 QByteArray(67, '.') + "No data found";
        http.set_answer(expected_plot_url("S1").toUtf8(), a);
        QCOMPARE(lookup_waveform(http, quake()).message,
                 QStringLiteral("No waveform yet after trying 1 station(s) (IU.S1.BHZ). Last: no data yet") +
                     TAIL);
    }

    void stopped_before_the_first_channel()
    {
        StopAfterSearch http;
        serve(http, {QStringLiteral("png")});
        // The third argument is the stop check; it turns true once the search is answered, before
        // a channel is tried.
        const WaveformResult result =
            lookup_waveform(http, quake(), [&http] { return http.searched.load(); });
        QCOMPARE(result.message,
                 QStringLiteral("No waveform yet after trying 0 station(s). Last: no data") + TAIL);
        QCOMPARE(result.plot_url, std::nullopt);
        QCOMPARE(plot_requests(http), 0);
    }

    void unexpected_failure()
    {
        ThrowingOnPlots http;
        serve(http, {QStringLiteral("png")});
        const WaveformResult result = lookup_waveform(http, quake());
        // The exception does not leave lookup_waveform(); its text becomes the message.
        QCOMPARE(result.message, QStringLiteral("Waveform fetch error: out of sockets"));
        QVERIFY(!result.ok);
    }

    void worker_emits_once_and_deletes_itself()
    {
        FakeHttpClient http;
        serve(http, {QStringLiteral("nodata"), QStringLiteral("png")});
        Owner owner;
        owner.start(quake(), http);
        // The worker cannot have been deleted yet, since that needs the event loop, which first
        // turns in the next line.
        QCOMPARE(owner.worker->quake_event().id, QStringLiteral("usgs:test"));
        // QTRY_VERIFY turns the event loop while it waits, which delivers the result as well as
        // the deletion.
        QTRY_VERIFY(owner.worker.isNull());
        QCOMPARE(owner.results.size(), 1);
        QVERIFY(owner.results[0].ok);
        QCOMPARE(owner.results[0].image.size(), QSize(90, 28));
        QCOMPARE(owner.results[0].message, QStringLiteral(u"IU.S2.--.BHZ  \u00B7  222 km from epicenter"));
    }

    void interruption_aborts_a_plot_request()
    {
        FakeHttpClient http;
        serve(http, {QStringLiteral("hang"), QStringLiteral("png")});
        Owner owner;
        owner.start(quake(), http);
        // Waits until the plot request is really hanging, so that the interruption hits a request
        // under way.
        QTRY_COMPARE(http.in_flight(), 1);
        QElapsedTimer clock;
        clock.start();
        owner.worker->requestInterruption();
        // The request would otherwise hang for its whole 22 s time-out.
        QVERIFY(owner.worker->wait(100));
        qInfo("interrupted worker ended after %lld ms", static_cast<long long>(clock.elapsed()));
        // wait() only joins the worker and delivers nothing; result and deletion arrive here.
        QTRY_VERIFY(owner.worker.isNull());
        // Interrupting alone still produces a result; it takes abandon() to silence it.
        QCOMPARE(owner.results.size(), 1);
        QCOMPARE(owner.results[0].message,
                 QStringLiteral("No waveform yet after trying 1 station(s) (IU.S1.BHZ). Last: aborted") +
                     TAIL);
        QCOMPARE(owner.results[0].plot_url, std::optional<QString>(expected_plot_url("S1")));
        // S2 would have had a picture, but is not asked after the interruption.
        QCOMPARE(plot_requests(http), 1);
    }

    void interruption_aborts_the_station_search()
    {
        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::hanging());
        Owner owner;
        owner.start(quake(), http);
        QTRY_COMPARE(http.in_flight(), 1);
        owner.worker->requestInterruption();
        QVERIFY(owner.worker->wait(100));
        QTRY_VERIFY(owner.worker.isNull());
        QCOMPARE(owner.results.size(), 1);
        QCOMPARE(owner.results[0].message,
                 QStringLiteral("No waveform yet after trying 0 station(s). Last: no data") + TAIL);
        QCOMPARE(owner.results[0].plot_url, std::nullopt);
        // The three further searches seen in no_stations() are not made.
        QCOMPARE(http.requested_urls().size(), 1);
    }

    void several_workers_and_abandoned_ones()
    {
        FakeHttpClient http;
        // Each epicentre has a station of its own; the plots of A and C hang.
        const QList<QByteArray> names = {"A", "B", "C", "D"};
        QList<QuakeEvent> events;
        for (int i = 0; i < names.size(); ++i) {
            QuakeEvent event = quake();
            event.id = QString::fromLatin1(names[i]);
            // Latitudes 10, 20, 30 and 40 give each event its own station query, so one shared
            // client can answer four lookups differently.
            event.lat = FeedNumber{10.0 * (i + 1), true};
            events.append(event);
            http.set_prefix_answer(
                "https://service.iris.edu/fdsnws/station/1/query?latitude=" +
                    QByteArray::number(10 * (i + 1)) + "&",
                FakeHttpClient::ok("IU|" + names[i] + "||BHZ|0.0|0.0|0|0\n", "text/plain"));
            const bool hangs = i % 2 == 0;
            http.set_prefix_answer(plot_prefix(names[i]),
                                   hangs ? FakeHttpClient::hanging()
                                         : FakeHttpClient::ok(png_of_size(2500), "image/png"));
        }
        QList<Owner*> owners;
        // Kept apart from the owners, because one owner is destroyed before its worker has ended.
        QList<QPointer<WaveformWorker>> workers;
        for (const QuakeEvent& event : events) {
            owners.append(new Owner);
            owners.back()->start(event, http);
            workers.append(owners.back()->worker);
        }
        // B and D are answered at once, so the two requests that stay open are the plots of A and
        // C.
        QTRY_COMPARE(http.in_flight(), 2);
        // A is abandoned by its window, C's window is destroyed outright.
        owners[0]->abandon();
        owners[2]->worker->requestInterruption();
        delete owners[2];
        // Waits for all four workers, the abandoned ones included, because they use `http`, which
        // lives only as long as this test.
        for (const auto& worker : workers)
            QTRY_VERIFY(worker.isNull());

        QVERIFY(owners[0]->results.isEmpty());
        // B and D finish undisturbed by the two interruptions, each with its own station, as in
        // "IU.B".
        for (const int i : {1, 3}) {
            QCOMPARE(owners[i]->results.size(), 1);
            QCOMPARE(owners[i]->results[0].message.left(4),
                     QStringLiteral("IU.") + QString::fromLatin1(names[i]));
        }
        delete owners[0];
        delete owners[1];
        delete owners[3];
    }
};

// QImage encodes and decodes without a GUI, so a core application is enough; it supplies the event
// loop that the worker tests need.
QTEST_GUILESS_MAIN(TestWaveformWorker)
#include "test_waveform_worker.moc"
