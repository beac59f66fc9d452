// A library database with every table filled, for migration tests: keys
// kept (the largest of each table near the end of a 32-bit counter),
// pictures of every byte value, dates, amounts of four decimals, NULLs and
// Chinese text with quotes and backslashes; and a table-by-table reading
// that compares across database kinds.
#pragma once

#include "core/Connection.h"
#include "schema/ColumnCatalog.h"

#include <QCryptographicHash>
#include <QDate>
#include <QSqlQuery>
#include <QStringList>

namespace dedizo::test {

// The largest key of table number `n` of the catalogue.
inline qint64 bigKey(int n)
{
    return 2147483000 - n;
}

inline QByteArray samplePicture(int row)
{
    QByteArray bytes;
    bytes.reserve(200000);
    for (int i = 0; i < 200000; ++i)
        bytes.append(char((i * 31 + row) % 256));
    bytes[0] = '\0';
    return bytes;
}

// Row `row` (0..2) of a column; row 1 leaves every column that may be NULL empty.
inline QVariant sampleValue(const SqlDialect& d, const TableDef& t, int tableIndex, const ColumnDef& c,
                            int row)
{
    if (c.type == ColumnType::Key)
        return row == 2 ? bigKey(tableIndex) : qint64(row + 1);
    if (row == 1 && !c.notNull)
        return QVariant();
    switch (c.type) {
    case ColumnType::Int:
        return qint64(row * 1000003 + 7);
    case ColumnType::Small:
        return qint64(row * 11 + 3);
    case ColumnType::Bool:
        return qint64(row == 2 ? 1 : 0);
    case ColumnType::DateTime:
        return d.dateValue(row == 0 ? QDate(1999, 12, 31) : QDate(2024, 2, 29));
    case ColumnType::Money:
        return row == 0 ? QStringLiteral("12.3456") : QStringLiteral("99999.0001");
    case ColumnType::Memo:
        return QString(QStringLiteral("内容简介：“三体”之二。\n").repeated(300) + QStringLiteral("O'Neil \\ 100%"));
    case ColumnType::Blob:
        return samplePicture(row);
    case ColumnType::Text:
        return QString(QStringLiteral("汉字'\\%1").arg(row) + t.name + c.name).left(c.size);
    case ColumnType::Key:
        break;
    }
    return {};
}

inline void insertRow(Connection& c, const QString& table, const QVariantMap& row)
{
    QStringList names, marks;
    QVariantList values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        names << c.dialect().quoteName(it.key());
        marks << QStringLiteral("?");
        values << it.value();
    }
    c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              values);
}

// Empties the library database of `c` and gives every table three rows that
// keep the library's rules: one copy per title, the first copy lent.
inline void fillEveryTable(Connection& c)
{
    const SqlDialect& d = c.dialect();
    QStringList all;
    for (const TableDef& t : ColumnCatalog::tables())
        all.prepend(t.name);
    for (const QString& sql : d.emptyTables(all))
        c.execute(sql);
    const QList<TableDef>& tables = ColumnCatalog::tables();
    auto keyOf = [&](const QString& table, int row) {
        for (int i = 0; i < tables.size(); ++i)
            if (tables.at(i).name == table)
                return row == 2 ? bigKey(i) : qint64(row + 1);
        return qint64(0);
    };
    for (int n = 0; n < tables.size(); ++n) {
        const TableDef& t = tables.at(n);
        for (int row = 0; row < 3; ++row) {
            QVariantMap values;
            for (const ColumnDef& col : t.columns) {
                // A reference ("StockTake_tab(TakeID)") names the same row of its table.
                const QString target = col.references.section(QLatin1Char('('), 0, 0);
                values.insert(col.name, target.isEmpty() ? sampleValue(d, t, n, col, row) : keyOf(target, row));
            }
            if (t.name == QLatin1String("Books_tab")) {
                values[QStringLiteral("TotalCount")] = 1;
                values[QStringLiteral("LoanCount")] = row == 0 ? 1 : 0;
            } else if (t.name == QLatin1String("Copies_tab")) {
                values[QStringLiteral("BookID")] = keyOf(QStringLiteral("Books_tab"), row);
                values[QStringLiteral("BookState")] =
                    row == 0 ? QStringLiteral("借出") : QStringLiteral("在架");
            } else if (t.name == QLatin1String("LoanList_tab")) {
                values[QStringLiteral("CopyID")] = keyOf(QStringLiteral("Copies_tab"), row == 0 ? 0 : 1);
                values[QStringLiteral("BookID")] = keyOf(QStringLiteral("Books_tab"), row == 0 ? 0 : 1);
                values[QStringLiteral("IsReturn")] = row == 0 ? 0 : 1;
            }
            insertRow(c, t.name, values);
        }
        for (const QString& sql : d.identityInsertEnd(t.name, t.keyColumn()))
            c.execute(sql);
    }
}

// The rows of a table in key order, each value as text that means the same
// on every kind (dates as yyyy-MM-dd, amounts with four decimals, pictures
// by size and digest).
inline QStringList tableRows(Connection& c, const TableDef& t)
{
    QStringList names;
    for (const ColumnDef& col : t.columns)
        names << c.dialect().quoteName(col.name);
    QSqlQuery q = c.select(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                               .arg(names.join(QLatin1Char(',')), t.name, t.keyColumn()));
    QStringList rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < t.columns.size(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull()) {
                row << QStringLiteral("NULL");
                continue;
            }
            switch (t.columns.at(i).type) {
            case ColumnType::DateTime:
                row << (v.metaType().id() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
                                                              : v.toString().left(10));
                break;
            case ColumnType::Money:
                row << QString::number(v.toDouble(), 'f', 4);
                break;
            case ColumnType::Blob:
                row << QStringLiteral("%1 bytes %2")
                           .arg(v.toByteArray().size())
                           .arg(QString::fromLatin1(
                               QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Sha1).toHex()));
                break;
            case ColumnType::Key:
            case ColumnType::Int:
            case ColumnType::Small:
            case ColumnType::Bool:
                row << QString::number(v.toLongLong());
                break;
            default:
                row << v.toString();
            }
        }
        rows << row.join(QStringLiteral(" | "));
    }
    return rows;
}

} // namespace dedizo::test
