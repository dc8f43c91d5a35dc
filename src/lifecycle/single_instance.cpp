#include "lifecycle/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace varnholt {

namespace {

// How long a later start keeps trying to reach an instance whose lock it found taken: the
// holder takes the lock and listens within moments, so this only bridges that gap.
constexpr int CONNECT_PATIENCE_MS = 3000;
constexpr int CONNECT_RETRY_MS = 100;
constexpr int WRITE_TIMEOUT_MS = 1000;
// A peer that sends nothing useful is dropped after this.
constexpr int PEER_TIMEOUT_MS = 2000;

QString lock_path(const QString& data_dir)
{
    return QDir(data_dir).filePath(QStringLiteral("instance.lock"));
}

} // namespace

SingleInstance::SingleInstance(const QString& data_dir, QObject* parent)
    : QObject(parent), _server_name(server_name(data_dir)), _lock(lock_path(data_dir))
{
    // Only a dead holder makes the lock stale; a monitor that runs for days keeps it for good.
    _lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::server_name(const QString& data_dir)
{
    QString canonical = QFileInfo(data_dir).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(data_dir).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("varnholt-") + QString::fromLatin1(hash.left(24));
}

QByteArray SingleInstance::show_message()
{
    return QByteArrayLiteral("varnholt:show\n");
}

SingleInstance::Claim SingleInstance::claim()
{
    if (_lock.tryLock(0)) {
        // Holding the lock, any socket of that name is left over from a crash.
        QLocalServer::removeServer(_server_name);
        _listen();
        return Claim::First;
    }
    if (_lock.error() == QLockFile::LockFailedError) {
        // A live instance holds the lock; it is told to show itself if it can be reached, and
        // this start ends either way, so two monitors never share one data folder.
        _ask_running_instance();
        return Claim::AlreadyRunning;
    }
    // The lock cannot be made (a data folder that cannot be written): the socket alone decides.
    QLocalSocket probe;
    probe.connectToServer(_server_name);
    if (probe.waitForConnected(CONNECT_RETRY_MS)) {
        probe.abort();
        _ask_running_instance();
        return Claim::AlreadyRunning;
    }
    QLocalServer::removeServer(_server_name);
    _listen();
    return Claim::First;
}

bool SingleInstance::_ask_running_instance() const
{
    const QDeadlineTimer deadline(CONNECT_PATIENCE_MS);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(_server_name);
        if (socket.waitForConnected(CONNECT_RETRY_MS)) {
            socket.write(show_message());
            const bool sent = socket.waitForBytesWritten(WRITE_TIMEOUT_MS);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(WRITE_TIMEOUT_MS);
            return sent;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(CONNECT_RETRY_MS);
    }
}

void SingleInstance::_listen()
{
    _server = new QLocalServer(this);
    // Only this user's processes may ask us to show ourselves.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_on_new_connection);
    // A failure leaves the lock to keep other starts out; they just cannot raise this window.
    _server->listen(_server_name);
}

void SingleInstance::_on_new_connection()
{
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _on_ready_read(socket); });
        QTimer::singleShot(PEER_TIMEOUT_MS, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
}

void SingleInstance::_on_ready_read(QLocalSocket* socket)
{
    // The bytes stay in the socket until the whole message is there, so nothing is kept here.
    const QByteArray expected = show_message();
    const QByteArray received = socket->peek(expected.size() + 1);
    if (received == expected) {
        socket->disconnectFromServer();
        emit show_requested();
    } else if (!expected.startsWith(received)) {
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace varnholt
