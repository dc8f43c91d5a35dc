#include "sources/answer_freshness.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace varnholt {

namespace {

constexpr UtcMicros MICROS_PER_SECOND = 1'000'000;
constexpr UtcMicros MICROS_PER_MS = 1'000;
// RFC 9111 1.2.2: larger delta-seconds count as this.
constexpr qint64 LARGEST_DELTA_SECONDS = 2147483648LL;

// Non-negative whole seconds (RFC 9111 1.2.2); absent for anything else.
std::optional<qint64> delta_seconds(QByteArray text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        text = text.mid(1, text.size() - 2);
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : std::as_const(text)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min(LARGEST_DELTA_SECONDS, value * 10 + (c - '0'));
    }
    return value;
}

// An HTTP date (RFC 9110 5.6.7, IMF-fixdate), as microseconds since the epoch.
std::optional<UtcMicros> http_date(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!time.isValid())
        return std::nullopt;
    time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch() * MICROS_PER_MS;
}

struct CacheControl
{
    bool no_cache = false;
    std::optional<qint64> max_age;
};

CacheControl cache_control(const HttpHeaders& headers)
{
    CacheControl control;
    for (const auto& [name, value] : headers) {
        if (name.compare("Cache-Control", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : value.split(',')) {
            const qsizetype equals = part.indexOf('=');
            const QByteArray directive = (equals < 0 ? part : part.left(equals)).trimmed().toLower();
            if (directive == "no-store" || directive == "no-cache") {
                control.no_cache = true;
            } else if (directive == "max-age" && equals >= 0 && !control.max_age) {
                control.max_age = delta_seconds(part.mid(equals + 1));
            }
        }
    }
    return control;
}

QByteArray header_value(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

std::optional<CopyExpiry> copy_expiry(const HttpHeaders& headers, std::optional<UtcMicros> generated,
                                      UtcMicros received_at)
{
    const CacheControl control = cache_control(headers);
    if (control.no_cache)
        return std::nullopt;
    const std::optional<UtcMicros> date = http_date(header_value(headers, "Date"));
    UtcMicros lifetime = 0;
    UtcMicros remaining = 0;
    if (control.max_age) {
        lifetime = *control.max_age * MICROS_PER_SECOND;
        // The copy's age: what the cache says, else how long before the server's answer it was made,
        // both on the server's clock.
        UtcMicros age = 0;
        if (const std::optional<qint64> stated = delta_seconds(header_value(headers, "Age"))) {
            age = *stated * MICROS_PER_SECOND;
        } else if (date) {
            const std::optional<UtcMicros> made =
                generated ? generated : http_date(header_value(headers, "Last-Modified"));
            if (made)
                age = std::max<UtcMicros>(0, *date - *made);
        }
        remaining = lifetime - age;
    } else {
        const QByteArray expires_text = header_value(headers, "Expires");
        if (expires_text.isEmpty())
            return std::nullopt;
        // An Expires that cannot be read means the copy has expired already (RFC 9111 5.3).
        const std::optional<UtcMicros> expires = http_date(expires_text);
        if (!expires)
            return std::nullopt;
        remaining = *expires - date.value_or(received_at);
        lifetime = remaining;
    }
    if (lifetime <= 0 || remaining <= 0)
        return std::nullopt;
    return CopyExpiry{.at = received_at + remaining, .lifetime = lifetime};
}

NextRequest next_request(const std::optional<CopyExpiry>& copy, UtcMicros now, int interval_ms)
{
    const NextRequest interval{.delay_ms = interval_ms, .at_expiry = false};
    const UtcMicros longest = LONGEST_EXPIRY_WAIT_MS * MICROS_PER_MS;
    if (!copy || copy->lifetime <= 0 || copy->lifetime > longest)
        return interval;
    UtcMicros at = std::max(copy->at, now);
    const UtcMicros after_interval = now + UtcMicros(interval_ms) * MICROS_PER_MS;
    if (copy->lifetime < after_interval - now && at < after_interval) {
        // Copies shorter-lived than the interval: the first expiry once the interval has passed.
        const UtcMicros copies = (after_interval - at + copy->lifetime - 1) / copy->lifetime;
        at += copies * copy->lifetime;
    }
    if (at - now > longest)
        return interval;
    return NextRequest{.delay_ms = (at - now + MICROS_PER_MS - 1) / MICROS_PER_MS + EXPIRY_MARGIN_MS,
                       .at_expiry = true};
}

NextRequest next_request(const HttpHeaders& headers, std::optional<UtcMicros> generated, UtcMicros now,
                         int interval_ms)
{
    return next_request(copy_expiry(headers, generated, now), now, interval_ms);
}

} // namespace varnholt
