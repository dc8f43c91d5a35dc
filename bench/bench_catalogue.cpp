// Times parsing and merging real agency answers, and one fetch_all_m5_plus cycle through the fake
// client with three agencies of different delays.
#include "catalogue/agency_merge.h"
#include "fake_http_client.h"
#include "platform/json_reader.h"
#include "sources/all_agencies.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/usgs/usgs_feed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <vector>

using namespace varnholt;
using varnholt::test::FakeHttpClient;
using varnholt::test::read_test_data;

namespace {

// Repeats the answer's features until there are `count`, giving each copy its own identifiers.
QByteArray stretch_answer(const QByteArray& fixture, int count)
{
    rapidjson::Document doc;
    parse_json(fixture, doc);
    auto& features = doc["features"];
    rapidjson::Value out(rapidjson::kArrayType);
    auto& alloc = doc.GetAllocator();
    for (int i = 0; i < count; ++i) {
        rapidjson::Value copy(features[static_cast<rapidjson::SizeType>(i) % features.Size()], alloc);
        const std::string suffix = "x" + std::to_string(i);
        for (const char* key : {"unid", "publicID", "code"}) {
            auto& props = copy["properties"];
            if (props.HasMember(key)) {
                const std::string v = std::string(props[key].GetString()) + suffix;
                props[key].SetString(v.c_str(), static_cast<rapidjson::SizeType>(v.size()), alloc);
            }
        }
        if (copy.HasMember("id") && copy["id"].IsString()) {
            const std::string v = std::string(copy["id"].GetString()) + suffix;
            copy["id"].SetString(v.c_str(), static_cast<rapidjson::SizeType>(v.size()), alloc);
        }
        out.PushBack(copy, alloc);
    }
    doc["features"] = out;
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
    doc.Accept(writer);
    return QByteArray(buf.GetString(), static_cast<qsizetype>(buf.GetSize()));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray emsc =
        stretch_answer(read_test_data("emsc_fdsnws_json_albania_greece_2026-10-14_protestat.json"), 100);
    const QByteArray usgs =
        stretch_answer(read_test_data("usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson"), 50);
    const QByteArray geonet =
        stretch_answer(read_test_data("geonet_quake_mmi4_2019_aio-geonetnz-quakes.json"), 30);

    std::vector<double> runs;
    qsizetype merged_size = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        QuakeEventList u, e, g;
        parse_usgs_answer(usgs, 0.0, u);
        parse_emsc_answer(emsc, 0.0, e);
        parse_geonet_answer(geonet, 0.0, g);
        merged_size = merge_agency_lists(u, e, g).size();
        runs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("parse+merge of 100 EMSC, 50 USGS, 30 GeoNet features (%lld events): median %.3f ms, "
                "max %.3f ms (target < 2 ms)\n",
                static_cast<long long>(merged_size), median(runs),
                *std::max_element(runs.begin(), runs.end()));

    FakeHttpClient http;
    auto delayed = [](const QByteArray& body, int ms) {
        FakeHttpClient::Answer a = FakeHttpClient::ok(body);
        a.delay_ms = ms;
        return a;
    };
    http.set_answer(USGS_FEED_45_DAY, delayed(usgs, 100));
    http.set_prefix_answer(EMSC_FDSN, delayed(emsc, 300));
    http.set_answer(GEONET_QUAKE + "?MMI=0", delayed(geonet, 200));
    runs.clear();
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        fetch_all_m5_plus(http, 0.0);
        runs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("fetch_all_m5_plus with agencies of 100, 200 and 300 ms: median %.1f ms, max %.1f ms "
                "(target within 50 ms of the slowest, 300 ms)\n",
                median(runs), *std::max_element(runs.begin(), runs.end()));
    return 0;
}
