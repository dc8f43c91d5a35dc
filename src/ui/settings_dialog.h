#pragma once

#include <QDialog>
#include <QPointer>

class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace varnholt {

class QuakeApp;

/**
 * Opacity, poll interval and minimum magnitude of the main window `parent`. The opacity follows the
 * slider at once; Apply hands all three to the main window, which saves them and polls; Close takes
 * back slider moves made since the last Apply.
 */
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(QuakeApp* parent, double opacity, int interval_sec, double min_mag);

    // Shows the slider's opacity on the dialog, the main window and the history window.
    void _live_opacity(int value);
    void _apply();
    // Returns the windows to the last applied opacity, then closes.
    void reject() override;

private:
    friend class TestSettingsDialog;

    QSlider* opacity_slider = nullptr;
    QLabel* opacity_value_lbl = nullptr;
    QSpinBox* interval_spin = nullptr;
    QDoubleSpinBox* min_mag_spin = nullptr;
    QPointer<QuakeApp> _parent;
    double _applied_opacity = 0.0;
};

} // namespace varnholt
