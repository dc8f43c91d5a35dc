#include "sources/emsc/emsc_push_message.h"

#include "platform/json_reader.h"
#include "sources/emsc/emsc_feed.h"

#include <cmath>
#include <cstring>

namespace varnholt {

namespace {

bool text_is(const rapidjson::Value* value, const char* text)
{
    return value && value->IsString() && value->GetStringLength() == std::strlen(text) &&
           std::memcmp(value->GetString(), text, value->GetStringLength()) == 0;
}

} // namespace

PushMessage parse_push_message(const QByteArray& message)
{
    PushMessage result;
    if (message.size() > PUSH_MESSAGE_MAX_BYTES)
        return result;
    rapidjson::Document doc;
    if (!parse_json(message, doc) || !doc.IsObject())
        return result;
    const rapidjson::Value* action = json_member(doc, "action");
    PushAction kind = PushAction::Skip;
    if (text_is(action, "create"))
        kind = PushAction::Create;
    else if (text_is(action, "update"))
        kind = PushAction::Update;
    const rapidjson::Value* data = json_member(doc, "data");
    if (kind == PushAction::Skip || !data || !data->IsObject())
        return result;
    std::optional<QuakeEvent> event;
    // Every magnitude passes here; whoever receives the event applies its own threshold.
    if (!parse_emsc_feature(*data, -INFINITY, event) || !event)
        return result;
    result.action = kind;
    result.event = std::move(*event);
    return result;
}

} // namespace varnholt
