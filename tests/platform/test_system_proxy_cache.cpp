#include "platform/system_proxy_cache.h"

#include <QSemaphore>
#include <QThread>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace varnholt;

namespace {

const QNetworkProxy PROXY(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128);
const QList<QNetworkProxy> PROXY_THEN_DIRECT{PROXY, QNetworkProxy(QNetworkProxy::NoProxy)};
const QList<QNetworkProxy> DIRECT{QNetworkProxy(QNetworkProxy::NoProxy)};

QNetworkProxyQuery stream_query()
{
    return QNetworkProxyQuery(QStringLiteral("stream.example"), 443, QStringLiteral("wss"),
                              QNetworkProxyQuery::TcpSocket);
}

// A system lookup that answers PROXY, counting its calls and, when held, waiting for release().
struct FakeLookup
{
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    bool held = false;

    SystemProxyCache::Lookup lookup() const
    {
        return [gate = gate, calls = calls, held = held](const QNetworkProxyQuery&) {
            ++*calls;
            if (held)
                gate->acquire();
            return QList<QNetworkProxy>{PROXY};
        };
    }
    void release() const
    {
        gate->release(100);
    }
};

} // namespace

class TestSystemProxyCache : public QObject
{
    Q_OBJECT

private slots:
    void gui_thread_never_waits_for_a_lookup()
    {
        FakeLookup fake;
        fake.held = true;
        SystemProxyCache cache(fake.lookup());
        // The lookup hangs, as libproxy does on a PAC server that does not answer; the stream
        // connects directly meanwhile.
        QCOMPARE(cache.queryProxy(stream_query()), DIRECT);
        QCOMPARE(cache.queryProxy(stream_query()), DIRECT);
        QTRY_COMPARE(fake.calls->load(), 1);
        fake.release();
        QTRY_COMPARE(cache.queryProxy(stream_query()), PROXY_THEN_DIRECT);
        QCOMPARE(fake.calls->load(), 1);
    }

    void thread_marked_never_to_wait_connects_directly_meanwhile()
    {
        FakeLookup fake;
        fake.held = true;
        SystemProxyCache cache(fake.lookup());
        QList<QNetworkProxy> first;
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QThread> worker(QThread::create([&] {
            SystemProxyCache::never_wait_on_this_thread();
            first = cache.queryProxy(stream_query());
        }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QCOMPARE(first, DIRECT);
        QVERIFY(timer.elapsed() < SystemProxyCache::WORKER_WAIT.count());
        fake.release();
        QTRY_COMPARE(cache.queryProxy(stream_query()), PROXY_THEN_DIRECT);
    }

    void worker_gets_a_quick_answer_at_once()
    {
        FakeLookup fake;
        SystemProxyCache cache(fake.lookup());
        QList<QNetworkProxy> first;
        std::unique_ptr<QThread> worker(QThread::create(
            [&] { first = cache.queryProxy(QNetworkProxyQuery(QUrl("https://feed.example/query?a=1"))); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QCOMPARE(first, PROXY_THEN_DIRECT);
        // Another path on the same host and port is the same question.
        QCOMPARE(cache.queryProxy(QNetworkProxyQuery(QUrl("https://feed.example/other"))), PROXY_THEN_DIRECT);
        QCOMPARE(fake.calls->load(), 1);
        cache.queryProxy(QNetworkProxyQuery(QUrl("https://other.example/query")));
        QTRY_COMPARE(fake.calls->load(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSystemProxyCache)
#include "test_system_proxy_cache.moc"
