#pragma once

namespace varnholt {

// Makes every thread allocate from one heap. glibc gives threads arenas of their own; the program
// starts a short-lived worker for every poll and every waveform lookup, and memory freed in those
// arenas stays with the process, so the resident size crept up with every poll and alert. The few
// threads here gain nothing from arenas of their own. To be called first in main, before any
// thread starts; true where the C library took the setting.
bool use_one_heap_arena();

} // namespace varnholt
