#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

namespace varnholt {

// Asked repeatedly while a request is in flight; returning true aborts it at once.
using StopCheck = std::function<bool()>;

// Header names and values, in the order given.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpResponse
{
    // False unless a whole HTTP answer arrived: no connection, time-out, TLS failure, aborted, or the
    // connection lost before the body was complete. An error status with its whole body is an answer.
    bool ok = false;
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // Why no answer arrived; empty when `ok`.
    QString error;

    // Header value by name, matched regardless of case; empty when missing.
    QByteArray header(const QByteArray& name) const;
    QString text() const;
};

/**
 * One blocking HTTPS GET. `url` carries its query already encoded; implementations send exactly
 * those bytes. `timeout_ms` bounds connecting, each wait for more data, and the request as a whole
 * from its start, so a service that drips its answer cannot hold the caller. Redirects are followed
 * and TLS certificates verified. Implementations are safe to call from several threads at once and
 * must never be called on the GUI thread.
 */
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop = {}) = 0;
    // The same GET with request headers of the caller's (validators of an answer it keeps). A client
    // that cannot send them sends the plain GET, which a server answers in full.
    virtual HttpResponse get_with_headers(const QByteArray& url, int timeout_ms,
                                          const HttpHeaders& request_headers, const StopCheck& stop = {})
    {
        Q_UNUSED(request_headers);
        return get(url, timeout_ms, stop);
    }
    // The address to use for a connection the program keeps outside this client (the real-time
    // stream). The real network keeps `url`; test clients point it at a local server, or give an
    // empty address for no connection at all.
    virtual QUrl connection_url(const QUrl& url) const
    {
        return url;
    }
};

} // namespace varnholt
