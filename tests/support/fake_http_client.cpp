#include "fake_http_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <optional>

namespace varnholt::test {

void FakeHttpClient::set_answer(const QByteArray& url, const Answer& answer)
{
    QMutexLocker lock(&_mutex);
    _answers.insert(url, answer);
}

void FakeHttpClient::set_prefix_answer(const QByteArray& prefix, const Answer& answer)
{
    QMutexLocker lock(&_mutex);
    _prefix_answers.append({prefix, answer});
}

void FakeHttpClient::set_default_answer(const Answer& answer)
{
    QMutexLocker lock(&_mutex);
    _default = answer;
}

void FakeHttpClient::clear()
{
    QMutexLocker lock(&_mutex);
    _answers.clear();
    _prefix_answers.clear();
    _default = failure();
    _urls.clear();
    _tsunami_urls.clear();
    _holds.clear();
    _released = false;
    _headers.clear();
}

QList<QByteArray> FakeHttpClient::tsunami_requested_urls() const
{
    QMutexLocker lock(&_mutex);
    return _tsunami_urls;
}

bool is_tsunami_url(const QByteArray& url)
{
    return url.startsWith("https://www.tsunami.gov/");
}

QList<QByteArray> FakeHttpClient::requested_urls() const
{
    QMutexLocker lock(&_mutex);
    return _urls;
}

int FakeHttpClient::in_flight() const
{
    return _in_flight.load();
}

void FakeHttpClient::hold(const QByteArray& url_part, Hold how)
{
    QMutexLocker lock(&_mutex);
    _holds.append({url_part, how});
}

void FakeHttpClient::release()
{
    _released = true;
}

int FakeHttpClient::holding() const
{
    return _holding.load();
}

HttpResponse FakeHttpClient::get_with_headers(const QByteArray& url, int timeout_ms,
                                              const HttpHeaders& request_headers, const StopCheck& stop)
{
    {
        QMutexLocker lock(&_mutex);
        _headers.append({url, request_headers});
    }
    return get(url, timeout_ms, stop);
}

QUrl FakeHttpClient::connection_url(const QUrl& url) const
{
    Q_UNUSED(url);
    QMutexLocker lock(&_mutex);
    return _connection_url;
}

void FakeHttpClient::set_connection_url(const QUrl& url)
{
    QMutexLocker lock(&_mutex);
    _connection_url = url;
}

QList<QPair<QByteArray, HttpHeaders>> FakeHttpClient::requested_headers() const
{
    QMutexLocker lock(&_mutex);
    return _headers;
}

HttpResponse FakeHttpClient::get(const QByteArray& url, int timeout_ms, const StopCheck& stop)
{
    Answer answer;
    std::optional<Hold> held;
    const bool tsunami = is_tsunami_url(url);
    {
        QMutexLocker lock(&_mutex);
        if (tsunami) {
            _tsunami_urls.append(url);
        } else {
            _urls.append(url);
            const auto rule = std::find_if(_holds.cbegin(), _holds.cend(),
                                           [&](const auto& h) { return url.contains(h.first); });
            if (rule != _holds.cend() && !_released) {
                held = rule->second;
                _holds.erase(rule);
            }
        }
        if (auto it = _answers.constFind(url); it != _answers.constEnd()) {
            answer = *it;
        } else {
            answer = tsunami ? failure() : _default;
            for (const auto& [prefix, a] : _prefix_answers) {
                if (url.startsWith(prefix)) {
                    answer = a;
                    break;
                }
            }
        }
    }

    HttpResponse response;
    if (held) {
        ++_holding;
        while (!_released) {
            if (*held == Hold::stoppable && stop && stop()) {
                --_holding;
                response.error = QStringLiteral("aborted");
                return response;
            }
            QThread::msleep(1);
        }
        --_holding;
    }
    const int wait_ms = answer.hang ? timeout_ms : answer.delay_ms;
    if (wait_ms > 0) {
        std::atomic<int> apart{0};
        std::atomic<int>& in_flight = tsunami ? apart : _in_flight;
        ++in_flight;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < wait_ms) {
            if (stop && stop()) {
                --in_flight;
                response.error = QStringLiteral("aborted");
                return response;
            }
            QThread::msleep(2);
        }
        --in_flight;
        if (answer.hang) {
            response.error = QStringLiteral("timed out");
            return response;
        }
    }
    if (stop && stop()) {
        response.error = QStringLiteral("aborted");
        return response;
    }
    if (answer.fail) {
        response.error = answer.failure;
        return response;
    }
    response.ok = true;
    response.status = answer.status;
    response.headers = answer.headers;
    response.body = answer.body;
    return response;
}

FakeHttpClient::Answer FakeHttpClient::ok(const QByteArray& body, const QByteArray& content_type)
{
    Answer a;
    a.body = body;
    a.headers = {{"Content-Type", content_type}};
    return a;
}

FakeHttpClient::Answer FakeHttpClient::status(int code, const QByteArray& body)
{
    Answer a;
    a.status = code;
    a.body = body;
    a.headers = {{"Content-Type", "text/plain"}};
    return a;
}

FakeHttpClient::Answer FakeHttpClient::failure(const QString& why)
{
    Answer a;
    a.fail = true;
    a.failure = why;
    return a;
}

FakeHttpClient::Answer FakeHttpClient::hanging()
{
    Answer a;
    a.hang = true;
    return a;
}

QByteArray read_test_data(const QString& name)
{
    QFile file(name.startsWith(QLatin1Char('/')) ? name : QStringLiteral(VARNHOLT_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(file.fileName()));
    return file.readAll();
}

} // namespace varnholt::test
