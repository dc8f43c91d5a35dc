#pragma once

#include <QList>
#include <QNetworkProxy>
#include <chrono>
#include <functional>
#include <memory>

namespace varnholt {

/**
 * The user's proxy settings, for every connection of the program, looked up off the asking thread
 * and kept per scheme, host and port. With libproxy and an automatic (PAC or WPAD) configuration,
 * Qt's own lookup fetches the PAC file synchronously on the asking thread, without a time limit:
 * a slow PAC server would freeze the windows at every stream (re)connect and push a request past
 * its deadline. Here the GUI thread (and a thread marked so) never waits (until the first answer
 * for a host is in, it connects directly); a worker thread waits a short while for a first answer;
 * a kept answer is looked up again in the background after a few minutes, so a changed network is
 * followed.
 */
class SystemProxyCache : public QNetworkProxyFactory
{
public:
    using Lookup = std::function<QList<QNetworkProxy>(const QNetworkProxyQuery&)>;

    // How long a thread other than the GUI thread waits for the first answer for a host.
    static constexpr std::chrono::milliseconds WORKER_WAIT{2000};
    // How old a kept answer may grow before it is looked up again.
    static constexpr std::chrono::minutes REFRESH_AFTER{5};

    explicit SystemProxyCache(Lookup lookup = &QNetworkProxyFactory::systemProxyForQuery);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

    // Makes the calling thread one that never waits, like the GUI thread: for a thread that serves
    // many requests at once, whose callers have each waited for their own host's answer.
    static void never_wait_on_this_thread();

    // Main's last step, given its exit code, once everything of the program's own has closed:
    // returns the code for main to return, unless a system lookup is still running. Qt joins
    // libproxy's thread on the way out, and that thread waits for a PAC file without a time limit,
    // so the process then ends at once with the code, without the exit handlers. No lookup starts
    // afterwards.
    static int leave_process(int code);

private:
    struct Shared;
    // Shared with lookups still running, which may outlive the factory at exit.
    std::shared_ptr<Shared> _shared;
};

} // namespace varnholt
