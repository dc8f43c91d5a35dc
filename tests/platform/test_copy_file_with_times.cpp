#include "platform/copy_file_with_times.h"
#include "temp_app_folder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtTest>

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
