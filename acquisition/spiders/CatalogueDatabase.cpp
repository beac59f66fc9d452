/*
 * Creates and fills the catalogue database's BookInfo table. openOrCreate yields an open
 * Connection, creating the file or the server database when it is missing. createBookInfo builds
 * the table from kColumns, and addRecords maps each Resource onto the same columns in kColumns
 * order. columns() lists those names with the key first, so all of them stay in step through that
 * one array.
 */
#include "acquisition/spiders/CatalogueDatabase.h"

#include "acquisition/marc/Marc.h"
#include "core/DatabaseError.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace dedizo {

namespace {

// A BookInfo column name and its VARCHAR length; addRecords also uses the length to cut the value
// it binds.
struct Column
{
    const char* name;
    int size;
};

// The columns after the key, with their sizes.
constexpr Column kColumns[] = {
    {"IsbnNo", 50},   {"ISBN", 50},        {"Title", 300},      {"OtherTitle", 300}, {"Fjtitle", 150},
    {"Fctitle", 150}, {"Author", 150},     {"Publisher", 40},   {"Pubdate", 50},     {"PubPlace", 20},
    {"Price", 60},    {"Page", 30},        {"BindingMode", 30}, {"ClassCode", 30},   {"Size", 50},
    {"Language", 30}, {"SeriesName", 150}, {"Abstract", 1200},  {"Keywords", 70},
};

QString connectionName()
{
    // Each Connection gets a fresh name, so a reopened or second catalogue connection never reuses
    // the name of another.
    return QStringLiteral("catalogue-db-") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

std::unique_ptr<Connection> CatalogueDatabase::openOrCreate(const ConnectParams& catalogue,
                                                            Connection* library)
{
    // A file database that does not exist is created as an empty file first; the QFile closes at
    // the end of this block and leaves the file in place.
    if (catalogue.kind == DbKind::File && !QFileInfo::exists(catalogue.database)) {
        QFile file(catalogue.database);
        if (!file.open(QIODevice::WriteOnly))
            throw DatabaseError(QStringLiteral("无法创建文件：%1").arg(catalogue.database));
    }
    auto conn = std::make_unique<Connection>(catalogue, connectionName());
    QString error;
    if (conn->open(&error))
        return conn;
    // A server database that fails to open is taken as missing only when a library connection is
    // there to create it; a file database gets no retry.
    if (catalogue.kind == DbKind::File || !library)
        throw DatabaseError(error);
    library->execute(library->dialect().createDatabase(catalogue.database));
    // The retry uses a new Connection with its own name rather than reopening the failed one.
    conn = std::make_unique<Connection>(catalogue, connectionName());
    if (!conn->open(&error))
        throw DatabaseError(error);
    return conn;
}

QStringList CatalogueDatabase::columns()
{
    QStringList out{QStringLiteral("id")};
    for (const Column& c : kColumns)
        out += QLatin1String(c.name);
    return out;
}

void CatalogueDatabase::createBookInfo(Connection& connection)
{
    // An existing table is kept as it is: no columns or indexes are added to it.
    if (connection.tableExists(QStringLiteral("BookInfo")))
        return;
    QStringList columns{connection.dialect().serialKeyColumn(QStringLiteral("id"))};
    for (const Column& c : kColumns)
        columns += QStringLiteral("%1 VARCHAR(%2)").arg(QLatin1String(c.name)).arg(c.size);
    connection.execute(QStringLiteral("CREATE TABLE BookInfo (%1)").arg(columns.join(QStringLiteral(", "))));
    // These two indexes serve SQLServerSpider's lookups: IsbnNo by equality or IN, and Title by
    // prefix LIKE.
    connection.execute(QStringLiteral("CREATE INDEX BookInfo_IsbnNo ON BookInfo (IsbnNo)"));
    connection.execute(QStringLiteral("CREATE INDEX BookInfo_Title ON BookInfo (Title)"));
}

int CatalogueDatabase::addRecords(Connection& connection, const Resources& records)
{
    QStringList names;
    QStringList marks;
    for (const Column& c : kColumns) {
        names += QLatin1String(c.name);
        marks += QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO BookInfo (%1) VALUES (%2)")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    int written = 0;
    inTransaction(connection, [&] {
        for (const Resource& r : records) {
            // A zero price is stored as empty text; any other amount gets the "CNY" prefix that
            // SQLServerSpider::priceOf removes again.
            const QString price = r.price.isZero() ? QString() : QStringLiteral("CNY") + r.price.toString();
            // Entry i must match kColumns[i], because values are bound by position and cut to that
            // column's size. Adding a column means adding its value at the same place here.
            const QStringList values{normalizeStandardNumber(r.standardNumber),
                                     r.standardNumber,
                                     r.title,
                                     QString(),
                                     QString(),
                                     QString(),
                                     r.responsibility,
                                     r.publisher,
                                     r.publicationDate,
                                     r.publicationPlace,
                                     price,
                                     r.physical,
                                     r.edition,
                                     r.classNumber,
                                     QString(),
                                     r.language,
                                     r.series,
                                     r.summary,
                                     r.subjects};
            QVariantList bound;
            // left cuts to the column length in characters; for example, a 1500-character summary
            // keeps its first 1200 for Abstract.
            for (int i = 0; i < values.size(); ++i)
                bound += values.at(i).left(kColumns[i].size);
            connection.execute(sql, bound);
            ++written;
        }
    });
    return written;
}

} // namespace dedizo
