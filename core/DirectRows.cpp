#include "core/DirectRows.h"

#include "core/DatabaseError.h"
#include "core/PackedRow.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <limits>
#include <optional>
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

// Packs rows of QPSQL results: one scrollable result with every row, or the
// one-row results of a forward-only select the driver streams. Values of
// other types, and any text not in its plain form (dates out of range,
// "Infinity"), are read through the query standing on the row.
class PostgresPacker
{
public:
    PostgresPacker(const QSqlQuery& q, PGresult* result, int columns)
        : m_columns(std::min(columns, PQnfields(result))),
          m_numericAsDouble(q.numericalPrecisionPolicy() == QSql::LowPrecisionDouble), m_types(m_columns),
          m_ways(m_columns, Way::Unknown)
    {
        for (int i = 0; i < m_columns; ++i)
            m_types[i] = PQftype(result, i);
    }

    // Row `r` of `result`; `position` puts the query on that row (for a value
    // read through Qt Sql).
    template <typename Position> QByteArray pack(PGresult* result, int r, Position&& position)
    {
        bool positioned = false;
        for (int i = 0; i < m_columns; ++i) {
            if (PQgetisnull(result, r, i)) {
                m_builder.null();
                continue;
            }
            const char* v = PQgetvalue(result, r, i);
            const int n = PQgetlength(result, r, i);
            if (!packDirect(i, v, n)) {
                if (!positioned) {
                    position();
                    positioned = true;
                }
                const QVariant value = m_query(i);
                if (m_ways[i] == Way::Unknown)
                    m_ways[i] = value.typeId() == QMetaType::QString &&
                                        value.toString().toUtf8() == QByteArrayView(v, n)
                                    ? Way::Text
                                    : Way::QtSql;
                m_builder.value(value);
            }
        }
        return m_builder.take();
    }

    void setQuery(std::function<QVariant(int)> value) { m_query = std::move(value); }

private:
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

    bool packDirect(int i, const char* v, int n)
    {
        PackedRow::Builder& b = m_builder;
        switch (m_types[i]) {
        case TextOid:
        case VarcharOid:
        case BpcharOid:
            b.text(v, n);
            return true;
        case BoolOid:
            b.boolean(v[0] == 't');
            return true;
        case Int2Oid:
        case Int4Oid: {
            int x = 0;
            if (!parseWhole(v, n, x))
                return false;
            b.integer(x);
            return true;
        }
        case Int8Oid: {
            qint64 x = 0;
            if (!parseWhole(v, n, x))
                return false;
            b.longLong(x);
            return true;
        }
        case NumericOid:
        case Float4Oid:
        case Float8Oid: {
            double x = 0;
            if ((m_types[i] == NumericOid && !m_numericAsDouble) || !parseWhole(v, n, x))
                return false;
            b.real(x);
            return true;
        }
        case DateOid: {
            // ISO date style, which QPSQL sets on every connection.
            if (n != 10 || v[4] != '-' || v[7] != '-')
                return false;
            const QDate d(twoDigits(v) * 100 + twoDigits(v + 2), twoDigits(v + 5), twoDigits(v + 8));
            if (!d.isValid())
                return false;
            b.date(d.toJulianDay());
            return true;
        }
        default:
            if (m_ways[i] != Way::Text)
                return false;
            b.text(v, n);
            return true;
        }
    }

    int m_columns;
    bool m_numericAsDouble;
    QVector<Oid> m_types;
    QVector<Way> m_ways;
    PackedRow::Builder m_builder{256};
    std::function<QVariant(int)> m_query;
};

// One scrollable QPSQL result with every row.
void readPostgres(QSqlQuery& q, PGresult* result, int columns, const std::function<bool(QByteArray&&)>& row)
{
    PostgresPacker packer(q, result, columns);
    packer.setQuery([&q](int i) { return q.value(i); });
    const int rows = PQntuples(result);
    for (int r = 0; r < rows; ++r)
        if (!row(packer.pack(result, r, [&q, r] { q.seek(r); })))
            return;
}

// The PostgreSQL result a QPSQL query stands on, if it holds rows.
PGresult* postgresResult(const QSqlQuery& q)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    const char* type = handle.typeName();
    if (!type || (std::strcmp(type, "pg_result*") != 0 && std::strcmp(type, "PGresult*") != 0))
        return nullptr;
    PGresult* result = *static_cast<PGresult* const*>(handle.constData());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE ? result : nullptr;
}

} // namespace

bool wantsScrollable(const QString& driverName)
{
    return driverName == QLatin1String("QPSQL");
}

int readOn(QSqlQuery& q, int columns, int limit, const std::function<bool(QByteArray&&)>& row)
{
    int given = 0;
    std::optional<PostgresPacker> packer;
    while (given < limit && q.next()) {
        ++given;
        PGresult* result = postgresResult(q);
        if (result && PQntuples(result) == 1) {
            // A streamed row: the driver holds it as a result of its own.
            if (!packer) {
                packer.emplace(q, result, columns);
                packer->setQuery([&q](int i) { return q.value(i); });
            }
            if (!row(packer->pack(result, 0, [] {})))
                return -1;
        } else if (!row(packFromQuery(q, columns))) {
            return -1;
        }
    }
    if (given < limit && q.lastError().isValid())
        throw DatabaseError(q.lastError().text(), q.lastQuery());
    return given;
}

void read(QSqlQuery& q, int columns, const std::function<bool(QByteArray&&)>& row)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    const char* type = handle.typeName();
    const bool postgres =
        type && (std::strcmp(type, "pg_result*") == 0 || std::strcmp(type, "PGresult*") == 0);
    if (type && std::strcmp(type, "sqlite3_stmt*") == 0 && q.isForwardOnly()) {
        readSqlite(q, *static_cast<sqlite3_stmt* const*>(handle.constData()), columns, row);
    } else if (postgres && !q.isForwardOnly() && q.at() == QSql::BeforeFirstRow) {
        PGresult* result = *static_cast<PGresult* const*>(handle.constData());
        if (result && PQresultStatus(result) == PGRES_TUPLES_OK)
            readPostgres(q, result, columns, row);
        else
            readQuery(q, columns, row);
    } else if (postgres) {
        readOn(q, columns, std::numeric_limits<int>::max(), row);
    } else {
        readQuery(q, columns, row);
    }
    q.finish();
}

} // namespace dedizo::DirectRows
