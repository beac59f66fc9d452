// One record of a Z39.50 or SRU answer to line form and to a resource, as the catalogue
// browser takes it: MARCXML (SRU) or ISO 2709 in the target's syntax and character set.
// Input: one byte choosing the target's syntax and character set, then the record.
#include "../support/FuzzSupport.h"
#include "acquisition/spiders/Z3950Spider.h"

#include <cstdint>

using namespace dedizo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const syntaxes[] = {"CNMARC", "UNIMARC", "MARC21", "USMARC", ""};
    static const char* const charsets[] = {"UTF-8", "GB2312", "MARC-8", ""};
    CatalogTarget target;
    target.name = QStringLiteral("服务器 Z1");
    target.syntax = QLatin1String(syntaxes[data[0] % 5]);
    target.charset = QLatin1String(charsets[(data[0] / 5) % 4]);
    const QByteArray record(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        const Marc marc = z3950RecordToMarc(record, target);
        for (const QString& line : marc)
            DEDIZO_FUZZ_CHECK(line.size() >= 3 || marc.Format != mfMarc21);
        if (marc.Format == mfMarc21)
            (void)resourceToJson(marc21ToResource(marc));
    } catch (const CatalogError& e) {
        DEDIZO_FUZZ_CHECK(!QString::fromStdString(e.what()).isEmpty());
    }
    try {
        (void)resourceToJson(z3950RecordToResource(record, target));
    } catch (const CatalogError& e) {
        DEDIZO_FUZZ_CHECK(!QString::fromStdString(e.what()).isEmpty());
    }
    return 0;
}
