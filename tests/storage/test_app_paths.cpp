/*
 * Tests where the application keeps its data and where it looks for its sounds and images.
 * AppPaths::for_executable() derives the folders from the executable's path and the environment,
 * while the plain constructor takes the application folder as given. The tests build each layout
 * in a temporary folder, so files and folders that exist there decide the outcome. Layout tables
 * cover the choice between the executable's folder and the user's own data folder; lookup tables
 * place several candidates at once and expect the one that comes first.
 */
#include "platform/single_file_package.h"
#include "scoped_env.h"
#include "storage/app_paths.h"
#include "temp_app_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace varnholt;

using test::native_path;
using test::write_file;

using test::ScopedEnv;

class TestAppPaths : public QObject
{
    Q_OBJECT

private slots:
    void paths_beside_the_executable()
    {
        QTemporaryDir tmp;
        // No file of that name is created; the folder part of the path is what counts.
        const AppPaths paths = AppPaths::for_executable(tmp.path() + "/varnholt");
        QCOMPARE(paths.app_dir(), native_path(tmp.path()));
        QCOMPARE(paths.QUAKE_LOG_PATH, native_path(tmp.path() + "/data/quakes.csv"));
        QCOMPARE(paths.CLEANUP_LOG_PATH, native_path(tmp.path() + "/data/cleanup.log"));
        QCOMPARE(paths.SETTINGS_PATH, native_path(tmp.path() + "/data/settings.json"));
        QCOMPARE(paths.SOUND_DIR, native_path(tmp.path() + "/sounds"));
        QCOMPARE(paths.data_home(), native_path(tmp.path()));
        QCOMPARE(paths.get_app_data_dir(), native_path(tmp.path() + "/data"));
        // The data folder has been created by now, while the sounds folder stays absent until
        // something needs it.
        QVERIFY(QFileInfo(tmp.path() + "/data").isDir());
        QVERIFY(!QFileInfo::exists(paths.SOUND_DIR));
        // Our builds never run from a single-file package.
        QVERIFY(!single_file_package().active);
        QVERIFY(!paths.package_unpack_dir());
    }

    void unknown_executable_means_working_directory()
    {
        QTemporaryDir tmp;
        // The working directory belongs to the whole process, so it is put back before the
        // comparison, which leaves the function early if it fails.
        const QString before = QDir::currentPath();
        QDir::setCurrent(tmp.path());
        const AppPaths paths = AppPaths::for_executable(QString());
        QDir::setCurrent(before);
        // Compared in canonical form, because the temporary folder may be reached through a
        // symbolic link that the working directory shows resolved.
        QCOMPARE(QFileInfo(paths.app_dir()).canonicalFilePath(), QFileInfo(tmp.path()).canonicalFilePath());
    }

    void data_folder_that_cannot_be_made()
    {
        // A plain file where the application folder should be: nothing can be created below it,
        // whatever the rights of the user running the tests.
        QTemporaryDir tmp;
        QVERIFY(write_file(tmp.path() + "/blocked", "x"));
        // The plain constructor keeps to the folder it is given; moving to the user's data folder
        // is tested with for_executable() in data_home_by_layout().
        const AppPaths paths(tmp.path() + "/blocked/app");
        QCOMPARE(paths.SETTINGS_PATH, native_path(tmp.path() + "/blocked/app/data/settings.json"));
        // The path is returned even though the folder could not be made, so a caller cannot take
        // it as proof that the folder exists.
        QCOMPARE(paths.get_app_data_dir(), native_path(tmp.path() + "/blocked/app/data"));
        QVERIFY(!QFileInfo(paths.get_app_data_dir()).exists());
    }

    void data_home_by_layout_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("files");
        // Folders below the temporary folder; null for unset, a leading "./" for a relative value.
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("xdg_data_home");
        QTest::addColumn<QString>("expected_home");

        // A writable folder wins over both variables. Neither "app" nor the other data folders
        // exist beforehand, so the data folder has to be created together with its parents.
        QTest::newRow("portable copy") << "app/varnholt" << QStringList{} << "home"
                                       << "xdg"
                                       << "app";
        // A plain file where the application folder should be: nothing can be made below it,
        // whatever the rights of the user running the tests.
        QTest::newRow("unwritable folder") << "blocked/app/varnholt" << QStringList{"blocked"} << "home"
                                           << "xdg"
                                           << "xdg/varnholt";
        // Without XDG_DATA_HOME, its standard default below the home folder is used.
        QTest::newRow("unwritable folder, no XDG_DATA_HOME")
            << "blocked/app/varnholt" << QStringList{"blocked"} << "home" << QString()
            << "home/.local/share/varnholt";
        // The image under usr/share/varnholt, next to usr/bin, is what marks an installed copy.
        // Its data goes to the user's folder although usr/bin could be written to here.
        QTest::newRow("installed copy")
            << "usr/bin/varnholt" << QStringList{"usr/share/varnholt/images/Varnholt.png"} << "home"
            << "xdg"
            << "xdg/varnholt";
        // The XDG rule: a relative XDG_DATA_HOME is ignored.
        QTest::newRow("installed copy, relative XDG_DATA_HOME")
            << "usr/bin/varnholt" << QStringList{"usr/share/varnholt/images/Varnholt.png"} << "home"
            << "./xdg"
            << "home/.local/share/varnholt";
        // Without a usable home the files stay beside the executable, where the user can see them.
        QTest::newRow("installed copy, no HOME")
            << "usr/bin/varnholt" << QStringList{"usr/share/varnholt/images/Varnholt.png"} << QString()
            << QString() << "usr/bin";
        // A relative HOME is as good as none, so the path stays beside the executable even though
        // nothing can be written there.
        QTest::newRow("unwritable folder, relative HOME")
            << "blocked/app/varnholt" << QStringList{"blocked"} << "./home" << QString() << "blocked/app";
    }
    void data_home_by_layout()
    {
        QFETCH(QString, executable);
        QFETCH(QStringList, files);
        QFETCH(QString, home);
        QFETCH(QString, xdg_data_home);
        QFETCH(QString, expected_home);

        QTemporaryDir tmp;
        for (const QString& file : files)
            QVERIFY(write_file(tmp.path() + "/" + file, "x"));
        // The one folder made in advance; the expected homes below it or below "xdg" are left to
        // the code under test.
        QVERIFY(QDir().mkpath(tmp.path() + "/home"));
        // Null becomes a null array, which stands for an unset variable. A value with "./" is
        // passed on unchanged so that it stays relative; any other is placed below the temporary
        // folder.
        const auto env_value = [&](const QString& value) {
            if (value.isNull())
                return QByteArray();
            return (value.startsWith("./") ? value : tmp.path() + "/" + value).toUtf8();
        };
        const ScopedEnv home_env("HOME", env_value(home));
        const ScopedEnv xdg("XDG_DATA_HOME", env_value(xdg_data_home));
        const bool usable_home = !home.isNull() && !home.startsWith("./");
        // A portable copy needs no home folder, so no warning is expected for it.
        if (!usable_home && expected_home != "app") {
            // Has to be registered before the paths are built. Qt Test also fails the test if the
            // announced warning does not appear.
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable("Varnholt: no usable home folder (HOME); the files stay in " +
                                            native_path(tmp.path() + "/" + expected_home)));
        }

        const AppPaths paths = AppPaths::for_executable(tmp.path() + "/" + executable);
        const QString home_dir = native_path(tmp.path() + "/" + expected_home);
        // The application folder stays where the executable is, even when the data goes elsewhere.
        QCOMPARE(paths.app_dir(), native_path(QFileInfo(tmp.path() + "/" + executable).absolutePath()));
        QCOMPARE(paths.data_home(), home_dir);
        QCOMPARE(paths.SETTINGS_PATH, native_path(home_dir + "/data/settings.json"));
        QCOMPARE(paths.QUAKE_LOG_PATH, native_path(home_dir + "/data/quakes.csv"));
        QCOMPARE(paths.CLEANUP_LOG_PATH, native_path(home_dir + "/data/cleanup.log"));
        QCOMPARE(paths.SOUND_DIR, native_path(home_dir + "/sounds"));
        // Below "blocked" no data folder can exist; in the other rows it must have been created.
        if (!expected_home.startsWith("blocked"))
            QVERIFY(QFileInfo(home_dir + "/data").isDir());
        // When the data lives elsewhere, no empty data folder may be left beside the executable.
        if (paths.data_home() != paths.app_dir())
            QVERIFY(!QFileInfo::exists(paths.app_dir() + "/data"));
    }

    void installed_copy_finds_its_images()
    {
        QTemporaryDir tmp;
        // Keeps the data folder of this installed layout inside the temporary folder and out of
        // the real user's home.
        const ScopedEnv xdg("XDG_DATA_HOME", (tmp.path() + "/xdg").toUtf8());
        QVERIFY(write_file(tmp.path() + "/usr/share/varnholt/images/Varnholt.png", "x"));
        QVERIFY(QDir().mkpath(tmp.path() + "/usr/bin"));
        const AppPaths paths = AppPaths::for_executable(tmp.path() + "/usr/bin/varnholt");
        // Nothing lies beside the executable yet, so the search goes on to the shared folder.
        QCOMPARE(paths.resource_path("images/Varnholt.png"),
                 native_path(tmp.path() + "/usr/share/varnholt/images/Varnholt.png"));
        // Beside the executable still comes first, and a miss still names the first candidate there.
        QVERIFY(write_file(tmp.path() + "/usr/bin/Varnholt.png", "x"));
        QCOMPARE(paths.resource_path("images/Varnholt.png"),
                 native_path(tmp.path() + "/usr/bin/Varnholt.png"));
        // Not found anywhere, so the answer is the first place searched for a sound, which is in
        // the "sound" folder.
        QCOMPARE(paths.resource_path("m5_ding.wav"), native_path(tmp.path() + "/usr/bin/sound/m5_ding.wav"));
    }

    void lookup_order_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("package");

        // The three sound rows take away the winner of the row before, which gives the order:
        // sound, sounds, then beside the executable.
        QTest::newRow("sound in sound first")
            << "m5-quake.wav" << QStringList{"sound/m5-quake.wav", "sounds/m5-quake.wav", "m5-quake.wav"}
            << "sound/m5-quake.wav" << false;
        QTest::newRow("sound in sounds second")
            << "m5_ding.wav" << QStringList{"sounds/m5_ding.wav", "m5_ding.wav"} << "sounds/m5_ding.wav"
            << false;
        QTest::newRow("sound beside the executable")
            << "m5_ding.wav" << QStringList{"m5_ding.wav"} << "m5_ding.wav" << false;
        // A miss still returns a path, the first candidate, and not an empty string.
        QTest::newRow("sound missing") << "m5-quake.wav" << QStringList{} << "sound/m5-quake.wav" << false;
        // Images follow the same pattern with their own folders: images, img, then beside the
        // executable.
        QTest::newRow("image in images")
            << "images/Varnholt.png" << QStringList{"images/Varnholt.png", "img/Varnholt.png"}
            << "images/Varnholt.png" << false;
        QTest::newRow("image in img")
            << "images/Varnholt.png" << QStringList{"img/Varnholt.png", "Varnholt.png"} << "img/Varnholt.png"
            << false;
        QTest::newRow("image beside the executable")
            << "images/Varnholt.png" << QStringList{"Varnholt.png"} << "Varnholt.png" << false;
        // Only the file name of an image is used. The file at the very path asked for is passed
        // over, and the copy in img is found.
        QTest::newRow("image folder part ignored")
            << "pics/Varnholt.png" << QStringList{"pics/Varnholt.png", "img/Varnholt.png"}
            << "img/Varnholt.png" << false;
        QTest::newRow("image missing")
            << "images/Varnholt.png" << QStringList{} << "images/Varnholt.png" << false;
        // The closing slash makes lookup_order() create a folder. Only a file counts as found, so
        // the search moves on to img.
        QTest::newRow("folder named like the file")
            << "images/Varnholt.png" << QStringList{"images/Varnholt.png/", "img/Varnholt.png"}
            << "img/Varnholt.png" << false;
        // The ending decides which folders are searched, and its case does not matter; the name
        // itself is used as written.
        QTest::newRow("upper-case ending is an image")
            << "Icon.PNG" << QStringList{"images/Icon.PNG", "Icon.PNG"} << "images/Icon.PNG" << false;
        QTest::newRow("upper-case ending keeps its case")
            << "Tone.WAV" << QStringList{"sounds/tone.wav", "sounds/Tone.WAV"} << "sounds/Tone.WAV" << false;
        // Names that are neither sound nor image are tried with their folder part first and then
        // without it.
        QTest::newRow("other: whole argument first")
            << "docs/readme.txt" << QStringList{"docs/readme.txt", "readme.txt"} << "docs/readme.txt"
            << false;
        QTest::newRow("other: then the name")
            << "docs/readme.txt" << QStringList{"readme.txt"} << "readme.txt" << false;
        QTest::newRow("other missing") << "docs/readme.txt" << QStringList{} << "docs/readme.txt" << false;
        // The unpack folder exists on disk but was not passed to AppPaths, so it is not searched.
        QTest::newRow("no package: unpack folder unused")
            << "m5_ding.wav" << QStringList{"_MEI1/sounds/m5_ding.wav"} << "sound/m5_ding.wav" << false;
        QTest::newRow("package: sound in unpack sounds")
            << "m5_ding.wav" << QStringList{"_MEI1/sounds/m5_ding.wav"} << "_MEI1/sounds/m5_ding.wav" << true;
        // Inside the unpack folder an image is also looked for in "sound", and that comes before
        // "images".
        QTest::newRow("package: image in unpack sound")
            << "images/Varnholt.png" << QStringList{"_MEI1/sound/Varnholt.png", "_MEI1/images/Varnholt.png"}
            << "_MEI1/sound/Varnholt.png" << true;
        // Even the last place beside the executable comes before the first one in the unpack
        // folder, so a user's own file replaces the packaged one.
        QTest::newRow("package: beside the executable wins")
            << "m5_ding.wav" << QStringList{"m5_ding.wav", "_MEI1/sound/m5_ding.wav"} << "m5_ding.wav"
            << true;
        QTest::newRow("package: unpack folder itself")
            << "images/Varnholt.png" << QStringList{"_MEI1/Varnholt.png"} << "_MEI1/Varnholt.png" << true;
        // For other names the folder part is kept inside the unpack folder as well.
        QTest::newRow("package: whole argument last")
            << "docs/readme.txt" << QStringList{"_MEI1/docs/readme.txt"} << "_MEI1/docs/readme.txt" << true;
        // The path returned for a miss lies beside the executable, not in the unpack folder.
        QTest::newRow("package: nothing found")
            << "m7_ding.wav" << QStringList{} << "sound/m7_ding.wav" << true;
    }
    void lookup_order()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QFETCH(bool, package);

        QTemporaryDir tmp;
        for (const QString& file : files) {
            if (file.endsWith('/'))
                QVERIFY(QDir().mkpath(tmp.path() + "/" + file));
            else
                QVERIFY(write_file(tmp.path() + "/" + file, "x"));
        }
        // The second argument is the unpack folder; leaving it empty means no package, whatever
        // lies on disk.
        const AppPaths paths(tmp.path(),
                             package ? std::optional<QString>(tmp.path() + "/_MEI1") : std::nullopt);
        QCOMPARE(paths.resource_path(name), native_path(tmp.path() + "/" + expected));
    }

    void lookup_sees_files_added_later()
    {
        QTemporaryDir tmp;
        const AppPaths paths(tmp.path());
        QCOMPARE(paths.resource_path("m6_ding.wav"), native_path(tmp.path() + "/sound/m6_ding.wav"));
        QVERIFY(write_file(tmp.path() + "/sounds/m6_ding.wav", "x"));
        // The same object gives a new answer, so neither a hit nor a miss may be remembered
        // between calls.
        QCOMPARE(paths.resource_path("m6_ding.wav"), native_path(tmp.path() + "/sounds/m6_ding.wav"));
        // Naming a path in "sound" does not create that folder.
        QVERIFY(!QFileInfo::exists(tmp.path() + "/sound"));
    }
};

// File and path handling needs no GUI, so these tests also run without a display.
QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
