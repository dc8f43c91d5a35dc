#include "platform/autostart_entry.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnholt {

AutostartEntry::AutostartEntry(const QString& program_path)
    : _program_path(program_path),
      _file_path(QDir(autostart_dir()).filePath(QStringLiteral("varnholt.desktop")))
{
}

const QString& AutostartEntry::file_path() const
{
    return _file_path;
}

bool AutostartEntry::exists() const
{
    return QFileInfo(_file_path).isFile();
}

bool AutostartEntry::write() const
{
    return write_file_atomically(_file_path, contents());
}

bool AutostartEntry::remove() const
{
    QFile::remove(_file_path);
    return !QFileInfo::exists(_file_path);
}

QByteArray AutostartEntry::contents() const
{
    QByteArray text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Varnholt\n";
    text += "GenericName=Earthquake Monitor\n";
    text += "Comment=Alerts for strong earthquakes around the world\n";
    text += "Exec=" + exec_value(_program_path).toUtf8() + "\n";
    text += "Icon=varnholt\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

QString AutostartEntry::exec_value(const QString& program_path)
{
    // Quoting rules of the Exec key first: the whole argument in double quotes, with '"', '`',
    // '$' and '\' escaped by a backslash and '%' doubled, as '%' starts a field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program_path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Then the escapes of any string value, which the reader undoes before it unquotes.
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QString AutostartEntry::autostart_dir()
{
    // Only an absolute XDG_CONFIG_HOME counts; otherwise the default below the home folder.
    QString config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config_home.isEmpty() || !QDir::isAbsolutePath(config_home))
        config_home = QDir::homePath() + QStringLiteral("/.config");
    return QDir(config_home).filePath(QStringLiteral("autostart"));
}

} // namespace varnholt
