#include "sources/tsunami/tsunami_xml.h"

#include "sources/tsunami/tsunami_feeds.h"

namespace varnholt {

bool read_tsunami_xml(const QByteArray& document, const std::function<void(const QXmlStreamReader&)>& visit)
{
    if (static_cast<std::size_t>(document.size()) > TSUNAMI_DOCUMENT_MAX_BYTES)
        return false;
    QXmlStreamReader reader(document);
    reader.setEntityExpansionLimit(TSUNAMI_XML_ENTITY_EXPANSION_LIMIT);
    int depth = 0;
    bool had_root = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        if (token == QXmlStreamReader::StartElement) {
            had_root = true;
            if (++depth > TSUNAMI_XML_MAX_DEPTH)
                return false;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
        visit(reader);
    }
    return had_root && !reader.hasError();
}

} // namespace varnholt
