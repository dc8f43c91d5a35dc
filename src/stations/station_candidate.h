#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace varnholt {

// One vertical seismometer channel near an epicentre.
struct StationCandidate
{
    QString net;
    QString sta;
    // "--" when the service gave no location code: that is how later queries must send it.
    QString loc;
    QString cha;
    // Great-circle distance from the epicentre, without any ranking bonus.
    double dist_km = 0.0;
    double lat = 0.0;
    double lon = 0.0;
};

using StationCandidateList = QList<StationCandidate>;

// A channel with the score it is ranked by; lower ranks first.
struct ScoredStation
{
    StationCandidate candidate;
    double score = 0.0;
};

} // namespace varnholt

Q_DECLARE_METATYPE(varnholt::StationCandidate)
Q_DECLARE_METATYPE(varnholt::StationCandidateList)
