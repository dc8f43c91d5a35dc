#include "ui/about_dialog.h"

#include "catalogue/service_hosts.h"
#include "sources/usgs/usgs_feed.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace varnholt {

namespace {

constexpr int MIN_WIDTH = 420;
constexpr int MIN_HEIGHT = 480;
constexpr int START_WIDTH = 460;
constexpr int START_HEIGHT = 520;

QString body_html()
{
    const QString usgs_feed = QString::fromLatin1(USGS_FEED_45_DAY);
    const QString emsc_service =
        QStringLiteral("https://") + QLatin1String(SEISMIC_PORTAL_HOST) + QStringLiteral("/fdsnws/event/1/");
    return QStringLiteral(
               "<div style=\"font-family: 'Segoe UI', sans-serif; font-size: 13px; line-height: 1.45;\">"
               "<p><b>What it does</b></p>"
               "<p>Continuously polls the <b>USGS</b> and <b>EMSC</b> real-time catalogues and alerts on "
               "magnitude <b>5.0 and above</b>. A prominent popup shows place, depth, coordinates and "
               "time; the program then looks up a nearby open seismic station (IRIS) and tries to "
               "display a waveform plot.</p>"
               "<p><b>Features</b></p>"
               "<ul>"
               "<li>Auto M5+ detection from USGS + EMSC (merged / deduped)</li>"
               "<li>Always-on-top alert popup with details + source tag</li>"
               "<li>Nearest-station waveform plot (IRIS timeseries)</li>"
               "<li>History log (CSV) with export</li>"
               "<li>System tray + adjustable opacity / poll interval</li>"
               "</ul>"
               "<p><b>Data sources</b></p>"
               "<ul>"
               "<li>USGS: <a href=\"%1\">4.5_day.geojson</a></li>"
               "<li>EMSC: <a href=\"%2\">Seismic Portal FDSN event</a></li>"
               "<li>IRIS / EarthScope station + timeseries services</li>"
               "<li>NOAA tsunami warning centres (NTWC, PTWC): their Atom feeds and CAP messages</li>"
               "</ul>"
               "<p>The program relays the tsunami warning centres' messages and is not a warning "
               "system: follow your national and local authorities.</p>"
               "<p style=\"color: #6b7a8f; font-size: 12px;\">Not an official USGS product.<br>"
               "For situational awareness only - always confirm critical decisions with official "
               "agencies.<br>"
               "Waveforms may take a few minutes to become available after origin time.</p>"
               "</div>")
        .arg(usgs_feed.toHtmlEscaped(), emsc_service.toHtmlEscaped());
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About - Varnholt"));
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    resize(START_WIDTH, START_HEIGHT);
    if (parent) {
        setWindowIcon(parent->windowIcon());
        setWindowOpacity(parent->windowOpacity());
    }
    setStyleSheet(theme::about_dialog_style());

    auto* title = new QLabel(QStringLiteral("USGS M5+ Varnholt"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    auto* sub = new QLabel(QStringLiteral("Live alerts for strong earthquakes worldwide"), this);
    sub->setObjectName(QStringLiteral("sub"));
    sub->setAlignment(Qt::AlignCenter);

    auto* body = new QTextBrowser(this);
    body->setObjectName(QStringLiteral("body"));
    body->setOpenExternalLinks(true);
    theme::use_readable_links(body);
    body->setHtml(body_html());

    auto* close_btn = new QPushButton(QStringLiteral("Close"), this);
    close_btn->setObjectName(QStringLiteral("close_btn"));
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(sub);
    layout->addWidget(body, 1);
    layout->addWidget(close_btn, 0, Qt::AlignCenter);
    // The desktop's font may need more than the sizes above.
    fit_to_layout(this);
}

} // namespace varnholt
