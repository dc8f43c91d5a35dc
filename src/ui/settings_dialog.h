#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace varnholt {

/**
 * Opacity, poll interval and minimum magnitude of the main window `parent`. The opacity follows the
 * slider at once; Apply hands all three to the main window, which saves them and polls; Close takes
 * back slider moves made since the last Apply. The dialog asks for all of it by signal; without a
 * parent it asks for nothing.
 */
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(QWidget* parent, double opacity, int interval_sec, double min_mag,
                   bool realtime_stream = true);

    // Returns the windows to the last applied opacity, then closes.
    void reject() override;

signals:
    // The windows' shared opacity should become `opacity` (slider moves, and Close after them).
    void opacity_changed(double opacity);
    // Apply: the values to apply, save and poll with.
    void apply_requested(double opacity, int interval_sec, double min_mag, bool realtime_stream);

private:
    friend class TestSettingsDialog;

    // Shows the slider's opacity on the dialog and asks the same of the other windows.
    void _live_opacity(int value);
    void _apply();

    QSlider* opacity_slider = nullptr;
    QLabel* opacity_value_lbl = nullptr;
    QSpinBox* interval_spin = nullptr;
    QDoubleSpinBox* min_mag_spin = nullptr;
    QCheckBox* realtime_cb = nullptr;
    QPointer<QWidget> _parent;
    double _applied_opacity = 0.0;
};

} // namespace varnholt
