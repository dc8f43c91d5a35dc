#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace varnholt::test {

// A self-signed certificate for 127.0.0.1, made with openssl, that every TLS connection of this
// process trusts from then on (through Qt's default configuration); for benchmarks only. Null
// where openssl is missing.
struct LoopbackCertificate
{
    QSslCertificate certificate;
    QSslKey key;

    LoopbackCertificate()
    {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        QFile key_file(dir.filePath("key.pem"));
        if (!key_file.open(QIODevice::ReadOnly))
            return;
        key = QSslKey(key_file.readAll(), QSsl::Rsa);
        certificate = QSslCertificate::fromPath(dir.filePath("cert.pem")).value(0);
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trust);
    }
    bool ok() const
    {
        return !certificate.isNull() && !key.isNull();
    }
};

// A loopback HTTPS/1.1 server on a thread of its own that keeps its connections open and answers
// each whole request (headers included) with what `handler` returns, on the server's thread. It
// counts the connections it accepts and the handshakes it completes.
class TlsLoopbackServer
{
public:
    using Handler = std::function<QByteArray(const QByteArray& request)>;

    TlsLoopbackServer(const LoopbackCertificate& cert, Handler handler)
    {
        _thread.start();
        _server = new Server(cert, std::move(handler), _connections, _handshakes);
        _server->listen(QHostAddress::LocalHost);
        _port = _server->serverPort();
        _server->moveToThread(&_thread);
    }
    ~TlsLoopbackServer()
    {
        QMetaObject::invokeMethod(
            _server, [this] { delete _server; }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    QByteArray base() const
    {
        return "https://127.0.0.1:" + QByteArray::number(_port);
    }
    quint16 port() const
    {
        return _port;
    }
    int connections() const
    {
        return _connections.load();
    }
    int handshakes() const
    {
        return _handshakes.load();
    }

private:
    class Server : public QTcpServer
    {
    public:
        Server(const LoopbackCertificate& cert, Handler handler, std::atomic<int>& connections,
               std::atomic<int>& handshakes)
            : _cert(cert), _handler(std::move(handler)), _connections(connections), _handshakes(handshakes)
        {
        }

    protected:
        void incomingConnection(qintptr descriptor) override
        {
            ++_connections;
            // Sockets are children of the server, so they go with it.
            auto* socket = new QSslSocket(this);
            socket->setSocketDescriptor(descriptor);
            socket->setLocalCertificate(_cert.certificate);
            socket->setPrivateKey(_cert.key);
            QObject::connect(socket, &QSslSocket::encrypted, socket, [this] { ++_handshakes; });
            auto pending = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, pending] {
                *pending += socket->readAll();
                // A request may come in pieces; each is answered once its headers have ended.
                for (qsizetype end; (end = pending->indexOf("\r\n\r\n")) >= 0;) {
                    const QByteArray request = pending->left(end + 4);
                    pending->remove(0, end + 4);
                    socket->write(_handler(request));
                }
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            socket->startServerEncryption();
        }

    private:
        const LoopbackCertificate& _cert;
        Handler _handler;
        std::atomic<int>& _connections;
        std::atomic<int>& _handshakes;
    };

    QThread _thread;
    Server* _server = nullptr;
    quint16 _port = 0;
    std::atomic<int> _connections{0};
    std::atomic<int> _handshakes{0};
};

} // namespace varnholt::test
