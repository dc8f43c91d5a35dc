#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>

namespace varnholt::test {

// A plain-text WebSocket server on 127.0.0.1 standing in for the EMSC real-time stream.
class PushServer : public QObject
{
public:
    PushServer() : _server(QStringLiteral("push test"), QWebSocketServer::NonSecureMode)
    {
        QObject::connect(&_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* client = _server.nextPendingConnection()) {
                client->setParent(this);
                _clients.append(client);
                ++_accepted;
            }
        });
    }

    // Listens on `port`, or on a free one; the same port again after close().
    bool listen(quint16 port = 0)
    {
        if (!_server.listen(QHostAddress::LocalHost, port ? port : _port))
            return false;
        _port = _server.serverPort();
        return true;
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/standing_order/websocket").arg(_port));
    }
    // Connections accepted so far, closed ones included.
    int accepted() const
    {
        return _accepted;
    }
    // Clients whose connection is still open.
    int open_clients() const
    {
        int n = 0;
        for (const auto& c : _clients)
            n += c && c->state() == QAbstractSocket::ConnectedState;
        return n;
    }

    void send_text(const QByteArray& message)
    {
        for (const auto& c : _clients) {
            if (c)
                c->sendTextMessage(QString::fromUtf8(message));
        }
    }
    void send_binary(const QByteArray& message)
    {
        for (const auto& c : _clients) {
            if (c)
                c->sendBinaryMessage(message);
        }
    }
    // Closes every client connection; the server keeps listening.
    void drop_clients()
    {
        for (const auto& c : _clients) {
            if (c)
                c->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("bye"));
        }
        _clients.clear();
    }
    // Stops listening and drops every client.
    void close()
    {
        drop_clients();
        _server.close();
    }

private:
    QWebSocketServer _server;
    quint16 _port = 0;
    int _accepted = 0;
    QList<QPointer<QWebSocket>> _clients;
};

// A listening PushServer on a thread of its own, as a remote server would be, so that its sockets
// never share the client's event loop. The server is reached only through `run`.
class ThreadedPushServer
{
public:
    ThreadedPushServer()
    {
        _thread.start();
        _context.moveToThread(&_thread);
        QMetaObject::invokeMethod(
            &_context,
            [this] {
                _server = new PushServer;
                _server->listen();
                _url = _server->url();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedPushServer()
    {
        QMetaObject::invokeMethod(
            &_context, [this] { delete _server; }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    ThreadedPushServer(const ThreadedPushServer&) = delete;
    ThreadedPushServer& operator=(const ThreadedPushServer&) = delete;

    QUrl url() const
    {
        return _url;
    }
    // Runs `work` on the server's thread and returns once it is done.
    void run(const std::function<void(PushServer&)>& work)
    {
        QMetaObject::invokeMethod(
            &_context, [this, &work] { work(*_server); }, Qt::BlockingQueuedConnection);
    }

private:
    QThread _thread;
    QObject _context;
    PushServer* _server = nullptr;
    QUrl _url;
};

// {"action": ..., "data": feature}
inline QByteArray push_message(const QByteArray& action, const QByteArray& feature)
{
    return "{\"action\": \"" + action + "\", \"data\": " + feature + "}";
}

// One feature as the EMSC stream sends it; `time` ISO 8601.
inline QByteArray emsc_feature(const QByteArray& unid, double mag, const QByteArray& time, double lat = 38.1,
                               double lon = 20.4)
{
    const QByteArray m = QByteArray::number(mag, 'g', 17);
    const QByteArray la = QByteArray::number(lat, 'g', 17);
    const QByteArray lo = QByteArray::number(lon, 'g', 17);
    return "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [" + lo + ", " + la +
           ", -10.0]}, \"id\": \"" + unid +
           "\", \"properties\": {\"source_id\": \"1234567\", "
           "\"source_catalog\": \"EMSC-RTS\", \"lastupdate\": \"" +
           time + "\", \"time\": \"" + time + "\", \"flynn_region\": \"GREECE\", \"lat\": " + la +
           ", \"lon\": " + lo + ", \"depth\": 10.0, \"evtype\": \"ke\", \"auth\": \"EMSC\", \"mag\": " + m +
           ", \"magtype\": \"mw\", \"unid\": \"" + unid + "\"}}";
}

} // namespace varnholt::test
