#pragma once

#include "platform/http_client.h"

#include <QByteArray>
#include <QMutex>
#include <optional>

namespace varnholt {

/**
 * The last USGS feed answer that was read whole, with its validators and the URL it answered. The
 * next request to that URL sends them (If-None-Match, If-Modified-Since), and a 304 answer reuses the
 * kept body instead of downloading the feed again. Another URL (the threshold chose another feed)
 * gets neither: a 304 for it would stand for a body that was never kept. Shared by the fetches of
 * one poller, which may overlap: safe across threads.
 */
class AnswerCache
{
public:
    // The conditional headers for the next request to `url`; empty while nothing is kept for it.
    HttpHeaders validators(const QByteArray& url) const;
    // The body kept for `url`; absent while nothing is kept for it.
    std::optional<QByteArray> body(const QByteArray& url) const;
    // Keeps an answer of `url` that was read whole; one without validators clears what was kept.
    void keep(const QByteArray& url, const HttpResponse& response);

private:
    mutable QMutex _mutex;
    QByteArray _url;
    QByteArray _etag;
    QByteArray _last_modified;
    std::optional<QByteArray> _body;
};

} // namespace varnholt
