#include "platform/form_encoding.h"

namespace varnholt {

namespace {

void append_encoded(QByteArray& out, const QString& text)
{
    static const char HEX[] = "0123456789ABCDEF";
    for (const char c : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out.append(c);
        } else if (b == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(HEX[b >> 4]);
            out.append(HEX[b & 0x0F]);
        }
    }
}

} // namespace

QByteArray form_encode(const FormPairs& pairs)
{
    QByteArray out;
    for (const auto& [key, value] : pairs) {
        if (!out.isEmpty())
            out.append('&');
        append_encoded(out, key);
        out.append('=');
        append_encoded(out, value);
    }
    return out;
}

QByteArray url_with_query(const QByteArray& base, const FormPairs& pairs)
{
    if (pairs.isEmpty())
        return base;
    return base + '?' + form_encode(pairs);
}

} // namespace varnholt
