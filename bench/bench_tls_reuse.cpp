// TLS handshakes and bytes on the wire per poll at the default interval, one hour of polls
// compressed into a few seconds (each poll from a fresh worker thread, as the poller asks). Three
// loopback TLS servers stand in for the agencies, each behind a plain TCP relay that counts every
// byte both ways (handshakes, headers and bodies, encrypted). The certificate is made with openssl
// and trusted through the client's default CA configuration, for the bench only.
//
//   bench_tls_reuse [POLLS] [GAP_MS]   POLLS defaults to one hour's worth; GAP_MS (default 20) is
//                                      the pause between polls, the real interval when given in full.
#include "catalogue/agency.h"
#include "catalogue/service_hosts.h"
#include "fake_http_client.h"
#include "platform/qt_http_client.h"
#include "sources/all_agencies.h"
#include "tls_loopback_server.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>

using namespace varnholt;

namespace {

struct Counts
{
    std::atomic<int> connections{0};
    // The server's handshake count when the run started.
    int handshakes_at_start = 0;
    std::atomic<qint64> bytes{0};
};

// Forwards each connection to the server's port and counts what passes.
class Relay : public QTcpServer
{
public:
    Relay(quint16 target, Counts& counts) : _target(target), _counts(counts)
    {
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* in = nextPendingConnection())
                pair(in);
        });
    }

private:
    void pair(QTcpSocket* in)
    {
        ++_counts.connections;
        auto* out = new QTcpSocket(in);
        const auto pass = [this](QTcpSocket* from, QTcpSocket* to) {
            const QByteArray data = from->readAll();
            _counts.bytes += data.size();
            to->write(data);
        };
        QObject::connect(in, &QTcpSocket::readyRead, in, [=] { pass(in, out); });
        QObject::connect(out, &QTcpSocket::readyRead, in, [=] { pass(out, in); });
        QObject::connect(out, &QTcpSocket::connected, in, [=] { pass(in, out); });
        QObject::connect(in, &QTcpSocket::disconnected, in, [=] {
            out->disconnectFromHost();
            in->deleteLater();
        });
        QObject::connect(out, &QTcpSocket::disconnected, in, [=] { in->disconnectFromHost(); });
        out->connectToHost(QHostAddress::LocalHost, _target);
    }

    quint16 _target;
    Counts& _counts;
};

// Sends each agency's request to its relay, path and query kept.
class LocalAgencies : public HttpClient
{
public:
    LocalAgencies(HttpClient* real, QHash<QString, quint16> ports) : _real(real), _ports(std::move(ports))
    {
    }
    void set_real(HttpClient* real)
    {
        _real = real;
    }
    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop) override
    {
        return get_with_headers(url, timeout_ms, {}, stop);
    }
    HttpResponse get_with_headers(const QByteArray& url, int timeout_ms, const HttpHeaders& headers,
                                  const StopCheck& stop) override
    {
        const QUrl parsed = QUrl::fromEncoded(url);
        const QByteArray local = "https://127.0.0.1:" + QByteArray::number(_ports.value(parsed.host())) +
                                 url.mid(url.indexOf('/', 8));
        return _real->get_with_headers(local, timeout_ms, headers, stop);
    }

private:
    HttpClient* _real;
    QHash<QString, quint16> _ports;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int polls = argc > 1 ? std::atoi(argv[1]) : 3600 / POLL_DEFAULT_SEC;
    const int gap_ms = argc > 2 ? std::atoi(argv[2]) : 20;

    const test::LoopbackCertificate cert;
    if (!cert.ok()) {
        std::fprintf(stderr, "openssl could not make a certificate\n");
        return 1;
    }

    struct Agency
    {
        QString host;
        QString fixture;
        Counts counts;
        std::unique_ptr<test::TlsLoopbackServer> server;
        Relay* relay = nullptr;
    };
    Agency agencies[] = {
        {USGS_HOST, "usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson", {}, {}, nullptr},
        {SEISMIC_PORTAL_HOST, "emsc_fdsnws_json_albania_greece_2026-10-14_protestat.json", {}, {}, nullptr},
        {GEONET_API_HOST, "geonet_quake_mmi4_2019_aio-geonetnz-quakes.json", {}, {}, nullptr},
    };
    QThread server_thread;
    server_thread.start();
    QHash<QString, quint16> ports;
    for (Agency& a : agencies) {
        const QByteArray body = test::read_test_data(a.fixture);
        a.server = std::make_unique<test::TlsLoopbackServer>(cert, [body](const QByteArray&) {
            return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
        });
        a.relay = new Relay(a.server->port(), a.counts);
        a.relay->listen(QHostAddress::LocalHost);
        ports.insert(a.host, a.relay->serverPort());
        a.relay->moveToThread(&server_thread);
    }

    std::printf("%d polls (one hour at the default %d s interval), %d ms apart; three agencies over TLS\n",
                polls, POLL_DEFAULT_SEC, gap_ms);
    for (const bool reuse : {false, true}) {
        for (Agency& a : agencies) {
            a.counts.connections = 0;
            a.counts.handshakes_at_start = a.server->handshakes();
            a.counts.bytes = 0;
        }
        // Without reuse, each poll gets a client of its own and so a new connection per agency.
        std::unique_ptr<QtHttpClient> client = std::make_unique<QtHttpClient>();
        LocalAgencies http(client.get(), ports);
        int failed = 0;
        for (int i = 0; i < polls; ++i) {
            if (!reuse && i > 0) {
                client = std::make_unique<QtHttpClient>();
                http.set_real(client.get());
            }
            AgencyAnswers answers;
            std::unique_ptr<QThread> poll(
                QThread::create([&] { answers = fetch_agencies(http, 4.5, {}, std::nullopt, nullptr); }));
            poll->start();
            poll->wait();
            failed += !answers.usgs_outcome.ok + !answers.emsc_outcome.ok + !answers.geonet_outcome.ok;
            QThread::msleep(static_cast<unsigned long>(gap_ms));
        }
        int connections = 0;
        int handshakes = 0;
        qint64 bytes = 0;
        for (const Agency& a : agencies) {
            connections += a.counts.connections;
            handshakes += a.server->handshakes() - a.counts.handshakes_at_start;
            bytes += a.counts.bytes;
        }
        const double hours = double(polls) * POLL_DEFAULT_SEC / 3600;
        std::printf("%-26s %4d connections, %4d handshakes (%.0f per hour), %7.0f bytes per poll, %d failed "
                    "requests\n",
                    reuse ? "one client for all polls:" : "a client per poll:", connections, handshakes,
                    handshakes / hours, double(bytes) / polls, failed);
    }
    for (Agency& a : agencies) {
        QMetaObject::invokeMethod(
            a.relay, [&a] { delete a.relay; }, Qt::BlockingQueuedConnection);
    }
    server_thread.quit();
    server_thread.wait();
    return 0;
}
