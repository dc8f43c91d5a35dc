#include "platform/qt_http_client.h"
#include "ui/quake_app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    varnholt::QtHttpClient http;
    varnholt::QuakeApp window(http);
    window.show();
    return app.exec();
}
