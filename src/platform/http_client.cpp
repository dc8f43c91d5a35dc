/*
 * Looks up response headers, where the first of several same-named ones wins, and decodes the body
 * as UTF-8.
 */
#include "platform/http_client.h"

namespace varnholt {

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpResponse::text() const
{
    return QString::fromUtf8(body);
}

} // namespace varnholt
