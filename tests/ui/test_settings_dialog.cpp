/*
 * Runs the settings dialog against a real main window, or against none, and checks three things:
 * what its controls show, what Apply puts in force, and what reaches the settings file and the
 * login entry. The common path starts a window on a temporary folder, builds a dialog with start
 * values, connects the two, moves controls and presses Apply. The test then reads the window's
 * state and the file byte for byte. A dialog opened from the window itself runs modally, so its
 * answer has to be set up before the click that opens it. The tests share one fake HTTP client,
 * one sound recorder and one temporary configuration folder, while each window keeps its settings
 * in a folder of its own.
 */
#include "fake_http_client.h"
#include "layout_checks.h"
#include "modal_answer.h"
#include "platform/autostart_entry.h"
#include "platform/executable_path.h"
#include "scoped_env.h"
#include "screenshots.h"
#include "sound_recorder.h"
#include "temp_app_folder.h"
#include "ui/health_line.h"
#include "ui/quake_app.h"
#include "ui/quake_history_window.h"
#include "ui/settings_dialog.h"
#include "ui/world_map_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

using varnholt::test::FakeHttpClient;

namespace varnholt {

namespace {

// A window keeps its opacity in 8 bits.
bool about(double actual, double expected)
{
    // One step of 8 bits is 1/255, about 0.0039, so a stored opacity may miss the asked one by
    // nearly that much. The tolerance of 0.005 lies just above it and still tells two neighbouring
    // slider positions apart, which differ by 0.01.
    return qAbs(actual - expected) < 0.005;
}

// Finds the window by its type among the application's top-level widgets, since the main window
// hands out no pointer to it here. The first match wins, so a test should have only one main
// window alive when it asks.
QuakeHistoryWindow* history_window()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QuakeHistoryWindow*>(widget))
            return window;
    }
    // Null when no such window exists; the caller checks for it before using the result.
    return nullptr;
}

} // namespace

// QtTest runs the private slots in the order they are declared, initTestCase() before them and
// cleanupTestCase() after them. A slot whose name ends in _data fills the rows for the slot
// without that ending, which then runs once for each row.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private:
    // One client serves the whole run, so a test that counts requests first notes how many there
    // are and looks only at what comes after.
    FakeHttpClient fake;
    test::SoundRecorder _sounds;

    // A main window whose first cycle (an outage: every request is refused) has been applied.
    std::unique_ptr<QuakeApp> started_app(const test::TempAppFolder& folder)
    {
        // The caller owns the window. The folder is only referred to, so it has to be declared
        // before the window in a test, to be destroyed after it.
        auto app = std::make_unique<QuakeApp>(fake, folder.paths, _sounds.output());
        // The spy is attached before the event loop gets to run, so a first cycle applied from the
        // loop cannot slip by uncounted.
        QSignalSpy applied(app.get(), &QuakeApp::cycle_applied);
        // When QTRY_COMPARE fails it leaves the enclosing function with a plain return, which does
        // not compile in a function returning a pointer. The lambda returns nothing and so takes
        // that return; after a failure the window is still handed back, with the test already
        // marked as failed.
        [&] { QTRY_COMPARE(applied.count(), 1); }();
        return app;
    }

    // The window gives its timer no name to search for, so this relies on it being the only timer
    // directly below the window. A second direct child timer makes the result null, and the test
    // that uses it stops at its check instead of watching the wrong one.
    static QTimer* poll_timer(QuakeApp& app)
    {
        // Direct children only: timers that belong to objects deeper down must not spoil the
        // count.
        const QList<QTimer*> timers = app.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        return timers.size() == 1 ? timers.first() : nullptr;
    }

    // The login autostart entry lives below this, never in the real configuration folder.
    QTemporaryDir _config_home;
    // Held by pointer because the override starts in initTestCase() and ends in cleanupTestCase(),
    // not with the life of the test object. The folder is declared before it and so outlives it in
    // either case.
    std::unique_ptr<test::ScopedEnv> _config_env;

    // Expects a group named detection_group with a layout: a missing group would crash here rather
    // than fail a check. If the group's layout is of another kind, the result is null.
    static QFormLayout* detection_form(const SettingsDialog& dialog)
    {
        return qobject_cast<QFormLayout*>(
            dialog.findChild<QGroupBox*>(QStringLiteral("detection_group"))->layout());
    }

    // The titles of the groups on `page`, from the top down.
    static QStringList group_titles(const QWidget* page)
    {
        // Walks the items of the page's own layout, so the order is that of the layout. A spacer
        // or a nested layout has no widget and is passed over, as are widgets that are not group
        // boxes; a group nested in another one is not reported.
        QStringList titles;
        for (int i = 0; i < page->layout()->count(); ++i) {
            if (auto* group = qobject_cast<QGroupBox*>(page->layout()->itemAt(i)->widget()))
                titles << group->title();
        }
        return titles;
    }

    // Uses click() on the button and no mouse event, so it works on a dialog that was never shown.
    // It returns after the slots connected directly to the button have run, including a message
    // box they open and wait for.
    static void click_apply(SettingsDialog& dialog)
    {
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
    }

    // Types `name` over the selected place's name, as the user does.
    static void type_name(SettingsDialog& dialog, const QString& name)
    {
        // Goes through key events because QLineEdit sends textEdited only for the user's edits,
        // not for setText(). The dialog therefore sees the field empty after Delete and then one
        // letter longer with each key.
        dialog.place_name_edit->selectAll();
        QTest::keyClick(dialog.place_name_edit, Qt::Key_Delete);
        QTest::keyClicks(dialog.place_name_edit, name);
    }

    // The texts as the list shows them, which need not equal what the name field holds: a name
    // typed with blanks around it appears trimmed here.
    static QStringList row_texts(const SettingsDialog& dialog)
    {
        QStringList texts;
        for (int row = 0; row < dialog.places_list->count(); ++row)
            texts << dialog.places_list->item(row)->text();
        return texts;
    }

private slots:
    // Has to happen before a test builds an autostart entry, since the entry's path is taken from
    // this variable. From here on, ticking "Start at login" writes below the temporary folder.
    void initTestCase()
    {
        _config_env = std::make_unique<test::ScopedEnv>("XDG_CONFIG_HOME", _config_home.path().toUtf8());
    }
    void cleanupTestCase()
    {
        _config_env.reset();
    }

    // Ticking the box changes nothing by itself: the entry is written or removed by Apply, and a
    // new dialog takes the box's state from the entry. The dialogs here are not connected to the
    // window's settings, so the entry is the dialog's own work.
    void start_at_login_follows_the_autostart_entry()
    {
        const test::TempAppFolder folder;
        auto app = started_app(folder);
        // Built once and asked several times: exists() looks at the disk at each call, so the same
        // object sees the entry come and go.
        const AutostartEntry entry(executable_path());
        QCOMPARE(entry.file_path(), _config_home.path() + "/autostart/varnholt.desktop");
        QVERIFY(!entry.exists());
        {
            SettingsDialog dialog(app.get(), 0.9, 30, 6.2);
            QVERIFY(!dialog.start_at_login_cb->isChecked());
            dialog.start_at_login_cb->setChecked(true);
            // Ticked but not applied, so the entry must still be missing.
            QVERIFY(!entry.exists());
            click_apply(dialog);
            QVERIFY(entry.exists());
            // The line breaks on both sides make this match one whole line of the desktop file, so
            // a longer command or a key that merely ends in Exec would not pass.
            QVERIFY(test::read_file(entry.file_path())
                        .contains("\nExec=" + AutostartEntry::exec_value(executable_path()).toUtf8() + "\n"));
            // Close keeps what Apply did and drops what came after it.
            dialog.start_at_login_cb->setChecked(false);
            dialog.reject();
            QVERIFY(entry.exists());
        }
        // The first dialog was closed with its box unticked. This one starts ticked all the same,
        // because the entry on disk decides and not the last state of a control.
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2);
        QVERIFY(dialog.start_at_login_cb->isChecked());
        dialog.start_at_login_cb->setChecked(false);
        click_apply(dialog);
        QVERIFY(!entry.exists());
        QVERIFY(!dialog.start_at_login_cb->isChecked());
        // Nothing about it goes into the settings file.
        QVERIFY(!test::read_file(folder.paths.SETTINGS_PATH).contains("login"));
    }

    void unwritable_autostart_folder_warns_and_stays_off()
    {
        // A plain file where the configuration folder should be: nothing can be made below it,
        // whatever the rights of the user running the tests.
        QTemporaryDir tmp;
        QVERIFY(test::write_file(tmp.path() + "/config", "x"));
        // Overrides the folder set for the whole run, for this test only. It has to be in place
        // before the dialog and the entry work out their path.
        const test::ScopedEnv env("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
        const test::TempAppFolder folder;
        auto app = started_app(folder);
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2);
        dialog.start_at_login_cb->setChecked(true);
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Has to be prepared before Apply is clicked: the warning runs its own event loop, and
        // click_apply() does not return until the box is closed. The title, text and icon are
        // copied out because the box may be gone by the time they are compared.
        auto answer = test::answer_modal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            // Closing the box is what lets the click further down return.
            box->accept();
        });
        click_apply(dialog);
        QCOMPARE(title, QStringLiteral("Start at login"));
        QCOMPARE(icon, QMessageBox::Warning);
        QVERIFY(text.contains(QDir::toNativeSeparators(tmp.path() + "/config/autostart/varnholt.desktop")));
        // After the failed write the box goes back to what is true on disk, so the dialog does not
        // claim a login start that is not there.
        QVERIFY(!dialog.start_at_login_cb->isChecked());
        QVERIFY(!AutostartEntry(executable_path()).exists());
    }

    // The first three columns are what the dialog is given, the last four what it shows. An
    // interval of 500 shows as the upper bound of 180, a magnitude of 11.5 as 9.9, and 6.26 as 6.3
    // because the field has one decimal. The opacity becomes whole percent, 0.73 giving 73 on the
    // slider.
    void start_values_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("interval");
        QTest::addColumn<double>("min_mag");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<int>("shown_interval");
        QTest::addColumn<double>("shown_mag");
        QTest::newRow("defaults") << 0.9 << 30 << 6.2 << 90 << "90%" << 30 << 6.2;
        QTest::newRow("least opacity") << 0.5 << 15 << 0.0 << 50 << "50%" << 15 << 0.0;
        QTest::newRow("beyond the dialog's ranges") << 1.0 << 500 << 11.5 << 100 << "100%" << 180 << 9.9;
        QTest::newRow("two decimals") << 0.73 << 45 << 6.26 << 73 << "73%" << 45 << 6.3;
    }
    void start_values()
    {
        QFETCH(double, opacity);
        QFETCH(int, interval);
        QFETCH(double, min_mag);
        QFETCH(int, slider);
        QFETCH(QString, percent);
        QFETCH(int, shown_interval);
        QFETCH(double, shown_mag);
        // No main window: the dialog has to open, take a call to _apply() and follow its slider
        // without one.
        SettingsDialog dialog(nullptr, opacity, interval, min_mag);
        QCOMPARE(dialog.opacity_slider->value(), slider);
        QCOMPARE(dialog.opacity_value_lbl->text(), percent);
        QCOMPARE(dialog.interval_spin->value(), shown_interval);
        QCOMPARE(dialog.min_mag_spin->value(), shown_mag);
        QVERIFY(about(dialog.windowOpacity(), opacity));
        // Without a main window the buttons change nothing.
        dialog._apply();
        // The label and the dialog's own opacity follow the slider at once, with no Apply: 60 on
        // the slider is an opacity of 0.6.
        dialog.opacity_slider->setValue(60);
        QCOMPARE(dialog.opacity_value_lbl->text(), QStringLiteral("60%"));
        QVERIFY(about(dialog.windowOpacity(), 0.6));
    }

    // Pins the fixed parts of the dialog: titles, order, ranges, texts and style. The start
    // opacity of 0.3 lies below the slider's minimum on purpose, to tell the shown value from the
    // remembered one.
    void dialog_look()
    {
        SettingsDialog dialog(nullptr, 0.3, 30, 6.2);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(dialog.minimumWidth(), 360);
        QVERIFY(dialog.windowIcon().isNull());
        QVERIFY(about(dialog.windowOpacity(), 0.5)); // the dialog's own opacity is kept in range
        QCOMPARE(dialog._applied_opacity, 0.3);      // the value given is what Close returns to

        QStringList tabs;
        for (int i = 0; i < dialog.pages->count(); ++i)
            tabs << dialog.pages->tabText(i);
        // The order counts as well as the names: the screenshots of the laptop-screen test are
        // named by tab position.
        QCOMPARE(tabs, (QStringList{"General", "Places", "Desktop"}));
        QCOMPARE(dialog.pages->currentWidget(), dialog.general_page);
        QCOMPARE(group_titles(dialog.general_page), (QStringList{"Window Opacity", "Detection"}));
        QCOMPARE(group_titles(dialog.places_page), QStringList{"Places"});
        QCOMPARE(group_titles(dialog.desktop_page), (QStringList{"Display", "At night", "Desktop"}));
        // No place: nothing to edit but Add.
        QCOMPARE(dialog.places_list->count(), 0);
        QVERIFY(dialog.add_place_btn->isEnabled());
        QVERIFY(!dialog.remove_place_btn->isEnabled());
        QVERIFY(!dialog.place_name_edit->isEnabled() && !dialog.feel_alert_cb->isEnabled());
        // isHidden() instead of isVisible(): the dialog is never shown in this test, so
        // isVisible() would be false for every widget in it.
        QVERIFY(dialog.places_error_lbl->isHidden());
        auto* desktop_group = dialog.findChild<QGroupBox*>(QStringLiteral("desktop_group"));
        // Comparing the whole list also proves that the group holds no other check box.
        QCOMPARE(desktop_group->findChildren<QCheckBox*>(), QList<QCheckBox*>{dialog.start_at_login_cb});
        QCOMPARE(dialog.start_at_login_cb->text(), QStringLiteral("Start at login"));
        QStringList opacity_labels;
        for (QLabel* label :
             dialog.findChild<QGroupBox*>(QStringLiteral("opacity_group"))->findChildren<QLabel*>())
            opacity_labels.append(label->text());
        // findChildren() lists the labels in the order they became children of the group, not by
        // their place on screen. The value label comes first and reads 50% because the given 0.3
        // is raised to the minimum.
        QCOMPARE(opacity_labels, (QStringList{"50%", "Transparent", "Opaque"}));
        QCOMPARE(dialog.opacity_slider->orientation(), Qt::Horizontal);
        QCOMPARE(dialog.opacity_slider->minimum(), 50);
        QCOMPARE(dialog.opacity_slider->maximum(), 100);
        QCOMPARE(dialog.opacity_slider->tickPosition(), QSlider::TicksBelow);
        QCOMPARE(dialog.opacity_slider->tickInterval(), 10);

        auto* form = detection_form(dialog);
        QCOMPARE(qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget())->text(),
                 QStringLiteral("Poll every:"));
        // The label and the field are fetched by row and role, so this pins each field to its
        // label and the two rows to their order.
        QCOMPARE(form->itemAt(0, QFormLayout::FieldRole)->widget(), dialog.interval_spin);
        QCOMPARE(qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::LabelRole)->widget())->text(),
                 QStringLiteral("Min magnitude:"));
        QCOMPARE(form->itemAt(1, QFormLayout::FieldRole)->widget(), dialog.min_mag_spin);
        QCOMPARE(dialog.interval_spin->minimum(), 15);
        QCOMPARE(dialog.interval_spin->maximum(), 180);
        QCOMPARE(dialog.interval_spin->singleStep(), 5);
        QCOMPARE(dialog.interval_spin->suffix(), QStringLiteral(" s"));
        QCOMPARE(dialog.interval_spin->toolTip(),
                 QStringLiteral("How often to poll USGS + EMSC (15–180 seconds)"));
        QCOMPARE(dialog.min_mag_spin->minimum(), 0.0);
        QCOMPARE(dialog.min_mag_spin->maximum(), 9.9);
        QCOMPARE(dialog.min_mag_spin->singleStep(), 0.1);
        QCOMPARE(dialog.min_mag_spin->decimals(), 1);
        QCOMPARE(dialog.min_mag_spin->prefix(), QStringLiteral("M ≥ "));
        QCOMPARE(dialog.min_mag_spin->text(), QStringLiteral("M ≥ 6.2"));
        QCOMPARE(dialog.min_mag_spin->toolTip(), QStringLiteral("Minimum magnitude to list and alert on"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        // Compared as a whole set of flags: a further button, such as OK, would fail here too.
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Apply | QDialogButtonBox::Close);

        auto* layout = dialog.layout();
        QCOMPARE(layout->count(), 2);
        QCOMPARE(layout->itemAt(0)->widget(), dialog.pages);
        QCOMPARE(layout->itemAt(1)->widget(), buttons);
        // The spin boxes' arrows get rules of their own, or the styled buttons draw none.
        QCOMPARE(
            dialog.styleSheet(),
            QStringLiteral(
                "QDialog { background-color: #0b1019; color: #c8d4e8; }"
                "QLabel { color: #c8d4e8; }"
                "QGroupBox { color: #00ff88; font-weight: bold; border: 1px solid #1e2a3a; "
                "margin-top: 10px; padding-top: 12px; }"
                "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }"
                "QTabWidget::pane { border: 1px solid #1e2a3a; top: -1px; }"
                "QTabBar::tab { background: #121820; color: #c8d4e8; border: 1px solid #1e2a3a; "
                "padding: 6px 12px; }"
                "QTabBar::tab:hover { background: #1a2433; }"
                "QTabBar::tab:selected { background: #0b1019; color: #00ff88; "
                "border-bottom-color: #0b1019; }"
                "QPushButton { background: #121820; color: #c8d4e8; border: 1px solid #1e2a3a; "
                "padding: 6px 12px; }"
                "QPushButton:hover { background: #1a2433; }"
                "QSlider::groove:horizontal { height: 6px; background: #1e2a3a; border-radius: 3px; }"
                "QSlider::handle:horizontal { width: 14px; margin: -5px 0; background: #00ff88; "
                "border-radius: 7px; }"
                "QSpinBox, QDoubleSpinBox, QTimeEdit, QComboBox { background: #0d121c; color: #c8d4e8; "
                "border: 1px solid #1e2a3a; padding: 4px; }"
                "QComboBox QAbstractItemView { background: #0d121c; color: #c8d4e8; "
                "selection-background-color: #1a3a2a; selection-color: #c8d4e8; }"
                "QSpinBox::up-button, QDoubleSpinBox::up-button, QTimeEdit::up-button { width: 16px; height: "
                "12px; "
                "subcontrol-origin: border; subcontrol-position: top right; background: #121820; "
                "border: 1px solid #1e2a3a; }"
                "QSpinBox::down-button, QDoubleSpinBox::down-button, QTimeEdit::down-button { width: 16px; "
                "height: 12px; "
                "subcontrol-origin: border; subcontrol-position: bottom right; background: #121820; "
                "border: 1px solid #1e2a3a; }"
                "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QTimeEdit::up-arrow { width: 0; height: 0; "
                "border-left: 4px solid transparent; border-right: 4px solid transparent; "
                "border-bottom: 5px solid #c8d4e8; }"
                "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QTimeEdit::down-arrow { width: 0; height: "
                "0; "
                "border-left: 4px solid transparent; border-right: 4px solid transparent; "
                "border-top: 5px solid #c8d4e8; }"
                "QSpinBox::up-arrow:off, QDoubleSpinBox::up-arrow:off, QTimeEdit::up-arrow:off { "
                "border-bottom-color: #6d7d92; }"
                "QSpinBox::down-arrow:off, QDoubleSpinBox::down-arrow:off, QTimeEdit::down-arrow:off { "
                "border-top-color: #6d7d92; }"
                "QToolTip { color: #c8d4e8; background-color: #121820; border: 1px solid #1e2a3a; padding: "
                "2px; }"
                "QWidget:disabled { color: #738196; }"));
    }

    // Each page shown in turn at the starting size, which fits a 1366 × 768 laptop screen below its
    // panel: every setting is on one of them, whole, and no text is clipped.
    void pages_fit_a_laptop_screen()
    {
        // Three places of different kinds, so that the list is filled and both rules appear
        // switched on and off. The middle one has its region rule on and its felt-quake rule off.
        const PlaceList places{
            home_place(GeoPoint{52.52, 13.4}, FeelAlert{}),
            Place{.name = QStringLiteral("Office"),
                  .point = GeoPoint{45.4642, 9.19},
                  .feel = FeelAlert{.enabled = false, .level = 4},
                  .region = RegionRule{.enabled = true, .min_mag = 4.5, .radius_km = 300.0}},
            Place{.name = QStringLiteral("Parents"),
                  .point = GeoPoint{-33.8688, 151.2093},
                  .feel = {},
                  .region = {}}};
        SettingsDialog dialog(nullptr, 0.9, 30, 6.2, true, places);
        dialog.places_list->setCurrentRow(1);
        // Sizes, positions and isVisible() mean something only once the window is on screen, so
        // everything measured below waits for it to be exposed.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // 700 of the screen's 768 pixels leaves 68 for the panel and the window's title bar.
        QVERIFY2(dialog.height() <= 700, qPrintable(QString::number(dialog.height())));
        QVERIFY(dialog.sizeHint().height() <= 700);
        // Every page must leave the dialog at this size: switching tabs may not make the window
        // jump.
        const QSize start = dialog.size();
        // The controls the user can set, over all pages. A new control has to be added here by
        // hand, or its size and place go unchecked.
        const QList<QWidget*> settings{dialog.opacity_slider,       dialog.interval_spin,
                                       dialog.min_mag_spin,         dialog.realtime_cb,
                                       dialog.one_alert_cb,         dialog.tsunami_cb,
                                       dialog.quiet_aftershocks_cb, dialog.places_list,
                                       dialog.add_place_btn,        dialog.remove_place_btn,
                                       dialog.place_name_edit,      dialog.place_lat_spin,
                                       dialog.place_lon_spin,       dialog.feel_alert_cb,
                                       dialog.feel_level_combo,     dialog.region_cb,
                                       dialog.region_mag_spin,      dialog.region_radius_spin,
                                       dialog.times_combo,          dialog.distances_combo,
                                       dialog.quiet_hours_cb,       dialog.quiet_from_edit,
                                       dialog.quiet_to_edit,        dialog.start_at_login_cb};
        // A set, so that a control seen on more than one page would still count once.
        QSet<QWidget*> reached;
        // In the order of the tabs, since the page index picks the name; the count is compared
        // first to keep that index in range.
        const QStringList shots{"general", "places", "desktop"};
        QCOMPARE(dialog.pages->count(), shots.size());
        for (int page = 0; page < dialog.pages->count(); ++page) {
            dialog.pages->setCurrentIndex(page);
            QCOMPARE(dialog.size(), start);
            QCOMPARE(test::clipped_texts(dialog), QStringList());
            for (QWidget* control : settings) {
                // A control on a page that is not current is not visible, so each round measures
                // only the page being shown.
                if (!control->isVisible())
                    continue;
                reached.insert(control);
                // The control's corner is mapped into the dialog's coordinates first, since its
                // own position is relative to its parent. The rectangle has to lie wholly inside
                // the dialog, so a control pushed partly off an edge fails.
                QVERIFY(dialog.rect().contains(QRect(control->mapTo(&dialog, QPoint()), control->size())));
                QVERIFY(control->height() >= control->minimumSizeHint().height());
            }
            test::save_shot(dialog, QStringLiteral("settings_dialog_") + shots[page]);
        }
        // Fails when a listed control was not visible on any page, which the loop alone would
        // silently pass over.
        QCOMPARE(reached.size(), settings.size());

        // A refusal's message shows whole, and the fields stay whole beside it.
        dialog.refuse_places(QStringLiteral("Two places are called \u201cParents\u201d: each needs a name of "
                                            "its own."));
        QTRY_VERIFY(dialog.places_error_lbl->isVisible());
        // Lets pending layout work finish, so that the heights below are those of the dialog with
        // the message in it.
        QCoreApplication::processEvents();
        QVERIFY(dialog.height() <= 700);
        const QLabel* message = dialog.places_error_lbl;
        // heightForWidth() gives the height the wrapped text needs at the label's present width;
        // less than that would cut off its last line.
        QVERIFY2(message->height() >= message->heightForWidth(message->width()),
                 qPrintable(QString::number(message->height())));
        QVERIFY(dialog.rect().contains(QRect(message->mapTo(&dialog, QPoint()), message->size())));
        for (QWidget* control : settings) {
            if (control->isVisible())
                QVERIFY(control->height() >= control->minimumSizeHint().height());
        }
        QCOMPARE(test::clipped_texts(dialog), QStringList());
    }

    void live_opacity_and_close_after_a_drag()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        QuakeHistoryWindow* history = history_window();
        // The history window is a top-level window of its own and does not inherit the main
        // window's opacity, so it has to be looked up and checked separately.
        QVERIFY(history);
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2);
        // A dialog built by hand is not yet tied to the window. This call connects them, so that
        // the slider reaches the main and history windows and Apply reaches the settings.
        app->_connect_dialog(dialog);
        // QIcon has no comparison of its own; equal cache keys mean that both icons share the same
        // contents.
        QCOMPARE(dialog.windowIcon().cacheKey(), app->windowIcon().cacheKey());
        // Building the dialog changes no window.
        QVERIFY(about(app->windowOpacity(), 0.9));

        dialog.opacity_slider->setValue(70);
        QCOMPARE(dialog.opacity_value_lbl->text(), QStringLiteral("70%"));
        for (QWidget* window : QList<QWidget*>{&dialog, app.get(), history})
            QVERIFY(about(window->windowOpacity(), 0.7));

        // Close without Apply: the main and history windows go back, and nothing is saved.
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close),
                          Qt::LeftButton);
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(about(app->windowOpacity(), 0.9));
        QVERIFY(about(history->windowOpacity(), 0.9));
        // The folder is new, so a missing file proves that neither the start, the drag nor Close
        // has saved anything.
        QVERIFY(!QFileInfo::exists(folder.paths.SETTINGS_PATH));
    }

    void apply_saves_polls_and_restarts_the_timer_only_for_a_new_interval()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        QTimer* timer = poll_timer(*app);
        QVERIFY(timer);
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2);
        app->_connect_dialog(dialog);
        auto* apply = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply);
        QSignalSpy applied(app.get(), &QuakeApp::cycle_applied);

        // Nothing changed: saved and polled all the same, the timer's count goes on.
        const int started = timer->remainingTime();
        // Waits until the timer has visibly counted down. Without this, a restarted timer and one
        // left alone could show the same remaining time.
        QTRY_VERIFY(timer->remainingTime() < started);
        const int running = timer->remainingTime();
        // Taken right before the click, as the client's list already holds the requests of the
        // first cycle.
        const qsizetype requests = fake.requested_urls().size();
        QTest::mouseClick(apply, Qt::LeftButton);
        // A restart would have set the remaining time back to about 30,000 ms. At or below the
        // value read before the click, the countdown has simply gone on.
        QVERIFY(timer->remainingTime() <= running);
        QCOMPARE(timer->interval(), 30'000);
        // The five keys are the whole file while everything else stands at its default; the
        // switches add keys of their own only when they differ from it.
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH),
                 QByteArray("{\n  \"opacity\": 0.9,\n  \"poll_interval_sec\": 30,\n  \"min_mag\": 6.2,\n"
                            "  \"always_on_top\": true,\n  \"sound_enabled\": true\n}"));
        QTRY_COMPARE(applied.count(), 1);
        // One polled cycle makes three requests here, so exactly one poll followed the click.
        QCOMPARE(fake.requested_urls().size(), requests + 3);

        // New values: the timer starts a full new interval, the label and the file follow.
        dialog.opacity_slider->setValue(70);
        dialog.interval_spin->setValue(60);
        dialog.min_mag_spin->setValue(5.0);
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(timer->interval(), 60'000);
        QVERIFY(timer->isActive());
        // More than 30,000 ms left cannot come from the old interval, so the timer has started
        // afresh with the new one.
        QVERIFY(timer->remainingTime() > 30'000);
        QCOMPARE(app->findChild<QLabel*>(QStringLiteral("autoupdate_label"))->text(),
                 QStringLiteral("auto updates every 1 minute"));
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH),
                 QByteArray("{\n  \"opacity\": 0.7,\n  \"poll_interval_sec\": 60,\n  \"min_mag\": 5.0,\n"
                            "  \"always_on_top\": true,\n  \"sound_enabled\": true\n}"));
        QTRY_COMPARE(applied.count(), 2);
        // Leaves out the requests of the earlier cycles, so the new magnitude has to appear in
        // those that this Apply caused.
        QVERIFY(fake.requested_urls().mid(requests + 3).join(' ').contains("minmagnitude=5.0"));

        // A further drag and Close return to the opacity of that Apply, not the opening one.
        dialog.opacity_slider->setValue(55);
        // The drag shows on the main window at once, which gives Close something to undo: from
        // 0.55 back to the applied 0.7, not to the 0.9 the dialog was opened with.
        QVERIFY(about(app->windowOpacity(), 0.55));
        dialog.reject();
        QVERIFY(about(app->windowOpacity(), 0.7));
        QVERIFY(test::read_file(folder.paths.SETTINGS_PATH).contains("\"opacity\": 0.7,"));
    }

    // Added, renamed, moved and removed in the list, the whole list goes in force with Apply, and
    // the map follows Home.
    void places_are_added_renamed_moved_and_removed()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        // Differs from the default rule in both fields, so a new place that took the default
        // instead would be noticed.
        const FeelAlert kept{.enabled = false, .level = 5};
        // After the magnitude the constructor takes, in this order: the real-time switch, the
        // places, the display units, the quiet hours, one alert per quake, the felt-quake rule for
        // new places, the tsunami switch and the aftershock switch. The {} arguments stand for
        // defaults.
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2, true, app->_settings.places(), {}, {}, true, kept);
        app->_connect_dialog(dialog);
        // The first new place is Home, at 0, 0, its name ready to be typed over, with the rule for
        // felt quakes in force; the next is numbered.
        QTest::mouseClick(dialog.add_place_btn, Qt::LeftButton);
        QCOMPARE(dialog.place_name_edit->text(), QStringLiteral("Home"));
        QCOMPARE(dialog.place_name_edit->selectedText(), QStringLiteral("Home"));
        QCOMPARE(dialog.place_lat_spin->value(), 0.0);
        QVERIFY(!dialog.feel_alert_cb->isChecked());
        QCOMPARE(dialog.feel_level_combo->currentText(), QStringLiteral("V (moderate)"));
        QVERIFY(!dialog.region_cb->isChecked() && !dialog.region_mag_spin->isEnabled());
        dialog.place_lat_spin->setValue(40.85);
        dialog.place_lon_spin->setValue(14.25);
        QTest::mouseClick(dialog.add_place_btn, Qt::LeftButton);
        QCOMPARE(dialog.place_name_edit->text(), QStringLiteral("Place 2"));
        type_name(dialog, QStringLiteral("Office"));
        dialog.place_lat_spin->setValue(45.46);
        dialog.place_lon_spin->setValue(9.19);
        // Until it is ticked the rule's fields are disabled, yet they already hold their defaults
        // of 4.0 and 300 km, which are read here before being changed.
        dialog.region_cb->setChecked(true);
        QCOMPARE(dialog.region_cb->text(), QStringLiteral("any quake of"));
        QCOMPARE(dialog.region_mag_spin->text(), QStringLiteral("M ≥ 4.0"));
        QCOMPARE(dialog.region_radius_spin->text(), QStringLiteral("300 km"));
        dialog.region_mag_spin->setValue(5.0);
        dialog.region_radius_spin->setValue(500);
        QTest::mouseClick(dialog.add_place_btn, Qt::LeftButton);
        // Add selects the new place and Remove takes the selected one, so this pair leaves the
        // list as it was, with Home and Office.
        QTest::mouseClick(dialog.remove_place_btn, Qt::LeftButton);
        QCOMPARE(row_texts(dialog), (QStringList{"Home", "Office"}));
        click_apply(dialog);
        const Place home{.name = "Home", .point = GeoPoint{40.85, 14.25}, .feel = kept, .region = {}};
        const Place office{.name = "Office",
                           .point = GeoPoint{45.46, 9.19},
                           .feel = kept,
                           .region = RegionRule{.enabled = true, .min_mag = 5.0, .radius_km = 500.0}};
        // Compares whole places in order, so both rules, the points and the sequence are covered
        // at once.
        QCOMPARE(app->_settings.places(), (PlaceList{home, office}));
        QCOMPARE(app->world_map->home(), home.point);
        QVERIFY(test::read_file(folder.paths.SETTINGS_PATH).contains("\"places\": ["));

        // Removing Home selects its neighbour; without Home the map has none.
        dialog.places_list->setCurrentRow(0);
        QTest::mouseClick(dialog.remove_place_btn, Qt::LeftButton);
        QCOMPARE(dialog.place_name_edit->text(), QStringLiteral("Office"));
        QVERIFY(dialog.region_cb->isChecked());
        click_apply(dialog);
        QCOMPARE(app->_settings.places(), PlaceList{office});
        // Home is known by its name in the list, not by its position: Office is now first, and the
        // map still has no home.
        QVERIFY(!app->world_map->home());

        // Ten places at most: Add is off at ten, on again after a removal.
        while (dialog.add_place_btn->isEnabled())
            QTest::mouseClick(dialog.add_place_btn, Qt::LeftButton);
        // With Home gone its name is free, so the first new place takes it. The others are
        // numbered by their position in the list: the third row becomes "Place 3", and "Place 2"
        // does not appear.
        QCOMPARE(row_texts(dialog), (QStringList{"Office", "Home", "Place 3", "Place 4", "Place 5", "Place 6",
                                                 "Place 7", "Place 8", "Place 9", "Place 10"}));
        // Called past the disabled button, to show that the method keeps the limit by itself.
        dialog._add_place();
        QCOMPARE(dialog.places_list->count(), PLACES_MAX);
        click_apply(dialog);
        QCOMPARE(app->_settings.places().size(), PLACES_MAX);
        QTest::mouseClick(dialog.remove_place_btn, Qt::LeftButton);
        QVERIFY(dialog.add_place_btn->isEnabled());
    }

    // A list the settings cannot keep is refused with their message, on the places' page whichever
    // was shown; nothing of that Apply is put in force or saved, and the edits stay for mending.
    void refused_places_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("blanks") << "  "
                                << "Every place needs a name.";
        QTest::newRow("same name in capitals")
            << "HOME"
            << "Two places are called “HOME”: each needs a name of its own.";
        QTest::newRow("same name with blanks")
            << " Home "
            << "Two places are called “Home”: each needs a name of its own.";
    }
    void refused_places()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        test::TempAppFolder folder;
        auto app = started_app(folder);
        const PlaceList before{
            home_place(GeoPoint{40.85, 14.25}, FeelAlert{}),
            Place{.name = "Office", .point = GeoPoint{45.46, 9.19}, .feel = {}, .region = {}}};
        // set_places() answers with the message of a refusal, so an empty string means that the
        // list was taken. It changes the settings in memory only: the file is still missing at the
        // check after Apply.
        QCOMPARE(app->_settings.set_places(before), QString());
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2, true, before);
        app->_connect_dialog(dialog);
        dialog.places_list->setCurrentRow(1);
        type_name(dialog, name);
        // A valid change made together with the bad name. The monitor must stay at 6.2, which
        // shows that the places are judged before anything else of the Apply takes effect.
        dialog.min_mag_spin->setValue(5.0);
        click_apply(dialog);
        QCOMPARE(dialog.places_error_lbl->text(), message);
        QVERIFY(!dialog.places_error_lbl->isHidden());
        QCOMPARE(dialog.pages->currentWidget(), dialog.places_page);
        QCOMPARE(app->_settings.places(), before);
        QCOMPARE(app->_monitor.min_mag(), 6.2);
        QVERIFY(!QFile::exists(folder.paths.SETTINGS_PATH));
        // The field keeps exactly what was typed, blanks included, while the list row shows it
        // trimmed; two blanks give an empty row.
        QCOMPARE(dialog.place_name_edit->text(), name);
        QCOMPARE(row_texts(dialog), (QStringList{"Home", name.trimmed()}));

        // Mended, the next Apply takes it all and the message goes.
        type_name(dialog, QStringLiteral("Parents"));
        // The magnitude was not entered again: the 5.0 from the refused Apply was still waiting in
        // its field and goes in force now.
        click_apply(dialog);
        QVERIFY(dialog.places_error_lbl->isHidden());
        QCOMPARE(app->_settings.places().at(1).name, QStringLiteral("Parents"));
        QCOMPARE(app->_monitor.min_mag(), 5.0);
        QVERIFY(QFile::exists(folder.paths.SETTINGS_PATH));
    }

    // Apply with the places as they were, each of them shown, keeps the settings file byte for byte,
    // values finer than the fields show included.
    void untouched_places_keep_the_file_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("no place, a rule kept for a home to come")
            << QByteArray("{\"feel_alert\": false, \"feel_alert_level\": 5}");
        QTest::newRow("home only") << QByteArray(
            "{\"home_lat\": 40.851234567, \"home_lon\": -14.25, \"feel_alert_level\": 4}");
        QTest::newRow("places") << QByteArray(
            "{\"home_lat\": 40.85, \"home_lon\": 14.25, \"places\": ["
            "{\"name\": \"Home\", \"lat\": 40.85, \"lon\": 14.25}, "
            "{\"name\": \"Office\", \"lat\": 45.123456789, \"lon\": 9.19, \"feel_alert\": false, "
            "\"region\": true, \"region_min_mag\": 4.25, \"region_radius_km\": 250.5}]}");
    }
    void untouched_places_keep_the_file()
    {
        QFETCH(QByteArray, file);
        test::TempAppFolder folder;
        QVERIFY(test::write_file(folder.paths.SETTINGS_PATH, file));
        auto app = started_app(folder);
        // Writes the file once in the program's own layout. The texts above are written by hand,
        // so only a comparison of two saves can be byte for byte.
        app->_settings.save();
        const QByteArray saved = test::read_file(folder.paths.SETTINGS_PATH);
        const PlaceList places = app->_settings.places();
        // Prepared before the button is clicked, because that click opens the dialog modally and
        // returns only after it is closed.
        auto answer = test::answer_modal<SettingsDialog>([&](SettingsDialog* dialog) {
            dialog->pages->setCurrentWidget(dialog->places_page);
            // Selecting each row loads its values into the fields, the moment when rounded values
            // could be written back. Starting at the last row makes every step a change of
            // selection when there are several places; with none, the loop does nothing.
            for (int row = dialog->places_list->count() - 1; row >= 0; --row)
                dialog->places_list->setCurrentRow(row);
            click_apply(*dialog);
            // Ends the modal run; until then the click on the settings button does not return.
            dialog->reject();
        });
        QTest::mouseClick(app->findChild<QPushButton*>(QStringLiteral("settings_btn")), Qt::LeftButton);
        QCOMPARE(app->_settings.places(), places);
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH), saved);
    }

    // On by default; switched off, Apply stores it as the one key beyond the five.
    void realtime_stream_switch()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2);
        auto* form = detection_form(dialog);
        // The check box fills the whole row instead of standing in the field column, hence the
        // spanning role; row 2 comes after the interval and the magnitude.
        QCOMPARE(form->itemAt(2, QFormLayout::SpanningRole)->widget(), dialog.realtime_cb);
        QCOMPARE(dialog.realtime_cb->text(), QStringLiteral("Real-time stream (EMSC)"));
        QVERIFY(dialog.realtime_cb->isChecked());
        app->_connect_dialog(dialog);
        dialog.realtime_cb->setChecked(false);
        click_apply(dialog);
        QVERIFY(!app->_monitor.realtime_stream());
        QCOMPARE(
            test::read_file(folder.paths.SETTINGS_PATH),
            QByteArray(
                "{\n  \"opacity\": 0.9,\n  \"poll_interval_sec\": 30,\n  \"min_mag\": 6.2,\n"
                "  \"always_on_top\": true,\n  \"sound_enabled\": true,\n  \"realtime_stream\": false\n}"));
        // A temporary dialog given false as its fifth argument, to show that the switch follows
        // the start value and is not merely on whenever a dialog opens.
        QVERIFY(!SettingsDialog(app.get(), 0.9, 30, 6.2, false).realtime_cb->isChecked());
    }

    // On by default, in the Detection group under the stream; switched off, Apply hands it to the
    // monitor and stores it as one more key.
    void one_alert_per_quake_switch()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2);
        auto* form = detection_form(dialog);
        QCOMPARE(form->itemAt(3, QFormLayout::SpanningRole)->widget(), dialog.one_alert_cb);
        QCOMPARE(dialog.one_alert_cb->text(), QStringLiteral("One alert per quake"));
        QVERIFY(dialog.one_alert_cb->isChecked());
        app->_connect_dialog(dialog);
        click_apply(dialog);
        QVERIFY(app->_monitor.one_alert_per_quake());
        // The default is left out of the file even after an Apply, so the key appears only once
        // the switch is off.
        QVERIFY(!test::read_file(folder.paths.SETTINGS_PATH).contains("one_alert_per_quake"));
        dialog.one_alert_cb->setChecked(false);
        click_apply(dialog);
        QVERIFY(!app->_monitor.one_alert_per_quake());
        // The closing brace in the text means that this is the last key, with nothing else added
        // after it.
        QVERIFY(test::read_file(folder.paths.SETTINGS_PATH).contains("  \"one_alert_per_quake\": false\n}"));
        QVERIFY(!SettingsDialog(app.get(), 0.9, 30, 6.2, true, {}, {}, {}, false).one_alert_cb->isChecked());
    }

    // On by default, in the Detection group under "One alert per quake"; switched off, Apply stops
    // the tsunami centres' polls, takes their health off the line and stores one more key.
    void tsunami_messages_switch()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2);
        auto* form = detection_form(dialog);
        QCOMPARE(form->itemAt(4, QFormLayout::SpanningRole)->widget(), dialog.tsunami_cb);
        QCOMPARE(dialog.tsunami_cb->text(), QStringLiteral("Tsunami messages (NOAA)"));
        QVERIFY(dialog.tsunami_cb->isChecked());
        app->_connect_dialog(dialog);
        click_apply(dialog);
        QVERIFY(app->_monitor.tsunami_messages());
        QVERIFY(!test::read_file(folder.paths.SETTINGS_PATH).contains("tsunami_messages"));
        // isHidden() tells whether the label itself was hidden, so the answer does not depend on
        // the main window being on screen.
        QVERIFY(!app->health_line->tsunami_health_label->isHidden());
        dialog.tsunami_cb->setChecked(false);
        click_apply(dialog);
        QVERIFY(!app->_monitor.tsunami_messages());
        QVERIFY(app->health_line->tsunami_health_label->isHidden());
        QVERIFY(test::read_file(folder.paths.SETTINGS_PATH).contains("  \"tsunami_messages\": false\n}"));
        QVERIFY(!SettingsDialog(app.get(), 0.9, 30, 6.2, true, {}, {}, {}, true, {}, false)
                     .tsunami_cb->isChecked());
    }

    // On by default, in the Detection group under "Tsunami messages (NOAA)"; switched off, Apply hands
    // it to the monitor and stores one more key.
    void quiet_aftershocks_switch()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2);
        QCOMPARE(detection_form(dialog)->itemAt(5, QFormLayout::SpanningRole)->widget(),
                 dialog.quiet_aftershocks_cb);
        QCOMPARE(dialog.quiet_aftershocks_cb->text(), QStringLiteral("Quiet aftershocks"));
        QVERIFY(dialog.quiet_aftershocks_cb->isChecked());
        app->_connect_dialog(dialog);
        click_apply(dialog);
        QVERIFY(app->_monitor.quiet_aftershocks());
        QVERIFY(!test::read_file(folder.paths.SETTINGS_PATH).contains("quiet_aftershocks"));
        dialog.quiet_aftershocks_cb->setChecked(false);
        click_apply(dialog);
        QVERIFY(!app->_monitor.quiet_aftershocks());
        // The neighbouring switch in the same group must not move along with this one.
        QVERIFY(app->_monitor.one_alert_per_quake());
        QVERIFY(test::read_file(folder.paths.SETTINGS_PATH).endsWith("  \"quiet_aftershocks\": false\n}"));
        QVERIFY(!SettingsDialog(app.get(), 0.9, 30, 6.2, true, {}, {}, {}, true, {}, true, false)
                     .quiet_aftershocks_cb->isChecked());
    }

    // Times, distances and quiet hours go with Apply; the keys appear only when chosen.
    void times_distances_and_quiet_hours()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        // display_units() takes no window: the units are state of the whole process, unlike the
        // quiet hours, which come from this window's settings.
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2, true, {}, display_units(),
                              app->_settings.quiet_hours());
        app->_connect_dialog(dialog);
        QCOMPARE(dialog.times_combo->currentText(), QStringLiteral("UTC"));
        QCOMPARE(dialog.distances_combo->currentText(), QStringLiteral("km"));
        QVERIFY(!dialog.quiet_hours_cb->isChecked());
        QVERIFY(!dialog.quiet_from_edit->isEnabled());
        QCOMPARE(dialog.quiet_from_edit->text(), QStringLiteral("23:00"));
        QCOMPARE(dialog.quiet_to_edit->text(), QStringLiteral("07:00"));
        click_apply(dialog);
        // Applied with everything untouched: units, quiet hours and their times stay out of the
        // file.
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH),
                 QByteArray("{\n  \"opacity\": 0.9,\n  \"poll_interval_sec\": 30,\n  \"min_mag\": 6.2,\n"
                            "  \"always_on_top\": true,\n  \"sound_enabled\": true\n}"));

        dialog.times_combo->setCurrentIndex(1);
        dialog.distances_combo->setCurrentIndex(1);
        dialog.quiet_hours_cb->setChecked(true);
        QVERIFY(dialog.quiet_from_edit->isEnabled());
        click_apply(dialog);
        QCOMPARE(display_units(), (DisplayUnits{.local_time = true, .miles = true}));
        // The times not named here keep their defaults, the 23:00 and 07:00 shown above. They were
        // not changed, so the file gets quiet_hours without any times.
        QCOMPARE(app->_settings.quiet_hours(), QuietHours{.enabled = true});
        QVERIFY(test::read_file(folder.paths.SETTINGS_PATH)
                    .endsWith("  \"time_display\": \"local\",\n  \"distance_unit\": \"miles\",\n"
                              "  \"quiet_hours\": true\n}"));
        // The table's time column follows with the next cycle.
        QTRY_COMPARE(app->events_table->horizontalHeaderItem(0)->text(), QStringLiteral("Time (local)"));
        // Puts UTC and kilometres back for the tests that follow, since the units outlive this
        // window.
        set_display_units({});
    }

    // A rule of each place: on at III by default, written with Home's keys only when moved from there.
    void alert_when_i_may_feel_it()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        SettingsDialog dialog(app.get(), 0.9, 30, 6.2, true,
                              PlaceList{home_place(GeoPoint{40.85, 14.25}, app->_settings.feel_alert())});
        app->_connect_dialog(dialog);
        auto* places_group = dialog.findChild<QGroupBox*>(QStringLiteral("places_group"));
        QCOMPARE(dialog.feel_alert_cb->parentWidget(), places_group);
        QCOMPARE(dialog.feel_alert_cb->text(), QStringLiteral("when I may feel it here"));
        QVERIFY(dialog.feel_alert_cb->isChecked());
        QStringList levels;
        for (int i = 0; i < dialog.feel_level_combo->count(); ++i)
            levels << dialog.feel_level_combo->itemText(i);
        QCOMPARE(levels,
                 (QStringList{"II (weak)", "III (weak)", "IV (light)", "V (moderate)", "VI (strong)"}));
        QCOMPARE(dialog.feel_level_combo->currentText(), QStringLiteral("III (weak)"));
        // The part of the file common to the three checks below, ending without a line break, so
        // that each check adds either the closing brace or a comma and one more key.
        const QByteArray with_home =
            "{\n  \"opacity\": 0.9,\n  \"poll_interval_sec\": 30,\n  \"min_mag\": 6.2,\n"
            "  \"always_on_top\": true,\n  \"sound_enabled\": true,\n"
            "  \"home_lat\": 40.85,\n  \"home_lon\": 14.25";
        click_apply(dialog);
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH), with_home + "\n}");

        // The list starts at II, so the level is the index plus 2: index 2 is IV, stored as 4. The
        // default of III, level 3, is not written.
        dialog.feel_level_combo->setCurrentIndex(2);
        click_apply(dialog);
        QCOMPARE(app->_settings.feel_alert(), (FeelAlert{true, 4}));
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH), with_home + ",\n  \"feel_alert_level\": 4\n}");

        dialog.feel_alert_cb->setChecked(false);
        QVERIFY(!dialog.feel_level_combo->isEnabled());
        // A disabled combo box still takes a change made from code. Going back to index 1, level
        // 3, removes the level's key, so only "feel_alert" remains to be written.
        dialog.feel_level_combo->setCurrentIndex(1);
        click_apply(dialog);
        QCOMPARE(app->_settings.feel_alert(), (FeelAlert{false, 3}));
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH), with_home + ",\n  \"feel_alert\": false\n}");
        QVERIFY(!SettingsDialog(app.get(), 0.9, 30, 6.2, true, app->_settings.places())
                     .feel_alert_cb->isChecked());
    }

    // Calls the window directly, with values the dialog could not send. Its limits are wider than
    // the dialog's: an interval may reach 9999 s against 180, and a magnitude 12.0 against 9.9.
    void apply_settings_keeps_its_limits()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        // 1.7 is lowered to 1.0 and 5 s raised to 15 s. No magnitude is given, which leaves the
        // present 6.2 as it is.
        app->apply_settings(1.7, 5, std::nullopt);
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH),
                 QByteArray("{\n  \"opacity\": 1.0,\n  \"poll_interval_sec\": 15,\n  \"min_mag\": 6.2,\n"
                            "  \"always_on_top\": true,\n  \"sound_enabled\": true\n}"));
        // 0.2 is raised to 0.5, 100000 lowered to 9999 and 13.0 to 12.0. The opacity and the
        // interval are held at both ends by the two calls together, the magnitude only at its
        // upper end.
        app->apply_settings(0.2, 100000, 13.0);
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH),
                 QByteArray("{\n  \"opacity\": 0.5,\n  \"poll_interval_sec\": 9999,\n  \"min_mag\": 12.0,\n"
                            "  \"always_on_top\": true,\n  \"sound_enabled\": true\n}"));
    }

    // Values the file allows beyond what the controls show: Apply after a change of the opacity
    // alone keeps them as they are.
    void opened_from_the_main_window_with_its_values_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("long interval, two decimals")
            << QByteArray("{\"opacity\": 0.75, \"poll_interval_sec\": 600, \"min_mag\": 6.25}")
            << QStringList{"75%", "180 s", "M ≥ 6.3"}
            << QByteArray("{\n  \"opacity\": 0.8,\n  \"poll_interval_sec\": 600,\n  \"min_mag\": 6.25,\n"
                          "  \"always_on_top\": true,\n  \"sound_enabled\": true\n}");
        QTest::newRow("beyond both ranges")
            << QByteArray("{\"opacity\": 0.75, \"poll_interval_sec\": 500, \"min_mag\": 11.5}")
            << QStringList{"75%", "180 s", "M ≥ 9.9"}
            << QByteArray("{\n  \"opacity\": 0.8,\n  \"poll_interval_sec\": 500,\n  \"min_mag\": 11.5,\n"
                          "  \"always_on_top\": true,\n  \"sound_enabled\": true\n}");
    }
    void opened_from_the_main_window_with_its_values()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, shown);
        QFETCH(QByteArray, saved);
        test::TempAppFolder folder;
        QVERIFY(test::write_file(folder.paths.SETTINGS_PATH, file));
        auto app = started_app(folder);
        QStringList seen;
        auto answer = test::answer_modal<SettingsDialog>([&](SettingsDialog* dialog) {
            // Read before the slider is moved, so these are the values the window opened the
            // dialog with.
            seen << dialog->opacity_value_lbl->text() << dialog->interval_spin->text()
                 << dialog->min_mag_spin->text();
            dialog->opacity_slider->setValue(80);
            QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply),
                              Qt::LeftButton);
            dialog->reject();
        });
        QTest::mouseClick(app->findChild<QPushButton*>(QStringLiteral("settings_btn")), Qt::LeftButton);
        QCOMPARE(seen, shown);
        // The dialog went with its modal run.
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH), saved);
        // The window must not collect a dialog for each opening: after the modal run no settings
        // dialog is left among its children.
        QVERIFY(!app->findChild<SettingsDialog*>());
    }

    // A control the user moves applies what it shows; one moved and brought back keeps the file's.
    void changed_controls_apply_what_they_show()
    {
        test::TempAppFolder folder;
        auto app = started_app(folder);
        // None of the three can be shown as given: 0.875 is not a whole percent, 600 is beyond
        // 180, and 6.25 has one decimal too many.
        SettingsDialog dialog(app.get(), 0.875, 600, 6.25);
        app->_connect_dialog(dialog);
        QSignalSpy requested(&dialog, &SettingsDialog::apply_requested);
        dialog.interval_spin->setValue(120);
        dialog.min_mag_spin->setValue(5.0);
        // The field showed 6.3 when the dialog opened, so it now stands where it started and
        // counts as unchanged: Apply sends 6.25 and not 6.3.
        dialog.min_mag_spin->setValue(6.3);
        click_apply(dialog);
        QCOMPARE(requested.size(), 1);
        // The signal's first three arguments are the opacity, the interval and the magnitude;
        // mid() leaves out the rest. Only the interval was really moved, so 120 replaces 600 while
        // the other two keep their exact values.
        QCOMPARE(requested[0].mid(0, 3), (QVariantList{0.875, 120, 6.25}));
        // After an Apply, what it applied is what the controls stand for.
        dialog.min_mag_spin->setValue(7.0);
        click_apply(dialog);
        // The interval was not touched again and goes out as 120, the value of the last Apply, not
        // as the 600 the dialog was opened with.
        QCOMPARE(requested[1].mid(0, 3), (QVariantList{0.875, 120, 7.0}));
    }
};

} // namespace varnholt

// Creates the application object that widgets need and runs the test class. The class is declared
// in a source file and not in a header, so the generated meta-object code has to be included after
// it.
QTEST_MAIN(varnholt::TestSettingsDialog)
#include "test_settings_dialog.moc"
