#pragma once

#include "catalogue/agency.h"
#include "platform/http_client.h"

#include <optional>

namespace varnholt {

// How long after its copy expires an agency is asked again: the copy a cache hands out changes
// once the old one has expired, and Age and Date count whole seconds.
inline constexpr qint64 EXPIRY_MARGIN_MS = 1000;
// A copy that claims to live longer than this does not pace the requests: a feed of live quakes
// that is asked less often than every few minutes is no use, so such an agency keeps the user's
// interval.
inline constexpr qint64 LONGEST_EXPIRY_WAIT_MS = 600'000;

/**
 * When the copy an answer carries expires, from what the answer states about its freshness:
 * `Cache-Control: max-age` less the copy's age (`Age`, else the server's `Date` less the time the
 * copy was made: `generated`, USGS's `metadata.generated`, else `Last-Modified`), or `Expires`
 * (taken against the server's `Date`, so a server clock far off from ours shifts nothing).
 * `received_at` is the local time the answer arrived. Absent when nothing usable is stated:
 * `no-store`, `no-cache`, a lifetime of 0, a copy that has already expired, or values that cannot
 * be read. `Last-Modified` alone tells when the copy was made, not how long it lives.
 */
std::optional<CopyExpiry> copy_expiry(const HttpHeaders& headers, std::optional<UtcMicros> generated,
                                      UtcMicros received_at);

// When an agency is asked next.
struct NextRequest
{
    qint64 delay_ms = 0;
    // The copy's expiry set the time; otherwise the user's interval did.
    bool at_expiry = false;

    bool operator==(const NextRequest&) const = default;
};

// The next request for an agency whose last answer carried `copy`, at local time `now`, with the
// user's interval: just after the copy expires when copies live at least the interval (a request
// before that brings the same copy back), else just after the first expiry once the interval has
// passed, copies following each other every `lifetime`. Without a copy, or with one that would
// wait longer than `LONGEST_EXPIRY_WAIT_MS`, the interval.
NextRequest next_request(const std::optional<CopyExpiry>& copy, UtcMicros now, int interval_ms);
// The same, straight from an answer's headers, arrived `now`.
NextRequest next_request(const HttpHeaders& headers, std::optional<UtcMicros> generated, UtcMicros now,
                         int interval_ms);

} // namespace varnholt
