#pragma once

#include "platform/http_client.h"

namespace varnholt {

// HttpClient over QNetworkAccessManager, one manager per calling thread, through the application's
// proxy setting (the program sets the system's in main).
// Each call runs a local event loop on the calling (worker) thread until the reply ends.
class QtHttpClient : public HttpClient
{
public:
    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop = {}) override;
    HttpResponse get_with_headers(const QByteArray& url, int timeout_ms, const HttpHeaders& request_headers,
                                  const StopCheck& stop = {}) override;
};

} // namespace varnholt
