#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace varnholt {

/**
 * Keeps one running instance per data folder. The first instance holds a lock file in the data
 * folder and listens on a local socket whose name is derived from that folder; a later start finds
 * the lock taken, asks the running instance over the socket to show its main window, and is told
 * to end. When nobody answers, a lock whose holder is not a live process on this machine (a crash,
 * a power loss, a holder on another host) is taken over. The socket lives in the user's runtime
 * folder. Two copies with different data folders never see each other. Needs a Qt application
 * object.
 */
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim
    {
        // This process is the instance for the data folder; show_requested reports later starts.
        First,
        // Another instance runs on the data folder and has been asked to show itself.
        AlreadyRunning,
    };

    explicit SingleInstance(const QString& data_dir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tries to become the instance for the data folder. A second instance writes nothing: it
    // only reads the lock and talks to the first over the socket.
    Claim claim();

    // Whether this instance listens for later starts; false when it could not.
    bool has_server() const;

    // The local socket for a data folder: a hash of its canonical path, in the user's runtime
    // folder; empty when there is no such folder.
    static QString server_name(const QString& data_dir);
    // The one message a later start sends; anything else on the socket is ignored.
    static QByteArray show_message();

signals:
    // A later start on the same data folder asked this instance to show its main window.
    void show_requested();

private:
    bool _ask_running_instance(int patience_ms) const;
    bool _listen();
    void _on_new_connection();
    void _on_ready_read(QLocalSocket* socket);

    QString _data_dir;
    QString _server_name;
    QLockFile _lock;
    QLocalServer* _server = nullptr;
};

} // namespace varnholt
