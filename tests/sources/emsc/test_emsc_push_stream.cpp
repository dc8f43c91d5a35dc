#include "push_server.h"
#include "sources/emsc/emsc_push_stream.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace varnholt;
using varnholt::test::emsc_feature;
using varnholt::test::push_message;
using varnholt::test::PushServer;

namespace {

// Accepts TCP connections and, when `handshake` is set, completes the WebSocket handshake; after
// that it reads nothing and answers nothing, pings included.
class SilentServer : public QObject
{
public:
    explicit SilentServer(bool handshake) : _handshake(handshake)
    {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                _sockets.append(socket);
                if (_handshake)
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer_handshake(socket); });
            }
        });
        _server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(_server.serverPort()));
    }
    int accepted() const
    {
        return int(_sockets.size());
    }
    bool all_closed() const
    {
        return std::all_of(_sockets.begin(), _sockets.end(), [](const QPointer<QTcpSocket>& s) {
            return !s || s->state() == QAbstractSocket::UnconnectedState;
        });
    }

private:
    static void answer_handshake(QTcpSocket* socket)
    {
        const QByteArray request = socket->peek(64 * 1024);
        if (!request.contains("\r\n\r\n"))
            return;
        socket->disconnect();
        QByteArray key;
        for (const QByteArray& line : request.split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(18).trimmed();
        }
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                .toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                      accept + "\r\n\r\n");
    }

    bool _handshake;
    QTcpServer _server;
    QList<QPointer<QTcpSocket>> _sockets;
};

PushStreamTiming quick_timing(QList<int>* attempts = nullptr)
{
    PushStreamTiming timing;
    timing.reconnect_wait_ms = [attempts](int attempt) {
        if (attempts)
            attempts->append(attempt);
        return 20 * (1 << std::min(attempt, 4));
    };
    timing.ping_interval_ms = 20;
    timing.pong_timeout_ms = 2000;
    return timing;
}

QByteArray create(const QByteArray& unid, double mag = 6.5)
{
    return push_message("create", emsc_feature(unid, mag, "2026-12-14T10:00:00.25Z"));
}

} // namespace

class TestEmscPushStream : public QObject
{
    Q_OBJECT

private slots:
    void waits_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<double>("jitter");
        QTest::addColumn<int>("wait");
        QTest::newRow("first") << 0 << 0.0 << 1000;
        QTest::newRow("second") << 1 << 0.0 << 2000;
        QTest::newRow("sixth") << 5 << 0.0 << 32000;
        QTest::newRow("capped") << 6 << 0.0 << 60000;
        QTest::newRow("far on") << 40 << 0.0 << 60000;
        QTest::newRow("full jitter") << 0 << 1.0 << 800;
        QTest::newRow("capped, full jitter") << 9 << 1.0 << 48000;
    }
    void waits()
    {
        QFETCH(int, attempt);
        QFETCH(double, jitter);
        QFETCH(int, wait);
        QCOMPARE(reconnect_wait_ms(attempt, jitter), wait);
        const int random = random_reconnect_wait_ms(attempt);
        QVERIFY(random >= reconnect_wait_ms(attempt, 1.0) && random <= reconnect_wait_ms(attempt, 0.0));
    }

    // Garbage, binary frames and oversized messages are skipped without losing the connection,
    // which pings keep alive meanwhile.
    void delivers_events_and_skips_the_rest()
    {
        PushServer server;
        QVERIFY(server.listen());
        EmscPushStream stream(server.url(), quick_timing());
        QSignalSpy pushed(&stream, &EmscPushStream::pushed);
        QSignalSpy states(&stream, &EmscPushStream::state_changed);
        stream.start();
        QCOMPARE(stream.state(), StreamState::Connecting);
        QTRY_COMPARE(stream.state(), StreamState::Live);
        QVERIFY(stream.live_since_ms());

        server.send_text("not json at all");
        server.send_text("{\"action\": \"create\", \"data\": []}");
        server.send_binary(create("BINARY"));
        server.send_text(create("HUGE") + QByteArray(PUSH_MESSAGE_MAX_BYTES, ' '));
        server.send_text("{\"action\": \"create\", \"x\": \"" + QByteArray(10 * 1024 * 1024, 'x') + "\"}");
        server.send_text(create("GOOD"));
        server.send_text(push_message("update", emsc_feature("GOOD", 6.7, "2026-12-14T10:00:00.25Z")));
        QTRY_COMPARE_WITH_TIMEOUT(pushed.size(), 2, 20000);
        const auto first = pushed[0][0].value<PushMessage>();
        QCOMPARE(first.action, PushAction::Create);
        QCOMPARE(first.event.id, QStringLiteral("emsc:GOOD"));
        const auto second = pushed[1][0].value<PushMessage>();
        QCOMPARE(second.action, PushAction::Update);
        QCOMPARE(second.event.mag, 6.7);
        QCOMPARE(server.accepted(), 1);
        QCOMPARE(stream.state(), StreamState::Live);
        QCOMPARE(states.size(), 2); // connecting, live
    }

    // The server goes away and comes back: the waits grow while it is gone and start over once a
    // connection has carried a message.
    void reconnects_with_growing_waits()
    {
        QList<int> attempts;
        PushServer server;
        QVERIFY(server.listen());
        EmscPushStream stream(server.url(), quick_timing(&attempts));
        stream.start();
        QTRY_COMPARE(stream.state(), StreamState::Live);

        server.close();
        QTRY_COMPARE(stream.state(), StreamState::Reconnecting);
        QVERIFY(!stream.last_error().isEmpty());
        QTRY_VERIFY(attempts.size() >= 4);
        QVERIFY(server.listen());
        QTRY_COMPARE_WITH_TIMEOUT(stream.state(), StreamState::Live, 10000);
        for (int i = 0; i < attempts.size(); ++i)
            QCOMPARE(attempts[i], i);

        QSignalSpy pushed(&stream, &EmscPushStream::pushed);
        server.send_text(create("AFTER"));
        QTRY_COMPARE(pushed.size(), 1);
        attempts.clear();
        server.drop_clients();
        QTRY_COMPARE(server.accepted(), 3);
        QTRY_COMPARE(stream.state(), StreamState::Live);
        QCOMPARE(attempts, QList<int>{0});
    }

    void unanswered_ping_is_a_lost_connection()
    {
        SilentServer server(true);
        PushStreamTiming timing = quick_timing();
        timing.pong_timeout_ms = 100;
        EmscPushStream stream(server.url(), timing);
        QSignalSpy states(&stream, &EmscPushStream::state_changed);
        stream.start();
        QTRY_VERIFY(states.contains(QVariantList{QVariant::fromValue(StreamState::Live)}));
        QTRY_VERIFY(server.accepted() >= 2);
        QCOMPARE(stream.last_error(), QStringLiteral("no answer to ping"));
    }

    // A server that accepts the connection and never answers the upgrade: each attempt ends at
    // its deadline and the next one follows after a growing wait.
    void stalled_handshake_is_a_failed_attempt()
    {
        QList<int> attempts;
        SilentServer server(false);
        PushStreamTiming timing = quick_timing(&attempts);
        timing.handshake_timeout_ms = 100;
        EmscPushStream stream(server.url(), timing);
        stream.start();
        QCOMPARE(stream.state(), StreamState::Connecting);
        QTRY_COMPARE(stream.state(), StreamState::Reconnecting);
        QCOMPARE(stream.last_error(), QStringLiteral("opening handshake timed out"));
        QTRY_VERIFY(server.accepted() >= 3);
        QTRY_VERIFY(attempts.size() >= 3);
        QCOMPARE(attempts.mid(0, 3), (QList<int>{0, 1, 2}));
        QCOMPARE(stream.state(), StreamState::Reconnecting);
    }

    // Stopping, or destroying, a stream whose handshake is still unanswered returns at once and
    // leaves no connection behind.
    void shutdown_while_connecting_is_prompt()
    {
        for (const bool destroy : {false, true}) {
            SilentServer server(false);
            auto stream = std::make_unique<EmscPushStream>(server.url(), quick_timing());
            stream->start();
            QTRY_COMPARE(server.accepted(), 1);
            QCOMPARE(stream->state(), StreamState::Connecting);
            QElapsedTimer clock;
            clock.start();
            if (destroy)
                stream.reset();
            else
                stream->stop();
            QVERIFY(clock.elapsed() < 100);
            if (stream)
                QCOMPARE(stream->state(), StreamState::Off);
            QTRY_VERIFY(server.all_closed());
            QCOMPARE(server.accepted(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestEmscPushStream)
#include "test_emsc_push_stream.moc"
