#include "loopback_server.h"
#include "platform/qt_http_client.h"

#include <QTcpServer>
#include <QtTest>
#include <atomic>
#include <future>

using namespace varnholt;

Q_DECLARE_METATYPE(varnholt::test::LoopbackServer::Reply)

namespace {

using test::LoopbackServer;

// The replies the plain cases need: a small image, a redirect, a refusal and a server that never
// answers.
void route_plain_replies(LoopbackServer& server)
{
    server.set_default(
        {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nX-Mixed-Case: yes\r\nContent-Length: 5\r\n"
         "Connection: close\r\n\r\nhello"});
    server.route("/redirect", {"HTTP/1.1 302 Found\r\nLocation: " + server.base() +
                               "/redirected\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
    server.route("/missing", LoopbackServer::answer(404, "text/plain", "nodata"));
    server.route("/slow", LoopbackServer::silent());
}

// The client is for worker threads: run it on one, as the program does (a fresh one each time, as
// each poll has).
HttpResponse get_on_worker(QtHttpClient& client, const QByteArray& url, int timeout_ms,
                           const StopCheck& stop = {})
{
    auto future = std::async(std::launch::async, [&] { return client.get(url, timeout_ms, stop); });
    return future.get();
}

HttpResponse get_on_worker(const QByteArray& url, int timeout_ms, const StopCheck& stop = {})
{
    QtHttpClient client;
    return get_on_worker(client, url, timeout_ms, stop);
}

LoopbackServer::Reply kept_alive(const QByteArray& body)
{
    return {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body,
            0, 0, false};
}

} // namespace

class TestQtHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void answer_with_headers_and_exact_query()
    {
        LoopbackServer server;
        route_plain_replies(server);
        const QByteArray query = "/q?starttime=2024-05-01T10%3A20%3A30&channel=%2AHZ&network=AU%2CCN&x=a+b";
        const HttpResponse r = get_on_worker(server.base() + query, 5000);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("hello"));
        QCOMPARE(r.header("content-type"), QByteArray("image/png"));
        QCOMPARE(r.header("X-MIXED-CASE"), QByteArray("yes"));
        QCOMPARE(server.last_request_line(), "GET " + query + " HTTP/1.1");
    }

    void error_status_is_an_answer()
    {
        LoopbackServer server;
        route_plain_replies(server);
        const HttpResponse r = get_on_worker(server.base() + "/missing", 5000);
        QVERIFY(r.ok);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.text(), QStringLiteral("nodata"));
    }

    void redirect_is_followed()
    {
        LoopbackServer server;
        route_plain_replies(server);
        const HttpResponse r = get_on_worker(server.base() + "/redirect", 5000);
        QVERIFY(r.ok);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("hello"));
    }

    void silent_server_times_out()
    {
        LoopbackServer server;
        route_plain_replies(server);
        QElapsedTimer timer;
        timer.start();
        const HttpResponse r = get_on_worker(server.base() + "/slow", 300);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(timer.elapsed() < 3000);
    }

    void stop_check_aborts_at_once()
    {
        LoopbackServer server;
        route_plain_replies(server);
        std::atomic<bool> stop{false};
        QElapsedTimer timer;
        timer.start();
        std::thread stopper([&] {
            QThread::msleep(100);
            stop = true;
        });
        const HttpResponse r = get_on_worker(server.base() + "/slow", 20000, [&] { return stop.load(); });
        stopper.join();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("aborted"));
        QVERIFY(timer.elapsed() < 2000);
    }

    // Whatever arrived before the transfer broke, it is no answer, and nothing is read from a reply
    // that is already closed.
    void broken_transfer_is_no_answer_data()
    {
        QTest::addColumn<LoopbackServer::Reply>("reply");
        QTest::newRow("closed after 111 of 100000 bytes") << LoopbackServer::cut(100000, 111);
        QTest::newRow("404 closed before its body") << LoopbackServer::Reply{
            "HTTP/1.1 404 Not Found\r\nContent-Length: 1000\r\n\r\nNo data", 0, 0, true};
        QTest::newRow("silent after the headers")
            << LoopbackServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 0, 0, false};
        QTest::newRow("silent after a few bytes")
            << LoopbackServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", 0, 0, false};
    }
    void broken_transfer_is_no_answer()
    {
        QFETCH(LoopbackServer::Reply, reply);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("device not open")));
        LoopbackServer server;
        server.route("/broken", reply);
        const HttpResponse r = get_on_worker(server.base() + "/broken", 500);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.body.isEmpty());
    }

    // A service that drips keeps Qt's transfer time-out from ever firing; the request still ends
    // once its time-out has passed since it started.
    void dripping_answer_ends_at_the_time_out()
    {
        LoopbackServer server;
        server.route("/drip", LoopbackServer::drip(200, 40));
        QElapsedTimer timer;
        timer.start();
        const HttpResponse r = get_on_worker(server.base() + "/drip", 1000);
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("timed out after 1 s"));
        QVERIFY2(elapsed >= 950 && elapsed < 3000, qPrintable(QString::number(elapsed)));
    }

    void error_status_with_its_body_is_an_answer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404") << 404 << QByteArray("Error 404: No data found for request\n");
        QTest::newRow("503") << 503 << QByteArray("Service temporarily unavailable");
        QTest::newRow("500") << 500 << QByteArray("oops");
        QTest::newRow("400") << 400 << QByteArray("bad request");
    }
    void error_status_with_its_body_is_an_answer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        LoopbackServer server;
        server.route("/status", LoopbackServer::answer(status, "text/plain", body));
        const HttpResponse r = get_on_worker(server.base() + "/status", 2000);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, body);
    }

    // A 304 may announce the length of the answer it stands for, and neither it nor a 204 carries
    // a body.
    void bodiless_status_with_a_length_is_an_answer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("length");
        QTest::newRow("304 with the length of the unchanged answer") << 304 << QByteArray("48213");
        QTest::newRow("304 with no length") << 304 << QByteArray();
        QTest::newRow("204 with a length") << 204 << QByteArray("5");
    }
    void bodiless_status_with_a_length_is_an_answer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, length);
        LoopbackServer server;
        server.route("/status", {"HTTP/1.1 " + QByteArray::number(status) + " Status\r\nETag: \"v1\"\r\n" +
                                 (length.isEmpty() ? QByteArray() : "Content-Length: " + length + "\r\n") +
                                 "Connection: close\r\n\r\n"});
        const HttpResponse r = get_on_worker(server.base() + "/status", 2000);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, QByteArray());
        QCOMPARE(r.header("etag"), QByteArray("\"v1\""));
    }

    // Each poll asks from a worker thread of its own; the connection outlives them all.
    void requests_from_new_threads_share_one_connection()
    {
        LoopbackServer server;
        server.set_default(kept_alive("hello"));
        QtHttpClient client;
        for (int i = 0; i < 3; ++i) {
            const HttpResponse r = get_on_worker(client, server.base() + "/feed", 5000);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.body, QByteArray("hello"));
        }
        QCOMPARE(server.connections(), 1);
    }

    // A request given up by its caller ends it there and then, and the client serves the next one.
    void stop_and_deadline_end_a_request_on_the_shared_client()
    {
        LoopbackServer server;
        server.set_default(kept_alive("hello"));
        server.route("/slow", LoopbackServer::silent());
        server.route("/drip", LoopbackServer::drip(100, 40));
        QtHttpClient client;
        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            QThread::msleep(100);
            stop = true;
        });
        QElapsedTimer timer;
        timer.start();
        HttpResponse r = get_on_worker(client, server.base() + "/slow", 20000, [&] { return stop.load(); });
        stopper.join();
        QCOMPARE(r.error, QStringLiteral("aborted"));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        timer.restart();
        r = get_on_worker(client, server.base() + "/drip", 500);
        QCOMPARE(r.error, QStringLiteral("timed out after 500 ms"));
        QVERIFY2(timer.elapsed() >= 450 && timer.elapsed() < 2000,
                 qPrintable(QString::number(timer.elapsed())));
        r = get_on_worker(client, server.base() + "/feed", 5000);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.body, QByteArray("hello"));
    }

    void refused_connection()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port = probe.serverPort();
        }
        const HttpResponse r = get_on_worker("http://127.0.0.1:" + QByteArray::number(port) + "/", 2000);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestQtHttpClient)
#include "test_qt_http_client.moc"
