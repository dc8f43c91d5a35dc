#include "sources/all_agencies.h"

#include "catalogue/agency_merge.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/usgs/usgs_feed.h"

#include <thread>

namespace varnholt {

AgencyAnswers fetch_agencies(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                             std::optional<UtcMicros> now, AnswerCache* usgs_cache)
{
    // The three agencies are independent: asking them at once makes a cycle as long as the
    // slowest one instead of the sum of all three.
    AgencyAnswers answers;
    const UtcMicros at = now.value_or(current_utc_micros());
    std::thread usgs_thread(
        [&] { answers.usgs = fetch_usgs_m5_plus(http, min_mag, stop, &answers.usgs_outcome, usgs_cache); });
    std::thread emsc_thread(
        [&] { answers.emsc = fetch_emsc_m5_plus(http, min_mag, stop, at, &answers.emsc_outcome); });
    answers.geonet = fetch_geonet_m5_plus(http, min_mag, stop, &answers.geonet_outcome);
    usgs_thread.join();
    emsc_thread.join();
    return answers;
}

QuakeEventList fetch_all_m5_plus(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                                 std::optional<UtcMicros> now)
{
    const AgencyAnswers answers = fetch_agencies(http, min_mag, stop, now);
    return merge_agency_lists(answers.usgs, answers.emsc, answers.geonet);
}

} // namespace varnholt
