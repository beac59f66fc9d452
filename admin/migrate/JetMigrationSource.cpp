/*
 * Reads the older edition's Access tables through mdbtools for the migration. The constructor lets
 * the import's reader vet the file and list its user tables, then opens its own handle, reads the
 * table catalogue and fixes the date, boolean and bind-size settings that typedValue and readRows
 * depend on. Each call to columnNames, rowCount or readRows reads the table definition afresh and
 * frees it when done; readRows binds every column to a buffer and hands each fetched row to the
 * callback as typed values in the order of the wanted columns.
 */
#include "admin/migrate/JetMigrationSource.h"

#include "core/DatabaseError.h"
#include "import/ImportSourceAccess.h"

#include <mdbtools.h>

#include <QDateTime>
#include <QFile>

#include <cstdlib>
#include <memory>
#include <vector>

namespace dedizo {

namespace {

MdbHandle* handle(void* p)
{
    return static_cast<MdbHandle*>(p);
}

// Longest memo or text value read whole (larger ones are refused, never cut).
constexpr size_t kBindSize = 1 << 18;

struct TableDefDeleter
{
    void operator()(MdbTableDef* def) const { mdb_free_tabledef(def); }
};
using TableDefPtr = std::unique_ptr<MdbTableDef, TableDefDeleter>;

TableDefPtr readTable(MdbHandle* mdb, const QString& table)
{
    QByteArray name = table.toUtf8();
    // A table that cannot be found and one whose columns cannot be read end in the same error; the
    // unique_ptr frees a found definition either way.
    TableDefPtr def(mdb_read_table_by_name(mdb, name.data(), MDB_TABLE));
    if (!def || !mdb_read_columns(def.get()))
        throw DatabaseError(QStringLiteral("无法读取数据表“%1”。").arg(table));
    return def;
}

MdbColumn* columnAt(MdbTableDef* def, unsigned i)
{
    // Columns are indexed from 0 here, while mdb_bind_column in readRows counts them from 1.
    return static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
}

// A bound value as the library's column takes it.
QVariant typedValue(MdbHandle* mdb, MdbColumn* col, const char* text, int length)
{
    // OLE values are fetched whole with mdb_ole_read_full, not from the bound buffer; an empty
    // value or a failed read gives a null byte array, so the value stays typed as bytes.
    if (col->col_type == MDB_OLE) {
        if (length <= 0)
            return QVariant(QMetaType(QMetaType::QByteArray));
        size_t size = 0;
        void* bytes = mdb_ole_read_full(mdb, col, &size);
        if (!bytes)
            return QVariant(QMetaType(QMetaType::QByteArray));
        QByteArray out(static_cast<const char*>(bytes), qsizetype(size));
        free(bytes);
        return out;
    }
    // Booleans are never null: the constructor makes mdbtools write them as digits, so only a
    // leading '1' is true and an empty value is 0.
    if (col->col_type == MDB_BOOL)
        return qlonglong(length > 0 && text[0] == '1' ? 1 : 0);
    if (length <= 0)
        return QVariant();
    // qstrnlen stops at the first NUL within the reported length, so the text never runs past what
    // was written.
    const QString value = QString::fromUtf8(text, qsizetype(qstrnlen(text, size_t(length))));
    switch (col->col_type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return value.toLongLong();
    case MDB_FLOAT:
    case MDB_DOUBLE:
        return value.toDouble();
    case MDB_MONEY:
    case MDB_NUMERIC:
        return value; // exact decimal text
    // The format matches the one set in the constructor, e.g. "2003-05-17 09:30:00"; text of any
    // other shape gives an invalid QDateTime.
    case MDB_DATETIME:
        return QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return value;
    }
}

} // namespace

JetMigrationSource::JetMigrationSource(const QString& path) : m_path(path)
{
    // The import's reader checks the file first: a password, a damaged
    // catalogue, and lists the user tables.
    ImportSourceAccess check;
    if (!check.Open(path))
        throw DatabaseError(check.errorText());
    m_tables = check.TableNames();
    check.Close();
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        throw DatabaseError(QStringLiteral("无法打开Access数据库（不是有效的mdb/accdb文件）：%1").arg(path));
    m_mdb = mdb;
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw DatabaseError(QStringLiteral("无法读取Access数据库的数据表目录：%1").arg(path));
    // typedValue parses dates in exactly this format and booleans as digits, and the bind size
    // bounds each column's text buffer.
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb, "%Y-%m-%d");
    mdb_set_boolean_fmt_numbers(mdb);
    mdb_set_bind_size(mdb, kBindSize);
}

JetMigrationSource::~JetMigrationSource()
{
    if (m_mdb)
        mdb_close(handle(m_mdb));
}

QStringList JetMigrationSource::columnNames(const QString& table)
{
    TableDefPtr def = readTable(handle(m_mdb), table);
    QStringList out;
    for (unsigned i = 0; i < def->num_cols; ++i)
        out << QString::fromUtf8(columnAt(def.get(), i)->name);
    return out;
}

qint64 JetMigrationSource::rowCount(const QString& table)
{
    return readTable(handle(m_mdb), table)->num_rows;
}

void JetMigrationSource::readRows(const QString& table, const QStringList& columns, const QString&,
                                  const std::function<void(const QVariantList&)>& row)
{
    MdbHandle* mdb = handle(m_mdb);
    TableDefPtr def = readTable(mdb, table);
    std::vector<int> at; // the table's column of each wanted column
    for (const QString& wanted : columns) {
        int found = -1;
        // The match ignores case; should two columns match, the last one wins.
        for (unsigned i = 0; i < def->num_cols; ++i)
            if (wanted.compare(QString::fromUtf8(columnAt(def.get(), i)->name), Qt::CaseInsensitive) == 0)
                found = int(i);
        if (found < 0)
            throw DatabaseError(QStringLiteral("数据表“%1”没有列“%2”。").arg(table, wanted));
        at.push_back(found);
    }
    const unsigned cols = def->num_cols;
    // Each buffer has one byte beyond the bind size for a terminating NUL; every column is bound,
    // not only the wanted ones.
    std::vector<std::vector<char>> buffers(cols, std::vector<char>(kBindSize + 1));
    std::vector<int> lengths(cols, 0);
    for (unsigned c = 0; c < cols; ++c)
        mdb_bind_column(def.get(), int(c + 1), buffers[c].data(), &lengths[c]);
    mdb_rewind_table(def.get());
    // One list is refilled for each row; every slot is overwritten before the callback, so no
    // value carries over from the row before.
    QVariantList values(columns.size());
    while (mdb_fetch_row(def.get())) {
        for (size_t i = 0; i < at.size(); ++i) {
            MdbColumn* col = columnAt(def.get(), unsigned(at[i]));
            // A memo or text length that reaches the bind size means the value may not have fit,
            // so the read stops with an error rather than passing on a cut value.
            if ((col->col_type == MDB_MEMO || col->col_type == MDB_TEXT) &&
                size_t(lengths[at[i]]) >= kBindSize)
                throw DatabaseError(QStringLiteral("数据表“%1”列“%2”的值太长（超过 %3 字节），无法完整读取。")
                                        .arg(table, columns.at(qsizetype(i)))
                                        .arg(kBindSize));
            values[qsizetype(i)] = typedValue(mdb, col, buffers[at[i]].data(), lengths[at[i]]);
        }
        row(values);
    }
}

} // namespace dedizo
