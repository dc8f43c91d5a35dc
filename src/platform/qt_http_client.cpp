#include "platform/qt_http_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace varnholt {

namespace {

// How often a running request asks its caller whether to stop.
constexpr int STOP_POLL_MS = 20;

QNetworkAccessManager& thread_manager()
{
    // A manager belongs to the thread that made it; each worker thread gets its own.
    thread_local std::unique_ptr<QNetworkAccessManager> manager;
    if (!manager) {
        manager = std::make_unique<QNetworkAccessManager>();
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *manager;
}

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

} // namespace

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
    QNetworkRequest request(qurl);
    // Qt's transfer time-out starts again with every byte that arrives; the deadline below bounds
    // the request as a whole, so a service that drips cannot hold its caller.
    request.setTransferTimeout(timeout_ms);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : request_headers)
        request.setRawHeader(name, value);

    QNetworkReply* reply = thread_manager().get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool past_deadline = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        past_deadline = true;
        reply->abort();
    });
    if (timeout_ms > 0)
        deadline.start(timeout_ms);
    QTimer stop_poll;
    bool stopped = false;
    if (stop) {
        QObject::connect(&stop_poll, &QTimer::timeout, &loop, [&] {
            if (stop()) {
                stopped = true;
                reply->abort();
            }
        });
        stop_poll.start(STOP_POLL_MS);
    }
    if (!reply->isFinished())
        loop.exec();
    stop_poll.stop();
    deadline.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (stopped) {
        response.error = QStringLiteral("aborted");
    } else if (past_deadline || error == QNetworkReply::OperationCanceledError ||
               error == QNetworkReply::TimeoutError) {
        // Nothing but our deadline and Qt's transfer time-out cancels a request we did not stop.
        response.error = timeout_ms % 1000 == 0
                             ? QStringLiteral("timed out after %1 s").arg(timeout_ms / 1000)
                             : QStringLiteral("timed out after %1 ms").arg(timeout_ms);
    } else if (!status.isValid() || !is_complete_answer(error, status.toInt())) {
        // Whatever arrived before a transport failure is not the service's answer.
        response.error = reply->errorString();
    } else {
        const QByteArray body = reply->readAll();
        // When the server hangs up early on an error status, Qt may still report only that
        // status's error; a body shorter than its announced length is no whole answer. (Qt drops
        // the length of a body it decompresses, so this compares like with like.)
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (status_has_body(status.toInt()) && length.isValid() && length.toLongLong() != body.size()) {
            response.error = QStringLiteral("Connection closed");
        } else {
            response.ok = true;
            response.status = status.toInt();
            for (const auto& pair : reply->rawHeaderPairs())
                response.headers.append(pair);
            response.body = body;
        }
    }
    delete reply;
    return response;
}

} // namespace varnholt
