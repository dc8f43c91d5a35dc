#pragma once

#include "platform/http_client.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <atomic>

namespace varnholt::test {

// Serves canned answers by URL and records every URL asked for. Safe across threads.
class FakeHttpClient : public HttpClient
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Waits this long before answering (aborted at once by the caller's stop check).
        int delay_ms = 0;
        // No HTTP answer at all: `failure` is the error text ("connection refused", "timed out").
        bool fail = false;
        QString failure;
        // Waits until the caller stops it or the request's own time-out passes.
        bool hang = false;
    };

    // Answer for a URL given exactly, or for every URL that starts with a prefix.
    void set_answer(const QByteArray& url, const Answer& answer);
    void set_prefix_answer(const QByteArray& prefix, const Answer& answer);
    // Answer for any URL that has none of its own; by default a connection failure.
    void set_default_answer(const Answer& answer);
    void clear();

    // The agencies' and stations' requests. Every running monitor polls the tsunami warning
    // centres as well: their requests are kept apart (`tsunami_requested_urls`), are never held or
    // counted in flight, and fail unless a test sets an answer for their URL.
    QList<QByteArray> requested_urls() const;
    QList<QByteArray> tsunami_requested_urls() const;
    // How many requests are waiting right now (delayed or hanging).
    int in_flight() const;

    // How a held request treats its caller's stop check: a stoppable one gives way to it, a deaf
    // one ignores it, like a request stuck in a read that nothing can abort.
    enum class Hold
    {
        stoppable,
        deaf
    };
    // Holds the next request whose URL contains `url_part` (any request for an empty part) until
    // `release()`, then answers it as usual; one request per call.
    void hold(const QByteArray& url_part, Hold how = Hold::deaf);
    // Lets every held request go on, and holds nothing from then on.
    void release();
    // Requests being held right now.
    int holding() const;

    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop = {}) override;
    // Records the headers, then answers as get() does.
    HttpResponse get_with_headers(const QByteArray& url, int timeout_ms, const HttpHeaders& request_headers,
                                  const StopCheck& stop = {}) override;
    // No real-time connection unless a test names its server.
    QUrl connection_url(const QUrl& url) const override;
    void set_connection_url(const QUrl& url);

    // The request headers of every get_with_headers call, in order, with its URL.
    QList<QPair<QByteArray, HttpHeaders>> requested_headers() const;

    static Answer ok(const QByteArray& body, const QByteArray& content_type = "application/json");
    static Answer status(int code, const QByteArray& body = {});
    static Answer failure(const QString& why = QStringLiteral("Connection refused"));
    static Answer hanging();

private:
    mutable QMutex _mutex;
    QHash<QByteArray, Answer> _answers;
    QList<QPair<QByteArray, Answer>> _prefix_answers;
    Answer _default = failure();
    QList<QByteArray> _urls;
    QList<QByteArray> _tsunami_urls;
    QList<QPair<QByteArray, HttpHeaders>> _headers;
    QUrl _connection_url;
    std::atomic<int> _in_flight{0};
    QList<QPair<QByteArray, Hold>> _holds;
    std::atomic<bool> _released{false};
    std::atomic<int> _holding{0};
};

// A request to the tsunami warning centres' host.
bool is_tsunami_url(const QByteArray& url);

// Reads a file of tests/data (or of another absolute path).
QByteArray read_test_data(const QString& name);

} // namespace varnholt::test
