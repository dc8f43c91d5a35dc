#pragma once

#include "catalogue/quake_event.h"
#include "sources/tsunami/tsunami_message.h"

#include <QString>
#include <optional>

namespace varnholt {

// The texts the windows show for tsunami messages.

// The centre's word for a category: "warning", "advisory", "watch", "threat message",
// "information statement", "cancellation".
QString tsunami_category_words(TsunamiCategory category);

// The popup's tsunami line for a quake's latest message:
//   "Tsunami warning (NTWC, 22:41 UTC)", "Tsunami threat message (PTWC, 22:41 UTC)",
//   "Tsunami information statement (PTWC): no threat",
//   "Tsunami warning cancelled (NTWC, 23:10 UTC)" (the time of the cancellation),
//   "Tsunami warning expired (NTWC, 23:10 UTC)" (the time it expired),
//   "Tsunami test message (NTWC, 22:41 UTC)" for a message that is not "Actual".
QString tsunami_popup_line(const TsunamiMessage& message, UtcMicros now);

// The tooltip of that line: for a PTWC threat message, that national authorities decide the
// warnings; empty otherwise.
QString tsunami_popup_tooltip(const TsunamiMessage& message);

// The notification (balloon) of an alerting message: "Tsunami warning (NTWC) for M 7.8 off …",
// with the quake's magnitude and place when it is listed, else the message's own.
QString tsunami_notification_text(const TsunamiMessage& message, const std::optional<QuakeEvent>& quake);

// The tooltip of USGS's "⚠ Tsunami flag set by USGS" when no centre's message is known.
QString usgs_tsunami_flag_tooltip();

// The text of the link that opens a message's page.
QString tsunami_bulletin_link_text();

} // namespace varnholt
