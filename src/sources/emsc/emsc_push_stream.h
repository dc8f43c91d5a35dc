#pragma once

#include "sources/emsc/emsc_push_message.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class QWebSocket;

namespace varnholt {

// The EMSC real-time stream of new and updated events.
extern const QUrl EMSC_PUSH_URL;

// The wait before reconnect attempt `attempt` (0 for the first after a loss): 1 s doubling up to
// 60 s, shortened by up to a fifth by `jitter` (0 to 1) so that many clients do not come back at
// the same moment.
int reconnect_wait_ms(int attempt, double jitter);
// The same with a random jitter.
int random_reconnect_wait_ms(int attempt);

// How long the stream waits; tests shorten these.
struct PushStreamTiming
{
    std::function<int(int attempt)> reconnect_wait_ms = &random_reconnect_wait_ms;
    int ping_interval_ms = 30'000;
    // A ping not answered within this time counts as a lost connection.
    int pong_timeout_ms = 30'000;
    // An opening handshake (TCP, TLS and the upgrade) not done within this time counts as a failed
    // attempt: a server or middlebox can accept the connection and then stall, and Qt waits for ever.
    int handshake_timeout_ms = 15'000;
};

/**
 * Keeps one WebSocket connection to the EMSC real-time stream on the owner's thread and emits every
 * event message it carries. Nothing blocks: connecting, reading and closing run on the event loop.
 *
 * After any close, error, stalled handshake or unanswered ping it connects again after growing waits; the
 * waits start over once a connection has carried a message or a pong. Text messages that are not events,
 * binary messages and oversized messages are skipped. TLS certificates are verified; the proxy is the
 * application's (the program sets the system's in main).
 */
class EmscPushStream : public QObject
{
    Q_OBJECT

public:
    explicit EmscPushStream(QUrl url = EMSC_PUSH_URL, PushStreamTiming timing = {},
                            QObject* parent = nullptr);
    ~EmscPushStream() override;

    // Connects, unless already on.
    void start();
    // Drops the connection at once, without waiting for the server, and stays off.
    void stop();

    StreamState state() const;
    // Why the last connection ended or the last attempt failed; empty before any failure.
    QString last_error() const;
    // When the connection in use went live; absent unless live.
    std::optional<qint64> live_since_ms() const;

signals:
    // A create or update message; never emitted for skipped messages.
    void pushed(const PushMessage& message);
    void state_changed(StreamState state);

private:
    void _open();
    void _on_connected();
    void _on_text(const QString& text);
    void _on_pong();
    void _send_ping();
    // Ends the connection in use and schedules the next attempt.
    void _lost(const QString& why);
    void _drop_socket();
    void _set_state(StreamState state);

    const QUrl _url;
    const PushStreamTiming _timing;
    QPointer<QWebSocket> _socket;
    QTimer _reconnect_timer;
    QTimer _ping_timer;
    QTimer _pong_timer;
    QTimer _handshake_timer;
    int _attempt = 0;
    StreamState _state = StreamState::Off;
    QString _last_error;
    std::optional<qint64> _live_since_ms;
};

} // namespace varnholt
