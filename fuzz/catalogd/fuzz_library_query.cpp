// The searches another library's client sends to the library's own Z39.50/SRU server,
// made into conditions on the titles (LibraryQuery): CQL texts as SRU brings them, and
// Bib-1 type-1 (RPN) queries as YAZ's front end gives them, both from a query's PQF text
// and from the BER bytes of a Z39.50 query.
//
// Input: a first byte choosing the form, then the query:
//   'c' CQL text, 'p' PQF text (parsed by YAZ, also sent through BER and back),
//   'b' the BER encoding of a Z39.50 RPN query; any other first byte is read as CQL.
// What must hold on both database kinds: a refused query gives a diagnostic and no SQL;
// an answered one as many "?" marks as values and balanced brackets; both kinds answer
// alike; a query gives the same condition before and after its trip through BER.
// DEDIZO_FUZZ_SAVE_BER=FILE writes the BER form of a PQF input (a seed of the 'b' form).
#include "acquisition/catalogd/LibraryQuery.h"
#include "core/SqlDialect.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <yaz/odr.h>
#include <yaz/pquery.h>
#include <yaz/z-core.h>

using namespace dedizo;

namespace {

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

const SqlDialect& fileDialect()
{
    static const auto d = SqlDialect::create(DbKind::File);
    return *d;
}

const SqlDialect& serverDialect()
{
    static const auto d = SqlDialect::create(DbKind::PostgreSql);
    return *d;
}

void checkCondition(const LibraryCondition& c)
{
    if (c.diagnostic != 0) {
        CHECK(c.sql.isEmpty());
        CHECK(c.values.isEmpty());
        return;
    }
    CHECK(!c.sql.isEmpty());
    CHECK(c.sql.count(QLatin1Char('?')) == c.values.size());
    CHECK(c.sql.count(QLatin1Char('(')) == c.sql.count(QLatin1Char(')')));
    for (const QVariant& v : c.values)
        CHECK(!v.toString().isEmpty());
}

// Both kinds: each condition well formed, the same diagnostic and values.
template <typename Make> LibraryCondition checkBothKinds(Make&& make)
{
    const LibraryCondition file = make(fileDialect());
    const LibraryCondition server = make(serverDialect());
    checkCondition(file);
    checkCondition(server);
    CHECK(file.diagnostic == server.diagnostic);
    CHECK(file.values == server.values);
    return file;
}

// A query as the Z39.50 server would receive it: encoded and decoded again.
Z_RPNQuery* throughBer(Z_RPNQuery* query, ODR encode, ODR decode, QByteArray* ber)
{
    CHECK(z_RPNQuery(encode, &query, 0, nullptr));
    int length = 0;
    char* bytes = odr_getbuf(encode, &length, nullptr);
    *ber = QByteArray(bytes, length);
    odr_setbuf(decode, bytes, length, 0);
    Z_RPNQuery* back = nullptr;
    CHECK(z_RPNQuery(decode, &back, 0, nullptr));
    return back;
}

void fuzzRpn(Z_RPNQuery* query)
{
    checkBothKinds([&](const SqlDialect& d) { return libraryRpnCondition(d, query); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char form = char(data[0]);
    QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (form == 'b') {
        ODR decode = odr_createmem(ODR_DECODE);
        odr_setbuf(decode, body.data(), int(body.size()), 0);
        Z_RPNQuery* query = nullptr;
        if (z_RPNQuery(decode, &query, 0, nullptr) && query)
            fuzzRpn(query);
        odr_destroy(decode);
        return 0;
    }
    if (form == 'p') {
        // PQF text cannot hold a NUL: it ends the text as it ends a client's command line.
        const QByteArray text = body.left(body.indexOf('\0') < 0 ? body.size() : body.indexOf('\0'));
        ODR parse = odr_createmem(ODR_ENCODE);
        ODR encode = odr_createmem(ODR_ENCODE);
        ODR decode = odr_createmem(ODR_DECODE);
        YAZ_PQF_Parser parser = yaz_pqf_create();
        Z_RPNQuery* query = yaz_pqf_parse(parser, parse, text.constData());
        if (query) {
            const LibraryCondition direct =
                checkBothKinds([&](const SqlDialect& d) { return libraryRpnCondition(d, query); });
            QByteArray ber;
            Z_RPNQuery* back = throughBer(query, encode, decode, &ber);
            const LibraryCondition again =
                checkBothKinds([&](const SqlDialect& d) { return libraryRpnCondition(d, back); });
            CHECK(direct.sql == again.sql && direct.values == again.values &&
                  direct.diagnostic == again.diagnostic);
            if (const QByteArray out = qgetenv("DEDIZO_FUZZ_SAVE_BER"); !out.isEmpty()) {
                QFile file(QString::fromLocal8Bit(out));
                if (file.open(QIODevice::WriteOnly))
                    file.write("b" + ber);
            }
        }
        yaz_pqf_destroy(parser);
        odr_destroy(decode);
        odr_destroy(encode);
        odr_destroy(parse);
        return 0;
    }
    const QString cql = QString::fromUtf8(
        form == 'c' ? body : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    checkBothKinds([&](const SqlDialect& d) { return libraryCqlCondition(d, cql); });
    return 0;
}
