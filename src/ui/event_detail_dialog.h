#pragma once

#include "catalogue/quake_event.h"
#include "stations/station_candidate.h"
#include "stations/waveform_result.h"
#include "ui/map_canvas.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QTableWidget;

namespace varnholt {

class AppPaths;
class EpicentreMapWidget;
class HttpClient;
class StationSearchWorker;
class WaveformWorker;

/**
 * The card of one listed event: its fields, map and event-page links, the alert popup button, the
 * nearest station channels and a waveform preview.
 *
 * Both lookups run on worker threads, so the dialog opens at once: the station table shows
 * "searching…" until the ranked channels arrive, and the waveform line shows its progress text
 * until the plot or the reason for its absence arrives. Closing the dialog abandons both workers;
 * a closed dialog takes no result.
 */
class EventDetailDialog : public QDialog
{
    Q_OBJECT

public:
    // `map` gives the regional map its land and, with a home set, the home marker and the
    // "From home" row; `tsunami`, when not empty, is the "Tsunami" row (the warning centres'
    // latest message about the quake, or USGS's flag).
    EventDetailDialog(const QuakeEvent& event, HttpClient& http, const AppPaths& paths,
                      QWidget* parent = nullptr, const MapContext& map = {}, const QString& tsunami = {});
    ~EventDetailDialog() override;

    // Ends the modal run; whichever way the dialog closes, its workers are abandoned first.
    void done(int result) override;

signals:
    // "Open Alert Popup": the event's ding and the alert popup are asked of whoever shows alerts.
    void alert_requested(const varnholt::QuakeEvent& event);

private:
    friend class TestEventDetailDialog;

    // Results of the dialog's current workers.
    void _on_wave(const varnholt::WaveformResult& result);
    // Replaces the "searching…" row with the ranked channels, or with "none found".
    void _on_stations(const varnholt::StationCandidateList& stations);
    void _open_alert();
    void _open_map();
    void _open_event_page();

    void _abandon_workers();
    void _show_station_rows(const StationCandidateList& stations);
    // The station of the table's selected row, highlighted on the map.
    void _on_station_selection();

    const QuakeEvent _event;
    QPointer<WaveformWorker> _worker;
    QPointer<StationSearchWorker> _station_worker;

    QTableWidget* station_table = nullptr;
    // The region around the epicentre with the stations of the table.
    EpicentreMapWidget* region_map = nullptr;
    QLabel* wave_status = nullptr;
    QLabel* wave_img = nullptr;
};

} // namespace varnholt
