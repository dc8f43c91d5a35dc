#include "platform/qt_http_client.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <atomic>
#include <future>

using namespace varnholt;

namespace {

// A loopback HTTP server on its own thread: it records request lines and answers by path.
class LoopbackServer : public QObject
{
public:
    LoopbackServer()
    {
        _thread.start();
        moveToThread(&_thread);
        QMetaObject::invokeMethod(
            this, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~LoopbackServer() override
    {
        QMetaObject::invokeMethod(
            this, [this] { delete _server; }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }

    QByteArray base() const
    {
        return "http://127.0.0.1:" + QByteArray::number(_port);
    }
    QByteArray last_request_line() const
    {
        QMutexLocker lock(&_mutex);
        return _last_line;
    }

private:
    void listen()
    {
        _server = new QTcpServer;
        _server->listen(QHostAddress::LocalHost);
        _port = _server->serverPort();
        QObject::connect(_server, &QTcpServer::newConnection, _server, [this] {
            while (QTcpSocket* socket = _server->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }

    void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        const QByteArray line = request.left(request.indexOf("\r\n"));
        const QByteArray target = line.split(' ').value(1);
        if (target != "/redirected") {
            QMutexLocker lock(&_mutex);
            _last_line = line;
        }
        if (target.startsWith("/slow"))
            return; // never answers
        QByteArray response;
        if (target == "/redirect") {
            response = "HTTP/1.1 302 Found\r\nLocation: " + base() +
                       "/redirected\r\nContent-Length: 0\r\n"
                       "Connection: close\r\n\r\n";
        } else if (target.startsWith("/missing")) {
            response =
                "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\nnodata";
        } else {
            response =
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nX-Mixed-Case: yes\r\nContent-Length: 5\r\n"
                "Connection: close\r\n\r\nhello";
        }
        socket->write(response);
        socket->disconnectFromHost();
    }

    QThread _thread;
    QTcpServer* _server = nullptr;
    quint16 _port = 0;
    mutable QMutex _mutex;
    QByteArray _last_line;
};

// The client is for worker threads: run it on one, as the program does.
HttpResponse get_on_worker(const QByteArray& url, int timeout_ms, const StopCheck& stop = {})
{
    QtHttpClient client;
    auto future = std::async(std::launch::async, [&] { return client.get(url, timeout_ms, stop); });
    return future.get();
}

} // namespace

class TestQtHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void answer_with_headers_and_exact_query()
    {
        LoopbackServer server;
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
        const HttpResponse r = get_on_worker(server.base() + "/missing", 5000);
        QVERIFY(r.ok);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.text(), QStringLiteral("nodata"));
    }

    void redirect_is_followed()
    {
        LoopbackServer server;
        const HttpResponse r = get_on_worker(server.base() + "/redirect", 5000);
        QVERIFY(r.ok);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("hello"));
    }

    void silent_server_times_out()
    {
        LoopbackServer server;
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
