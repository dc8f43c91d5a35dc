#pragma once

#include <QWidget>

namespace varnholt {

class HttpClient;

// The main window. Its cycle, widgets and the windows it owns are built up in their own units.
class QuakeApp : public QWidget
{
    Q_OBJECT

public:
    explicit QuakeApp(HttpClient& http, QWidget* parent = nullptr);

private:
    HttpClient& _http;
};

} // namespace varnholt
