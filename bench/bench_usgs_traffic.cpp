// Bytes the USGS feed costs per day at the default poll interval, without and with the validators
// of the last good answer. A loopback server stands in for USGS: it honours If-None-Match and
// If-Modified-Since, compresses with gzip when asked (as USGS does), and regenerates the feed every
// `polls_per_change` polls. Bytes are counted as the server writes them, which is what Qt receives
// on the wire before TLS (headers included, compressed).
#include "fake_http_client.h"
#include "loopback_server.h"
#include "platform/qt_http_client.h"
#include "sources/all_agencies.h"
#include "sources/answer_cache.h"
#include "sources/usgs/usgs_feed.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cstdio>

using namespace varnholt;

namespace {

QByteArray gzip(const QByteArray& data)
{
    QProcess p;
    p.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-6"), QStringLiteral("-n")});
    p.write(data);
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAllStandardOutput();
}

// The feed's server: validators per regeneration, 304 when the client's ETag is current.
class FeedServer
{
public:
    std::atomic<qint64> bytes{0};
    std::atomic<int> requests{0};
    std::atomic<int> not_modified{0};
    std::atomic<int> polls_per_change{2};

    explicit FeedServer(QByteArray feed) : _feed(std::move(feed))
    {
        _server.set_handler([this](const QByteArray& request) { return answer(request); });
    }
    QByteArray base() const
    {
        return _server.base();
    }
    void reset(int per_change)
    {
        bytes = 0;
        requests = 0;
        not_modified = 0;
        polls_per_change = per_change;
    }

private:
    test::LoopbackServer::Reply answer(const QByteArray& request)
    {
        const int n = requests++;
        const int version = n / polls_per_change;
        const QByteArray etag = "\"feed-" + QByteArray::number(version) + "\"";
        const QByteArray modified =
            "Tue, 15 Dec 2026 08:" + QByteArray::number(10 + version % 50) + ":00 GMT";
        QByteArray if_none_match;
        bool gzip_ok = false;
        for (const QByteArray& line : request.split('\n')) {
            const QByteArray lower = line.toLower();
            if (lower.startsWith("if-none-match:"))
                if_none_match = line.mid(14).trimmed();
            if (lower.startsWith("accept-encoding:") && lower.contains("gzip"))
                gzip_ok = true;
        }
        QByteArray reply;
        const QByteArray common = "Date: Tue, 15 Dec 2026 09:00:00 GMT\r\nETag: " + etag +
                                  "\r\nLast-Modified: " + modified +
                                  "\r\nCache-Control: max-age=60, public\r\nConnection: keep-alive\r\n";
        if (if_none_match == etag) {
            ++not_modified;
            reply = "HTTP/1.1 304 Not Modified\r\n" + common + "\r\n";
        } else {
            // The feed's "generated" time changes with every regeneration.
            QByteArray body = _feed;
            body.replace("\"generated\":1707223147000",
                         "\"generated\":" + QByteArray::number(1707223147000 + 60000LL * version));
            if (gzip_ok)
                body = gzip(body);
            reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + common +
                    (gzip_ok ? QByteArray("Content-Encoding: gzip\r\n") : QByteArray()) +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        }
        bytes += reply.size();
        // Kept open, as USGS keeps its connections alive.
        return {reply, 0, 0, false};
    }

    const QByteArray _feed;
    test::LoopbackServer _server;
};

// Sends the USGS request to the loopback server; the other agencies fail at once.
class LocalUsgs : public HttpClient
{
public:
    LocalUsgs(HttpClient& real, QByteArray base) : _real(real), _base(std::move(base))
    {
    }
    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop) override
    {
        return get_with_headers(url, timeout_ms, {}, stop);
    }
    HttpResponse get_with_headers(const QByteArray& url, int timeout_ms, const HttpHeaders& headers,
                                  const StopCheck& stop) override
    {
        if (!url.startsWith(USGS_FEED_45_DAY))
            return HttpResponse{false, 0, {}, {}, QStringLiteral("not asked in this bench")};
        const QByteArray local = _base + url.mid(url.indexOf('/', 8));
        return headers.isEmpty() ? _real.get(local, timeout_ms, stop)
                                 : _real.get_with_headers(local, timeout_ms, headers, stop);
    }

private:
    HttpClient& _real;
    QByteArray _base;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray feed = test::read_test_data("usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson");
    FeedServer server(feed);
    QtHttpClient qt_http;
    LocalUsgs http(qt_http, server.base());

    constexpr int POLLS = 120; // one hour at the default 30 s
    constexpr int POLLS_PER_DAY = 24 * 3600 / POLL_DEFAULT_SEC;
    std::printf("USGS feed traffic at the default %d s interval (%d polls/day); feed fixture %lld bytes, "
                "gzip %lld bytes\n",
                POLL_DEFAULT_SEC, POLLS_PER_DAY, static_cast<long long>(feed.size()),
                static_cast<long long>(gzip(feed).size()));
    for (const int per_change : {2, 10}) {
        for (const bool validators : {false, true}) {
            server.reset(per_change);
            AnswerCache cache;
            int listed = 0;
            QThread* worker = QThread::create([&] {
                for (int i = 0; i < POLLS; ++i)
                    listed = int(fetch_agencies(http, 4.5, {}, std::nullopt, validators ? &cache : nullptr)
                                     .usgs.size());
            });
            worker->start();
            while (!worker->wait(10))
                QCoreApplication::processEvents();
            delete worker;
            const double per_day = double(server.bytes) / POLLS * POLLS_PER_DAY;
            std::printf(
                "feed changes every %3d s, %-16s %7.0f bytes/poll  %6.2f MB/day  (%d of %d polls 304, "
                "%d events listed)\n",
                per_change * POLL_DEFAULT_SEC,
                validators ? "with validators:" : "without:", double(server.bytes) / POLLS, per_day / 1e6,
                int(server.not_modified), POLLS, listed);
        }
    }
    return 0;
}
