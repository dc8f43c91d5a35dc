#include "platform/qt_http_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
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

} // namespace

QtHttpClient::QtHttpClient()
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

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
    request.setTransferTimeout(timeout_ms);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : request_headers)
        request.setRawHeader(name, value);

    QNetworkReply* reply = thread_manager().get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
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

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (stopped) {
        response.error = QStringLiteral("aborted");
    } else if (status.isValid()) {
        response.ok = true;
        response.status = status.toInt();
        for (const auto& pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        response.body = reply->readAll();
    } else {
        response.error = reply->errorString();
    }
    delete reply;
    return response;
}

} // namespace varnholt
