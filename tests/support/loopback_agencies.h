#pragma once

#include "fake_http_client.h"
#include "platform/http_client.h"
#include "platform/qt_http_client.h"

#include <QByteArray>

namespace varnholt::test {

// The agencies' own time-outs are shortened by this factor, so that a test waits a second, not 15.
inline constexpr int LOOPBACK_TIME_SCALE = 20;

// The path and query of a URL.
inline QByteArray path_of(const QByteArray& url)
{
    return url.mid(url.indexOf('/', url.indexOf("://") + 3));
}

// The real HTTP client, with every agency's host replaced by a loopback server at `base`.
class LoopbackAgencies : public HttpClient
{
public:
    explicit LoopbackAgencies(QByteArray base) : _base(std::move(base))
    {
    }
    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop) override
    {
        // The agencies only: the tsunami centres' polls beside them get no answer.
        if (is_tsunami_url(url))
            return HttpResponse{
                .ok = false, .status = 0, .headers = {}, .body = {}, .error = "Connection refused"};
        return _client.get(_base + path_of(url), timeout_ms / LOOPBACK_TIME_SCALE, stop);
    }

private:
    QByteArray _base;
    QtHttpClient _client;
};

} // namespace varnholt::test
