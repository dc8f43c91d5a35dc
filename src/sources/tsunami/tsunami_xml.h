#pragma once

#include <QByteArray>
#include <QXmlStreamReader>
#include <functional>

namespace varnholt {

// The one way the tsunami documents are read. Hands every token of the document to `visit` and
// returns true only when the document was whole and well-formed: at most
// TSUNAMI_DOCUMENT_MAX_BYTES long, one root element, nesting at most TSUNAMI_XML_MAX_DEPTH deep,
// declared entities expanding to at most TSUNAMI_XML_ENTITY_EXPANSION_LIMIT characters. External
// entities are never fetched (QXmlStreamReader has no way to) and their references read as
// nothing. A caller keeps what it gathered only when this returns true. `visit` must not move the
// reader on by itself.
bool read_tsunami_xml(const QByteArray& document, const std::function<void(const QXmlStreamReader&)>& visit);

} // namespace varnholt
