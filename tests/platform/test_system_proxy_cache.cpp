#include "loopback_server.h"
#include "platform/system_proxy_cache.h"

#include <QProcess>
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

    // An automatic configuration whose PAC file never arrives: libproxy waits for it without a time
    // limit, on a thread that Qt joins when the process exits.
    void process_ends_while_a_lookup_hangs()
    {
        test::LoopbackServer pac;
        pac.set_default(test::LoopbackServer::silent());
        const QString config = QStringLiteral("pac+%1/proxy.pac").arg(QString::fromLatin1(pac.base()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY", "HTTP_PROXY", "HTTPS_PROXY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("http_proxy"), config);
        env.insert(QStringLiteral("https_proxy"), config);
        QProcess driver;
        driver.setProcessEnvironment(env);
        driver.start(QStringLiteral(VARNHOLT_PROXY_QUIT_DRIVER));
        QVERIFY(driver.waitForStarted());
        if (!QTest::qWaitFor([&pac] { return pac.connections() > 0; }, 10000)) {
            driver.kill();
            driver.waitForFinished();
            QSKIP("The system's proxy lookup here does not fetch PAC files.");
        }
        QTRY_COMPARE(pac.last_request_line(), QByteArray("GET /proxy.pac HTTP/1.1"));
        driver.closeWriteChannel();
        const bool ended = driver.waitForFinished(10000);
        if (!ended) {
            driver.kill();
            driver.waitForFinished();
        }
        QVERIFY(ended);
        QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(driver.exitCode(), 0);
        QCOMPARE(pac.connections(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSystemProxyCache)
#include "test_system_proxy_cache.moc"
