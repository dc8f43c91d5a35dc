/*
 * Checks that one data folder has one running instance and that a later start makes that instance
 * show itself instead of running beside it. The process tests start a driver program through
 * Instance and read the words it prints, which lets them kill a holder or let it quit normally.
 * The other tests call SingleInstance in this process: claim() settles who holds the folder,
 * has_server() tells whether later starts can reach the holder, and show_requested reports such a
 * start. Two things carry the state between starts: the file instance.lock in the data folder and
 * a local socket whose name server_name() derives from the folder.
 */
#include "lifecycle/single_instance.h"
#include "scoped_env.h"
#include "temp_app_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace varnholt;

namespace {

// One run of the stand-in program on a data folder, as its own process.
class Instance
{
public:
    // Returns before the child has done anything, so a test has to poll output() or wait for the
    // process before it relies on the folder's state.
    explicit Instance(const QString& data_dir)
    {
        _process.start(QStringLiteral(VARNHOLT_SINGLE_INSTANCE_DRIVER), {data_dir});
    }
    ~Instance()
    {
        // A failed check returns from the test at once, so a child may still be running here. It
        // is killed and waited for, because a QProcess must not be destroyed with its child alive
        // and the temporary folder, declared earlier in each test, is removed right after.
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    QProcess& process()
    {
        return _process;
    }
    // Everything printed so far.
    QByteArray output()
    {
        // QProcess hands out only the bytes that arrived since the last read. Polling macros call
        // this many times, so the pieces are collected and the whole text is returned each time.
        _output += _process.readAllStandardOutput();
        return _output;
    }
    // Ends a first instance the normal way.
    bool quit()
    {
        // Closing the write channel gives the child end-of-file on its standard input, which is
        // its sign to leave. waitForFinished() also returns false for a process that has already
        // ended, so this succeeds only on an instance still running when it is called.
        _process.closeWriteChannel();
        return _process.waitForFinished(10000) && _process.exitStatus() == QProcess::NormalExit &&
               _process.exitCode() == 0;
    }

private:
    QProcess _process;
    QByteArray _output;
};

// Names, sizes and modification times of everything in a folder, to see that nothing changed.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    // Sorting by name makes two snapshots comparable as lists. Subfolders are listed but not
    // entered.
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : infos) {
        // The time in milliseconds gives away a file that was rewritten with the same content and
        // size.
        entries << QStringLiteral("%1 %2 %3")
                       .arg(info.fileName())
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    return entries;
}

// Missing parents are made too, so a name such as "one/data" works.
QString make_data_folder(const QTemporaryDir& tmp, const QString& name)
{
    const QString folder = tmp.path() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Each test makes its own temporary folder, so no lock or socket is shared between tests. Locals
// are destroyed in reverse order, which ends the instances before their folder disappears.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void second_start_raises_the_first()
    {
        QTemporaryDir tmp;
        const QString data = make_data_folder(tmp, "data");
        Instance first(data);
        // The snapshot has to wait for this word: before it, the lock file may not be there yet.
        QTRY_COMPARE_WITH_TIMEOUT(first.output(), QByteArray("first\n"), 10000);
        const QStringList before = snapshot(data);
        QVERIFY(before.join(' ').contains("instance.lock"));

        Instance second(data);
        QVERIFY(second.process().waitForFinished(10000));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        // Finding another instance is a normal end with exit code 0, not an error.
        QCOMPARE(second.process().exitCode(), 0);
        QCOMPARE(second.output(), QByteArray("running\n"));
        QVERIFY(second.process().readAllStandardError().contains(
            "Varnholt already runs with the data folder " + data.toUtf8() + "; its window is shown."));
        // The request reaches the first process some time after the second has ended, hence the
        // polling. Comparing the whole output also shows that "show" was printed once.
        QTRY_COMPARE_WITH_TIMEOUT(first.output(), QByteArray("first\nshow\n"), 10000);
        // The second start must leave the folder alone, the lock's modification time included.
        QCOMPARE(snapshot(data), before);

        QVERIFY(first.quit());
        // A normal end removes the lock, which leaves the folder empty.
        QCOMPARE(snapshot(data), QStringList());
    }

    void two_data_folders_run_side_by_side()
    {
        QTemporaryDir tmp;
        Instance one(make_data_folder(tmp, "one/data"));
        Instance two(make_data_folder(tmp, "two/data"));
        QTRY_COMPARE_WITH_TIMEOUT(one.output(), QByteArray("first\n"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(two.output(), QByteArray("first\n"), 10000);
        // Both folders end in "data", so the socket name has to depend on the whole path.
        QVERIFY(SingleInstance::server_name(tmp.path() + "/one/data") !=
                SingleInstance::server_name(tmp.path() + "/two/data"));
        QVERIFY(one.quit());
        QVERIFY(two.quit());
    }

    void lock_of_a_crashed_instance_is_taken_over()
    {
        QTemporaryDir tmp;
        const QString data = make_data_folder(tmp, "data");
        {
            Instance crashed(data);
            QTRY_COMPARE_WITH_TIMEOUT(crashed.output(), QByteArray("first\n"), 10000);
            // A killed process cannot clean up, so its lock and socket stay behind as after a
            // crash.
            crashed.process().kill();
            QVERIFY(crashed.process().waitForFinished(10000));
        }
        QVERIFY(QFileInfo::exists(data + "/instance.lock"));

        Instance next(data);
        QTRY_COMPARE_WITH_TIMEOUT(next.output(), QByteArray("first\n"), 10000);
        // It also listens again on the socket name the crashed one left behind.
        Instance later(data);
        // This start can end with "running" only if it found the new holder.
        QVERIFY(later.process().waitForFinished(10000));
        QCOMPARE(later.output(), QByteArray("running\n"));
        QTRY_COMPARE_WITH_TIMEOUT(next.output(), QByteArray("first\nshow\n"), 10000);
        QVERIFY(next.quit());
    }

    void lock_without_a_live_holder_here_is_taken_over_data()
    {
        QTest::addColumn<QByteArray>("lock");
        // The pid of this test is sure to be alive on this machine, so in the row that uses it
        // only the foreign host name can mark the lock as stale. The lock text has three lines:
        // pid, program name, host name.
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unreadable") << QByteArray("\x01\xff\nnot a lock\n");
        QTest::newRow("live pid on another host") << pid + "\ntest_single_instance\nelsewhere.example\n";
        QTest::newRow("dead pid on another host") << QByteArray("999999999\nvarnholt\nelsewhere.example\n");
    }
    void lock_without_a_live_holder_here_is_taken_over()
    {
        QFETCH(QByteArray, lock);
        QTemporaryDir tmp;
        const QString data = make_data_folder(tmp, "data");
        QVERIFY(test::write_file(data + "/instance.lock", lock));
        SingleInstance instance(data);
        QCOMPARE(instance.claim(), SingleInstance::Claim::First);
        QVERIFY(instance.has_server());
        // The lock is ours now: another start is told to show this one.
        SingleInstance second(data);
        QCOMPARE(second.claim(), SingleInstance::Claim::AlreadyRunning);
    }

    void live_holder_here_that_does_not_answer_keeps_the_folder()
    {
        QTemporaryDir tmp;
        const QString data = make_data_folder(tmp, "data");
        // This lock names a process that lives on this host, the test itself, while nothing
        // listens on the folder's socket. The live pid alone must keep the folder taken.
        QVERIFY(
            test::write_file(data + "/instance.lock", QByteArray::number(QCoreApplication::applicationPid()) +
                                                          "\ntest_single_instance\n" +
                                                          QSysInfo::machineHostName().toUtf8() + "\n"));
        // Has to be set before claim(); the test fails if the message never comes.
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression("^Varnholt already runs with the data folder .* but "
                                                "does not answer; this start ends\\.$"));
        SingleInstance instance(data);
        QCOMPARE(instance.claim(), SingleInstance::Claim::AlreadyRunning);
    }

    void socket_lives_in_the_runtime_folder()
    {
        QTemporaryDir runtime;
        // Set before any socket name is worked out, as server_name() must follow the variable.
        test::ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QTemporaryDir tmp;
        const QString data = make_data_folder(tmp, "data");
        SingleInstance instance(data);
        QCOMPARE(instance.claim(), SingleInstance::Claim::First);
        QVERIFY(instance.has_server());
        // The name is a full path and not a bare name, so it can be checked as a file.
        QCOMPARE(QFileInfo(SingleInstance::server_name(data)).absolutePath(), runtime.path());
        QVERIFY(QFileInfo::exists(SingleInstance::server_name(data)));
    }

    void failure_to_listen_is_no_server()
    {
        QTemporaryDir runtime;
        test::ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QTemporaryDir tmp;
        const QString data = make_data_folder(tmp, "data");
        // A folder in the socket's place can neither be removed as a stale socket nor bound.
        QVERIFY(QDir().mkpath(SingleInstance::server_name(data) + "/taken"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Varnholt: cannot listen on .*; a later start "
                                                              "cannot show this window$"));
        SingleInstance instance(data);
        // The lock still makes this start the first one; only the way to reach it is lacking.
        QCOMPARE(instance.claim(), SingleInstance::Claim::First);
        QVERIFY(!instance.has_server());
    }

    void other_messages_are_ignored_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("junk") << QByteArray("hello\n");
        // Begins with the right message, so a check of the beginning alone would wrongly accept
        // it.
        QTest::newRow("too long") << SingleInstance::show_message() + "show";
        QTest::newRow("other case") << SingleInstance::show_message().toUpper();
        QTest::newRow("start, then silence") << SingleInstance::show_message().left(5);
        QTest::newRow("nothing") << QByteArray();
    }
    void other_messages_are_ignored()
    {
        QFETCH(QByteArray, message);
        QTemporaryDir tmp;
        const QString data = make_data_folder(tmp, "data");
        SingleInstance instance(data);
        QCOMPARE(instance.claim(), SingleInstance::Claim::First);
        QSignalSpy requests(&instance, &SingleInstance::show_requested);

        QLocalSocket peer;
        peer.connectToServer(SingleInstance::server_name(data));
        QVERIFY(peer.waitForConnected(2000));
        peer.write(message);
        // With nothing written, waitForBytesWritten() would return false, so the empty message
        // skips it.
        QVERIFY(message.isEmpty() || peer.waitForBytesWritten(2000));
        // The instance hangs up on a wrong message at once and on an unfinished one after a while.
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
        // Counted only after the hang-up, when the instance has finished with the message.
        QCOMPARE(requests.count(), 0);

        // It still answers the right message afterwards.
        QLocalSocket good;
        good.connectToServer(SingleInstance::server_name(data));
        QVERIFY(good.waitForConnected(2000));
        good.write(SingleInstance::show_message());
        // The instance lives in this thread, so it reads the message only while the polling runs
        // the event loop.
        QTRY_COMPARE(requests.count(), 1);
    }

    void unwritable_data_folder_still_finds_the_first()
    {
        // Without a lock file (nothing can be made below a plain file), the socket alone decides.
        QTemporaryDir tmp;
        QVERIFY(test::write_file(tmp.path() + "/blocked", "x"));
        const QString data = tmp.path() + "/blocked/data";
        SingleInstance first(data);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        // The spy must be in place before the second claim, which sends the request.
        QSignalSpy requests(&first, &SingleInstance::show_requested);
        SingleInstance second(data);
        QCOMPARE(second.claim(), SingleInstance::Claim::AlreadyRunning);
        QTRY_COMPARE(requests.count(), 1);
    }
};

// A QCoreApplication is enough: it supplies the event loop for sockets and processes without
// needing a display.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
