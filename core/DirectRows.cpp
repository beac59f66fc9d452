#include "core/DirectRows.h"

#include "core/DatabaseError.h"
#include "core/PackedRow.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlResult>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace dedizo::DirectRows {

namespace {

QByteArray packFromQuery(const QSqlQuery& q, int columns)
{
    PackedRow::Builder b;
    for (int i = 0; i < columns; ++i)
        b.value(q.value(i));
    return b.take();
}

void readQuery(QSqlQuery& q, int columns, const std::function<bool(QByteArray&&)>& row)
{
    while (q.next())
        if (!row(packFromQuery(q, columns)))
            break;
}

// The statement QSQLITE stepped once on exec, holding the first row.
void readSqlite(QSqlQuery& q, sqlite3_stmt* stmt, int columns, const std::function<bool(QByteArray&&)>& row)
{
    // The first row is cached by the driver already; the rest are stepped here.
    if (!q.next() || !row(packFromQuery(q, columns)))
        return;
    columns = std::min(columns, sqlite3_column_count(stmt));
    PackedRow::Builder b(256);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))), q.lastQuery());
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL:
                b.null();
                break;
            case SQLITE_INTEGER:
                b.longLong(sqlite3_column_int64(stmt, i));
                break;
            case SQLITE_FLOAT:
                b.real(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_BLOB: {
                const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                b.bytes(data, sqlite3_column_bytes(stmt, i));
                break;
            }
            default: {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                b.text(text, sqlite3_column_bytes(stmt, i));
                break;
            }
            }
        }
        if (!row(b.take()))
            return;
    }
}

// PostgreSQL type numbers (pg_type.oid) read here without Qt Sql.
enum : Oid
{
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    NumericOid = 1700,
};

template <typename T> bool parseWhole(const char* text, int size, T& out)
{
    const auto [end, ec] = std::from_chars(text, text + size, out);
    return ec == std::errc() && end == text + size;
}

int twoDigits(const char* p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// One scrollable QPSQL result with every row; values of other types, and any
// text not in its plain form (dates out of range, "Infinity"), are read through
// QSqlQuery positioned on the row.
void readPostgres(QSqlQuery& q, PGresult* result, int columns, const std::function<bool(QByteArray&&)>& row)
{
    const int rows = PQntuples(result);
    columns = std::min(columns, PQnfields(result));
    const bool numericAsDouble = q.numericalPrecisionPolicy() == QSql::LowPrecisionDouble;
    QVector<Oid> types(columns);
    for (int i = 0; i < columns; ++i)
        types[i] = PQftype(result, i);
    // Types without a fixed number (citext and other extension types): Qt Sql
    // gives most of them as text decoded from UTF-8, which packs to the bytes
    // the server sent. The first value of such a column tells; from then on
    // the column is packed straight from the result.
    enum class Way : char
    {
        Unknown,
        Text,
        QtSql
    };
    QVector<Way> ways(columns, Way::Unknown);
    PackedRow::Builder b(256);
    for (int r = 0; r < rows; ++r) {
        bool positioned = false;
        for (int i = 0; i < columns; ++i) {
            if (PQgetisnull(result, r, i)) {
                b.null();
                continue;
            }
            const char* v = PQgetvalue(result, r, i);
            const int n = PQgetlength(result, r, i);
            bool done = true;
            switch (types[i]) {
            case TextOid:
            case VarcharOid:
            case BpcharOid:
                b.text(v, n);
                break;
            case BoolOid:
                b.boolean(v[0] == 't');
                break;
            case Int2Oid:
            case Int4Oid: {
                int x = 0;
                done = parseWhole(v, n, x);
                if (done)
                    b.integer(x);
                break;
            }
            case Int8Oid: {
                qint64 x = 0;
                done = parseWhole(v, n, x);
                if (done)
                    b.longLong(x);
                break;
            }
            case NumericOid:
            case Float4Oid:
            case Float8Oid: {
                double x = 0;
                done = (types[i] != NumericOid || numericAsDouble) && parseWhole(v, n, x);
                if (done)
                    b.real(x);
                break;
            }
            case DateOid: {
                // ISO date style, which QPSQL sets on every connection.
                done = n == 10 && v[4] == '-' && v[7] == '-';
                if (done) {
                    const QDate d(twoDigits(v) * 100 + twoDigits(v + 2), twoDigits(v + 5), twoDigits(v + 8));
                    done = d.isValid();
                    if (done)
                        b.date(d.toJulianDay());
                }
                break;
            }
            default:
                done = ways[i] == Way::Text;
                if (done)
                    b.text(v, n);
                break;
            }
            if (!done) {
                if (!positioned) {
                    q.seek(r);
                    positioned = true;
                }
                const QVariant value = q.value(i);
                if (ways[i] == Way::Unknown)
                    ways[i] = value.typeId() == QMetaType::QString &&
                                      value.toString().toUtf8() == QByteArrayView(v, n)
                                  ? Way::Text
                                  : Way::QtSql;
                b.value(value);
            }
        }
        if (!row(b.take()))
            return;
    }
}

} // namespace

bool wantsScrollable(const QString& driverName)
{
    return driverName == QLatin1String("QPSQL");
}

void read(QSqlQuery& q, int columns, const std::function<bool(QByteArray&&)>& row)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    const char* type = handle.typeName();
    if (type && std::strcmp(type, "sqlite3_stmt*") == 0 && q.isForwardOnly()) {
        readSqlite(q, *static_cast<sqlite3_stmt* const*>(handle.constData()), columns, row);
    } else if (type && (std::strcmp(type, "pg_result*") == 0 || std::strcmp(type, "PGresult*") == 0) &&
               !q.isForwardOnly() && q.at() == QSql::BeforeFirstRow) {
        PGresult* result = *static_cast<PGresult* const*>(handle.constData());
        if (result && PQresultStatus(result) == PGRES_TUPLES_OK)
            readPostgres(q, result, columns, row);
        else
            readQuery(q, columns, row);
    } else {
        readQuery(q, columns, row);
    }
    q.finish();
}

} // namespace dedizo::DirectRows
