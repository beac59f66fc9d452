// The online catalogue service's search answer as the client reads it (ResourcesFromWire):
// any bytes give records or a KelvGateError naming what is wrong, never another failure.
#include "../support/FuzzSupport.h"
#include "acquisition/kelvgate/KelvGate.h"

#include <nlohmann/json.hpp>

#include <cstdint>

using namespace dedizo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<Resource> resources;
    try {
        resources = ResourcesFromWire(body);
    } catch (const KelvGateError& e) {
        DEDIZO_FUZZ_CHECK(!e.message().isEmpty());
        return 0;
    }
    // One resource per element of the array.
    const auto document = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    DEDIZO_FUZZ_CHECK(document.is_array() && qsizetype(document.size()) == resources.size());
    for (const Resource& r : resources) {
        DEDIZO_FUZZ_CHECK(!r.resourceType.isEmpty());
        (void)resourceToJson(r);
    }
    for (int code : {-1, 0, 50, 51, 120, 121})
        DEDIZO_FUZZ_CHECK(!ResourceTypeFromCode(code).isEmpty());
    return 0;
}
