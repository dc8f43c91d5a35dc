#pragma once

#include "catalogue/display_units.h"
#include "catalogue/quake_event.h"
#include "monitoring/place.h"
#include "monitoring/shaking_at_home.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace varnholt {

// Which rules of one place a quake matches.
struct PlaceMatch
{
    int index = 0;       // into the list of places
    bool felt = false;   // expected there at the place's chosen level or more
    bool region = false; // of the place's magnitude within its distance

    bool operator==(const PlaceMatch&) const = default;
};

// The places whose switched-on rules the quake matches, in the order of the list. A quake without
// an epicentre or a finite magnitude matches none.
QList<PlaceMatch> places_matched(const PlaceList& places, const QuakeEvent& event);

// Whether a quake below the worldwide threshold `min_mag` is for some place's rule; false at and above
// the threshold, which alerts on its own.
bool place_rule_due(const PlaceList& places, const QuakeEvent& event, double min_mag);

// The shaking a quake is expected to bring to one place, at its distance from the epicentre.
struct ShakingAtPlace
{
    int index = 0;
    double km = 0.0;
    ShakingAtHome shaking;
};

// The places where the quake may be felt (level II or more), strongest first; of equal levels the
// nearer, then the earlier in the list.
QList<ShakingAtPlace> shaking_at_places(const PlaceList& places, const QuakeEvent& event);

// The level expected at the place the quake shakes most, when it may be felt at some place.
std::optional<int> strongest_level_at_places(const PlaceList& places, const QuakeEvent& event);

// For each place where the quake may be felt, strongest first: "Home 12 km · IV".
QStringList place_reach_texts(const PlaceList& places, const QuakeEvent& event, const DisplayUnits& units);

// The popup's line on the places: "May be felt at Office (IV), Home (II)", or "not felt at your
// places"; empty without places or for a quake that cannot be placed.
QString felt_at_places_line(const PlaceList& places, const QuakeEvent& event);

// The popup's heading for a quake that alerts for a place's rule: "⚠ EARTHQUAKE NEAR OFFICE".
QString place_heading(const Place& place);

} // namespace varnholt
