#include "lifecycle/cleanup_helper.h"
#include "platform/qt_http_client.h"
#include "ui/quake_app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The cleanup helper mode ends here, before any folder, setting or Qt object exists.
    if (const auto code = varnholt::run_cleanup_mode_if_requested(argc, argv))
        return *code;
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    varnholt::QtHttpClient http;
    varnholt::QuakeApp window(http);
    window.show();
    return app.exec();
}
