#include "core/DirectCells.h"

#include "core/DatabaseError.h"
#include "core/PackedRow.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dedizo::DirectCells {

namespace {

using Row = std::function<bool(const QVariantList&)>;

// The value as a packed row gives it back (the form the slow way converts).
QVariant normalized(const QVariant& v)
{
    PackedRow::Builder b;
    b.value(v);
    return PackedRow::value(b.take(), 0);
}

bool fitsInt(qint64 v)
{
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

QString boolText(bool v, bool sex)
{
    if (sex)
        return v ? QStringLiteral("男") : QStringLiteral("女");
    return v ? QStringLiteral("是") : QStringLiteral("否");
}

QString moneyText(double v)
{
    return QString::number(v, 'f', 2);
}

// The texts of recurring values of one column (publishers, rooms, states,
// dates, small counts): the same bytes give the text made the first time,
// shared, without decoding again. A column whose values hardly recur (keys,
// barcodes, titles) soon stops being looked up.
class RecurringTexts
{
public:
    const QString* find(std::string_view raw)
    {
        if (m_off || raw.size() > kLongest)
            return nullptr;
        ++m_looked;
        const auto it = m_texts.find(raw);
        if (it != m_texts.end()) {
            ++m_found;
            return &it->second;
        }
        if (m_looked >= 4096 && m_found * 4 < m_looked) {
            m_off = true;
            m_texts.clear();
        }
        return nullptr;
    }
    void add(std::string_view raw, const QString& text)
    {
        if (!m_off && raw.size() <= kLongest && m_texts.size() < kMostTexts)
            m_texts.emplace(std::string(raw), text);
    }

private:
    static constexpr std::size_t kLongest = 64;
    static constexpr std::size_t kMostTexts = 1024;
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    int m_looked = 0;
    int m_found = 0;
    bool m_off = false;
};

// The stored form "yyyy-MM-dd" (SQLite: anything may follow) of a date with a
// four-digit year; false for any other text.
bool dateText(const char* v, qsizetype n, bool exact, QString& out)
{
    if (n < 10 || (exact && n != 10) || v[4] != '-' || v[7] != '-')
        return false;
    int parts[3] = {0, 0, 0};
    const int at[3] = {0, 5, 8};
    const int digits[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = at[k]; i < at[k] + digits[k]; ++i) {
            if (v[i] < '0' || v[i] > '9')
                return false;
            parts[k] = parts[k] * 10 + (v[i] - '0');
        }
    if (parts[0] < 1000 || !QDate::isValid(parts[0], parts[1], parts[2]))
        return false;
    out = slashDate(parts[0], parts[1], parts[2]);
    return true;
}

template <typename T> bool parseWhole(const char* text, qsizetype size, T& out)
{
    const auto [end, ec] = std::from_chars(text, text + size, out);
    return ec == std::errc() && end == text + size;
}

// An integer's text in a column of the given type; false where it has none here.
bool integerText(const Column& col, qint64 v, QString& out)
{
    switch (col.type) {
    case ColumnType::Key:
    case ColumnType::Int:
    case ColumnType::Small:
        if (!fitsInt(v))
            return false;
        out = QString::number(int(v));
        return true;
    case ColumnType::Bool:
        if (!fitsInt(v))
            return false;
        out = boolText(v != 0, col.sex);
        return true;
    case ColumnType::Money:
        out = moneyText(double(v));
        return true;
    case ColumnType::Text:
    case ColumnType::Memo:
        out = QString::number(v);
        return true;
    default:
        return false;
    }
}

// A text value's text in a column of the given type; false where it has none here.
bool textText(const Column& col, const char* v, qsizetype n, bool exactDate, QString& out)
{
    switch (col.type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        out = QString::fromUtf8(v, n);
        return true;
    case ColumnType::DateTime:
        return dateText(v, n, exactDate, out);
    default:
        return false;
    }
}

// The recurring texts of one column of a SQLite result, by storage class
// (a column may hold values of several).
struct SqliteRecurring
{
    RecurringTexts numbers; // by the value's eight bytes
    RecurringTexts reals;
    RecurringTexts texts; // by the UTF-8 bytes
};

template <typename T> std::string_view bytesOf(const T& v)
{
    return std::string_view(reinterpret_cast<const char*>(&v), sizeof v);
}

QString sqliteCell(sqlite3_stmt* stmt, int count, const Column& col, int cell, const SlowText& slow,
                   SqliteRecurring& recurring)
{
    const int s = col.source;
    if (s >= count)
        return QString();
    QString out;
    switch (sqlite3_column_type(stmt, s)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, s);
        if (const QString* known = recurring.numbers.find(bytesOf(v)))
            return *known;
        if (integerText(col, v, out)) {
            recurring.numbers.add(bytesOf(v), out);
            return out;
        }
        return slow(cell, QVariant(qlonglong(v)));
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, s);
        if (col.type != ColumnType::Money)
            return slow(cell, QVariant(v));
        if (const QString* known = recurring.reals.find(bytesOf(v)))
            return *known;
        out = moneyText(v);
        recurring.reals.add(bytesOf(v), out);
        return out;
    }
    case SQLITE_BLOB: {
        const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, s));
        return slow(cell, normalized(QByteArray(data, sqlite3_column_bytes(stmt, s))));
    }
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, s));
        const int n = sqlite3_column_bytes(stmt, s);
        const std::string_view raw(text, std::size_t(n));
        if (const QString* known = recurring.texts.find(raw))
            return *known;
        if (textText(col, text, n, false, out)) {
            recurring.texts.add(raw, out);
            return out;
        }
        return slow(cell, normalized(QString::fromUtf8(text, n)));
    }
    }
}

// The statement QSQLITE stepped once on exec, holding the first row.
int readSqlite(QSqlQuery& q, sqlite3_stmt* stmt, const QVector<Column>& columns, const SlowText& slow,
               const Row& row)
{
    QVariantList cells(columns.size());
    // The first row is cached by the driver already: read as Qt Sql gives it.
    if (!q.next())
        return 0;
    for (int i = 0; i < columns.size(); ++i)
        cells[i] = slow(i, normalized(q.value(columns[i].source)));
    if (!row(cells))
        return -1;
    int given = 1;
    const int count = sqlite3_column_count(stmt);
    std::vector<SqliteRecurring> recurring(std::size_t(columns.size()));
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return given;
        if (rc != SQLITE_ROW)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))), q.lastQuery());
        for (int i = 0; i < columns.size(); ++i)
            cells[i] = sqliteCell(stmt, count, columns[i], i, slow, recurring[std::size_t(i)]);
        ++given;
        if (!row(cells))
            return -1;
    }
}

// PostgreSQL type numbers (pg_type.oid) read here without Qt Sql.
enum : Oid
{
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

// The texts of rows of QPSQL results: one scrollable result with every row,
// or the one-row results of a forward-only select the driver streams.
class PostgresTexts
{
public:
    PostgresTexts(PGresult* result, const QVector<Column>& columns, const SlowText& slow)
        : m_columns(columns), m_slow(slow), m_fields(PQnfields(result)), m_types(columns.size(), 0),
          m_ways(columns.size(), Way::Unknown), m_recurring(std::size_t(columns.size()))
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].source < m_fields) {
                m_types[i] = PQftype(result, columns[i].source);
                if (m_types[i] == TextOid || m_types[i] == VarcharOid || m_types[i] == BpcharOid)
                    m_ways[i] = Way::Text;
            }
    }

    // The texts of row `r` of `result` into `cells`; `position` puts `q` on
    // that row (for a value read through Qt Sql).
    template <typename Position>
    void texts(QSqlQuery& q, PGresult* result, int r, Position&& position, QVariantList& cells)
    {
        bool positioned = false;
        const auto viaQtSql = [&](int source) {
            if (!positioned) {
                position();
                positioned = true;
            }
            return q.value(source);
        };
        for (int i = 0; i < m_columns.size(); ++i) {
            const Column& col = m_columns[i];
            if (col.source >= m_fields || PQgetisnull(result, r, col.source)) {
                cells[i] = QString();
                continue;
            }
            const char* v = PQgetvalue(result, r, col.source);
            const int size = PQgetlength(result, r, col.source);
            const std::string_view raw(v, std::size_t(size));
            RecurringTexts& recurring = m_recurring[std::size_t(i)];
            if (const QString* known = recurring.find(raw)) {
                cells[i] = *known;
                continue;
            }
            QString out;
            bool done = false;
            switch (m_types[i]) {
            case Int2Oid:
            case Int4Oid:
            case Int8Oid: {
                qint64 x = 0;
                done = parseWhole(v, size, x) && integerText(col, x, out);
                break;
            }
            case NumericOid:
            case Float4Oid:
            case Float8Oid: {
                double x = 0;
                done = col.type == ColumnType::Money && parseWhole(v, size, x) && std::isfinite(x);
                if (done)
                    out = moneyText(x);
                break;
            }
            case DateOid:
                done = col.type == ColumnType::DateTime && dateText(v, size, true, out);
                break;
            default:
                // Types without a fixed number (citext and other extension
                // types): the first value Qt Sql gives as text decoded from
                // UTF-8 marks the column as text.
                if (m_ways[i] == Way::Unknown) {
                    const QVariant value = viaQtSql(col.source);
                    m_ways[i] = value.typeId() == QMetaType::QString &&
                                        value.toString().toUtf8() == QByteArrayView(v, size)
                                    ? Way::Text
                                    : Way::QtSql;
                }
                done = m_ways[i] == Way::Text && textText(col, v, size, true, out);
                break;
            }
            if (done) {
                recurring.add(raw, out);
                cells[i] = std::move(out);
            } else {
                cells[i] = m_slow(i, normalized(viaQtSql(col.source)));
            }
        }
    }

private:
    enum class Way : char
    {
        Unknown,
        Text,
        QtSql
    };
    const QVector<Column>& m_columns;
    const SlowText& m_slow;
    int m_fields;
    QVector<Oid> m_types;
    QVector<Way> m_ways;
    std::vector<RecurringTexts> m_recurring;
};

// One scrollable QPSQL result with every row.
int readPostgres(QSqlQuery& q, PGresult* result, const QVector<Column>& columns, const SlowText& slow,
                 const Row& row)
{
    PostgresTexts texts(result, columns, slow);
    QVariantList cells(columns.size());
    const int rows = PQntuples(result);
    for (int r = 0; r < rows; ++r) {
        texts.texts(
            q, result, r, [&q, r] { q.seek(r); }, cells);
        if (!row(cells))
            return -1;
    }
    return rows;
}

// The PostgreSQL result a forward-only QPSQL query stands on after next():
// one row of a streamed select.
PGresult* streamedRow(const QSqlQuery& q)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    const char* type = handle.typeName();
    if (!type || (std::strcmp(type, "pg_result*") != 0 && std::strcmp(type, "PGresult*") != 0))
        return nullptr;
    PGresult* result = *static_cast<PGresult* const*>(handle.constData());
    return result && PQresultStatus(result) == PGRES_SINGLE_TUPLE && PQntuples(result) == 1 ? result
                                                                                            : nullptr;
}

// A forward-only QPSQL select, streamed a row at a time.
int readStreamed(QSqlQuery& q, const QVector<Column>& columns, const SlowText& slow, const Row& row)
{
    std::optional<PostgresTexts> texts;
    QVariantList cells(columns.size());
    int given = 0;
    while (q.next()) {
        if (PGresult* result = streamedRow(q)) {
            if (!texts)
                texts.emplace(result, columns, slow);
            texts->texts(
                q, result, 0, [] {}, cells);
        } else {
            for (int i = 0; i < columns.size(); ++i)
                cells[i] = slow(i, normalized(q.value(columns[i].source)));
        }
        ++given;
        if (!row(cells))
            return -1;
    }
    if (q.lastError().isValid())
        throw DatabaseError(q.lastError().text(), q.lastQuery());
    return given;
}

} // namespace

QString slashDate(int year, int month, int day)
{
    QChar text[10] = {};
    const auto put = [&text](int at, int v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10)
            text[at + i] = QLatin1Char(char('0' + v % 10));
    };
    put(0, year, 4);
    text[4] = QLatin1Char('/');
    put(5, month, 2);
    text[7] = QLatin1Char('/');
    put(8, day, 2);
    return QString(text, 10);
}

int read(QSqlQuery& q, const QVector<Column>& columns, const SlowText& slow, const Row& row)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    const char* type = handle.typeName();
    int given = 0;
    if (type && std::strcmp(type, "sqlite3_stmt*") == 0 && q.isForwardOnly()) {
        given = readSqlite(q, *static_cast<sqlite3_stmt* const*>(handle.constData()), columns, slow, row);
    } else if (type && (std::strcmp(type, "pg_result*") == 0 || std::strcmp(type, "PGresult*") == 0) &&
               !q.isForwardOnly() && q.at() == QSql::BeforeFirstRow &&
               *static_cast<PGresult* const*>(handle.constData()) &&
               PQresultStatus(*static_cast<PGresult* const*>(handle.constData())) == PGRES_TUPLES_OK) {
        given = readPostgres(q, *static_cast<PGresult* const*>(handle.constData()), columns, slow, row);
    } else if (type && (std::strcmp(type, "pg_result*") == 0 || std::strcmp(type, "PGresult*") == 0) &&
               q.isForwardOnly() && q.at() == QSql::BeforeFirstRow) {
        given = readStreamed(q, columns, slow, row);
    } else {
        QVariantList cells(columns.size());
        while (given >= 0 && q.next()) {
            for (int i = 0; i < columns.size(); ++i)
                cells[i] = slow(i, normalized(q.value(columns[i].source)));
            given = row(cells) ? given + 1 : -1;
        }
    }
    q.finish();
    return given;
}

} // namespace dedizo::DirectCells
