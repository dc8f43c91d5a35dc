#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace varnholt {

class TestFileReplacement : public QObject
{
    Q_OBJECT

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void replaces_the_whole_file()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("export.kml"));
        QCOMPARE(replace_file_checked(target, "new"), std::nullopt);
        QCOMPARE(read(target), QByteArray("new"));
        write(target, "old and longer");
        QCOMPARE(replace_file_checked(target, "newer"), std::nullopt);
        QCOMPARE(read(target), QByteArray("newer"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"export.kml"});
    }

    void refusals_leave_the_target_as_it_was()
    {
        QTemporaryDir dir;
        // Without any write bit, even for the superuser.
        const QString protected_file = dir.filePath(QStringLiteral("protected.xml"));
        write(protected_file, "kept");
        QVERIFY(QFile::setPermissions(protected_file, QFile::ReadOwner | QFile::ReadGroup));
        QCOMPARE(replace_file_checked(protected_file, "lost"), std::optional<QString>("Permission denied"));
        QCOMPARE(read(protected_file), QByteArray("kept"));
        QFile::setPermissions(protected_file, QFile::ReadOwner | QFile::WriteOwner);
        // The log the export was made from.
        const QString log = dir.filePath(QStringLiteral("quakes.csv"));
        write(log, "log");
        QVERIFY(replace_file_checked(log, "lost", log).has_value());
        QCOMPARE(read(log), QByteArray("log"));
        // A folder, and a folder that does not exist.
        QCOMPARE(replace_file_checked(dir.path(), "lost"), std::optional<QString>("Is a directory"));
        QVERIFY(replace_file_checked(dir.filePath(QStringLiteral("none/x.txt")), "lost").has_value());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"protected.xml", "quakes.csv"}));
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestFileReplacement)
#include "test_file_replacement.moc"
