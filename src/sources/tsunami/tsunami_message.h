#pragma once

#include "catalogue/quake_event.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace varnholt {

// What a warning centre's message is, in the centre's own categories. Threat is PTWC's
// international threat message; Cancellation is any message sent as a CAP "Cancel".
enum class TsunamiCategory
{
    Information,
    Watch,
    Advisory,
    Threat,
    Warning,
    Cancellation,
};

// The CAP msgType; Unknown while only the Atom entry has been read.
enum class TsunamiMsgType
{
    Unknown,
    Alert,
    Update,
    Cancel,
};

// One message of NOAA's tsunami warning centres, from its Atom entry and, once fetched, its CAP
// document. The path of the entry's links holds the centre, the date, the event code (the same for
// all of a centre's messages about one quake), the message number and the product code.
struct TsunamiMessage
{
    QString centre;     // "NTWC" or "PTWC"
    QString event_code; // "toxos9", "26327000"
    int message_number = 0;
    QString product_code; // the WMO heading of the product, "WEAK53", "WEPA40"
    TsunamiCategory category = TsunamiCategory::Information;
    // The category the centre's words name: for a cancellation the category that is cancelled
    // ("Tsunami Warning" sent as a Cancel), otherwise the same as `category`.
    TsunamiCategory named_category = TsunamiCategory::Information;
    UtcMicros issue_time = 0;
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<double> magnitude; // preliminary
    QString place;                   // the entry's title
    QString bulletin_url;            // the message's page; http or https only, else empty
    QString cap_url;                 // the CAP document as linked; empty when not linked
    TsunamiMsgType msg_type = TsunamiMsgType::Unknown;
    QStringList references; // CAP identifiers of the earlier messages this one refers to
    std::optional<UtcMicros> expires;
    // False when the CAP document marks the message as an exercise, a test or a draft (its status
    // is not "Actual"): such a message never alerts.
    bool actual = true;

    bool operator==(const TsunamiMessage&) const = default;
};

// "NTWC" for the centre code PAAQ, "PTWC" for PHEB; empty for anything else.
QString tsunami_centre_of_code(const QString& code);

// The key that ties a centre's messages about one quake: "NTWC toxos9".
QString tsunami_event_key(const TsunamiMessage& message);

// The key of one message of that event: "NTWC toxos9 1 WEAK53".
QString tsunami_message_key(const TsunamiMessage& message);

// Whether a message of this category alerts: Warning, Advisory, Watch or Threat.
bool tsunami_category_alerts(TsunamiCategory category);

// The order in which categories rise: Information < Watch < Advisory < Threat < Warning.
// Cancellation ranks below all of them.
int tsunami_category_rank(TsunamiCategory category);

// The category that a category word of the centres names ("Warning", "Tsunami Advisory",
// "THREAT", "Information", "Cancellation"); absent for anything else.
std::optional<TsunamiCategory> tsunami_category_from_words(const QString& words);

} // namespace varnholt
