#include "lifecycle/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#endif

namespace varnholt {

namespace {

// How long a later start keeps trying to reach an instance whose lock it found taken: the
// holder takes the lock and listens within moments, so this only bridges that gap.
constexpr int CONNECT_PATIENCE_MS = 3000;
// A holder that cannot be shown alive here gets one short look, in case it is writing its lock.
constexpr int STALE_PATIENCE_MS = 300;
constexpr int CONNECT_RETRY_MS = 100;
constexpr int WRITE_TIMEOUT_MS = 1000;
// A peer that sends nothing useful is dropped after this.
constexpr int PEER_TIMEOUT_MS = 2000;

QString lock_path(const QString& data_dir)
{
    return QDir(data_dir).filePath(QStringLiteral("instance.lock"));
}

// Whether the lock's holder is a live process on this machine. The lock names its host as Qt
// writes it; an empty or unreadable lock, or one from another host (a shared or portable
// folder), proves nothing.
bool holder_alive_here(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app) || host != QSysInfo::machineHostName())
        return false;
#if defined(_WIN32)
    return true;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString& data_dir, QObject* parent)
    : QObject(parent), _data_dir(data_dir), _server_name(server_name(data_dir)), _lock(lock_path(data_dir))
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
    const QString name = QStringLiteral("varnholt-") + QString::fromLatin1(hash.left(24));
#if defined(_WIN32)
    return name;
#else
    // A name in the shared temporary folder could be bound first by another user, who would then
    // hear our starts. The runtime folder belongs to us alone (Qt checks its owner and mode 0700).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(name);
#endif
}

QByteArray SingleInstance::show_message()
{
    return QByteArrayLiteral("varnholt:show\n");
}

SingleInstance::Claim SingleInstance::claim()
{
    // Twice at most: the second round follows taking over a stale lock, which another start may
    // have taken over at the same moment.
    for (int round = 0; round < 2; ++round) {
        if (_lock.tryLock(0)) {
            _listen();
            return Claim::First;
        }
        if (_lock.error() != QLockFile::LockFailedError)
            break;
        bool alive = holder_alive_here(_lock);
        bool answered = _ask_running_instance(alive ? CONNECT_PATIENCE_MS : STALE_PATIENCE_MS);
        if (!answered && !alive && (alive = holder_alive_here(_lock)))
            answered = _ask_running_instance(CONNECT_PATIENCE_MS);
        if (answered || alive) {
            // Two monitors never share one data folder, even when the first cannot be reached.
            qInfo("Varnholt already runs with the data folder %s%s", qUtf8Printable(_data_dir),
                  answered ? "; its window is shown." : " but does not answer; this start ends.");
            return Claim::AlreadyRunning;
        }
        // Nobody answers and no live holder on this machine: a lock left by a power loss, a dead
        // holder elsewhere or a renamed machine would otherwise keep the monitor from starting
        // for good. Qt refuses to remove a lock that a live process still holds.
        qInfo("Varnholt takes over the stale lock %s", qUtf8Printable(lock_path(_data_dir)));
        _lock.removeStaleLockFile();
    }
    // No lock (a data folder that cannot be written, or a lock that cannot be removed): the
    // socket alone decides.
    if (_ask_running_instance(CONNECT_RETRY_MS)) {
        qInfo("Varnholt already runs with the data folder %s; its window is shown.",
              qUtf8Printable(_data_dir));
        return Claim::AlreadyRunning;
    }
    _listen();
    return Claim::First;
}

bool SingleInstance::_ask_running_instance(int patience_ms) const
{
    if (_server_name.isEmpty())
        return false;
    const QDeadlineTimer deadline(patience_ms);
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

bool SingleInstance::_listen()
{
    if (_server_name.isEmpty()) {
        qWarning("Varnholt: no private runtime folder for the instance socket; a later start cannot "
                 "show this window");
        return false;
    }
    // Nobody answered, so a socket of that name is left over from a crash.
    QLocalServer::removeServer(_server_name);
    auto* server = new QLocalServer(this);
    // Only this user's processes may ask us to show ourselves.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::_on_new_connection);
    if (!server->listen(_server_name)) {
        // The lock still keeps other starts out; they just cannot raise this window.
        qWarning("Varnholt: cannot listen on %s (%s); a later start cannot show this window",
                 qUtf8Printable(_server_name), qUtf8Printable(server->errorString()));
        delete server;
        return false;
    }
    _server = server;
    return true;
}

bool SingleInstance::has_server() const
{
    return _server != nullptr;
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
