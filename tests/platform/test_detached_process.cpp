#include "platform/command_line_arguments.h"
#include "platform/detached_process.h"
#include "platform/single_file_package.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace varnholt;

class TestDetachedProcess : public QObject
{
    Q_OBJECT

private slots:
    // The started process leads a session of its own, has the null device for its standard streams,
    // holds no other descriptor (not even one this process left open across exec) and gets its
    // arguments unchanged.
    void runs_apart()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("Looks at the started process through /proc.");
#else
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report"));
        const int inheritable = ::open("/dev/zero", O_RDONLY);
        QVERIFY(inheritable > STDERR_FILENO);
        // The shell is looked at from a child that writes its report itself, so the shell's own
        // descriptors stay as it got them.
        const QString script =
            QStringLiteral("p=$$; find /proc/$p/fd/ -mindepth 1 -fprintf \"$1.fds\" '%f %l\\n'; "
                           "{ cut -d' ' -f1,5,6 /proc/$p/stat; printf '%s\\n' \"$2\"; } > \"$1.part\"; "
                           "mv \"$1.fds\" \"$1\"");
        const bool started = start_detached_process(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), report,
                                        QStringLiteral("an argument with spaces and \"quotes\"")});
        ::close(inheritable);
        QVERIFY(started);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 20000);

        QFile fds(report);
        QVERIFY(fds.open(QIODevice::ReadOnly));
        QStringList descriptors =
            QString::fromUtf8(fds.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        descriptors.sort();
        QCOMPARE(descriptors, (QStringList{"0 /dev/null", "1 /dev/null", "2 /dev/null"}));

        QFile other(report + QStringLiteral(".part"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(other.readAll()).split(QLatin1Char('\n'));
        const QStringList ids = lines.value(0).split(QLatin1Char(' '));
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ids.at(1), ids.at(0)); // process group
        QCOMPARE(ids.at(2), ids.at(0)); // session
        QCOMPARE(lines.value(1), QStringLiteral("an argument with spaces and \"quotes\""));
#endif
    }

    void reports_a_failed_start()
    {
        QTemporaryDir dir;
        QVERIFY(!start_detached_process(dir.filePath(QStringLiteral("no-such-program")), {}));
    }

    void quotes_windows_arguments_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "--cleanup-temp"
                               << "--cleanup-temp";
        QTest::newRow("path") << "C:\\Temp\\_MEI42"
                              << "C:\\Temp\\_MEI42";
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("space") << "C:\\Program Files\\x"
                               << "\"C:\\Program Files\\x\"";
        QTest::newRow("trailing backslash") << "C:\\My Temp\\"
                                            << "\"C:\\My Temp\\\\\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \\\"hi\\\"\"";
        QTest::newRow("backslashes before a quote") << "a\\\\\"b"
                                                    << "\"a\\\\\\\\\\\"b\"";
        QTest::newRow("tab") << "a\tb"
                             << "\"a\tb\"";
    }
    void quotes_windows_arguments()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(quote_windows_argument(argument), quoted);
    }

    void process_id()
    {
        QCOMPARE(current_process_id(), QCoreApplication::applicationPid());
    }

    void never_a_single_file_package()
    {
        const SingleFilePackage package = single_file_package();
        QVERIFY(!package.active);
        QVERIFY(package.unpack_dir.isEmpty());
    }

    void reads_the_command_line()
    {
#if defined(Q_OS_WIN)
        QSKIP("Windows reads its own wide command line.");
#else
        const char* argv[] = {"/opt/varnholt/varnholt", "--cleanup-temp", "42", "/tmp/_MEIé 1"};
        QCOMPARE(command_line_arguments(4, argv),
                 (QStringList{"/opt/varnholt/varnholt", "--cleanup-temp", "42", "/tmp/_MEIé 1"}));
#endif
    }
};

QTEST_GUILESS_MAIN(TestDetachedProcess)
#include "test_detached_process.moc"
