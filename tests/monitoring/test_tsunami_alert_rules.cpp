#include "catalogue/event_helpers.h"
#include "monitoring/tsunami_alert_rules.h"

#include <QtTest>

using namespace varnholt;

namespace {

constexpr UtcMicros MINUTE = 60'000'000;
const UtcMicros NOW = *_parse_iso_to_dt(QStringLiteral("2026-11-23T03:00:00Z"));

TsunamiMessage message(const QString& centre, TsunamiCategory category, int number)
{
    TsunamiMessage m;
    m.centre = centre;
    m.event_code = centre == QLatin1String("PTWC") ? QStringLiteral("26327000") : QStringLiteral("toxos9");
    m.message_number = number;
    m.product_code = QStringLiteral("WEAK51");
    m.category = m.named_category = category;
    m.issue_time = NOW - MINUTE;
    m.lat = -13.5;
    m.lon = 172.3;
    m.magnitude = 7.8;
    return m;
}

TsunamiCategory category_of(const QString& word)
{
    if (word == QLatin1String("cancellation"))
        return TsunamiCategory::Cancellation;
    return *tsunami_category_from_words(word);
}

QString outcome(const std::optional<TsunamiAlert>& alert)
{
    if (!alert)
        return QStringLiteral("none");
    if (alert->notify && alert->alert_quake)
        return QStringLiteral("notify+quake");
    return alert->notify ? QStringLiteral("notify") : QStringLiteral("quake");
}

} // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)

class TestTsunamiAlertRules : public QObject
{
    Q_OBJECT

private slots:
    // Each step: "[centre:]category quake alerted => outcome", quake "-" while none is listed,
    // alerted 1 when the quake has been alerted before.
    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("first warning, quake not alerted") << QStringList{"warning q1 0 => notify+quake"};
        QTest::newRow("first warning, quake alerted before") << QStringList{"warning q1 1 => notify"};
        QTest::newRow("repeat") << QStringList{"warning q1 0 => notify+quake", "warning q1 1 => none",
                                               "warning q1 1 => none"};
        QTest::newRow("no second record while the window lags")
            << QStringList{"warning q1 0 => notify+quake", "warning q1 0 => none"};
        QTest::newRow("upgrades") << QStringList{"watch q1 0 => notify+quake", "advisory q1 1 => notify",
                                                 "warning q1 1 => notify"};
        QTest::newRow("downgrade, and back up")
            << QStringList{"warning q1 1 => notify", "advisory q1 1 => none", "warning q1 1 => none"};
        QTest::newRow("cancellation") << QStringList{"advisory q1 1 => notify", "cancellation q1 1 => none"};
        QTest::newRow("cancellation alone") << QStringList{"cancellation q1 0 => none"};
        QTest::newRow("information only")
            << QStringList{"information q1 0 => none", "information q1 0 => none", "information - 0 => none"};
        QTest::newRow("information, then a warning")
            << QStringList{"information q1 0 => none", "warning q1 0 => notify+quake"};
        QTest::newRow("message before the quake is listed") << QStringList{
            "warning - 0 => notify", "warning - 0 => none", "warning q1 0 => quake", "warning q1 1 => none"};
        QTest::newRow("listed quake alerted by the agencies meanwhile")
            << QStringList{"warning - 0 => notify", "warning q1 1 => none"};
        QTest::newRow("quake never listed") << QStringList{"advisory - 0 => notify", "advisory - 0 => none",
                                                           "watch - 0 => none", "warning - 0 => notify"};
        QTest::newRow("PTWC threat, then a warning for Hawaii, then threat again") << QStringList{
            "PTWC:threat q1 1 => notify", "PTWC:warning q1 1 => notify", "PTWC:threat q1 1 => none"};
        QTest::newRow("both centres about one quake") << QStringList{
            "NTWC:warning q1 0 => notify+quake", "PTWC:threat q1 0 => notify", "PTWC:threat q1 1 => none"};
    }
    void sequences()
    {
        QFETCH(QStringList, steps);
        TsunamiAlertRules rules;
        int number = 0;
        for (const QString& step : steps) {
            const QStringList parts = step.split(QStringLiteral(" => "));
            const QStringList given = parts[0].split(QLatin1Char(' '));
            const QString centre = given[0].contains(QLatin1Char(':'))
                                       ? given[0].section(QLatin1Char(':'), 0, 0)
                                       : QStringLiteral("NTWC");
            const TsunamiMessage m =
                message(centre, category_of(given[0].section(QLatin1Char(':'), -1)), ++number);
            const std::optional<QString> quake =
                given[1] == QLatin1String("-") ? std::nullopt : std::optional<QString>(given[1]);
            const std::optional<TsunamiAlert> alert =
                rules.judge(m, quake, given[2] == QLatin1String("1"), NOW);
            QVERIFY2(outcome(alert) == parts[1],
                     qPrintable(step + QStringLiteral(": got ") + outcome(alert)));
            if (alert) {
                QCOMPARE(alert->message, m);
                QCOMPARE(alert->quake_id, quake);
            }
        }
    }

    void only_messages_in_force_alert_data()
    {
        QTest::addColumn<qint64>("issued_ago");
        QTest::addColumn<std::optional<qint64>>("expires_in");
        QTest::addColumn<bool>("actual");
        QTest::addColumn<bool>("alerts");
        const std::optional<qint64> unknown;
        QTest::newRow("before its expiry") << qint64(MINUTE) << std::optional<qint64>(1) << true << true;
        QTest::newRow("at its expiry") << qint64(MINUTE) << std::optional<qint64>(0) << true << false;
        QTest::newRow("no expiry, issued 2 hours ago") << qint64(120 * MINUTE) << unknown << true << true;
        QTest::newRow("no expiry, issued over 2 hours ago")
            << qint64(120 * MINUTE + 1) << unknown << true << false;
        QTest::newRow("exercise") << qint64(MINUTE) << std::optional<qint64>(MINUTE) << false << false;
    }
    void only_messages_in_force_alert()
    {
        QFETCH(qint64, issued_ago);
        QFETCH(std::optional<qint64>, expires_in);
        QFETCH(bool, actual);
        TsunamiMessage m = message(QStringLiteral("NTWC"), TsunamiCategory::Warning, 1);
        m.issue_time = NOW - issued_ago;
        if (expires_in)
            m.expires = NOW + *expires_in;
        m.actual = actual;
        TsunamiAlertRules rules;
        QTEST(rules.judge(m, QStringLiteral("q1"), false, NOW).has_value(), "alerts");
    }
};

QTEST_GUILESS_MAIN(TestTsunamiAlertRules)
#include "test_tsunami_alert_rules.moc"
