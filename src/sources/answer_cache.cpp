#include "sources/answer_cache.h"

#include <QMutexLocker>

namespace varnholt {

HttpHeaders AnswerCache::validators(const QByteArray& url) const
{
    QMutexLocker lock(&_mutex);
    HttpHeaders headers;
    if (!_body || url != _url)
        return headers;
    if (!_etag.isEmpty())
        headers.append({"If-None-Match", _etag});
    if (!_last_modified.isEmpty())
        headers.append({"If-Modified-Since", _last_modified});
    return headers;
}

std::optional<QByteArray> AnswerCache::body(const QByteArray& url) const
{
    QMutexLocker lock(&_mutex);
    if (url != _url)
        return std::nullopt;
    return _body;
}

void AnswerCache::keep(const QByteArray& url, const HttpResponse& response)
{
    QMutexLocker lock(&_mutex);
    _url = url;
    _etag = response.header("ETag");
    _last_modified = response.header("Last-Modified");
    if (_etag.isEmpty() && _last_modified.isEmpty())
        _body.reset();
    else
        _body = response.body;
}

} // namespace varnholt
