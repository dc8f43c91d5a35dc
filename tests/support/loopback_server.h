#pragma once

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace varnholt::test {

// A loopback HTTP/1.1 server on a thread of its own. It records the last request line and answers
// by the request's path (the query ignored) with a scripted reply, which can misbehave the ways
// real services do: stay silent, drip, or hang up early. A handler, when set, answers every whole
// request (headers included) instead, on the server's thread.
class LoopbackServer : public QObject
{
public:
    struct Reply
    {
        // Sent at once: status line, headers and whatever body comes with them.
        QByteArray data;
        // Then one byte every `drip_ms`, `drip_count` times.
        int drip_ms = 0;
        int drip_count = 0;
        // Hang up once everything is sent; otherwise the connection stays open and silent.
        bool close = true;
    };

    static Reply answer(int status, const QByteArray& content_type, const QByteArray& body)
    {
        return {"HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + content_type +
                    "\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body,
                0, 0, true};
    }
    // Promises `promised` bytes and sends only `sent` of them before hanging up.
    static Reply cut(qsizetype promised, qsizetype sent)
    {
        return {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                    QByteArray::number(promised) + "\r\n\r\n" + QByteArray(sent, 'x'),
                0, 0, true};
    }
    // Headers at once, then a byte every `drip_ms` for `drip_count` bytes of the promised 100000.
    static Reply drip(int drip_ms, int drip_count)
    {
        return {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n",
                drip_ms, drip_count, true};
    }
    static Reply silent()
    {
        return {{}, 0, 0, false};
    }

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
    // The reply for requests whose path is exactly `path`; other paths get the default reply.
    void route(const QByteArray& path, const Reply& reply)
    {
        QMutexLocker lock(&_mutex);
        _routes.insert(path, reply);
    }
    void set_default(const Reply& reply)
    {
        QMutexLocker lock(&_mutex);
        _default = reply;
    }
    using Handler = std::function<Reply(const QByteArray& request)>;
    void set_handler(Handler handler)
    {
        QMutexLocker lock(&_mutex);
        _handler = std::move(handler);
    }
    // Connections accepted so far.
    int connections() const
    {
        return _connections.load();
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
                ++_connections;
                // Sockets are children of the server, so they go with it.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { respond(socket); });
            }
        });
    }

    void respond(QTcpSocket* socket)
    {
        // A request may come in pieces; it is answered once its headers have ended.
        QByteArray& pending = _pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QByteArray request = std::exchange(pending, {});
        const QByteArray line = request.left(request.indexOf("\r\n"));
        const QByteArray target = line.split(' ').value(1);
        const QByteArray path = target.split('?').value(0);
        Reply reply;
        Handler handler;
        {
            QMutexLocker lock(&_mutex);
            _last_line = line;
            reply = _routes.value(path, _default);
            handler = _handler;
        }
        if (handler)
            reply = handler(request);
        socket->write(reply.data);
        if (reply.drip_count > 0) {
            auto* timer = new QTimer(socket);
            auto left = std::make_shared<int>(reply.drip_count);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, left, close = reply.close] {
                socket->write("x");
                if (--*left == 0) {
                    timer->stop();
                    if (close)
                        socket->disconnectFromHost();
                }
            });
            timer->start(reply.drip_ms);
        } else if (reply.close) {
            socket->disconnectFromHost();
        }
    }

    QThread _thread;
    QTcpServer* _server = nullptr;
    quint16 _port = 0;
    std::atomic<int> _connections{0};
    mutable QMutex _mutex;
    QHash<QByteArray, Reply> _routes;
    Reply _default = answer(200, "text/plain", "hello");
    QByteArray _last_line;
    Handler _handler;
    // Parts of requests not yet whole, by connection (sockets live as long as the server); used on
    // the server's thread only.
    QHash<QTcpSocket*, QByteArray> _pending;
};

} // namespace varnholt::test
