#include "catalogue/event_helpers.h"
#include "fake_http_client.h"
#include "link_recorder.h"
#include "monitoring/tsunami_texts.h"
#include "screenshots.h"
#include "sources/tsunami/tsunami_atom.h"
#include "temp_app_folder.h"
#include "ui/quake_alert_window.h"
#include "vanuatu_quake.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace varnholt;

namespace {

const UtcMicros NOW = *_parse_iso_to_dt(QStringLiteral("2026-11-23T03:00:00Z"));

// The quake as USGS flags it.
QuakeEvent flagged_quake()
{
    QuakeEvent e = test::vanuatu_quake();
    e.tsunami = 1;
    return e;
}

// NTWC's recorded information statement; the warning is the same entry with the category's word
// changed, since no recorded warning was found.
TsunamiMessage ntwc_message(const QString& category)
{
    TsunamiMessage m =
        parse_tsunami_atom(test::read_test_data("tsunami_ntwc_atom_2026-11-23_vanuatu_sentryatlas.xml"))
            .messages.first();
    m.category = m.named_category = *tsunami_category_from_words(category);
    return m;
}

} // namespace

namespace varnholt {

class TestTsunamiPopup : public QObject
{
    Q_OBJECT

private slots:
    // USGS's flag keeps its words and explains itself; a centre's message replaces it with the
    // centre's words and a link to its bulletin, opened only over http or https.
    void tsunami_line()
    {
        test::TempAppFolder folder;
        test::FakeHttpClient http;
        test::LinkRecorder links;
        QuakeAlertWindow window(folder.paths, http);
        window.show_alert(flagged_quake());
        QCOMPARE(window.tsunami_lbl->text(), QStringLiteral("\u26a0 Tsunami flag set by USGS"));
        QCOMPARE(window.tsunami_lbl->toolTip(), usgs_tsunami_flag_tooltip());
        QVERIFY(window.bulletin_btn->isHidden());
        QCOMPARE(window.shown_quake_id(), std::optional<QString>(QStringLiteral("usgs:us7000vanu")));

        const TsunamiMessage warning = ntwc_message(QStringLiteral("warning"));
        window.show_tsunami(warning, NOW);
        QCOMPARE(window.tsunami_lbl->text(), tsunami_popup_line(warning, NOW));
        QVERIFY(window.tsunami_lbl->text().startsWith(QLatin1String("Tsunami warning (NTWC, ")));
        QVERIFY(!window.bulletin_btn->isHidden());
        QCOMPARE(window.bulletin_btn->text(), tsunami_bulletin_link_text());
        // Looked at, not kept in the docs: the popup of the docs shows no message.
        test::save_shot(window, QStringLiteral("alert_popup_tsunami"));
        QTest::mouseClick(window.bulletin_btn, Qt::LeftButton);
        QCOMPARE(links.take(),
                 QStringList{"https://www.tsunami.gov/events/PAAQ/2026/11/23/toxos9/1/WEAK53/WEAK53.txt"});

        TsunamiMessage elsewhere = ntwc_message(QStringLiteral("information"));
        elsewhere.bulletin_url = QStringLiteral("file:///etc/passwd");
        window.show_tsunami(elsewhere, NOW);
        QCOMPARE(window.tsunami_lbl->text(),
                 QStringLiteral("Tsunami information statement (NTWC): no threat"));
        QVERIFY(window.bulletin_btn->isHidden());
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestTsunamiPopup)
#include "test_tsunami_popup.moc"
