#include "fake_http_client.h"
#include "layout_checks.h"
#include "link_recorder.h"
#include "modal_answer.h"
#include "screenshots.h"
#include "sound_recorder.h"
#include "temp_app_folder.h"
#include "ui/about_dialog.h"
#include "ui/quake_app.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

using varnholt::test::FakeHttpClient;

namespace varnholt {

namespace {

const QString USGS_FEED =
    QStringLiteral("https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/4.5_day.geojson");
const QString EMSC_SERVICE = QStringLiteral("https://www.seismicportal.eu/fdsnws/event/1/");

// Every link of a document as "text -> address".
QStringList links_of(const QTextDocument* document)
{
    QStringList links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor())
                links.append(fragment.text() + QStringLiteral(" -> ") + fragment.charFormat().anchorHref());
        }
    }
    return links;
}

// The text colour of every link of a document.
QStringList link_colours(const QTextDocument* document)
{
    QStringList colours;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                colours.append(format.foreground().color().name());
        }
    }
    return colours;
}

} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void texts_and_look()
    {
        AboutDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About - Varnholt"));
        QCOMPARE(dialog.minimumSize(), QSize(420, 480));
        QCOMPARE(dialog.size(), QSize(460, 520));
        QCOMPARE(dialog.windowOpacity(), 1.0);
        QCOMPARE(
            dialog.styleSheet(),
            QStringLiteral("QDialog { background-color: #0b1019; color: #c8d4e8; }"
                           "QLabel#title { color: #00ff88; font-size: 16px; font-weight: bold; }"
                           "QLabel#sub { color: #6d7d92; font-size: 12px; }"
                           "QTextBrowser { background: #0d121c; color: #c8d4e8; border: 1px solid #1e2a3a; "
                           "padding: 8px; }"
                           "QPushButton { background: #121820; color: #c8d4e8; border: 1px solid #1e2a3a; "
                           "padding: 8px 16px; }"
                           "QPushButton:hover { background: #1a2433; }"
                           "QToolTip { color: #c8d4e8; background-color: #121820; border: 1px solid #1e2a3a; "
                           "padding: 2px; }"
                           "QWidget:disabled { color: #738196; }"));
        auto* title = dialog.findChild<QLabel*>(QStringLiteral("title"));
        QCOMPARE(title->text(), QStringLiteral("USGS M5+ Varnholt"));
        QCOMPARE(title->alignment(), Qt::AlignCenter);
        QVERIFY(title->wordWrap());
        auto* sub = dialog.findChild<QLabel*>(QStringLiteral("sub"));
        QVERIFY(!sub->text().isEmpty());
        QCOMPARE(sub->alignment(), Qt::AlignCenter);

        auto* body = dialog.findChild<QTextBrowser*>();
        QVERIFY(body->openExternalLinks());
        const QString text = body->toPlainText();
        const QStringList parts = {"What it does",
                                   "Continuously polls the USGS and EMSC real-time catalogues",
                                   "magnitude 5.0 and above",
                                   "Features",
                                   "Auto M5+ detection from USGS + EMSC (merged / deduped)",
                                   "Always-on-top alert popup with details + source tag",
                                   "Nearest-station waveform plot (IRIS timeseries)",
                                   "History log (CSV) with export",
                                   "System tray + adjustable opacity / poll interval",
                                   "Data sources",
                                   "USGS: 4.5_day.geojson",
                                   "EMSC: Seismic Portal FDSN event",
                                   "IRIS / EarthScope station + timeseries services",
                                   "The program relays the tsunami warning centres' messages and is not a "
                                   "warning system",
                                   "Not an official USGS product.",
                                   "For situational awareness only - always confirm critical decisions with "
                                   "official agencies.",
                                   "Waveforms may take a few minutes to become available after origin time."};
        qsizetype at = 0;
        for (const QString& part : parts) {
            const qsizetype found = text.indexOf(part, at);
            QVERIFY2(found >= 0, qPrintable(part));
            at = found + part.size();
        }
        QCOMPARE(links_of(body->document()), (QStringList{"4.5_day.geojson -> " + USGS_FEED,
                                                          "Seismic Portal FDSN event -> " + EMSC_SERVICE}));

        auto* layout = dialog.layout();
        auto* close_btn = dialog.findChild<QPushButton*>(QStringLiteral("close_btn"));
        QCOMPARE(close_btn->text(), QStringLiteral("Close"));
        const QList<QWidget*> order = {title, sub, body, close_btn};
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(layout->itemAt(i)->widget(), order[i]);
        QCOMPARE(layout->itemAt(3)->alignment(), Qt::AlignCenter);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // At the starting size nothing is clipped.
        QCOMPARE(test::clipped_texts(dialog), QStringList());
        // Links are drawn in the palette's cyan, readable on the dark background.
        QCOMPARE(link_colours(body->document()), (QStringList{"#00e5ff", "#00e5ff"}));
        test::save_shot(dialog, QStringLiteral("about_dialog"));
        QTest::mouseClick(close_btn, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void a_clicked_link_opens_in_the_browser()
    {
        test::LinkRecorder browser;
        AboutDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* body = dialog.findChild<QTextBrowser*>();
        const QString before = body->toHtml();
        QTextCursor link = body->document()->find(QStringLiteral("4.5_day.geojson"));
        QVERIFY(!link.isNull());
        link.setPosition(link.selectionStart() + 2);
        const QPoint at = body->cursorRect(link).center();
        QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(USGS_FEED)});
        QCOMPARE(body->toHtml(), before);
    }

    void takes_the_main_windows_icon_and_opacity()
    {
        test::TempAppFolder folder;
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::green);
        QVERIFY(QDir().mkpath(folder.path(QStringLiteral("images"))));
        QVERIFY(image.save(folder.path(QStringLiteral("images/Varnholt.png"))));
        QVERIFY(test::write_file(folder.paths.SETTINGS_PATH, "{\"opacity\": 0.7}"));
        FakeHttpClient fake;
        test::SoundRecorder sounds;
        QuakeApp app(fake, folder.paths, sounds.output());
        QVERIFY(!app.windowIcon().isNull());

        double opacity = 0;
        qint64 icon = 0;
        auto answer = test::answer_modal<AboutDialog>([&](AboutDialog* dialog) {
            opacity = dialog->windowOpacity();
            icon = dialog->windowIcon().cacheKey();
            dialog->accept();
        });
        QTest::mouseClick(app.findChild<QPushButton*>(QStringLiteral("about_btn")), Qt::LeftButton);
        QVERIFY(qAbs(opacity - 0.7) < 0.005);
        QCOMPARE(icon, app.windowIcon().cacheKey());
        QVERIFY(!app.findChild<AboutDialog*>());
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestAboutDialog)
#include "test_about_dialog.moc"
