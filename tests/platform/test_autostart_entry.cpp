#include "file_size_limit.h"
#include "platform/autostart_entry.h"
#include "platform/executable_path.h"
#include "scoped_env.h"
#include "storage/install_layout.h"
#include "temp_app_folder.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace varnholt;
using test::ScopedEnv;

class TestAutostartEntry : public QObject
{
    Q_OBJECT

private slots:
    void folder_follows_xdg_config_home_data()
    {
        QTest::addColumn<QByteArray>("config_home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << QByteArray("/xdg/config") << "/xdg/config/autostart/varnholt.desktop";
        QTest::newRow("unset") << QByteArray() << "/home/user/.config/autostart/varnholt.desktop";
        QTest::newRow("empty") << QByteArray("") << "/home/user/.config/autostart/varnholt.desktop";
        QTest::newRow("relative") << QByteArray("config") << "/home/user/.config/autostart/varnholt.desktop";
    }
    void folder_follows_xdg_config_home()
    {
        QFETCH(QByteArray, config_home);
        QFETCH(QString, expected);
        const ScopedEnv home("HOME", "/home/user");
        const ScopedEnv xdg("XDG_CONFIG_HOME", config_home);
        QCOMPARE(AutostartEntry("/usr/bin/varnholt").file_path(), expected);
    }

    void program_path_of_a_running_copy_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        const QStringList installed{"usr/share/varnholt/images/Varnholt.png"};
        QTest::newRow("portable") << "app/varnholt" << QStringList{} << "app/varnholt";
        QTest::newRow("portable, replaced") << "app/varnholt (deleted)" << QStringList{} << "app/varnholt";
        QTest::newRow("a name that ends so")
            << "app/varnholt (deleted)" << QStringList{"app/varnholt (deleted)"} << "app/varnholt (deleted)";
        QTest::newRow("installed, upgraded")
            << "usr/bin/varnholt (deleted)" << installed << "usr/bin/varnholt";
        QTest::newRow("installed, another name") << "usr/bin/varnholt-old" << installed << "usr/bin/varnholt";
    }
    void program_path_of_a_running_copy()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        for (const QString& file : files)
            QVERIFY(test::write_file(tmp.path() + "/" + file, "x"));
        QCOMPARE(program_path_for(_without_deleted_suffix(tmp.path() + "/" + link)),
                 tmp.path() + "/" + expected);
    }

    void written_and_removed()
    {
        QTemporaryDir tmp;
        const ScopedEnv xdg("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
        const AutostartEntry entry("/opt/varnholt/varnholt");
        QVERIFY(!entry.exists());
        QVERIFY(entry.write());
        QVERIFY(entry.exists());
        QCOMPARE(test::read_file(tmp.path() + "/config/autostart/varnholt.desktop"),
                 QByteArray("[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Varnholt\n"
                            "GenericName=Earthquake Monitor\n"
                            "Comment=Alerts for strong earthquakes around the world\n"
                            "Exec=\"/opt/varnholt/varnholt\"\n"
                            "Icon=varnholt\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n"));
        // Another copy of the program replaces the entry as a whole.
        QVERIFY(AutostartEntry("/usr/bin/varnholt").write());
        QVERIFY(test::read_file(entry.file_path()).contains("Exec=\"/usr/bin/varnholt\"\n"));
        QCOMPARE(QDir(tmp.path() + "/config/autostart").entryList(QDir::Files | QDir::Hidden),
                 QStringList{"varnholt.desktop"});

        QVERIFY(entry.remove());
        QVERIFY(!entry.exists());
        QVERIFY(entry.remove());
    }

    void unwritable_folder()
    {
        // A plain file where the configuration folder should be: nothing can be made below it,
        // whatever the rights of the user running the tests.
        QTemporaryDir tmp;
        QVERIFY(test::write_file(tmp.path() + "/config", "x"));
        const ScopedEnv xdg("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
        const AutostartEntry entry("/usr/bin/varnholt");
        QVERIFY(!entry.write());
        QVERIFY(!entry.exists());
    }

    // A disk that fills up halfway keeps the entry that was there and reports the failure.
    void disk_full_keeps_the_old_entry()
    {
        QTemporaryDir tmp;
        const ScopedEnv xdg("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
        QVERIFY(AutostartEntry("/old").write());
        const QByteArray before = test::read_file(AutostartEntry("/old").file_path());
        const AutostartEntry entry("/usr/bin/" + QString(200, 'v'));
        {
            const test::FileSizeLimit limit(100);
            QVERIFY(limit.active());
            QVERIFY(!entry.write());
        }
        QCOMPARE(test::read_file(entry.file_path()), before);
        QCOMPARE(QDir(tmp.path() + "/config/autostart").entryList(QDir::Files | QDir::Hidden),
                 QStringList{"varnholt.desktop"});
    }

    void exec_quoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        // Expected values as they stand in the file, escapes and all.
        QTest::newRow("plain") << "/usr/bin/varnholt"
                               << "\"/usr/bin/varnholt\"";
        QTest::newRow("blanks") << "/home/a b/Varn holt"
                                << "\"/home/a b/Varn holt\"";
        QTest::newRow("dollar") << "/tmp/$HOME/v"
                                << "\"/tmp/\\\\$HOME/v\"";
        QTest::newRow("double quote") << "/tmp/a\"b/v"
                                      << "\"/tmp/a\\\\\"b/v\"";
        QTest::newRow("backtick") << "/tmp/a`b/v"
                                  << "\"/tmp/a\\\\`b/v\"";
        QTest::newRow("backslash") << "/tmp/a\\b/v"
                                   << "\"/tmp/a\\\\\\\\b/v\"";
        QTest::newRow("percent") << "/tmp/100%/v"
                                 << "\"/tmp/100%%/v\"";
        QTest::newRow("single quote and more") << "/tmp/it's (1) & <2>;/v"
                                               << "\"/tmp/it's (1) & <2>;/v\"";
        QTest::newRow("non-ASCII") << "/home/jörg/地震/v"
                                   << "\"/home/jörg/地震/v\"";
    }
    void exec_quoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(AutostartEntry::exec_value(path), exec);

        // The file as written passes the desktop entry checker.
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is needed");
        QTemporaryDir tmp;
        const ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path().toUtf8());
        const AutostartEntry entry(path);
        QVERIFY(entry.write());
        QProcess check;
        check.start(validator, {entry.file_path()});
        QVERIFY(check.waitForFinished(30000));
        const QByteArray report = check.readAllStandardOutput() + check.readAllStandardError();
        QVERIFY2(check.exitCode() == 0 && report.isEmpty(), report.constData());
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "test_autostart_entry.moc"
