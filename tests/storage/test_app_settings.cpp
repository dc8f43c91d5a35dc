/*
 * Checks settings storage through a real file. A test puts text at the settings path,
 * load_settings turns it into an AppSettings, and save_settings or settings_json_text turns one
 * back into text that is compared byte for byte. Qt Test pairs a slot with the slot of the same
 * name ending in _data, which supplies its rows. The one shared piece of state is the temporary
 * folder, and it is replaced before each test and each row, so none depends on what another left
 * on disk.
 */
#include "file_size_limit.h"
#include "storage/app_settings.h"
#include "temp_app_folder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace varnholt;
using test::read_file;
using test::write_file;

// QTest::addColumn and QFETCH carry values as QVariant, which needs these types registered. The
// macro has to stand outside any namespace and before the first use as a column type.
Q_DECLARE_METATYPE(varnholt::AppSettings)
Q_DECLARE_METATYPE(varnholt::FeelAlert)

namespace {

// This is what a save of the defaults must give with LF line ends. It has no line break after the
// closing brace, and settings that are optional or on by default do not appear. Several tests come
// back to this text to prove that a cleared setting leaves no trace.
const QByteArray DEFAULT_FILE_LF = "{\n"
                                   "  \"opacity\": 0.9,\n"
                                   "  \"poll_interval_sec\": 30,\n"
                                   "  \"min_mag\": 6.2,\n"
                                   "  \"always_on_top\": true,\n"
                                   "  \"sound_enabled\": true\n"
                                   "}";

// Expected texts are written with LF and converted here to the line ends save_settings uses on the
// platform. Call it once on the finished text: a second pass on Windows would turn "\r\n" into
// "\r\r\n".
QByteArray native_file(const QByteArray& lf_text)
{
#if defined(Q_OS_WIN)
    // QByteArray::replace changes the array it is called on, so it works on a copy of the const
    // argument.
    QByteArray text = lf_text;
    return text.replace("\n", "\r\n");
#else
    return lf_text;
#endif
}

// Builds one lead digit followed by zeros, and count includes the lead, so it must be at least 1.
// For example digits(400) is 10 to the power 399, far above the largest double of about 1.8e308,
// and digits(60, '9') is 9e59, not sixty nines.
QByteArray digits(int count, char lead = '1')
{
    return QByteArray(1, lead) + QByteArray(count - 1, '0');
}

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

private:
    // Holds the folder of the running test or row. Replacing the pointer destroys the previous
    // folder object, so paths taken from it must not be kept across tests.
    std::unique_ptr<test::TempAppFolder> _app;
    // Looks the path up on each call, so it follows the current folder. It dereferences _app and
    // is usable only after init has run.
    QString settings_path() const
    {
        return _app->paths.SETTINGS_PATH;
    }

private slots:
    // Qt Test calls this before each test function and, for data-driven tests, before each row.
    // That is why a row starts without the settings file of the row before.
    void init()
    {
        _app = std::make_unique<test::TempAppFolder>();
    }

    void missing_file_gives_defaults_and_writes_nothing()
    {
        QCOMPARE(load_settings(settings_path()), DEFAULT_SETTINGS);
        // Loading must not create the file as a side effect.
        QVERIFY(!QFile::exists(settings_path()));
        // The default values are pinned as literals here because many rows below expect "the
        // defaults", and would follow a changed default without failing.
        QCOMPARE(DEFAULT_SETTINGS.opacity, 0.9);
        QCOMPARE(DEFAULT_SETTINGS.poll_interval_sec, 30);
        QCOMPARE(DEFAULT_SETTINGS.min_mag, 6.2);
        QVERIFY(DEFAULT_SETTINGS.always_on_top && DEFAULT_SETTINGS.sound_enabled);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<AppSettings>("expected");
        const AppSettings d = DEFAULT_SETTINGS;
        // Gives a copy of the defaults with one change applied, so a row states only what should
        // differ. Everything it does not mention is expected to keep its default.
        auto with = [&](auto change) {
            AppSettings s = d;
            change(s);
            return s;
        };
        // Whole-file failures.
        QTest::newRow("empty object") << QByteArray("{}") << d;
        // The top level must be an object. The opacity inside the array is not searched for, so
        // 0.7 does not come through.
        QTest::newRow("array at top") << QByteArray("[{\"opacity\": 0.7}]") << d;
        QTest::newRow("number at top") << QByteArray("0.7") << d;
        QTest::newRow("string at top") << QByteArray("\"opacity\"") << d;
        // A byte-order mark makes the whole file unusable; it is not skipped. The valid 0.7 behind
        // it would show up in the result if it were.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"opacity\": 0.7}") << d;
        // Text after a complete object refuses the file as a whole, so values already parsed are
        // dropped rather than kept.
        QTest::newRow("trailing text") << QByteArray("{\"opacity\": 0.7} x") << d;
        QTest::newRow("two objects") << QByteArray("{\"opacity\": 0.7}{}") << d;
        // The explicit length is needed because the constructor would otherwise stop at the NUL
        // and leave a valid object. The object is 16 bytes, the NUL is the 17th and the x the
        // 18th.
        QTest::newRow("NUL then text") << QByteArray("{\"opacity\": 0.7}\0x", 18) << d;
        // The byte 0xFF cannot occur in UTF-8. It sits in the value of a key nobody reads, and
        // still refuses the whole file.
        QTest::newRow("not UTF-8 in a string") << QByteArray("{\"opacity\": 0.7, \"x\": \"\xFF\"}") << d;
        QTest::newRow("surrogate bytes") << QByteArray("{\"opacity\": 0.7, \"x\": \"\xED\xA0\x80\"}") << d;
        QTest::newRow("truncated") << QByteArray("{\"opacity\": 0.7,") << d;
        // NaN, Infinity and -Infinity are accepted as literals in later rows, but not this short
        // form. The min_mag of 5 shows that the whole file is refused and not just the one value.
        QTest::newRow("Inf is not a literal") << QByteArray("{\"opacity\": Inf, \"min_mag\": 5}") << d;
        QTest::newRow("-NaN is not a literal") << QByteArray("{\"opacity\": -NaN, \"min_mag\": 5}") << d;
        // Whitespace, other keys, duplicates, case.
        QTest::newRow("white space around")
            << QByteArray(" \r\n\t{\"min_mag\": 5}\r\n ") << with([](AppSettings& s) { s.min_mag = 5.0; });
        // Only keys of the top-level object count: the opacity nested in the array is ignored
        // while min_mag beside it is read.
        QTest::newRow("other keys ignored") << QByteArray("{\"x\": [1, {\"opacity\": 0.6}], \"min_mag\": 5}")
                                            << with([](AppSettings& s) { s.min_mag = 5.0; });
        QTest::newRow("last duplicate wins") << QByteArray("{\"opacity\": 0.6, \"opacity\": 0.8}")
                                             << with([](AppSettings& s) { s.opacity = 0.8; });
        QTest::newRow("names match case") << QByteArray("{\"Opacity\": 0.6}") << d;
        // Valid JSON that a plain RapidJSON parse refuses, anywhere in the file.
        QTest::newRow("lone high surrogate in an ignored key")
            << QByteArray("{\"x\\ud800\": 1, \"opacity\": 0.7}")
            << with([](AppSettings& s) { s.opacity = 0.7; });
        // A high surrogate is followed by an escape that is not a low surrogate, then by another
        // lone one at the end of the string. Neither may swallow its neighbour or refuse the file.
        QTest::newRow("lone high surrogate before another escape")
            << QByteArray("{\"x\": \"\\uD800\\u0041\\ud800\", \"min_mag\": 5}")
            << with([](AppSettings& s) { s.min_mag = 5.0; });
        QTest::newRow("lone low surrogate") << QByteArray("{\"x\": \"\\udc00\", \"min_mag\": 5}")
                                            << with([](AppSettings& s) { s.min_mag = 5.0; });
        QTest::newRow("surrogate pair") << QByteArray("{\"x\": \"\\ud83d\\ude00\", \"min_mag\": 5}")
                                        << with([](AppSettings& s) { s.min_mag = 5.0; });
        // Both numbers are valid JSON but overflow a double. Since their key is ignored, they must
        // not stop min_mag from being read.
        QTest::newRow("ignored number beyond double")
            << QByteArray("{\"x\": [-1e400, 1.5E+999], \"min_mag\": 5}")
            << with([](AppSettings& s) { s.min_mag = 5.0; });
        // 0.5e310 is 5e309, beyond the largest double, so it counts as infinitely large and is
        // held at the upper bound of 12.0.
        QTest::newRow("min_mag beyond double, fraction and exponent")
            << QByteArray("{\"min_mag\": 0.5e310}") << with([](AppSettings& s) { s.min_mag = 12.0; });
        // Zero stays zero whatever its exponent. So min_mag is a true 0.0, while the negative zero
        // for opacity is an ordinary value below the range and is raised to 0.5.
        QTest::newRow("zero with a far exponent")
            << QByteArray("{\"min_mag\": 0e40, \"opacity\": -0.0E-400, \"x\": 0.000000000000000000000000}")
            << with([](AppSettings& s) {
                   s.min_mag = 0.0;
                   s.opacity = 0.5;
               });
        // Tolerance for unusual numbers must not hide broken syntax: letters directly after the
        // number refuse the file, so min_mag stays at 6.2 instead of 5.
        QTest::newRow("zero with a far exponent before junk")
            << QByteArray("{\"min_mag\": 5, \"x\": 0e40always}") << d;
        QTest::newRow("number beyond double before junk")
            << QByteArray("{\"min_mag\": 5, \"x\": -1e400x}") << d;
        // The literals take no exponent or fraction. This row and the next two would give a
        // min_mag of 5 if the extra characters were skipped.
        QTest::newRow("Infinity with an exponent") << QByteArray("{\"min_mag\": 5, \"x\": Infe40}") << d;
        QTest::newRow("-Infinity with a fraction") << QByteArray("{\"min_mag\": 5, \"x\": -Infinity.5}") << d;
        QTest::newRow("NaN with a fraction") << QByteArray("{\"min_mag\": 5, \"x\": NaN.5e3}") << d;
        // A number may have one exponent; the second E makes the text invalid even though the part
        // before it would already overflow.
        QTest::newRow("number beyond double before an exponent")
            << QByteArray("{\"min_mag\": 5, \"x\": 13920206E913920206E99}") << d;
        // With 390 zeros after the point the value is about 4.8e-391, smaller than the smallest
        // positive double. Such a number is still valid JSON, so the rest of the file is read.
        QTest::newRow("many zero decimals before digits")
            << "{\"x\": 0." + QByteArray(390, '0') + "4819125937245949856, \"min_mag\": 5}"
            << with([](AppSettings& s) { s.min_mag = 5.0; });
        QTest::newRow("escaped backslash before u is no escape")
            << QByteArray("{\"x\": \"\\\\ud800\", \"min_mag\": 5}")
            << with([](AppSettings& s) { s.min_mag = 5.0; });
        // Opacity.
        QTest::newRow("opacity below")
            << QByteArray("{\"opacity\": 0.2}") << with([](AppSettings& s) { s.opacity = 0.5; });
        QTest::newRow("opacity above")
            << QByteArray("{\"opacity\": 3}") << with([](AppSettings& s) { s.opacity = 1.0; });
        QTest::newRow("opacity text")
            << QByteArray("{\"opacity\": \"0.7\"}") << with([](AppSettings& s) { s.opacity = 0.7; });
        // Text is trimmed and may have single underscores between digits, so " 0_7e-1 " is read as
        // 07e-1, which is 0.7.
        QTest::newRow("opacity text grouped")
            << QByteArray("{\"opacity\": \" 0_7e-1 \"}") << with([](AppSettings& s) { s.opacity = 0.7; });
        // Two underscores in a row make the text unusable. An unusable value falls back to the
        // default and does not affect the rest of the file.
        QTest::newRow("opacity text double underscore") << QByteArray("{\"opacity\": \"0__7\"}") << d;
        QTest::newRow("opacity text two signs") << QByteArray("{\"opacity\": \"+-0.7\"}") << d;
        QTest::newRow("min_mag text two signs") << QByteArray("{\"min_mag\": \"+-7\"}") << d;
        QTest::newRow("opacity text plus")
            << QByteArray("{\"opacity\": \"+0.7\"}") << with([](AppSettings& s) { s.opacity = 0.7; });
        QTest::newRow("opacity text junk") << QByteArray("{\"opacity\": \"high\"}") << d;
        QTest::newRow("opacity null") << QByteArray("{\"opacity\": null}") << d;
        // Truth values count as 1 and 0 before the range is applied: true gives 1.0, and false
        // gives 0, which is raised to 0.5.
        QTest::newRow("opacity true")
            << QByteArray("{\"opacity\": true}") << with([](AppSettings& s) { s.opacity = 1.0; });
        QTest::newRow("opacity false")
            << QByteArray("{\"opacity\": false}") << with([](AppSettings& s) { s.opacity = 0.5; });
        QTest::newRow("opacity array") << QByteArray("{\"opacity\": [0.7]}") << d;
        QTest::newRow("opacity object") << QByteArray("{\"opacity\": {}}") << d;
        // NaN ends at the upper bound for opacity, and likewise for min_mag below, whereas the
        // poll interval falls back to its default. A change to how values are clamped can easily
        // alter this, because comparisons with NaN are false.
        QTest::newRow("opacity NaN") << QByteArray("{\"opacity\": NaN}")
                                     << with([](AppSettings& s) { s.opacity = 1.0; });
        QTest::newRow("opacity text nan")
            << QByteArray("{\"opacity\": \"nAn\"}") << with([](AppSettings& s) { s.opacity = 1.0; });
        QTest::newRow("opacity Infinity")
            << QByteArray("{\"opacity\": Infinity}") << with([](AppSettings& s) { s.opacity = 1.0; });
        QTest::newRow("opacity -Infinity")
            << QByteArray("{\"opacity\": -Infinity}") << with([](AppSettings& s) { s.opacity = 0.5; });
        // -1e400 overflows to minus infinity, so it lands on the lower bound.
        QTest::newRow("opacity beyond double")
            << QByteArray("{\"opacity\": -1e400}") << with([](AppSettings& s) { s.opacity = 0.5; });
        QTest::newRow("opacity huge integer")
            << "{\"opacity\": " + digits(400) + "}" << with([](AppSettings& s) { s.opacity = 1.0; });
        // Poll interval.
        QTest::newRow("poll float truncated") << QByteArray("{\"poll_interval_sec\": 29.9}")
                                              << with([](AppSettings& s) { s.poll_interval_sec = 29; });
        // Truncation comes before the range check: -5.5 becomes -5, which is then raised to the
        // minimum of 15.
        QTest::newRow("poll negative float") << QByteArray("{\"poll_interval_sec\": -5.5}")
                                             << with([](AppSettings& s) { s.poll_interval_sec = 15; });
        QTest::newRow("poll text with point") << QByteArray("{\"poll_interval_sec\": \"30.5\"}") << d;
        // Text for the interval must be a whole number without an exponent. 1e3 is not read as
        // 1000, and the default of 30 stays.
        QTest::newRow("poll text exponent") << QByteArray("{\"poll_interval_sec\": \"1e3\"}") << d;
        // The \\n is a JSON escape, so the string really ends with a line break. Outer white
        // space, a plus sign and the single underscore are all accepted, leaving 1000.
        QTest::newRow("poll text grouped") << QByteArray("{\"poll_interval_sec\": \" +1_000\\n\"}")
                                           << with([](AppSettings& s) { s.poll_interval_sec = 1000; });
        // An underscore must stand between digits, so one at the end makes the text unusable and
        // 100 is not taken from it.
        QTest::newRow("poll text trailing underscore")
            << QByteArray("{\"poll_interval_sec\": \"100_\"}") << d;
        // The value is 9e59, which fits no built-in integer. It is held at 9999 because whole
        // numbers of any length count as too large, not as unreadable.
        QTest::newRow("poll text huge") << "{\"poll_interval_sec\": \"" + digits(60, '9') + "\"}"
                                        << with([](AppSettings& s) { s.poll_interval_sec = 9999; });
        QTest::newRow("poll below") << QByteArray("{\"poll_interval_sec\": 5}")
                                    << with([](AppSettings& s) { s.poll_interval_sec = 15; });
        QTest::newRow("poll above") << QByteArray("{\"poll_interval_sec\": 100000}")
                                    << with([](AppSettings& s) { s.poll_interval_sec = 9999; });
        // This is 2 to the power 64, one more than the largest unsigned 64-bit number. If it
        // wrapped round to 0 the result would be 15 instead of 9999.
        QTest::newRow("poll beyond 64 bits") << QByteArray("{\"poll_interval_sec\": 18446744073709551616}")
                                             << with([](AppSettings& s) { s.poll_interval_sec = 9999; });
        // This is the lowest signed 64-bit number, whose positive counterpart does not fit the
        // same type, so code that negates it would overflow.
        QTest::newRow("poll most negative") << QByteArray("{\"poll_interval_sec\": -9223372036854775808}")
                                            << with([](AppSettings& s) { s.poll_interval_sec = 15; });
        // A number written with digits alone is treated as an integer even at 400 digits, and is
        // clamped. The row with 1e400 below is a float that becomes infinite, and gives the
        // default instead.
        QTest::newRow("poll huge integer") << "{\"poll_interval_sec\": " + digits(400) + "}"
                                           << with([](AppSettings& s) { s.poll_interval_sec = 9999; });
        QTest::newRow("poll huge negative") << "{\"poll_interval_sec\": -" + digits(400) + "}"
                                            << with([](AppSettings& s) { s.poll_interval_sec = 15; });
        QTest::newRow("poll true") << QByteArray("{\"poll_interval_sec\": true}")
                                   << with([](AppSettings& s) { s.poll_interval_sec = 15; });
        // NaN and infinity have no whole-number value, so there is nothing to clamp and the
        // interval keeps its default of 30.
        QTest::newRow("poll NaN") << QByteArray("{\"poll_interval_sec\": NaN}") << d;
        QTest::newRow("poll Infinity") << QByteArray("{\"poll_interval_sec\": Infinity}") << d;
        QTest::newRow("poll float beyond double") << QByteArray("{\"poll_interval_sec\": 1e400}") << d;
        QTest::newRow("poll null") << QByteArray("{\"poll_interval_sec\": null}") << d;
        // Minimum magnitude.
        QTest::newRow("min_mag above")
            << QByteArray("{\"min_mag\": 13}") << with([](AppSettings& s) { s.min_mag = 12.0; });
        QTest::newRow("min_mag below")
            << QByteArray("{\"min_mag\": -1}") << with([](AppSettings& s) { s.min_mag = 0.0; });
        QTest::newRow("min_mag NaN") << QByteArray("{\"min_mag\": NaN}")
                                     << with([](AppSettings& s) { s.min_mag = 12.0; });
        QTest::newRow("min_mag text")
            << QByteArray("{\"min_mag\": \"5.5\"}") << with([](AppSettings& s) { s.min_mag = 5.5; });
        // Truth values.
        QTest::newRow("flag text false") << QByteArray("{\"always_on_top\": \"false\"}") << d;
        QTest::newRow("flag text 0") << QByteArray("{\"always_on_top\": \"0\"}") << d;
        QTest::newRow("flag 0") << QByteArray("{\"always_on_top\": 0}")
                                << with([](AppSettings& s) { s.always_on_top = false; });
        QTest::newRow("flag 0.0") << QByteArray("{\"always_on_top\": 0.0}")
                                  << with([](AppSettings& s) { s.always_on_top = false; });
        // Empty text, an empty array and an empty object each give false, as zero does.
        QTest::newRow("flag empty text") << QByteArray("{\"always_on_top\": \"\"}")
                                         << with([](AppSettings& s) { s.always_on_top = false; });
        QTest::newRow("flag empty array")
            << QByteArray("{\"always_on_top\": []}") << with([](AppSettings& s) { s.always_on_top = false; });
        QTest::newRow("flag empty object")
            << QByteArray("{\"always_on_top\": {}}") << with([](AppSettings& s) { s.always_on_top = false; });
        // The array has one element, so it is not empty and gives true; the zero inside does not
        // matter.
        QTest::newRow("flag array of zero") << QByteArray("{\"always_on_top\": [0]}") << d;
        QTest::newRow("flag NaN") << QByteArray("{\"always_on_top\": NaN}") << d;
        // Null turns a flag off, while for the numeric settings above it leaves the default in
        // place.
        QTest::newRow("flag null") << QByteArray("{\"sound_enabled\": null}")
                                   << with([](AppSettings& s) { s.sound_enabled = false; });
        QTest::newRow("flag false") << QByteArray("{\"sound_enabled\": false}")
                                    << with([](AppSettings& s) { s.sound_enabled = false; });
        // One file shows the three outcomes of NaN side by side: the upper bound for opacity and
        // min_mag, the default for the interval, and true for the flags.
        QTest::newRow("NaN everywhere")
            << QByteArray(
                   "{\"opacity\": NaN, \"poll_interval_sec\": NaN, \"min_mag\": NaN, \"always_on_top\": NaN, "
                   "\"sound_enabled\": NaN}")
            << AppSettings{.opacity = 1.0,
                           .poll_interval_sec = 30,
                           .min_mag = 12.0,
                           .always_on_top = true,
                           .sound_enabled = true};
        // The keys stand in the reverse of the order in which they are saved, since reading must
        // not depend on their order.
        QTest::newRow("all five")
            << QByteArray("{\"sound_enabled\": false, \"always_on_top\": false, \"min_mag\": 4.5, "
                          "\"poll_interval_sec\": 120, \"opacity\": 0.75}")
            << AppSettings{.opacity = 0.75,
                           .poll_interval_sec = 120,
                           .min_mag = 4.5,
                           .always_on_top = false,
                           .sound_enabled = false};
        QTest::newRow("map height") << QByteArray("{\"map_height\": 250}")
                                    << with([](AppSettings& s) { s.map_height = 250; });
        // A negative height is raised to 0 and still counts as set. Text that is not a number, in
        // the row after next, leaves the field at its default.
        QTest::newRow("map height below 0")
            << QByteArray("{\"map_height\": -5}") << with([](AppSettings& s) { s.map_height = 0; });
        QTest::newRow("map height not a number") << QByteArray("{\"map_height\": \"tall\"}") << d;
    }
    // Writes the row's bytes, loads them and compares field by field, so a failure names the
    // setting that went wrong. A new setting used in the rows needs its own comparison here, or a
    // wrong value would pass unnoticed.
    void reading()
    {
        QFETCH(QByteArray, json);
        QFETCH(AppSettings, expected);
        QVERIFY(write_file(settings_path(), json));
        const AppSettings read = load_settings(settings_path());
        QCOMPARE(read.opacity, expected.opacity);
        QCOMPARE(read.poll_interval_sec, expected.poll_interval_sec);
        QCOMPARE(read.min_mag, expected.min_mag);
        QCOMPARE(read.always_on_top, expected.always_on_top);
        QCOMPARE(read.sound_enabled, expected.sound_enabled);
        QCOMPARE(read.map_height, expected.map_height);
        QCOMPARE(read_file(settings_path()), json); // reading never touches the file
    }

    void large_and_junk_files()
    {
        // 10 MB of padding around real values still reads.
        QByteArray big = "{\"pad\": \"" + QByteArray(10 * 1024 * 1024, 'x') + "\", \"min_mag\": 5.0}";
        QVERIFY(write_file(settings_path(), big));
        QCOMPARE(load_settings(settings_path()).min_mag, 5.0);

        // 10 MB of random bytes, and 10 MB of nested brackets, give the defaults without harm.
        QByteArray junk(10 * 1024 * 1024, '\0');
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator random(4711);
        // fillRange counts 32-bit words, not bytes, hence the division by 4. The size of 10485760
        // is a multiple of 4, so no byte at the end stays unfilled.
        random.fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);
        QVERIFY(write_file(settings_path(), junk));
        QCOMPARE(load_settings(settings_path()), DEFAULT_SETTINGS);
        // Five million nested arrays would exhaust the stack of a parser that calls itself for
        // each level. The brackets match, so depth is what is tried here.
        QVERIFY(
            write_file(settings_path(), QByteArray(5 * 1024 * 1024, '[') + QByteArray(5 * 1024 * 1024, ']')));
        QCOMPARE(load_settings(settings_path()), DEFAULT_SETTINGS);
        // The same depth inside an object under an ignored key, and never closed. The nesting has
        // to be survived before the missing ends can be noticed.
        QVERIFY(write_file(settings_path(), "{\"a\": " + QByteArray(10 * 1024 * 1024, '[')));
        QCOMPARE(load_settings(settings_path()), DEFAULT_SETTINGS);

        // A folder where the file should be.
        QFile::remove(settings_path());
        QVERIFY(QDir().mkpath(settings_path()));
        QCOMPARE(load_settings(settings_path()), DEFAULT_SETTINGS);
    }

    void file_text_is_exact()
    {
        QCOMPARE(settings_json_text(DEFAULT_SETTINGS, "\n"), DEFAULT_FILE_LF);
        QCOMPARE(settings_json_text(DEFAULT_SETTINGS, "\n").size(), 115);
        // The text has six line breaks and each grows by one byte with CRLF, so 115 becomes 121.
        // The size check would also catch a stray break at the end.
        QCOMPARE(settings_json_text(DEFAULT_SETTINGS, "\r\n").size(), 121);
        // Whole values are chosen on purpose: opacity and min_mag must keep a decimal and be
        // written as 1.0 and 5.0, while the interval stays a plain integer.
        const AppSettings other{.opacity = 1.0,
                                .poll_interval_sec = 9999,
                                .min_mag = 5.0,
                                .always_on_top = false,
                                .sound_enabled = false};
        QCOMPARE(settings_json_text(other, "\n"), QByteArray("{\n"
                                                             "  \"opacity\": 1.0,\n"
                                                             "  \"poll_interval_sec\": 9999,\n"
                                                             "  \"min_mag\": 5.0,\n"
                                                             "  \"always_on_top\": false,\n"
                                                             "  \"sound_enabled\": false\n"
                                                             "}"));

        save_settings(DEFAULT_SETTINGS, settings_path());
        QCOMPARE(read_file(settings_path()), native_file(DEFAULT_FILE_LF));
        // Replaced in one piece: nothing but the file is left in the folder.
        QCOMPARE(QDir(_app->dir.path() + "/data").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"settings.json"});
    }

    // The switches that are on by default are written only when off and read back like the other
    // flags; a file without them stays byte for byte as it was.
    void switch_round_trip_data()
    {
        // The row holds the JSON key as it stands in the file; the test finds the matching field
        // from it.
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("realtime_stream") << QByteArray("realtime_stream");
        QTest::newRow("one_alert_per_quake") << QByteArray("one_alert_per_quake");
        QTest::newRow("tsunami_messages") << QByteArray("tsunami_messages");
        QTest::newRow("quiet_aftershocks") << QByteArray("quiet_aftershocks");
    }
    void switch_round_trip()
    {
        QFETCH(QByteArray, key);
        // Maps the key to its field and returns a reference, so the same helper can both set and
        // read it. The explicit bool& matters: without it the lambda would return a copy and the
        // assignments below would not compile. A new row needs a branch here, since an unknown key
        // ends at one_alert_per_quake.
        const auto flag = [&key](AppSettings& s) -> bool& {
            if (key == "tsunami_messages")
                return s.tsunami_messages;
            if (key == "quiet_aftershocks")
                return s.quiet_aftershocks;
            return key == "realtime_stream" ? s.realtime_stream : s.one_alert_per_quake;
        };
        AppSettings off = DEFAULT_SETTINGS;
        flag(off) = false;
        // The search text "true\n}" matches just the last flag, because the other lines end with a
        // comma. The replacement adds that comma and the new key line. The copy keeps the shared
        // constant unchanged.
        QCOMPARE(settings_json_text(off, "\n"),
                 QByteArray(DEFAULT_FILE_LF).replace("true\n}", "true,\n  \"" + key + "\": false\n}"));
        save_settings(off, settings_path());
        QCOMPARE(load_settings(settings_path()), off);
        // A second pass of loading and saving must not lose the switch or turn it back on.
        save_settings(load_settings(settings_path()), settings_path());
        QCOMPARE(load_settings(settings_path()), off);
        // Once the switch is on again its key has to disappear from the file, not be written as
        // true.
        flag(off) = true;
        save_settings(off, settings_path());
        QCOMPARE(read_file(settings_path()), native_file(DEFAULT_FILE_LF));

        // Zero turns the switch off, and below the text "false" leaves it on, by the same rule as
        // for the other flags.
        QVERIFY(write_file(settings_path(), "{\"" + key + "\": 0, \"min_mag\": 5.0}"));
        AppSettings read = load_settings(settings_path());
        QVERIFY(!flag(read));
        QVERIFY(write_file(settings_path(), "{\"" + key + "\": \"false\"}"));
        read = load_settings(settings_path());
        QVERIFY(flag(read));
    }

    void saving_writes_back_the_values_read()
    {
        // The saved file holds the values after clamping: 0.2 becomes 0.5 and 13 becomes 12.0. The
        // missing keys are filled in with defaults, and the unknown key "extra" is not carried
        // over.
        QVERIFY(write_file(settings_path(), "{\"opacity\": 0.2, \"min_mag\": 13, \"extra\": 1}"));
        save_settings(load_settings(settings_path()), settings_path());
        QCOMPARE(read_file(settings_path()), native_file("{\n"
                                                         "  \"opacity\": 0.5,\n"
                                                         "  \"poll_interval_sec\": 30,\n"
                                                         "  \"min_mag\": 12.0,\n"
                                                         "  \"always_on_top\": true,\n"
                                                         "  \"sound_enabled\": true\n"
                                                         "}"));

        const AppSettings chosen{.opacity = 0.55,
                                 .poll_interval_sec = 120,
                                 .min_mag = 4.5,
                                 .always_on_top = false,
                                 .sound_enabled = true};
        save_settings(chosen, settings_path());
        QCOMPARE(load_settings(settings_path()), chosen);
    }

    // Times, distances and quiet hours: each key only when it differs from its default, so a user
    // who changes nothing keeps the file of the five byte for byte.
    void keeps_display_and_quiet_hours_only_when_chosen()
    {
        AppSettings chosen = DEFAULT_SETTINGS;
        chosen.display = DisplayUnits{.local_time = true, .miles = true};
        // Times are held as minutes since midnight and written as HH:MM: 22 * 60 + 30 is 1350 and
        // gives "22:30", and 6 * 60 is 360 and gives "06:00" with its leading zero.
        chosen.quiet_hours = QuietHours{.enabled = true, .from_minute = 22 * 60 + 30, .to_minute = 6 * 60};
        save_settings(chosen, settings_path());
        QCOMPARE(read_file(settings_path()), native_file("{\n"
                                                         "  \"opacity\": 0.9,\n"
                                                         "  \"poll_interval_sec\": 30,\n"
                                                         "  \"min_mag\": 6.2,\n"
                                                         "  \"always_on_top\": true,\n"
                                                         "  \"sound_enabled\": true,\n"
                                                         "  \"time_display\": \"local\",\n"
                                                         "  \"distance_unit\": \"miles\",\n"
                                                         "  \"quiet_hours\": true,\n"
                                                         "  \"quiet_from\": \"22:30\",\n"
                                                         "  \"quiet_to\": \"06:00\"\n"
                                                         "}"));
        QCOMPARE(load_settings(settings_path()), chosen);

        // Ticked with the hours it starts with: only the switch is written.
        chosen.display = {};
        chosen.quiet_hours = QuietHours{.enabled = true};
        save_settings(chosen, settings_path());
        // The match begins at the "true," of sound_enabled, so it also proves that no display key
        // comes between, and that no hours follow the switch.
        QVERIFY(
            read_file(settings_path())
                .endsWith("true," + native_file("\n") + "  \"quiet_hours\": true" + native_file("\n") + "}"));
        QCOMPARE(load_settings(settings_path()), chosen);

        // Unusable values fall back to the defaults.
        QVERIFY(write_file(settings_path(), "{\"time_display\": \"Local\", \"distance_unit\": 1, "
                                            "\"quiet_from\": \"24:00\", \"quiet_to\": \"7:00\"}"));
        QCOMPARE(load_settings(settings_path()), DEFAULT_SETTINGS);

        save_settings(DEFAULT_SETTINGS, settings_path());
        QCOMPARE(read_file(settings_path()), native_file(DEFAULT_FILE_LF));
    }

    void keeps_feel_alert_only_when_not_default_data()
    {
        QTest::addColumn<FeelAlert>("rule");
        // Holds the text expected after home_lon, with LF line ends. It starts with a comma
        // because home_lon is the last entry when the rule is the default, and then takes none.
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("default") << FeelAlert{} << QByteArray();
        QTest::newRow("off") << FeelAlert{.enabled = false} << QByteArray(",\n  \"feel_alert\": false");
        QTest::newRow("level IV") << FeelAlert{.level = 4} << QByteArray(",\n  \"feel_alert_level\": 4");
        // The two fields are independent: a rule that is switched off still keeps its level in the
        // file, so the level is there when it is switched on again.
        QTest::newRow("off at II") << FeelAlert{false, 2}
                                   << QByteArray(",\n  \"feel_alert\": false,\n  \"feel_alert_level\": 2");
    }
    void keeps_feel_alert_only_when_not_default()
    {
        QFETCH(FeelAlert, rule);
        QFETCH(QByteArray, lines);
        AppSettings chosen = DEFAULT_SETTINGS;
        chosen.home = GeoPoint{40.85, 14.25};
        chosen.feel_alert = rule;
        save_settings(chosen, settings_path());
        // The row's lines are joined in before native_file runs, so their line breaks are
        // converted together with the rest.
        QCOMPARE(read_file(settings_path()), native_file("{\n"
                                                         "  \"opacity\": 0.9,\n"
                                                         "  \"poll_interval_sec\": 30,\n"
                                                         "  \"min_mag\": 6.2,\n"
                                                         "  \"always_on_top\": true,\n"
                                                         "  \"sound_enabled\": true,\n"
                                                         "  \"home_lat\": 40.85,\n"
                                                         "  \"home_lon\": 14.25" +
                                                         lines + "\n}"));
        QCOMPARE(load_settings(settings_path()), chosen);
    }

    // A home of earlier versions is the one place "Home", and the file keeps saying it their way;
    // a list the home keys cannot say is written whole, its first place under the home keys too.
    void places_round_trip()
    {
        const QByteArray home_file = native_file("{\n"
                                                 "  \"opacity\": 0.9,\n"
                                                 "  \"poll_interval_sec\": 30,\n"
                                                 "  \"min_mag\": 6.2,\n"
                                                 "  \"always_on_top\": true,\n"
                                                 "  \"sound_enabled\": true,\n"
                                                 "  \"home_lat\": 40.85,\n"
                                                 "  \"home_lon\": 14.25,\n"
                                                 "  \"feel_alert_level\": 4\n"
                                                 "}");
        QVERIFY(write_file(settings_path(), home_file));
        AppSettings read = load_settings(settings_path());
        const PlaceList home{home_place(GeoPoint{40.85, 14.25}, FeelAlert{.level = 4})};
        QCOMPARE(settings_places(read), home);
        // Setting the list to what was just read must change nothing. If it marked the list as
        // chosen, the next save would add a "places" key to a file that does not need one.
        set_settings_places(read, settings_places(read), read.feel_alert);
        save_settings(read, settings_path());
        QCOMPARE(read_file(settings_path()), home_file);

        PlaceList three = home;
        // The quotes in the name must be escaped in the file. The region fields appear there only
        // for this place, as the other two keep the default region rule.
        three.append(Place{.name = QStringLiteral("Office \"Nord\""),
                           .point = GeoPoint{45.46, 9.19},
                           .feel = FeelAlert{.enabled = false},
                           .region = RegionRule{.enabled = true, .min_mag = 4.5, .radius_km = 150.0}});
        three.append(Place{
            .name = QStringLiteral("Μητέρα"), .point = GeoPoint{37.98, 23.73}, .feel = {}, .region = {}});
        // The rule passed here is the default, yet the file below has feel_alert_level 4 at the
        // top level: that value comes from the first place in the list.
        set_settings_places(read, three, FeelAlert{});
        save_settings(read, settings_path());
        QCOMPARE(
            read_file(settings_path()),
            native_file(
                "{\n"
                "  \"opacity\": 0.9,\n"
                "  \"poll_interval_sec\": 30,\n"
                "  \"min_mag\": 6.2,\n"
                "  \"always_on_top\": true,\n"
                "  \"sound_enabled\": true,\n"
                "  \"home_lat\": 40.85,\n"
                "  \"home_lon\": 14.25,\n"
                "  \"feel_alert_level\": 4,\n"
                "  \"places\": [\n"
                "    {\"name\": \"Home\", \"lat\": 40.85, \"lon\": 14.25, \"feel_alert_level\": 4},\n"
                "    {\"name\": \"Office \\\"Nord\\\"\", \"lat\": 45.46, \"lon\": 9.19, \"feel_alert\": "
                "false, "
                "\"region\": true, \"region_min_mag\": 4.5, \"region_radius_km\": 150.0},\n"
                "    {\"name\": \"\u039c\u03b7\u03c4\u03ad\u03c1\u03b1\", \"lat\": 37.98, \"lon\": 23.73}\n"
                "  ]\n"
                "}"));
        QCOMPARE(settings_places(load_settings(settings_path())), three);

        // Back to Home alone: the file is the home file again.
        set_settings_places(read, home, FeelAlert{});
        save_settings(read, settings_path());
        QCOMPARE(read_file(settings_path()), home_file);
    }

    // Places that cannot be kept are left out of the list read, the others stay in their order.
    void unusable_places_are_left_out()
    {
        // A and D survive from the fixed entries. The others drop out for a blank name, no name, a
        // latitude of 91, no longitude, the name "a" that repeats "A" in another case, and a bare
        // 7. Spaces round a name are cut off, so " D " becomes "D".
        QByteArray list = "{\"home_lat\": 1, \"home_lon\": 2, \"places\": ["
                          "{\"name\": \"A\", \"lat\": 1, \"lon\": 2}, "
                          "{\"name\": \"  \", \"lat\": 1, \"lon\": 2}, "
                          "{\"lat\": 1, \"lon\": 2}, "
                          "{\"name\": \"B\", \"lat\": 91, \"lon\": 2}, "
                          "{\"name\": \"C\", \"lat\": 1}, "
                          "{\"name\": \"a\", \"lat\": 3, \"lon\": 4}, "
                          "{\"name\": \" D \", \"lat\": 5, \"lon\": 6, \"feel_alert_level\": 9, "
                          "\"region\": 1, \"region_min_mag\": 12, \"region_radius_km\": 1}, "
                          "7";
        // Twelve more valid places push the list past its limit, so the size check below proves
        // that it is cut at PLACES_MAX.
        for (int i = 0; i < 12; ++i)
            list += ", {\"name\": \"P" + QByteArray::number(i) + "\", \"lat\": 0, \"lon\": 0}";
        QVERIFY(write_file(settings_path(), list + "]}"));
        const PlaceList read = settings_places(load_settings(settings_path()));
        QCOMPARE(read.size(), PLACES_MAX);
        QCOMPARE(read[0].name, QStringLiteral("A"));
        QCOMPARE(read[1].name, QStringLiteral("D"));
        // Values out of range inside a kept place are clamped instead of dropping it: level 9
        // becomes 6, magnitude 12 becomes 9.9 and radius 1 becomes 10.0.
        QCOMPARE(read[1].feel.level, 6);
        QCOMPARE(read[1].region, (RegionRule{.enabled = true, .min_mag = 9.9, .radius_km = 10.0}));
        // A and D take positions 0 and 1, so P0 is at 2 and P7 at 9. The first places in the file
        // are kept and the later ones are cut.
        QCOMPARE(read[9].name, QStringLiteral("P7"));

        // A list that is not one falls back to the home keys.
        QVERIFY(write_file(settings_path(), "{\"home_lat\": 1, \"home_lon\": 2, \"places\": {}}"));
        QCOMPARE(settings_places(load_settings(settings_path())),
                 PlaceList{home_place(GeoPoint{1.0, 2.0}, FeelAlert{})});
        // An empty list is no place at all.
        QVERIFY(write_file(settings_path(), "{\"home_lat\": 1, \"home_lon\": 2, \"places\": []}"));
        QVERIFY(settings_places(load_settings(settings_path())).isEmpty());
    }

    void feel_alert_level_held_within_two_to_six()
    {
        // The level is clamped even while the alert is off: 9 becomes 6 and, below, 1 becomes 2.
        // Text that is no number gives the default level instead.
        QVERIFY(write_file(settings_path(), "{\"feel_alert\": 0, \"feel_alert_level\": 9}"));
        QCOMPARE(load_settings(settings_path()).feel_alert, (FeelAlert{false, 6}));
        QVERIFY(write_file(settings_path(), "{\"feel_alert_level\": 1}"));
        QCOMPARE(load_settings(settings_path()).feel_alert, (FeelAlert{true, 2}));
        QVERIFY(write_file(settings_path(), "{\"feel_alert_level\": \"high\"}"));
        QCOMPARE(load_settings(settings_path()).feel_alert, FeelAlert{});
    }

    void keeps_home_and_map_height_only_when_set()
    {
        AppSettings chosen = DEFAULT_SETTINGS;
        chosen.home = GeoPoint{-41.29, 174.78};
        chosen.map_height = 300;
        // With a switch turned off as well, the order of the optional keys is fixed too: the
        // switch first, then the home, then the map height.
        chosen.realtime_stream = false;
        save_settings(chosen, settings_path());
        QCOMPARE(read_file(settings_path()), native_file("{\n"
                                                         "  \"opacity\": 0.9,\n"
                                                         "  \"poll_interval_sec\": 30,\n"
                                                         "  \"min_mag\": 6.2,\n"
                                                         "  \"always_on_top\": true,\n"
                                                         "  \"sound_enabled\": true,\n"
                                                         "  \"realtime_stream\": false,\n"
                                                         "  \"home_lat\": -41.29,\n"
                                                         "  \"home_lon\": 174.78,\n"
                                                         "  \"map_height\": 300\n"
                                                         "}"));
        QCOMPARE(load_settings(settings_path()), chosen);

        // Each alone, and a whole-degree home written as a float.
        chosen.realtime_stream = true;
        chosen.map_height.reset();
        // A latitude of 0.0 is a real position and must not be taken for an unset home; -180.0 is
        // the very edge of the range.
        chosen.home = GeoPoint{0.0, -180.0};
        save_settings(chosen, settings_path());
        QVERIFY(read_file(settings_path())
                    .endsWith("\"home_lat\": 0.0," + native_file("\n") + "  \"home_lon\": -180.0" +
                              native_file("\n") + "}"));
        QCOMPARE(load_settings(settings_path()), chosen);
        chosen.home.reset();
        // A height of 0 is a set value and differs from no height, so its key has to be written
        // for the round trip to hold.
        chosen.map_height = 0;
        save_settings(chosen, settings_path());
        QCOMPARE(load_settings(settings_path()), chosen);

        // Cleared again: the file of the five, byte for byte.
        save_settings(DEFAULT_SETTINGS, settings_path());
        QCOMPARE(read_file(settings_path()), native_file(DEFAULT_FILE_LF));
    }

    void refuses_a_home_off_the_globe_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("has_home");
        // A home needs both keys, each a finite number in range. One bad or missing half drops the
        // whole point, since a lone latitude is no place.
        QTest::newRow("both") << QByteArray(R"({"home_lat": 52.5, "home_lon": 13.4})") << true;
        // The bounds themselves belong to the range: -90 and 180 are accepted, while 91 and -181
        // below are refused and not clamped.
        QTest::newRow("poles and antimeridian")
            << QByteArray(R"({"home_lat": -90, "home_lon": 180})") << true;
        QTest::newRow("latitude only") << QByteArray(R"({"home_lat": 52.5})") << false;
        QTest::newRow("latitude 91") << QByteArray(R"({"home_lat": 91, "home_lon": 0})") << false;
        QTest::newRow("longitude -181") << QByteArray(R"({"home_lat": 0, "home_lon": -181})") << false;
        QTest::newRow("NaN") << QByteArray(R"({"home_lat": NaN, "home_lon": 0})") << false;
        QTest::newRow("null") << QByteArray(R"({"home_lat": null, "home_lon": 0})") << false;
    }

    void refuses_a_home_off_the_globe()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, has_home);
        QVERIFY(write_file(settings_path(), json));
        const AppSettings read = load_settings(settings_path());
        QCOMPARE(read.home.has_value(), has_home);
        // The five are untouched by a home.
        AppSettings five = read;
        five.home.reset();
        QCOMPARE(five, DEFAULT_SETTINGS);
    }

    void saving_creates_the_folder()
    {
        // The folder is taken away so that the save has to create it. A user may delete it while
        // the program runs.
        QVERIFY(QDir(_app->dir.path() + "/data").removeRecursively());
        save_settings(DEFAULT_SETTINGS, settings_path());
        QCOMPARE(read_file(settings_path()), native_file(DEFAULT_FILE_LF));
    }

    void failed_saves_are_silent()
    {
        // A plain file where the data folder should be.
        QVERIFY(write_file(_app->dir.path() + "/blocked", "x"));
        // This path leads through a plain file, so the folder cannot be created. The save has to
        // return without throwing and leave that file as it was.
        save_settings(DEFAULT_SETTINGS, _app->dir.path() + "/blocked/data/settings.json");
        QCOMPARE(read_file(_app->dir.path() + "/blocked"), QByteArray("x"));

        // A folder in the file's place.
        QVERIFY(QDir().mkpath(settings_path()));
        // The save must neither throw nor replace the folder with a file.
        save_settings(DEFAULT_SETTINGS, settings_path());
        QVERIFY(QFileInfo(settings_path()).isDir());
    }

#ifdef Q_OS_UNIX
    void a_full_disk_keeps_the_previous_file()
    {
        const AppSettings chosen{.opacity = 0.55,
                                 .poll_interval_sec = 120,
                                 .min_mag = 4.5,
                                 .always_on_top = false,
                                 .sound_enabled = true};
        // A good file has to exist first, with values that differ from the defaults, or an
        // overwrite would not show in the comparison at the end.
        save_settings(chosen, settings_path());
        const QByteArray before = read_file(settings_path());
        {
            // The limit holds only within this block, so it is lifted before the file is read back
            // and cannot affect later tests. The defaults take 115 bytes with LF line ends, more
            // than the 40 allowed.
            const test::FileSizeLimit full_disk(40);
            // If the limit were not in force the save would succeed, and the failure below would
            // wrongly point at save_settings.
            QVERIFY(full_disk.active());
            save_settings(DEFAULT_SETTINGS, settings_path());
        }
        // The old bytes must be complete: writing straight into the file would have cut it short
        // before the error showed. The folder listing then proves that no half-written helper file
        // stays behind.
        QCOMPARE(read_file(settings_path()), before);
        QCOMPARE(QDir(_app->dir.path() + "/data").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"settings.json"});
    }
#endif
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file; without it the
// program would not link.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "test_app_settings.moc"
