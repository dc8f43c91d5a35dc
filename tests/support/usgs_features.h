#pragma once

#include "fake_http_client.h"

#include <QByteArray>
#include <QList>

namespace varnholt::test {

// One feature of the USGS summary feed; `coords` is the JSON text of its coordinate list
// (longitude, latitude, depth), and an empty `id` leaves the member out.
inline QByteArray usgs_feature(const QByteArray& id, double mag, qint64 time_ms,
                               const QByteArray& coords = "[140.5,35.25,10]",
                               const QByteArray& place = "\"Off the east coast of Honshu, Japan\"")
{
    const QByteArray id_member = id.isEmpty() ? QByteArray() : "\"id\":\"" + id + "\",";
    return "{\"type\":\"Feature\"," + id_member + "\"properties\":{\"mag\":" + QByteArray::number(mag) +
           ",\"place\":" + place + ",\"time\":" + QByteArray::number(time_ms) +
           "},\"geometry\":{\"type\":\"Point\",\"coordinates\":" + coords + "}}";
}

// The feed's answer holding `features`.
inline FakeHttpClient::Answer usgs_answer(const QList<QByteArray>& features)
{
    return FakeHttpClient::ok("{\"type\":\"FeatureCollection\",\"features\":[" + features.join(',') + "]}");
}

} // namespace varnholt::test
