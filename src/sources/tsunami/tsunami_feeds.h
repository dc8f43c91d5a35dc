#pragma once

#include <cstddef>

// Where NOAA's tsunami warning centres publish, and the bounds the program reads them within.
namespace varnholt {

// Each file holds only its centre's latest message: one Atom entry linking one CAP document.
inline constexpr const char NTWC_ATOM_URL[] = "https://www.tsunami.gov/events/xml/PAAQAtom.xml";
inline constexpr const char PTWC_ATOM_URL[] = "https://www.tsunami.gov/events/xml/PHEBAtom.xml";
inline constexpr const char TSUNAMI_HOST[] = "www.tsunami.gov";

// The largest Atom or CAP document read: the centres' documents are a few kilobytes, so anything
// near this is not theirs.
inline constexpr std::size_t TSUNAMI_DOCUMENT_MAX_BYTES = 1024 * 1024;
// Characters that the entities a document declares may expand to in all. The centres declare none.
inline constexpr int TSUNAMI_XML_ENTITY_EXPANSION_LIMIT = 1024;
// The deepest element nesting read; the centres' documents nest five deep.
inline constexpr int TSUNAMI_XML_MAX_DEPTH = 64;

} // namespace varnholt
