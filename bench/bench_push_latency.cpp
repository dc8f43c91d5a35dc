// From a message sent by a local real-time server to the alert popup on screen: the window's whole
// path (socket, message reader, alert sequence with log line, ding and popup). Measured with every
// agency answering at once, and again while GeoNet hangs until its time-out, then for small quakes
// below the threshold that may be felt at a home set in the settings (their requests around home
// answered). The server runs on a thread of its own and stamps each message as it sends it.
#include "catalogue/agency.h"
#include "push_server.h"
#include "sound_recorder.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/emsc/emsc_push_stream.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/usgs/usgs_feed.h"
#include "temp_app_folder.h"
#include "ui/quake_alert_window.h"
#include "ui/quake_app.h"
#include "usgs_features.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace varnholt {

class BenchPushLatency : public QObject
{
public:
    enum class Pushes
    {
        AllAnswering,
        GeoNetHanging,
        NearHome,
    };

    // One run of `count` pushes; the popup is hidden before each so that its showing marks the end.
    static std::vector<double> run(Pushes pushes, int count)
    {
        const bool geonet_hangs = pushes == Pushes::GeoNetHanging;
        const bool near_home = pushes == Pushes::NearHome;
        test::TempAppFolder folder;
        if (near_home) {
            // Naples, with the rule for quakes felt there on at its default level.
            QFile settings(folder.paths.SETTINGS_PATH);
            if (!settings.open(QIODevice::WriteOnly) ||
                settings.write("{\"home_lat\": 40.85, \"home_lon\": 14.27}") <= 0)
                std::abort();
        }
        test::SoundRecorder sounds;
        test::FakeHttpClient http;
        http.set_answer(
            USGS_FEED_45_DAY,
            test::usgs_answer({test::usgs_feature("known", 6.4, QDateTime::currentMSecsSinceEpoch())}));
        http.set_prefix_answer(EMSC_FDSN, test::FakeHttpClient::ok("{\"features\": []}"));
        http.set_prefix_answer("https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/all_hour",
                               test::usgs_answer({}));
        http.set_answer(GEONET_QUAKE + "?MMI=0",
                        geonet_hangs ? test::FakeHttpClient::hanging() : test::FakeHttpClient::ok("{}"));

        test::ThreadedPushServer server;
        http.set_connection_url(server.url());

        std::vector<double> latencies;
        {
            QuakeApp window(http, folder.paths, sounds.output());
            BenchPushLatency shown;
            window.alert_window->installEventFilter(&shown);
            // The first cycle seeds the known events; with GeoNet hanging it ends at GeoNet's time-out.
            while (!window._monitor.rules().seeded(Agency::Emsc) || !window._monitor.stream() ||
                   window._monitor.stream()->state() != StreamState::Live)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

            for (int i = 0; i < count; ++i) {
                window.alert_window->hide();
                shown._shown = false;
                const QByteArray unid = "BENCH" + QByteArray::number(i) +
                                        (geonet_hangs ? "H"
                                         : near_home  ? "N"
                                                      : "A");
                // Far apart, or for the small ones near home minutes apart, so that each is a quake
                // of its own.
                const QDateTime origin = QDateTime::currentDateTimeUtc().addSecs(near_home ? -120 * i : 0);
                const QByteArray feature =
                    near_home ? test::emsc_feature(unid, 4.2, origin.toString(Qt::ISODateWithMs).toUtf8(),
                                                   40.82, 14.14)
                              : test::emsc_feature(unid, 6.5, origin.toString(Qt::ISODateWithMs).toUtf8(),
                                                   -60.0 + 3.0 * i);
                const QByteArray message = test::push_message("create", feature);
                Clock::time_point sent;
                server.run([&](test::PushServer& s) {
                    sent = Clock::now();
                    s.send_text(message);
                });
                while (!shown._shown)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                latencies.push_back(std::chrono::duration<double, std::milli>(shown._at - sent).count());
                // A pause between pushes, as between real events.
                const auto until = Clock::now() + std::chrono::milliseconds(50);
                while (Clock::now() < until)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            window.close();
        }
        return latencies;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !_shown) {
            _at = Clock::now();
            _shown = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _shown = false;
    Clock::time_point _at;
};

} // namespace varnholt

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int COUNT = 40;
    std::printf("push message to alert popup shown, %d pushes each\n", COUNT);
    using Pushes = varnholt::BenchPushLatency::Pushes;
    for (const auto& [pushes, title] : {std::pair{Pushes::AllAnswering, "all agencies answering:"},
                                        {Pushes::GeoNetHanging, "GeoNet hanging until time-out:"},
                                        {Pushes::NearHome, "M 4.2 felt at home (Naples):"}}) {
        std::vector<double> v = varnholt::BenchPushLatency::run(pushes, COUNT);
        std::sort(v.begin(), v.end());
        std::printf("%-32s median %6.2f ms   90th %6.2f ms   max %6.2f ms\n", title, v[v.size() / 2],
                    v[v.size() * 9 / 10], v.back());
    }
    std::printf("poll only, at the default %d s interval: median %d s, worst %d s plus the cycle\n",
                varnholt::POLL_DEFAULT_SEC, varnholt::POLL_DEFAULT_SEC / 2, varnholt::POLL_DEFAULT_SEC);
    return 0;
}
