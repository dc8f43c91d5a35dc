// The settings reader on arbitrary file contents: whatever it reads, every value is within limits.
#include "storage/app_settings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varnholt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const AppSettings s = settings_from_bytes(bytes);
    const bool within = s.opacity >= OPACITY_MIN && s.opacity <= OPACITY_MAX &&
                        s.poll_interval_sec >= POLL_INTERVAL_MIN_SEC &&
                        s.poll_interval_sec <= POLL_INTERVAL_MAX_SEC && s.min_mag >= MIN_MAG_LOWEST &&
                        s.min_mag <= MIN_MAG_HIGHEST;
    if (!within)
        std::abort();
    // What is written must read back as the same record.
    if (!(settings_from_bytes(settings_json_text(s, "\n")) == s))
        std::abort();
    return 0;
}
