/*
 * Tests the making of the alert sounds and the choice between files already on disk and freshly
 * written ones. The written WAV files are checked byte for byte in the header and by samples in
 * the body, so a change in the synthesis shows up at once. The choice is tested by placing files
 * of telling sizes in a temporary application folder, calling ensure_alert_sounds() and looking at
 * the paths returned and at what became of the files.
 */
#include "file_size_limit.h"
#include "storage/alert_sound_files.h"
#include "temp_app_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QtTest>
#include <cstdlib>

using namespace varnholt;
using test::native_path;
using test::read_file;
using test::write_file;

namespace {

// Sample data starts after the 44 byte header, two bytes per sample, low byte first. A single byte
// left at the end is ignored.
QList<int> samples_of(const QByteArray& wav)
{
    QList<int> samples;
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2)
        samples.append(qFromLittleEndian<qint16>(wav.constData() + at));
    return samples;
}

// Builds the expected header separately from the code under test: uncompressed mono, 22050 samples
// a second, 16 bits each. The byte rate follows as 22050 * 2 = 44100.
QByteArray wav_header(quint32 data_size)
{
    QByteArray header;
    // Converts explicitly, so the bytes come out little-endian on any host.
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data. For m5, with
    // 15876 bytes of data, that is 15912.
    u32(36 + data_size);
    header += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    header += "data";
    u32(data_size);
    return header;
}

} // namespace

class TestAlertSoundFiles : public QObject
{
    Q_OBJECT

private slots:
    void ding_files_are_exact_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("first_ten");
        // The m5 file holds 15920 - 44 = 15876 bytes, or 7938 samples, which is 0.36 s of sound.
        QTest::newRow("m5") << "m5" << 15920 << QList<int>{0, 16, 64, 137, 226, 318, 401, 461, 486, 466};
        QTest::newRow("m6") << "m6" << 23858 << QList<int>{0, 12, 49, 107, 183, 270, 363, 454, 535, 598};
        QTest::newRow("m7") << "m7" << 32234 << QList<int>{0, 9, 39, 86, 150, 227, 313, 405, 498, 587};
    }
    void ding_files_are_exact()
    {
        QFETCH(QString, key);
        QFETCH(int, size);
        QFETCH(QList<int>, first_ten);
        test::TempAppFolder app;
        // Neither folder exists yet, so the writer has to create both.
        const QString path = app.dir.path() + "/new/folder/" + key + "_ding.wav";
        const DingPattern pattern = ding_pattern(key);
        QVERIFY(_write_tone_wav(path, pattern.freqs, pattern.durations_ms));
        const QByteArray wav = read_file(path);
        QCOMPARE(wav.size(), size);
        QCOMPARE(wav.left(44), wav_header(static_cast<quint32>(size - 44)));
        const QList<int> samples = samples_of(wav);
        QCOMPARE(samples.mid(0, 10), first_ten);
        // The first ten samples cover only the start; the peak is taken over the whole file and is
        // the same for the three patterns.
        int peak = 0;
        for (const int s : samples)
            peak = std::max(peak, std::abs(s));
        QCOMPARE(peak, 14745);
    }

    void writing_where_no_folder_can_be_made()
    {
        test::TempAppFolder app;
        // A plain file where a folder is needed makes creation fail, whatever the user's rights.
        QVERIFY(write_file(app.dir.path() + "/blocked", "x"));
        QVERIFY(!_write_tone_wav(app.dir.path() + "/blocked/sounds/m5_ding.wav", {880}, {120}));
    }

    void empty_folder_gets_all_four()
    {
        test::TempAppFolder app;
        const auto chosen = ensure_alert_sounds(app.paths);
        QCOMPARE(chosen.keys(), (QStringList{"m5", "m6", "m7", "near"}));
        // In the order of ALERT_SOUND_KEYS, as both lists are read with the same index.
        const QList<int> sizes{15920, 23858, 32234, 11508};
        for (int i = 0; i < 4; ++i) {
            const QString expected =
                native_path(app.dir.path() + "/sounds/" + ALERT_SOUND_KEYS[i] + "_ding.wav");
            QCOMPARE(chosen.value(ALERT_SOUND_KEYS[i]), std::optional<QString>(expected));
            QCOMPARE(QFileInfo(expected).size(), sizes[i]);
        }
        // The next start finds them and synthesizes nothing.
        QVERIFY(write_file(app.dir.path() + "/sounds/m6_ding.wav", QByteArray(200, 'k')));
        QCOMPARE(ensure_alert_sounds(app.paths), chosen);
        // The file is not a WAV at all, so its survival shows that existing files are judged by
        // size and not by content.
        QCOMPARE(read_file(app.dir.path() + "/sounds/m6_ding.wav"), QByteArray(200, 'k'));
    }

    void files_found_or_made()
    {
        test::TempAppFolder app;
        const QString dir = app.dir.path();
        // A custom file counts from 101 bytes; the 100 bytes of the next one are too few.
        QVERIFY(write_file(dir + "/sounds/m7-quake.wav", QByteArray(101, 'c'))); // custom, used
        QVERIFY(write_file(dir + "/m5-quake.wav", QByteArray(100, 'c')));     // custom too small, passed over
        QVERIFY(write_file(dir + "/sounds/m5_ding.wav", QByteArray()));       // empty ding, rewritten
        QVERIFY(write_file(dir + "/sound/m6_ding.wav", QByteArray(50, 'b'))); // masks the good one below
        QVERIFY(write_file(dir + "/sounds/m6_ding.wav", QByteArray(500, 'g')));
        const auto chosen = ensure_alert_sounds(app.paths);
        QCOMPARE(chosen.value("m7"), std::optional<QString>(native_path(dir + "/sounds/m7-quake.wav")));
        QCOMPARE(chosen.value("m5"), std::optional<QString>(native_path(dir + "/sounds/m5_ding.wav")));
        QCOMPARE(QFileInfo(dir + "/sounds/m5_ding.wav").size(), 15920);
        // The lookup meets sound/m6_ding.wav first, but 50 bytes are too few. The path for
        // generated files is then checked by itself, and the good file there is used.
        QCOMPARE(chosen.value("m6"), std::optional<QString>(native_path(dir + "/sounds/m6_ding.wav")));
        QCOMPARE(read_file(dir + "/sounds/m6_ding.wav"), QByteArray(500, 'g'));
        // With a custom sound in place, no ding is synthesized for that key.
        QVERIFY(!QFileInfo::exists(dir + "/sounds/m7_ding.wav"));
    }

    void small_files_at_the_generated_path()
    {
        test::TempAppFolder app;
        // At the generated path the limit is 100 bytes inclusive, one less than a custom file
        // needs.
        QVERIFY(write_file(app.dir.path() + "/sounds/m5_ding.wav", QByteArray(100, 'e'))); // kept as it is
        QVERIFY(write_file(app.dir.path() + "/sounds/m6_ding.wav", QByteArray(99, 'e')));  // rewritten
        const auto chosen = ensure_alert_sounds(app.paths);
        QCOMPARE(read_file(app.dir.path() + "/sounds/m5_ding.wav"), QByteArray(100, 'e'));
        QCOMPARE(chosen.value("m5"),
                 std::optional<QString>(native_path(app.dir.path() + "/sounds/m5_ding.wav")));
        QCOMPARE(QFileInfo(app.dir.path() + "/sounds/m6_ding.wav").size(), 23858);
    }

#ifdef Q_OS_UNIX
    // A write that fails halfway (a full disk) leaves what was there before, never a file cut short
    // that later starts would take for a sound; the next start then writes the whole file.
    void failed_write_leaves_no_partial_file_data()
    {
        QTest::addColumn<QByteArray>("before");
        // Both starting states are below 100 bytes, so the later start has to write the file anew.
        QTest::newRow("no file before") << QByteArray();
        QTest::newRow("a small file before") << QByteArray(50, 's');
    }
    void failed_write_leaves_no_partial_file()
    {
        QFETCH(QByteArray, before);
        test::TempAppFolder app;
        const QString sounds = app.dir.path() + "/sounds";
        const QString path = sounds + "/m5_ding.wav";
        QVERIFY(QDir().mkpath(sounds));
        if (!before.isEmpty())
            QVERIFY(write_file(path, before));
        {
            // 4096 bytes is less than the 15920 of a full m5 file, so the write breaks off
            // partway. The block ends the limit before the next start is tried.
            const test::FileSizeLimit full_disk(4096);
            QVERIFY(full_disk.active());
            const DingPattern m5 = ding_pattern("m5");
            QVERIFY(!_write_tone_wav(path, m5.freqs, m5.durations_ms));
        }
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // be noticed.
        QCOMPARE(QDir(sounds).entryList(QDir::Files | QDir::Hidden),
                 before.isEmpty() ? QStringList() : QStringList{"m5_ding.wav"});
        QCOMPARE(read_file(path), before);

        ensure_alert_sounds(app.paths);
        QCOMPARE(QFileInfo(path).size(), 15920);
    }
#endif

    void sounds_folder_that_cannot_be_made()
    {
        test::TempAppFolder app;
        QVERIFY(write_file(app.dir.path() + "/blocked", "x"));
        const auto chosen = ensure_alert_sounds(AppPaths(app.dir.path() + "/blocked/app"));
        // The keys are all there even when no sound could be made; a missing path, not a missing
        // key, marks the failure.
        QCOMPARE(chosen.keys(), (QStringList{"m5", "m6", "m7", "near"}));
        for (const auto& path : chosen)
            QVERIFY(!path);
    }
};

QTEST_GUILESS_MAIN(TestAlertSoundFiles)
#include "test_alert_sound_files.moc"
