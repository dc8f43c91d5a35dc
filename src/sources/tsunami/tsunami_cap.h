#pragma once

#include "sources/tsunami/tsunami_message.h"

#include <QByteArray>
#include <optional>

namespace varnholt {

// The parts of a centre's CAP 1.2 alert that the program uses (the first <info> block only).
struct CapAlert
{
    QString identifier; // "PAAQ-1-toxos9": centre code, message number, event code
    QString sender;
    std::optional<UtcMicros> sent;
    QString status; // "Actual", "Exercise", "System", "Test", "Draft"
    TsunamiMsgType msg_type = TsunamiMsgType::Unknown;
    QString source;          // "NTWC", "PTWC"
    QStringList references;  // the identifiers named in <references>
    QString event;           // "Tsunami Information", "Tsunami Warning", ...
    QString system_category; // the eventCode TsunamiSystemCategory, when given
    std::optional<UtcMicros> expires;
    QString web;                     // the bulletin
    QString location_name;           // parameter EventLocationName, else the first areaDesc
    std::optional<double> magnitude; // parameter EventPreliminaryMagnitude
    std::optional<double> lat;       // parameter EventLatLon "lat,lon depth"
    std::optional<double> lon;
    std::optional<UtcMicros> origin_time; // parameter EventOriginTime
};

// Reads a centre's CAP document; absent unless it is a whole, well-formed CAP 1.2 alert
// (root element "alert" in the CAP 1.2 namespace) with an identifier.
std::optional<CapAlert> parse_cap_alert(const QByteArray& document);

// The message a CAP alert is, for when no Atom entry has been read: its identifier and its
// bulletin's path (or `cap_url`'s) must name the same centre, event code and message number.
std::optional<TsunamiMessage> tsunami_message_from_cap(const CapAlert& alert, const QString& cap_url);

// Completes an Atom entry's message with its CAP alert: true when the alert's identifier names the
// message's centre, message number and event code. Then msgType, references, expires and status
// come from the alert, a category the alert's event names replaces the entry's, a "Cancel" makes
// the message a Cancellation (keeping in `named_category` what is cancelled), and whatever the
// entry lacked (place, epicentre, magnitude, bulletin) is taken from the alert.
bool merge_cap_alert(TsunamiMessage& message, const CapAlert& alert);

} // namespace varnholt
