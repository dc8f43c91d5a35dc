#include "platform/system_proxy_cache.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace varnholt {

struct SystemProxyCache::Shared
{
    struct Entry
    {
        QList<QNetworkProxy> proxies;
        bool known = false;
        bool in_flight = false;
        std::chrono::steady_clock::time_point when;
    };

    Lookup lookup;
    std::mutex mutex;
    std::condition_variable answered;
    // A map keeps its entries in place, so a waiting thread may hold on to its entry.
    std::map<QString, Entry> entries;
};

namespace {

// A PAC file may answer per host and port; the path of a request plays no part here.
QString key_of(const QNetworkProxyQuery& query)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(static_cast<int>(query.queryType()))
        .arg(query.protocolTag(), query.peerHostName())
        .arg(query.peerPort());
}

thread_local bool never_waits = false;

// The system lookups running in the whole process, whichever cache started them.
std::mutex lookups_mutex;
int lookups_running = 0;
bool lookups_closed = false;

bool start_lookup()
{
    const std::lock_guard guard(lookups_mutex);
    if (lookups_closed)
        return false;
    ++lookups_running;
    return true;
}

void end_lookup()
{
    const std::lock_guard guard(lookups_mutex);
    --lookups_running;
}

bool may_wait()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !never_waits && !(app && QThread::currentThread() == app->thread());
}

} // namespace

SystemProxyCache::SystemProxyCache(Lookup lookup) : _shared(std::make_shared<Shared>())
{
    _shared->lookup = std::move(lookup);
}

void SystemProxyCache::never_wait_on_this_thread()
{
    never_waits = true;
}

int SystemProxyCache::leave_process(int code)
{
    {
        const std::lock_guard guard(lookups_mutex);
        lookups_closed = true;
        if (lookups_running == 0)
            return code;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

QList<QNetworkProxy> SystemProxyCache::queryProxy(const QNetworkProxyQuery& query)
{
    const QString key = key_of(query);
    std::unique_lock lock(_shared->mutex);
    Shared::Entry& entry = _shared->entries[key];
    const auto now = std::chrono::steady_clock::now();
    if (!entry.in_flight && (!entry.known || now - entry.when > REFRESH_AFTER) && start_lookup()) {
        entry.in_flight = true;
        // A thread of its own: a lookup that hangs keeps nobody waiting (the exit goes through
        // leave_process).
        std::thread([shared = _shared, key, query] {
            const QList<QNetworkProxy> proxies = shared->lookup(query);
            end_lookup();
            {
                const std::lock_guard guard(shared->mutex);
                Shared::Entry& done = shared->entries[key];
                done.proxies = proxies;
                done.known = true;
                done.in_flight = false;
                done.when = std::chrono::steady_clock::now();
            }
            shared->answered.notify_all();
        }).detach();
    }
    if (!entry.known && entry.in_flight && may_wait())
        _shared->answered.wait_for(lock, WORKER_WAIT, [&entry] { return entry.known; });

    QList<QNetworkProxy> proxies = entry.known ? entry.proxies : QList<QNetworkProxy>();
    // Direct is the last resort, as with Qt's own system factory (a server socket needs it).
    bool has_direct = false;
    for (const QNetworkProxy& proxy : proxies)
        has_direct = has_direct || proxy.type() == QNetworkProxy::NoProxy;
    if (!has_direct)
        proxies.append(QNetworkProxy(QNetworkProxy::NoProxy));
    return proxies;
}

} // namespace varnholt
