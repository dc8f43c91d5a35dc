#include "lifecycle/cleanup_helper.h"
#include "lifecycle/single_instance.h"
#include "platform/executable_path.h"
#include "platform/heap_arenas.h"
#include "platform/qt_http_client.h"
#include "platform/system_proxy_cache.h"
#include "storage/app_paths.h"
#include "ui/quake_app.h"

#include <QApplication>
#include <QNetworkProxyFactory>

namespace {

// The monitor from start to quit; everything of its own has closed when this returns.
int run_monitor(int argc, char** argv)
{
    // The folders are fixed from the executable's own path before the application object exists.
    varnholt::AppPaths paths = varnholt::AppPaths::for_executable(varnholt::executable_path());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // Lets the desktop match the windows with the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("varnholt"));
    // One monitor per data folder: a later start shows the running one's window and ends here,
    // before it reads or writes any file of ours.
    varnholt::SingleInstance instance(paths.get_app_data_dir());
    if (instance.claim() == varnholt::SingleInstance::Claim::AlreadyRunning)
        return 0;
    // Set once for the whole process, before the first request or stream, so that the HTTP client
    // on every worker thread and the real-time stream all go through the user's proxy, looked up
    // off the GUI thread (an automatic proxy's PAC file can take any time to arrive).
    QNetworkProxyFactory::setApplicationProxyFactory(new varnholt::SystemProxyCache);
    // A waveform worker that the shutdown had to leave running may still be ending when main
    // returns; the client it uses is therefore never destroyed.
    static auto* const http = new varnholt::QtHttpClient;
    varnholt::QuakeApp window(*http, std::move(paths));
    QObject::connect(&instance, &varnholt::SingleInstance::show_requested, &window,
                     &varnholt::QuakeApp::show_from_tray);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    varnholt::use_one_heap_arena();
    // The cleanup helper mode ends here, before any folder, setting or Qt object exists.
    if (const auto code = varnholt::run_cleanup_mode_if_requested(argc, argv))
        return *code;
    // A proxy lookup still waiting for its PAC file would hold up the exit without end.
    return varnholt::SystemProxyCache::leave_process(run_monitor(argc, argv));
}
