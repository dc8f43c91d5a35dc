// Requests and bytes per day of the tsunami centres' two feeds at their pace, once a minute, with
// and without `If-Modified-Since`. Bodies are the recorded documents (NTWC's Atom feed stands in
// for PTWC's, of which no recording was found; each centre's CAP document), sent uncompressed, as
// the recordings were; every request adds a fixed estimate of its request and answer headers. With
// the validator, a feed that did not change since the last answer comes back as a bodiless 304;
// each new message costs its feed once and its CAP document once.
#include "fake_http_client.h"
#include "sources/tsunami/tsunami_watch.h"

#include <cstdio>

using namespace varnholt;

namespace {

// Request line and headers (about 250 bytes) and answer headers (about 450 bytes).
constexpr double HEADER_BYTES = 700.0;
constexpr int FEEDS = 2;
constexpr int POLLS_PER_DAY = 24 * 3600 * 1000 / TSUNAMI_POLL_INTERVAL_MS;

} // namespace

int main()
{
    const double feed =
        double(test::read_test_data("tsunami_ntwc_atom_2026-11-23_vanuatu_sentryatlas.xml").size());
    const double cap =
        (double(test::read_test_data("tsunami_ntwc_cap_2026-11-23_vanuatu_sentryatlas.xml").size()) +
         double(test::read_test_data("tsunami_ptwc_cap_2026-11-23_vanuatu_sentryatlas.xml").size())) /
        2.0;
    const int requests = FEEDS * POLLS_PER_DAY;
    std::printf(
        "two feeds every %d s: %d requests/day; feed %.0f bytes, CAP %.0f bytes, headers %.0f bytes\n",
        TSUNAMI_POLL_INTERVAL_MS / 1000, requests, feed, cap, HEADER_BYTES);
    const double plain = requests * (HEADER_BYTES + feed);
    std::printf("without If-Modified-Since: %d requests, %8.0f bytes/day (%.2f MB)\n", requests, plain,
                plain / 1e6);
    for (const int messages : {0, 1, 10, 50}) {
        // A quiet day still reads each feed whole once, at start.
        const int changes = FEEDS + messages;
        const double conditional = requests * HEADER_BYTES + changes * feed + messages * (HEADER_BYTES + cap);
        std::printf(
            "with If-Modified-Since, %2d new messages: %d requests, %8.0f bytes/day (%.2f MB, %.0f%% of "
            "the plain polls)\n",
            messages, requests + messages, conditional, conditional / 1e6, 100.0 * conditional / plain);
    }
    return 0;
}
