#include "file_size_limit.h"
#include "platform/copy_file_with_times.h"
#include "temp_app_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <cerrno>
#include <cstring>

using namespace varnholt;

class TestCopyFileWithTimes : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;

    QString path(const char* name) const
    {
        return _dir.filePath(QLatin1String(name));
    }

    static void set_times(const QString& file, const QDateTime& modified, const QDateTime& accessed)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(accessed, QFileDevice::FileAccessTime));
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // What a folder holds, hidden files included: a left-over temporary file would show.
    static QStringList names_in(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    static QString system_words(int error)
    {
        return QString::fromLocal8Bit(std::strerror(error));
    }

private slots:
    void copies_content_times_and_permissions_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("owner read and write, group read")
            << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup) << false;
        QTest::newRow("read-only, over an older copy")
            << int(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther) << true;
    }
    void copies_content_times_and_permissions()
    {
        QFETCH(int, permissions);
        QFETCH(bool, replaces);
        const QString source = path("quakes.csv");
        const QString target = path("export.csv");
        QVERIFY(test::write_file(source, "logged_at_local,mag\r\n2024-05-01 10:00:00,6.1\r\n"));
        if (replaces)
            QVERIFY(test::write_file(target, "an older, longer export that must be gone afterwards\r\n"));
        const QDateTime modified =
            QDateTime::fromString(QStringLiteral("2023-03-04T05:06:07.250Z"), Qt::ISODateWithMs);
        const QDateTime accessed =
            QDateTime::fromString(QStringLiteral("2023-05-06T07:08:09.500Z"), Qt::ISODateWithMs);
        set_times(source, modified, accessed);
        QVERIFY(QFile::setPermissions(source, QFile::Permissions(permissions)));

        QCOMPARE(copy_file_with_times(source, target), std::nullopt);
        const QFileInfo copy(target);
        QCOMPARE(copy.lastModified().toUTC(), modified);
        QCOMPARE(copy.lastRead().toUTC(), accessed);
        QCOMPARE(copy.permissions(), QFileInfo(source).permissions());
        QCOMPARE(test::read_file(target), test::read_file(source));
        QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(source);
        QFile::remove(target);
    }

    void failures_are_described()
    {
        const QString source = path("missing.csv");
        QCOMPARE(copy_file_with_times(source, path("x.csv")), QStringLiteral("No such file or directory"));
        QVERIFY(!QFileInfo::exists(path("x.csv")));

        const QString log = path("log.csv");
        QVERIFY(test::write_file(log, "header\r\n"));
        const std::optional<QString> no_folder = copy_file_with_times(log, path("no/such/folder/x.csv"));
        QVERIFY(no_folder && !no_folder->isEmpty());
    }

    // A file the user made read-only is their protection against overwriting it, whoever runs us.
    void protected_target_is_refused_untouched()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quakes.csv"));
        const QString target = dir.filePath(QStringLiteral("protected.csv"));
        QVERIFY(test::write_file(source, "header\r\nnew record\r\n"));
        QVERIFY(test::write_file(target, "the user's own file\r\n"));
        const QFile::Permissions read_only = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(target, read_only));
        const QDateTime stamp = QFileInfo(target).lastModified();

        QCOMPARE(copy_file_with_times(source, target), system_words(EACCES));
        QCOMPARE(test::read_file(target), QByteArray("the user's own file\r\n"));
        QCOMPARE(QFileInfo(target).permissions() &
                     ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 read_only);
        QCOMPARE(QFileInfo(target).lastModified(), stamp);
        QCOMPARE(names_in(dir.path()),
                 (QStringList{QStringLiteral("protected.csv"), QStringLiteral("quakes.csv")}));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Whatever fails on the way, the target is as it was and no temporary file is left behind.
    void failure_on_the_way_leaves_the_target_as_it_was_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("target is a folder") << QStringLiteral("folder");
#ifdef Q_OS_UNIX
        QTest::newRow("disk full halfway") << QStringLiteral("file size limit");
#endif
    }
    void failure_on_the_way_leaves_the_target_as_it_was()
    {
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quakes.csv"));
        const QString target = dir.filePath(QStringLiteral("halfway.csv"));
        QVERIFY(test::write_file(source, QByteArray(200'000, 'q')));
        const QByteArray old_export = "an earlier export\r\n";
        std::optional<QString> result;
        if (failure == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("halfway.csv/inside")));
            result = copy_file_with_times(source, target);
            QCOMPARE(result, system_words(EISDIR));
            QCOMPARE(names_in(target), QStringList{QStringLiteral("inside")});
        } else {
#ifdef Q_OS_UNIX
            QVERIFY(test::write_file(target, old_export));
            {
                const test::FileSizeLimit full_disk(64 * 1024);
                QVERIFY(full_disk.active());
                result = copy_file_with_times(source, target);
            }
            QCOMPARE(result, system_words(EFBIG));
            QCOMPARE(test::read_file(target), old_export);
#endif
        }
        QCOMPARE(names_in(dir.path()),
                 (QStringList{QStringLiteral("halfway.csv"), QStringLiteral("quakes.csv")}));
    }

    void the_source_itself_is_never_the_target()
    {
        const QString log = path("same.csv");
        QVERIFY(test::write_file(log, "header\r\nrecord\r\n"));
        const std::optional<QString> refused =
            copy_file_with_times(log, _dir.path() + QStringLiteral("/./same.csv"));
        QVERIFY(refused && refused->contains(QStringLiteral("same file")));
        QCOMPARE(test::read_file(log), QByteArray("header\r\nrecord\r\n"));
    }
};

QTEST_MAIN(TestCopyFileWithTimes)
#include "test_copy_file_with_times.moc"
