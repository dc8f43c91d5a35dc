// The tsunami readers on arbitrary bytes, read both as a centre's Atom feed and as a CAP alert, and
// what the monitor does with the messages they give: keeping, matching, judging and the texts.
#include "monitoring/tsunami_alert_rules.h"
#include "monitoring/tsunami_messages.h"
#include "monitoring/tsunami_texts.h"
#include "sources/tsunami/tsunami_atom.h"
#include "sources/tsunami/tsunami_cap.h"
#include "sources/tsunami/tsunami_feeds.h"
#include "sources/tsunami/tsunami_link_path.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace varnholt;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<TsunamiMessage> messages = parse_tsunami_atom(bytes).messages;
    if (const std::optional<CapAlert> alert = parse_cap_alert(bytes)) {
        for (TsunamiMessage& m : messages)
            (void)merge_cap_alert(m, *alert);
        if (std::optional<TsunamiMessage> m = tsunami_message_from_cap(*alert, alert->web))
            messages.append(*m);
    }

    TsunamiMessages kept;
    TsunamiAlertRules rules;
    QuakeEventList quakes;
    for (const TsunamiMessage& m : messages) {
        kept.add(m);
        (void)tsunami_cap_fetch_url(m.cap_url, QUrl(QString::fromLatin1(NTWC_ATOM_URL)));
        if (m.lat && m.lon && m.magnitude) {
            QuakeEvent q;
            q.id = QStringLiteral("q%1").arg(quakes.size());
            q.mag = *m.magnitude;
            q.time_dt = m.issue_time - 60'000'000;
            q.lat = FeedNumber{*m.lat};
            q.lon = FeedNumber{*m.lon};
            quakes.append(q);
        }
    }
    kept.match(quakes);
    for (const TsunamiMessage& m : kept.messages()) {
        const std::optional<QString> quake = kept.quake_of(m);
        (void)rules.judge(m, quake, false, m.issue_time);
        (void)tsunami_popup_line(m, m.issue_time);
        (void)tsunami_popup_tooltip(m);
        (void)tsunami_notification_text(m, quakes.isEmpty() ? std::nullopt : std::optional(quakes.first()));
    }
    (void)kept.unmatched_latest();
    kept.forget_issued_before(0);
    return 0;
}
