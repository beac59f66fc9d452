// The form bodies the catalogue service reads (/login, /download): without any socket.
// Every field written back percent-encoded reads the same again.
#include "../support/FuzzSupport.h"
#include "acquisition/catalogd/CatalogService.h"

#include <QUrl>

#include <cstdint>

using namespace dedizo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QHash<QString, QString> fields = ParseFormBody(body);
    DEDIZO_FUZZ_CHECK(fields.size() <= body.count('&') + 1);

    QByteArray written;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!written.isEmpty())
            written += '&';
        written += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    const QHash<QString, QString> again = ParseFormBody(written);
    // A field of an empty name and value ("=") is written as "=" and read back, so the
    // two agree but for the one case the writer drops: none.
    DEDIZO_FUZZ_CHECK(again == fields);
    return 0;
}
