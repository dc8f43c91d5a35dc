#pragma once

#include "platform/http_client.h"

#include <QByteArray>
#include <QMutex>
#include <optional>

namespace varnholt {

/**
 * The last USGS feed answer that was read whole, with its validators. The next request sends them
 * (If-None-Match, If-Modified-Since), and a 304 answer reuses the kept body instead of downloading
 * the feed again. Shared by the fetches of one poller, which may overlap: safe across threads.
 */
class UsgsAnswerCache
{
public:
    // The conditional headers for the next request; empty while nothing is kept.
    HttpHeaders validators() const;
    // The kept body; absent while nothing is kept.
    std::optional<QByteArray> body() const;
    // Keeps an answer that was read whole; one without validators clears what was kept.
    void keep(const HttpResponse& response);

private:
    mutable QMutex _mutex;
    QByteArray _etag;
    QByteArray _last_modified;
    std::optional<QByteArray> _body;
};

} // namespace varnholt
