#pragma once

#include <QByteArray>
#include <QString>

namespace varnholt {

/**
 * The desktop entry that starts the program at login: "varnholt.desktop" in the user's autostart
 * folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), as desktop sessions that follow
 * the freedesktop autostart rules read it. Its Exec line names the program by absolute path.
 */
class AutostartEntry
{
public:
    // The entry for the program at `program_path`, in the user's autostart folder.
    explicit AutostartEntry(const QString& program_path);

    const QString& file_path() const;
    // Whether the entry is there, so the program starts at login.
    bool exists() const;
    // Writes the entry, replacing the file as a whole and making its folder when needed; false
    // when it could not be written.
    bool write() const;
    // Removes the entry; true when it is gone afterwards.
    bool remove() const;

    // The entry's text.
    QByteArray contents() const;
    // The Exec value that runs `program_path`, quoted and escaped for a desktop entry.
    static QString exec_value(const QString& program_path);
    // The user's autostart folder.
    static QString autostart_dir();

private:
    QString _program_path;
    QString _file_path;
};

} // namespace varnholt
