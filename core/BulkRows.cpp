/*
 * Loads many rows into one table by the fastest path the open driver allows. BulkRows::open picks
 * PostgreSQL's COPY for a libpq handle, one prepared SQLite statement for a sqlite3 handle, and
 * multi-row INSERTs through QSqlQuery otherwise. Callers call add for each row, then finish; each
 * failure is raised through the connection's throwFailure with the statement text.
 * BulkLoadSettings applies a dialect's bulk-load settings for its lifetime and restores the
 * earlier values when destroyed.
 */
#include "core/BulkRows.h"

#include "core/Connection.h"
#include "core/DatabaseError.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace dedizo {

namespace {

// Returns the native handle only when the driver's QVariant names one of the two type names. The
// QVariant holds the handle pointer itself, so its data is read as Handle* const* and
// dereferenced. A closed database or any other driver gives null, which sends open on to the next
// choice.
template <typename Handle> Handle* driverHandle(const Connection& c, const char* type, const char* other)
{
    const QSqlDatabase db = c.database();
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), type) != 0 && qstrcmp(handle.typeName(), other) != 0))
        return nullptr;
    return *static_cast<Handle* const*>(handle.constData());
}

QString columnList(const Connection& c, const QStringList& columns)
{
    QStringList names;
    for (const QString& name : columns)
        names << c.dialect().quoteName(name);
    return names.join(QStringLiteral(", "));
}

// A QDate becomes yyyy-MM-dd; anything else goes through toDateTime as yyyy-MM-dd HH:mm:ss.zzz,
// with no time zone written.
QByteArray dateText(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
}

// PostgreSQL: COPY table (columns) FROM STDIN in the text format, the rows
// sent in pieces of about a megabyte.
class PostgresCopy final : public BulkRows
{
public:
    PostgresCopy(Connection& c, PGconn* pg, const QString& table, const QStringList& columns)
        : m_connection(c), m_pg(pg), m_columns(columns.size())
    {
        m_sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columnList(c, columns));
        c.sendHeld();
        PGresult* r = PQexec(m_pg, m_sql.toUtf8().constData());
        // Any status but PGRES_COPY_IN means the server refused the COPY. fail frees r itself and
        // throws, so the PQclear below runs only on success.
        const bool started = PQresultStatus(r) == PGRES_COPY_IN;
        if (!started)
            fail(r);
        PQclear(r);
        // The extra 64 KiB lets a row that crosses the send threshold fit without the buffer
        // growing.
        m_buffer.reserve(kPiece + 65536);
    }
    ~PostgresCopy() override
    {
        if (m_open) {
            // Abandoned: the server refuses the copy, the transaction fails and is rolled back.
            PQputCopyEnd(m_pg, "abandoned");
            while (PGresult* r = PQgetResult(m_pg))
                PQclear(r);
        }
    }

    // Reads exactly m_columns values from the row. Values are tab-separated and the row ends with
    // a newline, e.g. (7, null, "a<tab>b") becomes 7\t\N\ta\\tb plus newline. The buffer is sent
    // once it reaches kPiece bytes.
    void add(const QVariantList& row) override
    {
        for (qsizetype i = 0; i < m_columns; ++i) {
            if (i > 0)
                m_buffer.append('\t');
            append(row.at(i));
        }
        m_buffer.append('\n');
        if (m_buffer.size() >= kPiece)
            send();
    }

    void finish() override
    {
        send();
        // Cleared before ending the copy, so the destructor does not end it a second time if a
        // throw follows.
        m_open = false;
        if (PQputCopyEnd(m_pg, nullptr) != 1)
            failConnection();
        PGresult* failed = nullptr;
        // All results are drained so the connection is free again. The first non-OK result is kept
        // for the error and every other one is cleared.
        while (PGresult* r = PQgetResult(m_pg)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && !failed)
                failed = r;
            else
                PQclear(r);
        }
        if (failed)
            fail(failed);
    }

private:
    static constexpr qsizetype kPiece = 1 << 20;

    void send()
    {
        if (m_buffer.isEmpty())
            return;
        if (PQputCopyData(m_pg, m_buffer.constData(), int(m_buffer.size())) != 1)
            failConnection();
        m_buffer.clear();
    }

    void appendText(const QByteArray& utf8)
    {
        const char* p = utf8.constData();
        const char* end = p + utf8.size();
        while (p < end) {
            const char* special = std::find_if(
                p, end, [](char ch) { return ch == '\\' || ch == '\t' || ch == '\n' || ch == '\r'; });
            m_buffer.append(p, special - p);
            if (special == end)
                break;
            m_buffer.append('\\');
            m_buffer.append(*special == '\t' ? 't' : *special == '\n' ? 'n' : *special == '\r' ? 'r' : '\\');
            p = special + 1;
        }
    }

    void append(const QVariant& v)
    {
        if (v.isNull()) {
            // \N is the text format's NULL marker.
            m_buffer.append("\\N", 2);
            return;
        }
        switch (v.metaType().id()) {
        case QMetaType::QByteArray: {
            // bytea's hex form; its backslash doubled as the text format wants.
            static const char digits[] = "0123456789abcdef";
            const QByteArray bytes = v.toByteArray();
            m_buffer.append("\\\\x", 3);
            const qsizetype at = m_buffer.size();
            m_buffer.resize(at + bytes.size() * 2);
            char* out = m_buffer.data() + at;
            for (const char ch : bytes) {
                *out++ = digits[(uchar(ch) >> 4) & 0xf];
                *out++ = digits[uchar(ch) & 0xf];
            }
            return;
        }
        case QMetaType::Bool:
            m_buffer.append(v.toBool() ? '1' : '0');
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            m_buffer.append(QByteArray::number(v.toLongLong()));
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            // Seventeen significant digits let a double come back from the server unchanged.
            m_buffer.append(QByteArray::number(v.toDouble(), 'g', 17));
            return;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            m_buffer.append(dateText(v));
            return;
        default:
            appendText(v.toString().toUtf8());
        }
    }

    [[noreturn]] void fail(PGresult* r)
    {
        const QString text = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const QSqlError error(QStringLiteral("COPY"), text, QSqlError::StatementError,
                              QString::fromLatin1(state ? state : ""));
        PQclear(r);
        m_connection.throwFailure(error, m_sql);
    }

    [[noreturn]] void failConnection()
    {
        // A broken connection cannot take PQputCopyEnd, so the destructor is kept from trying.
        m_open = false;
        const QSqlError error(QStringLiteral("COPY"), QString::fromUtf8(PQerrorMessage(m_pg)).trimmed(),
                              QSqlError::ConnectionError, QStringLiteral("08006"));
        m_connection.throwFailure(error, m_sql);
    }

    Connection& m_connection;
    PGconn* m_pg;
    qsizetype m_columns;
    QString m_sql;
    QByteArray m_buffer;
    bool m_open = true;
};

// The file database: one INSERT prepared in SQLite and stepped for every
// row, values bound straight to it.
class SqliteInserts final : public BulkRows
{
public:
    SqliteInserts(Connection& c, sqlite3* db, const QString& table, const QStringList& columns)
        : m_connection(c), m_db(db), m_columns(columns.size())
    {
        // For columns a and b this gives INSERT INTO table (a, b) VALUES (?,?), with the names
        // quoted by the dialect.
        m_sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, columnList(c, columns),
                         QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
        c.sendHeld();
        const QByteArray sql = m_sql.toUtf8();
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused for many rows.
        if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &m_statement, nullptr) != SQLITE_OK)
            fail(QStringLiteral("Unable to prepare statement"));
    }
    ~SqliteInserts() override { sqlite3_finalize(m_statement); }

    void add(const QVariantList& row) override
    {
        for (int i = 0; i < int(m_columns); ++i)
            bind(i + 1, row.at(i));
        const int rc = sqlite3_step(m_statement);
        // Reset and clear happen before rc is checked, so the statement is ready for the next row
        // even after a failed step.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        if (rc != SQLITE_DONE)
            fail(QStringLiteral("Unable to fetch row"));
    }

    // Each row is already written by add, so nothing is pending.
    void finish() override {}

private:
    void bind(int at, const QVariant& v)
    {
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_statement, at);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob64(m_statement, at, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                rc = sqlite3_bind_int64(m_statement, at, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_statement, at, v.toDouble());
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime: {
                const QByteArray text = dateText(v);
                rc = sqlite3_bind_text64(m_statement, at, text.constData(), text.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            }
            default: {
                const QByteArray text = v.toString().toUtf8();
                // A null pointer would bind SQL NULL, so an empty string is passed as "" and
                // stored as empty text.
                rc = sqlite3_bind_text64(m_statement, at, text.isNull() ? "" : text.constData(), text.size(),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(QStringLiteral("Unable to bind parameters"));
    }

    [[noreturn]] void fail(const QString& what)
    {
        const QSqlError error(what, QString::fromUtf8(sqlite3_errmsg(m_db)), QSqlError::StatementError,
                              QString::number(sqlite3_extended_errcode(m_db)));
        // Resetting keeps the statement usable if the caller catches and goes on.
        sqlite3_reset(m_statement);
        m_connection.throwFailure(error, m_sql);
    }

    Connection& m_connection;
    sqlite3* m_db;
    qsizetype m_columns;
    QString m_sql;
    sqlite3_stmt* m_statement = nullptr;
};

// Any other kind: INSERTs of many rows, within every kind's limit of bound
// values; a few pictures at a time.
class ManyRowInserts final : public BulkRows
{
public:
    // Pictures go 16 rows per statement. Otherwise 2000 / column count is clamped to 1..100 rows:
    // 5 columns give 100, 30 columns give 66, and 3000 columns give 1.
    ManyRowInserts(Connection& c, const QString& table, const QStringList& columns, bool pictures)
        : m_connection(c), m_columns(columns.size()),
          m_batch(pictures
                      ? 16
                      : int(std::clamp<qsizetype>(2000 / std::max<qsizetype>(columns.size(), 1), 1, 100)))
    {
        m_head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columnList(c, columns));
        m_tuple = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                  QLatin1Char(')');
    }

    void add(const QVariantList& row) override
    {
        m_pending += row.mid(0, m_columns);
        // A full batch is written at once; finish also serves as the flush.
        if (m_pending.size() >= m_batch * m_columns)
            finish();
    }

    void finish() override
    {
        // With nothing pending this returns, so a finish right after a full-batch flush does
        // nothing.
        const qsizetype rows = m_pending.size() / std::max<qsizetype>(m_columns, 1);
        if (rows == 0)
            return;
        // Two pending rows of two columns give "... VALUES (?,?),(?,?)"; only a short last batch
        // differs in text.
        const QString sql = m_head + QStringList(rows, m_tuple).join(QLatin1Char(','));
        QSqlQuery& q = m_connection.prepared(sql);
        for (qsizetype i = 0; i < m_pending.size(); ++i)
            q.bindValue(int(i), m_pending.at(i));
        if (!q.exec()) {
            const QSqlError error = q.lastError();
            // The query is finished before throwing, so the prepared statement held by the
            // connection stays reusable.
            q.finish();
            m_connection.throwFailure(error, sql);
        }
        q.finish();
        m_pending.clear();
    }

private:
    Connection& m_connection;
    qsizetype m_columns;
    int m_batch;
    QString m_head;
    QString m_tuple;
    QVariantList m_pending;
};

} // namespace

BulkRows::~BulkRows() = default;

// Reads each setting's current value before setting the new one. The old values are prepended, so
// the destructor restores them in reverse order.
BulkLoadSettings::BulkLoadSettings(Connection& connection, bool throwaway) : m_connection(connection)
{
    const SqlDialect& d = connection.dialect();
    for (const auto& [name, value] : d.bulkLoadSettings(throwaway)) {
        const QVariant before = connection.scalar(d.settingQuery(name));
        connection.scalar(d.settingStatement(name, value));
        m_before.prepend(qMakePair(name, before.toString()));
    }
}

// A destructor must not throw, so a failed restore is only logged and the remaining settings are
// still restored.
BulkLoadSettings::~BulkLoadSettings()
{
    const SqlDialect& d = m_connection.dialect();
    for (const auto& [name, value] : std::as_const(m_before)) {
        try {
            m_connection.scalar(d.settingStatement(name, value));
        } catch (const DatabaseError& e) {
            qWarning("%s", qPrintable(e.message()));
        }
    }
}

// Dialects without a broken-references query give an empty list. Otherwise at most limit lines of
// the form "a b → c" are returned from the query's first three columns.
QStringList BulkLoadSettings::brokenReferences(Connection& connection, int limit)
{
    const QString sql = connection.dialect().brokenReferencesQuery();
    QStringList out;
    if (sql.isEmpty())
        return out;
    QSqlQuery q = connection.select(sql);
    while (q.next() && out.size() < limit)
        out << QStringLiteral("%1 %2 → %3")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return out;
}

std::unique_ptr<BulkRows> BulkRows::open(Connection& connection, const QString& table,
                                         const QStringList& columns, bool pictures)
{
    // libpq's handle is looked for under both of its type names.
    if (auto* pg = driverHandle<PGconn>(connection, "PGconn*", "pg_conn*"))
        return std::make_unique<PostgresCopy>(connection, pg, table, columns);
    if (auto* db = driverHandle<sqlite3>(connection, "sqlite3*", "sqlite3*"))
        return std::make_unique<SqliteInserts>(connection, db, table, columns);
    return std::make_unique<ManyRowInserts>(connection, table, columns, pictures);
}

} // namespace dedizo
