#include "catalogue/event_helpers.h"
#include "fixture_edits.h"
#include "monitoring/tsunami_texts.h"

#include <QtTest>

using namespace varnholt;

using varnholt::test::at;

namespace {

TsunamiMessage message(const QString& centre, TsunamiCategory category)
{
    TsunamiMessage m;
    m.centre = centre;
    m.event_code = QStringLiteral("x");
    m.message_number = 1;
    m.category = m.named_category = category;
    m.issue_time = at("2026-11-23T22:41:59.999Z");
    m.magnitude = 7.84;
    m.place = QStringLiteral("off the coast of Kamchatka");
    return m;
}

TsunamiMessage cancelled(TsunamiCategory what)
{
    TsunamiMessage m = message(QStringLiteral("NTWC"), TsunamiCategory::Cancellation);
    m.named_category = what;
    m.issue_time = at("2026-11-23T23:10:00Z");
    return m;
}

} // namespace

Q_DECLARE_METATYPE(varnholt::TsunamiMessage)

class TestTsunamiTexts : public QObject
{
    Q_OBJECT

private slots:
    void popup_line_data()
    {
        QTest::addColumn<TsunamiMessage>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("threat") << message("PTWC", TsunamiCategory::Threat)
                                << "Tsunami threat message (PTWC, 22:41 UTC)";
        QTest::newRow("warning") << message("NTWC", TsunamiCategory::Warning)
                                 << "Tsunami warning (NTWC, 22:41 UTC)";
        QTest::newRow("advisory") << message("NTWC", TsunamiCategory::Advisory)
                                  << "Tsunami advisory (NTWC, 22:41 UTC)";
        QTest::newRow("watch") << message("NTWC", TsunamiCategory::Watch)
                               << "Tsunami watch (NTWC, 22:41 UTC)";
        QTest::newRow("information") << message("PTWC", TsunamiCategory::Information)
                                     << "Tsunami information statement (PTWC): no threat";
        QTest::newRow("warning cancelled")
            << cancelled(TsunamiCategory::Warning) << "Tsunami warning cancelled (NTWC, 23:10 UTC)";
        QTest::newRow("cancellation naming nothing")
            << cancelled(TsunamiCategory::Cancellation) << "Tsunami message cancelled (NTWC, 23:10 UTC)";
        TsunamiMessage in_force = message("NTWC", TsunamiCategory::Warning);
        in_force.expires = at("2026-11-24T00:00:00Z");
        QTest::newRow("warning before its expiry") << in_force << "Tsunami warning (NTWC, 22:41 UTC)";
        TsunamiMessage expired = message("NTWC", TsunamiCategory::Warning);
        expired.expires = at("2026-11-23T23:10:00Z");
        QTest::newRow("warning expired") << expired << "Tsunami warning expired (NTWC, 23:10 UTC)";
        TsunamiMessage threat_expired = message("PTWC", TsunamiCategory::Threat);
        threat_expired.expires = at("2026-11-23T23:10:00Z");
        QTest::newRow("threat expired")
            << threat_expired << "Tsunami threat message expired (PTWC, 23:10 UTC)";
        TsunamiMessage exercise = message("NTWC", TsunamiCategory::Warning);
        exercise.actual = false;
        QTest::newRow("exercise") << exercise << "Tsunami test message (NTWC, 22:41 UTC)";
    }
    void popup_line()
    {
        QFETCH(TsunamiMessage, given);
        QTEST(tsunami_popup_line(given, at("2026-11-23T23:30:00Z")), "expected");
    }

    void notification_data()
    {
        QTest::addColumn<TsunamiMessage>("given");
        QTest::addColumn<std::optional<QuakeEvent>>("quake");
        QTest::addColumn<QString>("expected");
        const std::optional<QuakeEvent> none;
        QTest::newRow("own place and magnitude")
            << message("NTWC", TsunamiCategory::Warning) << none
            << "Tsunami warning (NTWC) for M 7.8 off the coast of Kamchatka";
        QTest::newRow("threat") << message("PTWC", TsunamiCategory::Threat) << none
                                << "Tsunami threat message (PTWC) for M 7.8 off the coast of Kamchatka";
        QuakeEvent listed;
        listed.mag = 8.05; // 8.050000000000000710...: printf rounds it up
        listed.place = QStringLiteral("137 km E of Petropavlovsk-Kamchatsky, Russia");
        QTest::newRow("listed quake")
            << message("NTWC", TsunamiCategory::Advisory) << std::optional(listed)
            << "Tsunami advisory (NTWC) for M 8.1 137 km E of Petropavlovsk-Kamchatsky, Russia";
        QuakeEvent unnamed;
        unnamed.mag = 7.25;
        QTest::newRow("listed quake without place")
            << message("NTWC", TsunamiCategory::Watch) << std::optional(unnamed)
            << "Tsunami watch (NTWC) for M 7.2 off the coast of Kamchatka";
        TsunamiMessage no_magnitude = message("NTWC", TsunamiCategory::Warning);
        no_magnitude.magnitude.reset();
        QTest::newRow("no magnitude")
            << no_magnitude << none << "Tsunami warning (NTWC): off the coast of Kamchatka";
    }
    void notification()
    {
        QFETCH(TsunamiMessage, given);
        QFETCH(std::optional<QuakeEvent>, quake);
        QTEST(tsunami_notification_text(given, quake), "expected");
    }

    void tooltips()
    {
        QCOMPARE(tsunami_popup_tooltip(message("PTWC", TsunamiCategory::Threat)),
                 QStringLiteral(
                     "PTWC's threat messages advise national authorities, and those authorities decide "
                     "the tsunami warnings for their coasts. Follow your national or local authority."));
        QCOMPARE(tsunami_popup_tooltip(message("NTWC", TsunamiCategory::Warning)), QString());
        QCOMPARE(tsunami_popup_tooltip(message("PTWC", TsunamiCategory::Warning)), QString());
        QCOMPARE(usgs_tsunami_flag_tooltip(),
                 QStringLiteral(
                     "USGS sets this flag for large earthquakes in the ocean. It is not a tsunami warning: "
                     "check tsunami.gov and your local authority."));
        QCOMPARE(tsunami_bulletin_link_text(), QStringLiteral("Open bulletin"));
    }
};

QTEST_GUILESS_MAIN(TestTsunamiTexts)
#include "test_tsunami_texts.moc"
