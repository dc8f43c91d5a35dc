#include "platform/qt_http_client.h"

#include "platform/system_proxy_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace varnholt {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting caller asks whether to stop.
constexpr std::chrono::milliseconds STOP_POLL{20};

// Qt reports an HTTP error status as an error of its own, raised only once the whole reply has
// arrived. The codes are those Qt gives for each status; any other error broke the transfer.
// Follows Qt 6.4's mapping (qhttpthreaddelegate.cpp, qnetworkreplyhttpimpl.cpp): re-check on upgrades.
QNetworkReply::NetworkError error_for_status(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::ProtocolFailure;
    }
}

bool is_complete_answer(QNetworkReply::NetworkError error, int status)
{
    return error == QNetworkReply::NoError || (status >= 400 && error == error_for_status(status));
}

// Statuses that never carry a body (RFC 9110 6.4.1); a 304's Content-Length, if any, is the length
// of the answer it stands for. Only GET is sent, so HEAD needs no case of its own.
bool status_has_body(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

QString timed_out(int timeout_ms)
{
    return timeout_ms % 1000 == 0 ? QStringLiteral("timed out after %1 s").arg(timeout_ms / 1000)
                                  : QStringLiteral("timed out after %1 ms").arg(timeout_ms);
}

HttpResponse read_reply(QNetworkReply& reply, int timeout_ms)
{
    HttpResponse response;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // Nothing but Qt's transfer time-out and the client's own end cancels a request its
        // caller still waits for.
        response.error = timed_out(timeout_ms);
    } else if (!status.isValid() || !is_complete_answer(error, status.toInt())) {
        // Whatever arrived before a transport failure is not the service's answer.
        response.error = reply.errorString();
    } else {
        const QByteArray body = reply.readAll();
        // When the server hangs up early on an error status, Qt may still report only that
        // status's error; a body shorter than its announced length is no whole answer. (Qt drops
        // the length of a body it decompresses, so this compares like with like.)
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        if (status_has_body(status.toInt()) && length.isValid() && length.toLongLong() != body.size()) {
            response.error = QStringLiteral("Connection closed");
        } else {
            response.ok = true;
            response.status = status.toInt();
            for (const auto& pair : reply.rawHeaderPairs())
                response.headers.append(pair);
            response.body = body;
        }
    }
    return response;
}

// One request, shared by its caller and the network thread; the caller may give up on it first.
struct Call
{
    QNetworkRequest request;
    int timeout_ms = 0;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    HttpResponse response;

    // Used on the network thread only.
    QNetworkReply* reply = nullptr;
    bool cancelled = false;
};

} // namespace

struct QtHttpClient::Network
{
    QThread thread;
    // Lives on the network thread; owns the manager, made there on first use.
    QObject* context = nullptr;
    QNetworkAccessManager* manager = nullptr;

    Network()
    {
        thread.setObjectName(QStringLiteral("network"));
        context = new QObject;
        context->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
        thread.start();
    }
    ~Network()
    {
        thread.quit();
        thread.wait();
    }

    // On the network thread.
    void start(const std::shared_ptr<Call>& call)
    {
        if (call->cancelled)
            return;
        if (!manager) {
            // Every request waits on this one thread: a proxy lookup must not hold them all up.
            // The caller has already waited for its host's proxy answer, as long as it may.
            SystemProxyCache::never_wait_on_this_thread();
            manager = new QNetworkAccessManager(context);
            manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        QNetworkReply* reply = manager->get(call->request);
        call->reply = reply;
        QObject::connect(reply, &QNetworkReply::finished, reply, [call, reply] { finish(call, *reply); });
        if (reply->isFinished())
            finish(call, *reply);
    }

    static void finish(const std::shared_ptr<Call>& call, QNetworkReply& reply)
    {
        if (call->reply != &reply)
            return;
        call->reply = nullptr;
        HttpResponse response = read_reply(reply, call->timeout_ms);
        reply.deleteLater();
        {
            const std::lock_guard lock(call->mutex);
            call->response = std::move(response);
            call->done = true;
        }
        call->ended.notify_all();
    }

    // On the network thread; the caller has already gone with an answer of its own.
    static void cancel(const std::shared_ptr<Call>& call)
    {
        call->cancelled = true;
        if (QNetworkReply* reply = std::exchange(call->reply, nullptr)) {
            reply->abort();
            reply->deleteLater();
        }
    }
};

QtHttpClient::QtHttpClient() : _network(std::make_unique<Network>())
{
}

QtHttpClient::~QtHttpClient() = default;

HttpResponse QtHttpClient::get(const QByteArray& url, int timeout_ms, const StopCheck& stop)
{
    return get_with_headers(url, timeout_ms, {}, stop);
}

HttpResponse QtHttpClient::get_with_headers(const QByteArray& url, int timeout_ms,
                                            const HttpHeaders& request_headers, const StopCheck& stop)
{
    HttpResponse response;
    if (stop && stop()) {
        response.error = QStringLiteral("aborted");
        return response;
    }
    // StrictMode keeps every percent-escape as given, so the bytes on the wire are ours.
    const QUrl qurl = QUrl::fromEncoded(url, QUrl::StrictMode);
    if (!qurl.isValid()) {
        response.error = QStringLiteral("invalid URL");
        return response;
    }
    // The proxy answer for this host, waited for here (a short, bounded time when it is not known
    // yet) so that the network thread finds it kept.
    QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(qurl));

    auto call = std::make_shared<Call>();
    call->request = QNetworkRequest(qurl);
    call->timeout_ms = timeout_ms;
    // Qt's transfer time-out starts again with every byte that arrives; the deadline below bounds
    // the request as a whole, so a service that drips cannot hold its caller.
    call->request.setTransferTimeout(timeout_ms);
    call->request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                               QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : request_headers)
        call->request.setRawHeader(name, value);

    Network* network = _network.get();
    QMetaObject::invokeMethod(network->context, [network, call] { network->start(call); });

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    bool stopped = false;
    bool past_deadline = false;
    {
        std::unique_lock lock(call->mutex);
        const auto is_done = [&call] { return call->done; };
        while (!call->done) {
            Clock::time_point until = timeout_ms > 0 ? deadline : Clock::time_point::max();
            if (stop)
                until = std::min(until, Clock::now() + STOP_POLL);
            if (until == Clock::time_point::max())
                call->ended.wait(lock, is_done);
            else if (call->ended.wait_until(lock, until, is_done))
                break;
            lock.unlock();
            stopped = stop && stop();
            past_deadline = !stopped && timeout_ms > 0 && Clock::now() >= deadline;
            lock.lock();
            if (call->done || stopped || past_deadline)
                break;
        }
        if (call->done)
            return std::move(call->response);
    }
    // The reply is aborted on the network thread; its caller need not wait for that.
    QMetaObject::invokeMethod(network->context, [call] { Network::cancel(call); });
    response.error = stopped ? QStringLiteral("aborted") : timed_out(timeout_ms);
    return response;
}

} // namespace varnholt
