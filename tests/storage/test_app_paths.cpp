#include "platform/single_file_package.h"
#include "storage/app_paths.h"
#include "temp_app_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace varnholt;

using test::native_path;
using test::write_file;

class TestAppPaths : public QObject
{
    Q_OBJECT

private slots:
    void paths_beside_the_executable()
    {
        QTemporaryDir tmp;
        const AppPaths paths = AppPaths::for_executable(tmp.path() + "/varnholt");
        QCOMPARE(paths.app_dir(), native_path(tmp.path()));
        QCOMPARE(paths.QUAKE_LOG_PATH, native_path(tmp.path() + "/data/quakes.csv"));
        QCOMPARE(paths.CLEANUP_LOG_PATH, native_path(tmp.path() + "/data/cleanup.log"));
        QCOMPARE(paths.SETTINGS_PATH, native_path(tmp.path() + "/data/settings.json"));
        QCOMPARE(paths.SOUND_DIR, native_path(tmp.path() + "/sounds"));
        QCOMPARE(paths.get_app_data_dir(), native_path(tmp.path() + "/data"));
        QVERIFY(QFileInfo(tmp.path() + "/data").isDir());
        QVERIFY(!QFileInfo::exists(paths.SOUND_DIR));
        // Our builds never run from a single-file package.
        QVERIFY(!single_file_package().active);
        QVERIFY(!paths.package_unpack_dir());
    }

    void unknown_executable_means_working_directory()
    {
        QTemporaryDir tmp;
        const QString before = QDir::currentPath();
        QDir::setCurrent(tmp.path());
        const AppPaths paths = AppPaths::for_executable(QString());
        QDir::setCurrent(before);
        QCOMPARE(QFileInfo(paths.app_dir()).canonicalFilePath(), QFileInfo(tmp.path()).canonicalFilePath());
    }

    void data_folder_that_cannot_be_made()
    {
        // A plain file where the application folder should be: nothing can be created below it,
        // whatever the rights of the user running the tests.
        QTemporaryDir tmp;
        QVERIFY(write_file(tmp.path() + "/blocked", "x"));
        const AppPaths paths(tmp.path() + "/blocked/app");
        QCOMPARE(paths.SETTINGS_PATH, native_path(tmp.path() + "/blocked/app/data/settings.json"));
        QCOMPARE(paths.get_app_data_dir(), native_path(tmp.path() + "/blocked/app/data"));
        QVERIFY(!QFileInfo(paths.get_app_data_dir()).exists());
    }

    void lookup_order_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("package");

        QTest::newRow("sound in sound first")
            << "m5-quake.wav" << QStringList{"sound/m5-quake.wav", "sounds/m5-quake.wav", "m5-quake.wav"}
            << "sound/m5-quake.wav" << false;
        QTest::newRow("sound in sounds second")
            << "m5_ding.wav" << QStringList{"sounds/m5_ding.wav", "m5_ding.wav"} << "sounds/m5_ding.wav"
            << false;
        QTest::newRow("sound beside the executable")
            << "m5_ding.wav" << QStringList{"m5_ding.wav"} << "m5_ding.wav" << false;
        QTest::newRow("sound missing") << "m5-quake.wav" << QStringList{} << "sound/m5-quake.wav" << false;
        QTest::newRow("image in images")
            << "images/Varnholt.png" << QStringList{"images/Varnholt.png", "img/Varnholt.png"}
            << "images/Varnholt.png" << false;
        QTest::newRow("image in img")
            << "images/Varnholt.png" << QStringList{"img/Varnholt.png", "Varnholt.png"} << "img/Varnholt.png"
            << false;
        QTest::newRow("image beside the executable")
            << "images/Varnholt.png" << QStringList{"Varnholt.png"} << "Varnholt.png" << false;
        QTest::newRow("image folder part ignored")
            << "pics/Varnholt.png" << QStringList{"pics/Varnholt.png", "img/Varnholt.png"}
            << "img/Varnholt.png" << false;
        QTest::newRow("image missing")
            << "images/Varnholt.png" << QStringList{} << "images/Varnholt.png" << false;
        QTest::newRow("folder named like the file")
            << "images/Varnholt.png" << QStringList{"images/Varnholt.png/", "img/Varnholt.png"}
            << "img/Varnholt.png" << false;
        QTest::newRow("upper-case ending is an image")
            << "Icon.PNG" << QStringList{"images/Icon.PNG", "Icon.PNG"} << "images/Icon.PNG" << false;
        QTest::newRow("upper-case ending keeps its case")
            << "Tone.WAV" << QStringList{"sounds/tone.wav", "sounds/Tone.WAV"} << "sounds/Tone.WAV" << false;
        QTest::newRow("other: whole argument first")
            << "docs/readme.txt" << QStringList{"docs/readme.txt", "readme.txt"} << "docs/readme.txt"
            << false;
        QTest::newRow("other: then the name")
            << "docs/readme.txt" << QStringList{"readme.txt"} << "readme.txt" << false;
        QTest::newRow("other missing") << "docs/readme.txt" << QStringList{} << "docs/readme.txt" << false;
        QTest::newRow("no package: unpack folder unused")
            << "m5_ding.wav" << QStringList{"_MEI1/sounds/m5_ding.wav"} << "sound/m5_ding.wav" << false;
        QTest::newRow("package: sound in unpack sounds")
            << "m5_ding.wav" << QStringList{"_MEI1/sounds/m5_ding.wav"} << "_MEI1/sounds/m5_ding.wav" << true;
        QTest::newRow("package: image in unpack sound")
            << "images/Varnholt.png" << QStringList{"_MEI1/sound/Varnholt.png", "_MEI1/images/Varnholt.png"}
            << "_MEI1/sound/Varnholt.png" << true;
        QTest::newRow("package: beside the executable wins")
            << "m5_ding.wav" << QStringList{"m5_ding.wav", "_MEI1/sound/m5_ding.wav"} << "m5_ding.wav"
            << true;
        QTest::newRow("package: unpack folder itself")
            << "images/Varnholt.png" << QStringList{"_MEI1/Varnholt.png"} << "_MEI1/Varnholt.png" << true;
        QTest::newRow("package: whole argument last")
            << "docs/readme.txt" << QStringList{"_MEI1/docs/readme.txt"} << "_MEI1/docs/readme.txt" << true;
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
        QCOMPARE(paths.resource_path("m6_ding.wav"), native_path(tmp.path() + "/sounds/m6_ding.wav"));
        QVERIFY(!QFileInfo::exists(tmp.path() + "/sound"));
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
