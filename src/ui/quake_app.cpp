#include "ui/quake_app.h"

#include "platform/http_client.h"

namespace varnholt {

QuakeApp::QuakeApp(HttpClient& http, QWidget* parent) : QWidget(parent), _http(http)
{
    setWindowTitle(QStringLiteral("USGS + EMSC M5+ Varnholt - LIVE"));
}

} // namespace varnholt
