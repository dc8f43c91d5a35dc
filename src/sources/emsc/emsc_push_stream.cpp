#include "sources/emsc/emsc_push_stream.h"

#include "catalogue/service_hosts.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QWebSocket>
#include <algorithm>

namespace varnholt {

const QUrl EMSC_PUSH_URL(
    QStringLiteral("wss://%1/standing_order/websocket").arg(QLatin1String(SEISMIC_PORTAL_HOST)));

namespace {

constexpr int FIRST_WAIT_MS = 1000;
constexpr int LONGEST_WAIT_MS = 60'000;
// Qt assembles a whole message before handing it over; beyond this it drops the connection rather
// than keep growing. Messages between PUSH_MESSAGE_MAX_BYTES and this are read and skipped.
constexpr quint64 SOCKET_MESSAGE_LIMIT = 16 * 1024 * 1024;

} // namespace

int reconnect_wait_ms(int attempt, double jitter)
{
    int base = FIRST_WAIT_MS;
    for (int i = 0; i < attempt && base < LONGEST_WAIT_MS; ++i)
        base *= 2;
    base = std::min(base, LONGEST_WAIT_MS);
    return base - static_cast<int>(base * 0.2 * std::clamp(jitter, 0.0, 1.0));
}

int random_reconnect_wait_ms(int attempt)
{
    return reconnect_wait_ms(attempt, QRandomGenerator::global()->generateDouble());
}

EmscPushStream::EmscPushStream(QUrl url, PushStreamTiming timing, QObject* parent)
    : QObject(parent), _url(std::move(url)), _timing(std::move(timing))
{
    _reconnect_timer.setSingleShot(true);
    _pong_timer.setSingleShot(true);
    _handshake_timer.setSingleShot(true);
    connect(&_reconnect_timer, &QTimer::timeout, this, &EmscPushStream::_open);
    connect(&_ping_timer, &QTimer::timeout, this, &EmscPushStream::_send_ping);
    connect(&_pong_timer, &QTimer::timeout, this, [this] { _lost(QStringLiteral("no answer to ping")); });
    connect(&_handshake_timer, &QTimer::timeout, this,
            [this] { _lost(QStringLiteral("opening handshake timed out")); });
}

EmscPushStream::~EmscPushStream()
{
    _drop_socket();
}

void EmscPushStream::start()
{
    if (_state != StreamState::Off)
        return;
    _attempt = 0;
    _set_state(StreamState::Connecting);
    _open();
}

void EmscPushStream::stop()
{
    _reconnect_timer.stop();
    _drop_socket();
    _set_state(StreamState::Off);
}

StreamState EmscPushStream::state() const
{
    return _state;
}

QString EmscPushStream::last_error() const
{
    return _last_error;
}

std::optional<qint64> EmscPushStream::live_since_ms() const
{
    return _live_since_ms;
}

void EmscPushStream::_open()
{
    _drop_socket();
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _socket = socket;
    socket->setMaxAllowedIncomingMessageSize(SOCKET_MESSAGE_LIMIT);
    socket->setMaxAllowedIncomingFrameSize(SOCKET_MESSAGE_LIMIT);
    connect(socket, &QWebSocket::connected, this, &EmscPushStream::_on_connected);
    connect(socket, &QWebSocket::textMessageReceived, this, &EmscPushStream::_on_text);
    connect(socket, &QWebSocket::pong, this, &EmscPushStream::_on_pong);
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket] { _lost(socket->errorString()); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        const QString reason = socket->closeReason();
        _lost(reason.isEmpty() ? QStringLiteral("closed by the server") : reason);
    });
    _handshake_timer.start(_timing.handshake_timeout_ms);
    socket->open(_url);
}

void EmscPushStream::_on_connected()
{
    _handshake_timer.stop();
    _live_since_ms = QDateTime::currentMSecsSinceEpoch();
    _ping_timer.start(_timing.ping_interval_ms);
    _set_state(StreamState::Live);
}

void EmscPushStream::_on_text(const QString& text)
{
    _attempt = 0;
    // Every character takes at least one byte: a longer text cannot be within the cap.
    if (text.size() > PUSH_MESSAGE_MAX_BYTES)
        return;
    const PushMessage message = parse_push_message(text.toUtf8());
    if (message.action != PushAction::Skip)
        emit pushed(message);
}

void EmscPushStream::_on_pong()
{
    _attempt = 0;
    _pong_timer.stop();
}

void EmscPushStream::_send_ping()
{
    // One ping at a time: the pong deadline of the last one decides.
    if (!_socket || _pong_timer.isActive())
        return;
    _socket->ping();
    _pong_timer.start(_timing.pong_timeout_ms);
}

void EmscPushStream::_lost(const QString& why)
{
    // A socket reports one failure through several signals; the first one counts.
    if (_state == StreamState::Off || _reconnect_timer.isActive())
        return;
    _last_error = why;
    _drop_socket();
    _reconnect_timer.start(_timing.reconnect_wait_ms(_attempt));
    ++_attempt;
    _set_state(StreamState::Reconnecting);
}

void EmscPushStream::_drop_socket()
{
    _ping_timer.stop();
    _pong_timer.stop();
    _handshake_timer.stop();
    _live_since_ms.reset();
    if (QWebSocket* socket = _socket) {
        _socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void EmscPushStream::_set_state(StreamState state)
{
    if (state == _state)
        return;
    _state = state;
    emit state_changed(state);
}

} // namespace varnholt
