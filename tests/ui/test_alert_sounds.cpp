#include "storage/alert_sound_files.h"
#include "temp_app_folder.h"
#include "ui/alert_sounds.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

using namespace varnholt;

namespace {

// Stands in for the sound output: records what would have sounded.
struct Recorder
{
    QStringList log;
    bool play_works = true;
    QString fail_loading; // file name whose loading throws
    QString skip_loading; // file name for which no effect is made

    AlertSounds::EffectFactory factory()
    {
        return [this](const QString& path, double volume) -> std::unique_ptr<AlertEffect> {
            const QString name = QFileInfo(path).fileName();
            if (name == fail_loading)
                throw std::runtime_error("no audio device");
            if (name == skip_loading)
                return nullptr;
            log << QStringLiteral("load %1 %2").arg(name).arg(volume);
            return std::make_unique<Effect>(*this, name);
        };
    }
    std::function<void()> beep()
    {
        return [this] { log << QStringLiteral("beep"); };
    }

    class Effect : public AlertEffect
    {
    public:
        Effect(Recorder& recorder, const QString& name) : _recorder(recorder), _name(name)
        {
        }
        bool play() override
        {
            _recorder.log << "play " + _name;
            return _recorder.play_works;
        }
        void stop_and_clear() override
        {
            _recorder.log << "stop " + _name;
        }

    private:
        Recorder& _recorder;
        QString _name;
    };
};

// Standard output of the calls made by `run`, read back through a file.
QByteArray captured_stdout(const std::function<void()>& run)
{
#if defined(Q_OS_UNIX)
    QTemporaryFile file;
    if (!file.open())
        return {};
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    run();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
#else
    run();
    return {};
#endif
}

} // namespace

class TestAlertSounds : public QObject
{
    Q_OBJECT

private:
    test::TempAppFolder _app;
    Recorder _rec;
    bool _enabled = true;

    std::unique_ptr<AlertSounds> loaded_sounds()
    {
        auto sounds = std::make_unique<AlertSounds>([this] { return _enabled; }, _rec.factory(), _rec.beep());
        sounds->load(_app.paths);
        _rec.log.clear();
        return sounds;
    }

private slots:
    void init()
    {
        _rec = Recorder();
        _enabled = true;
    }

    void loading_sets_the_volumes()
    {
        AlertSounds sounds([] { return true; }, _rec.factory(), _rec.beep());
        sounds.load(_app.paths);
        QCOMPARE(_rec.log, (QStringList{"load m5_ding.wav 0.75", "load m6_ding.wav 0.75",
                                        "load m7_ding.wav 0.85", "load near_ding.wav 0.75"}));
        QCOMPARE(sounds.loaded_keys(), (QStringList{"m5", "m6", "m7", "near"}));
    }

    void key_by_magnitude_data()
    {
        QTest::addColumn<std::optional<double>>("mag");
        QTest::addColumn<QString>("played");
        QTest::newRow("7.0") << std::optional<double>(7.0) << "play m7_ding.wav";
        QTest::newRow("9.1") << std::optional<double>(9.1) << "play m7_ding.wav";
        QTest::newRow("6.0") << std::optional<double>(6.0) << "play m6_ding.wav";
        QTest::newRow("6.99") << std::optional<double>(6.99) << "play m6_ding.wav";
        QTest::newRow("5.99") << std::optional<double>(5.99) << "play m5_ding.wav";
        QTest::newRow("3.0") << std::optional<double>(3.0) << "play m5_ding.wav";
        QTest::newRow("-1.0") << std::optional<double>(-1.0) << "play m5_ding.wav";
        QTest::newRow("absent") << std::optional<double>() << "play m5_ding.wav";
    }
    void key_by_magnitude()
    {
        QFETCH(std::optional<double>, mag);
        QFETCH(QString, played);
        const auto sounds = loaded_sounds();
        sounds->play_alert_sound(mag);
        QCOMPARE(_rec.log, QStringList{played});
    }

    void fallbacks()
    {
        // Only the M5 effect: every band plays it.
        _rec.skip_loading = "m6_ding.wav";
        auto sounds = loaded_sounds();
        sounds->play_alert_sound(6.5);
        QCOMPARE(_rec.log, QStringList{"play m5_ding.wav"});

        // A play that cannot start beeps instead.
        _rec.log.clear();
        _rec.play_works = false;
        sounds->play_alert_sound(7.5);
        QCOMPARE(_rec.log, (QStringList{"play m7_ding.wav", "beep"}));

        // No effects at all: the beep.
        _rec.log.clear();
        sounds->stop_all();
        QCOMPARE(_rec.log, (QStringList{"stop m5_ding.wav", "stop m7_ding.wav", "stop near_ding.wav"}));
        QVERIFY(sounds->loaded_keys().isEmpty());
        _rec.log.clear();
        sounds->play_alert_sound(5.0);
        QCOMPARE(_rec.log, QStringList{"beep"});
    }

    void near_home_ding_of_its_own()
    {
        auto sounds = loaded_sounds();
        sounds->play_near_home_sound();
        QCOMPARE(_rec.log, QStringList{"play near_ding.wav"});
        // Without its file it falls back to the M5 ding, as the bands do.
        sounds.reset();
        _rec = Recorder();
        _rec.skip_loading = "near_ding.wav";
        sounds = loaded_sounds();
        sounds->play_near_home_sound();
        QCOMPARE(_rec.log, QStringList{"play m5_ding.wav"});
        QVERIFY(ding_pattern("near").freqs != ding_pattern("m5").freqs);
    }

    void silent_when_switched_off()
    {
        const auto sounds = loaded_sounds();
        _enabled = false;
        sounds->play_alert_sound(7.0);
        sounds->stop_all();
        _rec.log.clear();
        sounds->play_alert_sound(7.0); // not even the beep
        QCOMPARE(_rec.log, QStringList{});
    }

    void test_sequence()
    {
        const auto sounds = loaded_sounds();
        sounds->play_test_patterns();
        QCOMPARE(_rec.log, QStringList{"play m5_ding.wav"});
        QTRY_COMPARE(_rec.log, (QStringList{"play m5_ding.wav", "play m6_ding.wav"}));
        QTRY_COMPARE(_rec.log, (QStringList{"play m5_ding.wav", "play m6_ding.wav", "play m7_ding.wav"}));

        // Switching off while the sequence runs silences the rest of it.
        _rec.log.clear();
        sounds->play_test_patterns();
        _enabled = false;
        bool passed = false;
        QTimer::singleShot(1700, this, [&passed] { passed = true; });
        QTRY_VERIFY(passed);
        QCOMPARE(_rec.log, QStringList{"play m5_ding.wav"});
    }

    void unexpected_failure_is_reported()
    {
        _rec.fail_loading = "m6_ding.wav";
        AlertSounds sounds([] { return true; }, _rec.factory(), _rec.beep());
        const QByteArray out = captured_stdout([&] { sounds.load(_app.paths); });
#if defined(Q_OS_UNIX)
        QCOMPARE(out, QByteArray("[warn] alert sounds: no audio device\n"));
#endif
        QCOMPARE(sounds.loaded_keys(), QStringList{"m5"});
    }

    void sounds_folder_that_cannot_be_made()
    {
        QVERIFY(test::write_file(_app.path("blocked"), "x"));
        AlertSounds sounds([] { return true; }, _rec.factory(), _rec.beep());
        const QByteArray out =
            captured_stdout([&] { sounds.load(AppPaths(_app.dir.path() + "/blocked/app")); });
        QVERIFY(out.isEmpty());
        QVERIFY(sounds.loaded_keys().isEmpty());
        sounds.play_alert_sound(7.2);
        QCOMPARE(_rec.log, QStringList{"beep"});
    }

    void real_effects_load()
    {
        // QSoundEffect without an audio device: loading and stopping must still work.
        AlertSounds sounds([] { return false; });
        sounds.load(_app.paths);
        QCOMPARE(sounds.loaded_keys(), (QStringList{"m5", "m6", "m7", "near"}));
        sounds.play_alert_sound(7.0);
        sounds.stop_all();
        QVERIFY(sounds.loaded_keys().isEmpty());
    }
};

QTEST_MAIN(TestAlertSounds)
#include "test_alert_sounds.moc"
