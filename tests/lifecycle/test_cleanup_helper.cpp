#include "lifecycle/cleanup_helper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace varnholt;
using std::chrono::seconds;

namespace {

#if defined(Q_OS_WIN)
const QByteArray LINE_END = "\r\n";
#else
const QByteArray LINE_END = "\n";
#endif

const QString PARENT_PID = QStringLiteral("0042");

// Records the pauses asked for instead of sleeping; `on_pause` runs after each one is recorded.
struct PauseRecorder
{
    std::vector<seconds> pauses;
    std::function<void(int)> on_pause;

    CleanupWaits waits()
    {
        CleanupWaits w;
        w.sleep = [this](seconds duration) {
            pauses.push_back(duration);
            if (on_pause)
                on_pause(static_cast<int>(pauses.size()));
        };
        return w;
    }
};

void write_file(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A folder laid out like an unpack folder, with hidden files and nested folders.
QString make_unpack_folder(const QString& parent, const QString& name = QStringLiteral("_MEI123456"))
{
    const QString folder = parent + QLatin1Char('/') + name;
    write_file(folder + QStringLiteral("/base_library.zip"));
    write_file(folder + QStringLiteral("/.hidden"));
    write_file(folder + QStringLiteral("/sounds/m5_ding.wav"));
    write_file(folder + QStringLiteral("/lib/deeper/still/libQt6Core.so.6"));
    QDir().mkpath(folder + QStringLiteral("/empty"));
    return folder;
}

QStringList helper_command(const QString& folder, const std::optional<QString>& log_path)
{
    QStringList arguments{QStringLiteral("varnholt"), QStringLiteral("--cleanup-temp"), PARENT_PID, folder};
    if (log_path)
        arguments << *log_path;
    return arguments;
}

// The messages of a cleanup log, after checking that every line is "[{local time}] {message}" with the
// platform's line end and a time stamp taken between `from` and `to`.
QStringList log_messages(const QString& log_path, const QDateTime& from, const QDateTime& to,
                         const QByteArray& earlier_content = {})
{
    QFile file(log_path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no log>")};
    QByteArray content = file.readAll();
    if (!content.startsWith(earlier_content) || !content.endsWith(LINE_END))
        return {QStringLiteral("<bad log: %1>").arg(QString::fromUtf8(content))};
    content = content.mid(earlier_content.size());
    content.chop(LINE_END.size());
    static const QRegularExpression line_form(
        QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\] (.*)$"));
    QStringList messages;
    for (const QByteArray& line : content.split('\n')) {
        const QString text = QString::fromUtf8(LINE_END.size() == 2 ? line.chopped(1) : line);
        const QRegularExpressionMatch match = line_form.match(text);
        const QDateTime stamp =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!match.hasMatch() || text.contains(QLatin1Char('\r')) ||
            stamp < from.addMSecs(-from.time().msec()) || stamp > to)
            return {QStringLiteral("<bad line: %1>").arg(text)};
        messages << match.captured(2);
    }
    return messages;
}

QStringList still_locked_then_gave_up(int attempts)
{
    QStringList patterns;
    for (int attempt = 1; attempt < attempts; ++attempt)
        patterns << QStringLiteral(
                        "^Attempt %1: still locked \\(cannot remove '.+': .+\\); retrying in 5s\\.$")
                        .arg(attempt);
    patterns << QStringLiteral("^Attempt %1: gave up - cannot remove '.+': .+$").arg(attempts);
    return patterns;
}

bool matches_all(const QStringList& messages, const QStringList& patterns)
{
    if (messages.size() != patterns.size())
        return false;
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (!QRegularExpression(patterns.at(i)).match(messages.at(i)).hasMatch())
            return false;
    return true;
}

// Makes one file of a folder impossible to delete until it is released: by taking the write right from
// its folder, or, for a user whom rights do not stop, by marking the file immutable.
class DeletionLock
{
public:
    explicit DeletionLock(const QString& file) : _file(file)
    {
#if defined(Q_OS_LINUX)
        const QByteArray folder = QFile::encodeName(QFileInfo(file).path());
        if (geteuid() != 0) {
            _locked = ::chmod(folder.constData(), 0555) == 0;
            _by_rights = _locked;
        } else {
            _locked = set_immutable(true);
        }
#endif
    }
    ~DeletionLock()
    {
        release();
    }
    DeletionLock(const DeletionLock&) = delete;
    DeletionLock& operator=(const DeletionLock&) = delete;

    bool locked() const
    {
        return _locked;
    }
    void release()
    {
#if defined(Q_OS_LINUX)
        if (!_locked)
            return;
        if (_by_rights)
            ::chmod(QFile::encodeName(QFileInfo(_file).path()).constData(), 0755);
        else
            set_immutable(false);
        _locked = false;
#endif
    }

private:
#if defined(Q_OS_LINUX)
    bool set_immutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(_file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
#endif

    QString _file;
    bool _locked = false;
    bool _by_rights = false;
};

} // namespace

class TestCleanupHelper : public QObject
{
    Q_OBJECT

private slots:
    void name_test_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("looks_like");
        QTest::newRow("unpack folder") << "/tmp/_MEI123456" << true;
        QTest::newRow("trailing separator") << "/tmp/_MEI123456/" << true;
        QTest::newRow("redundant separators and dots") << "//tmp//./_MEI1/./" << true;
        QTest::newRow("relative") << "_MEI" << true;
        QTest::newRow("dot-dot removes the component before") << "/tmp/_MEI1/lib/.." << true;
        QTest::newRow("dot-dot into an unpack folder") << "/tmp/other/../_MEI9" << true;
        QTest::newRow("never looked for on the disk") << "/no/such/place/_MEI77" << true;
        QTest::newRow("lower case") << "/tmp/_mei123456" << false;
        QTest::newRow("prefix inside the name") << "/tmp/x_MEI1" << false;
        QTest::newRow("unpack folder higher up") << "/tmp/_MEI1/lib" << false;
        QTest::newRow("dot-dot out of an unpack folder") << "/tmp/_MEI1/.." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("root") << "/" << false;
#if defined(Q_OS_WIN)
        QTest::newRow("backslashes") << "C:\\Users\\me\\AppData\\Local\\Temp\\_MEI42\\" << true;
        QTest::newRow("drive relative") << "C:_MEI42" << true;
        QTest::newRow("mixed slashes") << "C:/Temp\\_MEI42/lib\\.." << true;
#else
        QTest::newRow("backslash is no separator here") << "/tmp/x\\_MEI42" << false;
#endif
    }
    void name_test()
    {
        QFETCH(QString, path);
        QFETCH(bool, looks_like);
        QCOMPARE(_looks_like_onefile_temp(path), looks_like);
    }

    void command_line_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("helper_mode");
        const QString p = QStringLiteral("varnholt");
        const QString o = QStringLiteral("--cleanup-temp");
        const QString d = QStringLiteral("/tmp/_MEI1");
        QTest::newRow("four arguments") << QStringList{p, o, "1", d} << true;
        QTest::newRow("with log") << QStringList{p, o, "1", d, "log"} << true;
        QTest::newRow("more after the log") << QStringList{p, o, "1", d, "log", "x", "y"} << true;
        QTest::newRow("only a pid") << QStringList{p, o, "1"} << false;
        QTest::newRow("option alone") << QStringList{p, o} << false;
        QTest::newRow("program alone") << QStringList{p} << false;
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("option at position 2") << QStringList{p, "x", o, "1", d} << false;
        QTest::newRow("option last") << QStringList{p, "1", d, o} << false;
        QTest::newRow("other case") << QStringList{p, "--Cleanup-Temp", "1", d} << false;
        QTest::newRow("with a value") << QStringList{p, o + "=1", "1", d} << false;
    }
    void command_line()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, helper_mode);
        QCOMPARE(_is_cleanup_command_line(arguments), helper_mode);
    }

    // The start-up test runs the helper (here refusing a name, which needs no waiting) and hands back
    // status 0, or leaves the start to the normal program.
    void startup_test()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("cleanup.log"));
        PauseRecorder recorder;
        const QStringList normal{QStringLiteral("varnholt"), QStringLiteral("--cleanup-temp"), PARENT_PID};
        QVERIFY(!run_cleanup_mode_if_requested(normal, recorder.waits()));
        QVERIFY(!QFile::exists(log));

        const std::optional<int> status =
            run_cleanup_mode_if_requested(helper_command(dir.filePath("kept"), log), recorder.waits());
        QCOMPARE(status.value_or(-1), 0);
        QVERIFY(QFile::exists(log));
        QVERIFY(recorder.pauses.empty());
    }

    void removes_folder_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "";
        QTest::newRow("trailing separator") << "/";
        QTest::newRow("dot and redundant separators") << "//.//";
#if defined(Q_OS_WIN)
        QTest::newRow("backslash") << "\\";
#endif
    }
    void removes_folder()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString folder = make_unpack_folder(dir.path());
        const QString target = folder + suffix;
        const QString log = dir.filePath(QStringLiteral("cleanup.log"));
        const QByteArray earlier = "[2024-01-01 00:00:00] from an earlier run" + LINE_END;
        write_file(log, earlier);
        PauseRecorder recorder;

        const QDateTime from = QDateTime::currentDateTime();
        QCOMPARE(_cleanup_temp_and_exit(helper_command(target, log), recorder.waits()), 0);
        const QDateTime to = QDateTime::currentDateTime();

        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QFileInfo::exists(dir.path()));
        QCOMPARE(recorder.pauses, std::vector<seconds>{seconds(CLEANUP_INITIAL_WAIT)});
        QCOMPARE(log_messages(log, from, to, earlier),
                 (QStringList{"Cleanup helper started (parent pid 0042) -> " + target,
                              "Attempt 1: temp folder removed OK."}));
    }

    void refuses_folder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("lower case") << "_mei123456";
        QTest::newRow("dot") << ".";
        QTest::newRow("inside an unpack folder") << "_MEI123456/lib";
    }
    void refuses_folder()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        make_unpack_folder(dir.path());
        make_unpack_folder(dir.path(), QStringLiteral("_mei123456"));
        const QString target = name == QLatin1String(".") ? name : dir.filePath(name);
        const QString log = dir.filePath(QStringLiteral("cleanup.log"));
        PauseRecorder recorder;

        const QDateTime from = QDateTime::currentDateTime();
        QCOMPARE(_cleanup_temp_and_exit(helper_command(target, log), recorder.waits()), 0);

        QCOMPARE(log_messages(log, from, QDateTime::currentDateTime()),
                 QStringList{"Refusing to delete - doesn't look like a onefile temp folder: " + target});
        QVERIFY(recorder.pauses.empty());
        QVERIFY(
            QFileInfo::exists(dir.filePath(QStringLiteral("_MEI123456/lib/deeper/still/libQt6Core.so.6"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("_mei123456/base_library.zip"))));
    }

    // A folder already gone, or a plain file of that name, leaves nothing to do: the first attempt
    // succeeds and a file stays untouched.
    void nothing_to_remove_data()
    {
        QTest::addColumn<bool>("plain_file");
        QTest::newRow("gone") << false;
        QTest::newRow("plain file") << true;
    }
    void nothing_to_remove()
    {
        QFETCH(bool, plain_file);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("_MEI99"));
        if (plain_file)
            write_file(target, "keep me");
        const QString log = dir.filePath(QStringLiteral("cleanup.log"));
        PauseRecorder recorder;

        const QDateTime from = QDateTime::currentDateTime();
        QCOMPARE(_cleanup_temp_and_exit(helper_command(target, log), recorder.waits()), 0);

        QCOMPARE(log_messages(log, from, QDateTime::currentDateTime()),
                 (QStringList{"Cleanup helper started (parent pid 0042) -> " + target,
                              "Attempt 1: temp folder removed OK."}));
        QCOMPARE(QFileInfo::exists(target), plain_file);
    }

    // A folder that stays locked is tried five times, 20 s and then 5 s apart, and what could be
    // removed is gone; released before the third attempt, it goes then.
    void locked_folder_data()
    {
        QTest::addColumn<int>("release_after_pause");
        QTest::addColumn<int>("attempts");
        QTest::newRow("stays locked") << 0 << 5;
        QTest::newRow("released before attempt 3") << 3 << 3;
    }
    void locked_folder()
    {
        QFETCH(int, release_after_pause);
        QFETCH(int, attempts);
        QTemporaryDir dir;
        const QString folder = make_unpack_folder(dir.path());
        const QString held = folder + QStringLiteral("/held/python3.dll");
        write_file(held);
        DeletionLock lock(held);
        if (!lock.locked())
            QSKIP("This system offers no way to make a file undeletable.");
        const QString log = dir.filePath(QStringLiteral("cleanup.log"));
        PauseRecorder recorder;
        recorder.on_pause = [&](int pause) {
            if (pause == release_after_pause)
                lock.release();
        };

        const QDateTime from = QDateTime::currentDateTime();
        QCOMPARE(_cleanup_temp_and_exit(helper_command(folder, log), recorder.waits()), 0);
        const QStringList messages = log_messages(log, from, QDateTime::currentDateTime());

        std::vector<seconds> pauses{seconds(CLEANUP_INITIAL_WAIT)};
        pauses.resize(static_cast<std::size_t>(attempts), seconds(CLEANUP_RETRY_WAIT));
        QCOMPARE(recorder.pauses, pauses);
        QCOMPARE(messages.value(0), "Cleanup helper started (parent pid 0042) -> " + folder);
        QStringList expected = still_locked_then_gave_up(attempts);
        if (release_after_pause) {
            expected.removeLast();
            expected << QStringLiteral("^Attempt %1: temp folder removed OK\\.$").arg(attempts);
            QVERIFY(!QFileInfo::exists(folder));
        } else {
            QVERIFY(QFileInfo::exists(held));
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/lib")));
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/base_library.zip")));
        }
        QVERIFY2(matches_all(messages.mid(1), expected), qPrintable(messages.join(QLatin1Char('\n'))));
        QVERIFY2(messages.value(1).contains(QStringLiteral("held")), qPrintable(messages.value(1)));
    }

    // Without a log path, with an empty one or with one whose folder is missing, the helper works the
    // same and writes nothing anywhere.
    void log_path_data()
    {
        QTest::addColumn<int>("arguments");
        QTest::addColumn<QString>("log_name");
        QTest::newRow("no log path") << 4 << "";
        QTest::newRow("empty log path") << 5 << "";
        QTest::newRow("log folder missing") << 5 << "missing/cleanup.log";
    }
    void log_path()
    {
        QFETCH(int, arguments);
        QFETCH(QString, log_name);
        QTemporaryDir work;
        QTemporaryDir logs;
        const QString folder = make_unpack_folder(work.path());
        QStringList command =
            helper_command(folder, log_name.isEmpty() ? QString() : logs.filePath(log_name));
        command = command.mid(0, arguments);
        PauseRecorder recorder;

        QCOMPARE(_cleanup_temp_and_exit(command, recorder.waits()), 0);

        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
        QCOMPARE(QDir(logs.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
        QCOMPARE(recorder.pauses.size(), std::size_t(1));
    }

    // Links inside the folder go as links; what they point to, outside, stays.
    void never_follows_links()
    {
        QTemporaryDir dir;
        const QString folder = make_unpack_folder(dir.path());
        const QString outside = dir.filePath(QStringLiteral("outside"));
        write_file(outside + QStringLiteral("/precious.txt"));
        write_file(outside + QStringLiteral("/nested/precious.txt"));
        if (!QFile::link(outside, folder + QStringLiteral("/link_to_folder")) ||
            !QFile::link(outside + QStringLiteral("/precious.txt"),
                         folder + QStringLiteral("/lib/link_to_file")) ||
            !QFile::link(dir.filePath(QStringLiteral("nowhere")), folder + QStringLiteral("/dangling")))
            QSKIP("Symbolic links cannot be made here.");
        PauseRecorder recorder;

        QCOMPARE(_cleanup_temp_and_exit(helper_command(folder, std::nullopt), recorder.waits()), 0);

        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/nested/precious.txt")));
    }

    // A target that is itself a link to a folder elsewhere is never followed: every attempt fails and
    // the helper gives up, leaving the folder it points to whole.
    void never_follows_a_linked_target()
    {
        QTemporaryDir dir;
        const QString elsewhere = make_unpack_folder(dir.path(), QStringLiteral("_MEIelsewhere"));
        const QString link = dir.filePath(QStringLiteral("_MEIlink"));
        if (!QFile::link(elsewhere, link))
            QSKIP("Symbolic links cannot be made here.");
        const QString log = dir.filePath(QStringLiteral("cleanup.log"));
        PauseRecorder recorder;

        const QDateTime from = QDateTime::currentDateTime();
        QCOMPARE(_cleanup_temp_and_exit(helper_command(link + QLatin1Char('/'), log), recorder.waits()), 0);

        const QStringList messages = log_messages(log, from, QDateTime::currentDateTime());
        QVERIFY2(matches_all(messages.mid(1), still_locked_then_gave_up(5)), qPrintable(messages.join('\n')));
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/lib/deeper/still/libQt6Core.so.6")));
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/.hidden")));
    }

    // The folder whose name was judged is the one removed: "_MEI1/link/.." is _MEI1, never the parent
    // of the place the link points to.
    void resolves_dot_dot_on_the_text()
    {
        QTemporaryDir dir;
        const QString folder = make_unpack_folder(dir.path());
        const QString outside = dir.filePath(QStringLiteral("outside/inner"));
        write_file(outside + QStringLiteral("/precious.txt"));
        if (!QFile::link(outside, folder + QStringLiteral("/link")))
            QSKIP("Symbolic links cannot be made here.");
        PauseRecorder recorder;

        QCOMPARE(_cleanup_temp_and_exit(helper_command(folder + QStringLiteral("/link/.."), std::nullopt),
                                        recorder.waits()),
                 0);

        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
    }

    // The built program in its helper mode, with its real waits: no output, status 0, and the log.
    void real_process_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("removed");
        QTest::newRow("removed") << "_MEIreal"
                                 << QStringList{"Cleanup helper started (parent pid 0042) -> {dir}",
                                                "Attempt 1: temp folder removed OK."}
                                 << true;
        QTest::newRow("refused")
            << "_meireal"
            << QStringList{"Refusing to delete - doesn't look like a onefile temp folder: {dir}"} << false;
    }
    void real_process()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString folder = make_unpack_folder(dir.path(), name);
        const QString log = dir.filePath(QStringLiteral("cleanup.log"));
        expected.replaceInStrings(QStringLiteral("{dir}"), folder);

        QProcess process;
        const QDateTime from = QDateTime::currentDateTime();
        process.start(QStringLiteral(VARNHOLT_APP_EXECUTABLE), helper_command(folder, log).mid(1));
        QVERIFY(process.waitForFinished(120000));

        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(log_messages(log, from, QDateTime::currentDateTime()), expected);
        QCOMPARE(QFileInfo::exists(folder), !removed);
        if (removed)
            QVERIFY(from.secsTo(QDateTime::currentDateTime()) >= CLEANUP_INITIAL_WAIT - 1);
    }

    void spawn_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("unpack_dir");
        QTest::addColumn<bool>("starts");
        QTest::newRow("packaged") << true << "/tmp/_MEI77" << true;
        QTest::newRow("not packaged") << false << "/tmp/_MEI77" << false;
        QTest::newRow("unpack folder misnamed") << true << "/tmp/onefile_77" << false;
        QTest::newRow("unpack folder unknown") << true << "" << false;
    }
    void spawn()
    {
        QFETCH(bool, packaged);
        QFETCH(QString, unpack_dir);
        QFETCH(bool, starts);
        QList<QStringList> started;
        TempCleanupHooks hooks;
        hooks.package = [&] { return SingleFilePackage{packaged, unpack_dir}; };
        hooks.executable = [] { return QStringLiteral("/opt/varnholt/varnholt"); };
        hooks.process_id = [] { return qint64(4242); };
        hooks.start = [&](const QString& program, const QStringList& arguments) {
            started << (QStringList{program} + arguments);
            return false; // a failure to start changes nothing
        };

        spawn_temp_cleanup(QStringLiteral("/opt/varnholt/data/cleanup.log"), hooks);

        QList<QStringList> expected;
        if (starts)
            expected << QStringList{"/opt/varnholt/varnholt", "--cleanup-temp", "4242", unpack_dir,
                                    "/opt/varnholt/data/cleanup.log"};
        QCOMPARE(started, expected);
    }

    void spawn_ignores_failures()
    {
        TempCleanupHooks hooks;
        hooks.package = [] { return SingleFilePackage{true, QStringLiteral("/tmp/_MEI1")}; };
        hooks.start = [](const QString&, const QStringList&) -> bool { throw std::runtime_error("no"); };
        spawn_temp_cleanup(QStringLiteral("cleanup.log"), hooks);
        hooks.package = []() -> SingleFilePackage { throw std::runtime_error("no"); };
        spawn_temp_cleanup(QStringLiteral("cleanup.log"), hooks);
    }

    // Our builds never run from a single-file package: no helper is started and no log touched.
    void spawn_in_our_builds_starts_nothing()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("cleanup.log"));
        int starts = 0;
        TempCleanupHooks hooks;
        hooks.start = [&](const QString&, const QStringList&) {
            ++starts;
            return true;
        };
        spawn_temp_cleanup(log, hooks);
        QCOMPARE(starts, 0);
        QVERIFY(!QFileInfo::exists(log));
    }
};

QTEST_GUILESS_MAIN(TestCleanupHelper)
#include "test_cleanup_helper.moc"
