/*
 * Answers Z39.50 and SRU searches against the Books_tab table through YAZ's static front-end
 * server. runLibraryZServer stores the connection parameters in a process-wide Server and passes
 * init, search, fetch and close to statserv_main. For each client, init creates a Session; search
 * turns the query into a LibraryCondition and keeps the matching BookIDs under the request's set
 * name; fetch builds a MARC record for one position of such a set. The database connection is
 * opened on the first request and then shared by every session. Each string handed back to YAZ is
 * first copied into the request's ODR stream.
 */
#include "acquisition/catalogd/LibraryZServer.h"

#include "acquisition/catalogd/LibraryQuery.h"
#include "acquisition/marcexport/TitleMarcRecord.h"
#include "core/DatabaseError.h"
#include "schema/ColumnCatalog.h"

#include <yaz/backend.h>
#include <yaz/oid_db.h>
#include <yaz/proto.h>

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstring>
#include <memory>
#include <vector>

namespace dedizo {

namespace {

// At most this many titles in a result set.
constexpr int kMostHits = 10000;

// Process-wide state: runLibraryZServer fills params before the server starts, and database()
// opens connection lazily on the first request.
struct Server
{
    ConnectParams params;
    std::unique_ptr<Connection> connection;
};

// A function-local static, so the Server is built on first use.
Server& server()
{
    static Server s;
    return s;
}

// One client's session: its result sets by name.
struct Session
{
    // Each set holds BookIDs in ascending order, at most kMostHits of them; a search that reuses a
    // set name replaces the old list.
    QHash<QString, QList<qint64>> sets;
};

// Opens the shared connection on the first call. A failed open drops the half-made Connection, so
// the next request tries again, and reports the failure as a DatabaseError.
Connection& database()
{
    Server& s = server();
    if (!s.connection) {
        s.connection = std::make_unique<Connection>(s.params, QStringLiteral("zserver"));
        QString error;
        if (!s.connection->open(&error)) {
            s.connection.reset();
            throw DatabaseError(error);
        }
    }
    return *s.connection;
}

// Copies the bytes, NUL-terminated, into memory taken from the ODR stream, so the string given to
// YAZ lives with that stream's memory rather than with the QByteArray.
char* odrText(ODR o, const QByteArray& bytes)
{
    char* out = static_cast<char*>(odr_malloc(o, size_t(bytes.size()) + 1));
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = '\0';
    return out;
}

int search(void* handle, bend_search_rr* rr)
{
    auto* session = static_cast<Session*>(handle);
    try {
        Connection& c = database();
        LibraryCondition condition;
        // RPN queries of type 1 and type 101 are both read through u.type_1. Only the CQL form of
        // type 104 is handled; any other external query falls through to diagnostic 107.
        switch (rr->query->which) {
        case Z_Query_type_1:
        case Z_Query_type_101:
            condition = libraryRpnCondition(c.dialect(), rr->query->u.type_1);
            break;
        case Z_Query_type_104:
            if (rr->query->u.type_104->which == Z_External_CQL) {
                condition = libraryCqlCondition(c.dialect(), QString::fromUtf8(rr->query->u.type_104->u.cql));
                break;
            }
            [[fallthrough]];
        default:
            condition.diagnostic = 107; // query type not supported
            break;
        }
        // A diagnostic from query translation becomes the search's error, and the session's sets
        // stay as they were.
        if (condition.diagnostic) {
            rr->errcode = condition.diagnostic;
            rr->errstring = odrText(rr->stream, condition.detail.toUtf8());
            return 0;
        }
        QList<qint64> keys;
        // The condition's SQL keeps its ? marks and its values are bound separately. ORDER BY
        // BookID keeps each position in the set stable between fetches.
        QSqlQuery q =
            c.select(c.dialect().selectTop(
                         kMostHits,
                         QStringLiteral("BookID FROM Books_tab WHERE %1 ORDER BY BookID").arg(condition.sql)),
                     condition.values);
        while (q.next())
            keys << q.value(0).toLongLong();
        session->sets.insert(QString::fromUtf8(rr->setname), keys);
        rr->hits = keys.size();
    } catch (const DatabaseError& e) {
        // A database failure is reported as diagnostic 2 with the error's message; the named set
        // is left unchanged.
        rr->errcode = 2; // temporary system error
        rr->errstring = odrText(rr->stream, e.message().toUtf8());
    }
    return 0;
}

// Reads the title row, with column names passed through ColumnCatalog::canonicalName, and its
// copies in CopyID order, then builds the record. An unknown key leaves the title map empty.
MarcOutRecord titleRecord(Connection& c, qint64 key, MarcFlavour flavour)
{
    QSqlQuery q = c.select(QStringLiteral("SELECT * FROM Books_tab WHERE BookID = ?"), QVariantList{key});
    QVariantMap title;
    if (q.next()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            title.insert(ColumnCatalog::canonicalName(rec.fieldName(i)), q.value(i));
    }
    // Releases the title query's result before the copies query runs on the same connection.
    q.finish();
    QList<HoldingCopy> copies;
    QSqlQuery cq =
        c.select(QStringLiteral("SELECT BookBarCode, BookRoom, BookCode, VolumeInfo, Price FROM Copies_tab "
                                "WHERE BookID = ? ORDER BY CopyID"),
                 QVariantList{key});
    while (cq.next())
        copies << HoldingCopy{cq.value(0).toString(), cq.value(1).toString(), cq.value(2).toString(),
                              cq.value(3).toString(), cq.value(4)};
    return titleMarcRecord(title, copies, flavour);
}

int fetch(void* handle, bend_fetch_rr* rr)
{
    auto* session = static_cast<Session*>(handle);
    // An unknown set name gives an empty list, so every position then falls into the out-of-range
    // case.
    const QList<qint64> keys = session->sets.value(QString::fromUtf8(rr->setname));
    // rr->number is 1-based: with 3 keys, the numbers 1 to 3 are valid and map to keys.at(0) to
    // keys.at(2).
    if (rr->number < 1 || rr->number > keys.size()) {
        rr->errcode = 13; // present request out of range
        return 0;
    }
    const QString schema = rr->schema ? QString::fromUtf8(rr->schema).toLower() : QString();
    // XML is chosen when the client asks for the XML syntax or names any schema. The CNMARC
    // flavour is chosen when it asks for UNIMARC or the schema mentions unimarc or cnmarc. For
    // example, XML with schema "unimarc" gives MARCXML of the CNMARC flavour, and UNIMARC with no
    // schema gives ISO 2709 CNMARC.
    const bool xml =
        (rr->request_format && !oid_oidcmp(rr->request_format, yaz_oid_recsyn_xml)) || !schema.isEmpty();
    const bool unimarc = rr->request_format && !oid_oidcmp(rr->request_format, yaz_oid_recsyn_unimarc);
    const MarcFlavour flavour =
        unimarc || schema.contains(QLatin1String("unimarc")) || schema.contains(QLatin1String("cnmarc"))
            ? MarcFlavour::Cnmarc
            : MarcFlavour::Marc21;
    try {
        const MarcOutRecord record = titleRecord(database(), keys.at(rr->number - 1), flavour);
        const QByteArray bytes = xml ? MarcWriter::marcXmlRecord(record) : MarcWriter::iso2709(record);
        rr->record = odrText(rr->stream, bytes);
        rr->len = int(bytes.size());
        // The reported syntax follows the bytes actually written: XML first, then UNIMARC,
        // otherwise USMARC.
        rr->output_format =
            odr_oiddup(rr->stream,
                       xml ? yaz_oid_recsyn_xml : (unimarc ? yaz_oid_recsyn_unimarc : yaz_oid_recsyn_usmarc));
        // Marks the last record once the client fetches position keys.size().
        rr->last_in_set = rr->number == keys.size();
        rr->basename = odrText(rr->stream, "Default");
    } catch (const DatabaseError& e) {
        rr->errcode = 2;
        rr->errstring = odrText(rr->stream, e.message().toUtf8());
    }
    return 0;
}

bend_initresult* init(bend_initrequest* r)
{
    // The result is allocated from the request's ODR stream. The Session is heap-allocated and is
    // freed only by close.
    auto* result = static_cast<bend_initresult*>(odr_malloc(r->stream, sizeof(bend_initresult)));
    result->errcode = 0;
    result->errstring = nullptr;
    result->handle = new Session;
    r->bend_search = search;
    r->bend_fetch = fetch;
    r->implementation_name = odrText(r->stream, "DedIzo catalogue service");
    return result;
}

void close(void* handle)
{
    delete static_cast<Session*>(handle);
}

} // namespace

int runLibraryZServer(const ConnectParams& database, const QString& listen, const QStringList& extra)
{
    // This must be set before statserv_main starts, because database() reads it on the first
    // request.
    server().params = database;
    // One process serves every connection in turn (static mode): the
    // database connection and result sets need no locks.
    std::vector<QByteArray> args{QByteArray("dedizo-catalogd"), QByteArray("-S")};
    // The extra options go after -S, and the listen address goes last.
    for (const QString& a : extra)
        args.push_back(a.toLocal8Bit());
    args.push_back(listen.toLocal8Bit());
    // argv points into the QByteArrays of args, which outlive the statserv_main call; the list
    // ends with a null pointer.
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return statserv_main(int(args.size()), argv.data(), init, close);
}

} // namespace dedizo
