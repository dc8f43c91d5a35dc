#pragma once

#include "platform/http_client.h"

#include <memory>

namespace varnholt {

/**
 * HttpClient over one long-lived QNetworkAccessManager on a network thread of the client's own,
 * through the application's proxy setting (the program sets the system's in main). Callers block
 * on their own request only, while the manager keeps its connections open between requests:
 * HTTP keep-alive and TLS session reuse then carry one connection per service from one poll to
 * the next instead of a new handshake every time.
 */
class QtHttpClient : public HttpClient
{
public:
    QtHttpClient();
    // Ends the network thread; no request may be running.
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient&) = delete;
    QtHttpClient& operator=(const QtHttpClient&) = delete;

    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop = {}) override;
    HttpResponse get_with_headers(const QByteArray& url, int timeout_ms, const HttpHeaders& request_headers,
                                  const StopCheck& stop = {}) override;

private:
    struct Network;
    std::unique_ptr<Network> _network;
};

} // namespace varnholt
