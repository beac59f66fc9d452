#pragma once

#include "core/SqlDialect.h"

namespace dedizo {

// The file database: an SQLite file. Dates are kept as ISO text
// ("yyyy-MM-dd", or "yyyy-MM-dd HH:mm:ss" when a time of day is set) so text
// comparisons, BETWEEN and SQLite's date functions agree.
class SqliteDialect final : public SqlDialect
{
public:
    DbKind kind() const override { return DbKind::File; }
    QString typeText() const override;
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    QString dateLiteral(const QDate& date) const override;
    QString dateTimeLiteral(const QDateTime& dateTime) const override;
    QVariant dateValue(const QDate& date) const override;
    QVariant dateTimeValue(const QDateTime& dateTime) const override;
    QString currentDateTimeQuery() const override { return {}; }
    QString todayExpression() const override { return QStringLiteral("date('now','localtime')"); }
    QString addDays(const QString& dateExpr, const QString& daysExpr) const override;
    QString dayDifference(const QString& fromExpr, const QString& toExpr) const override;
    QString overdueDaysExpression() const override;
    QString nullToEmpty(const QString& column) const override;
    QString selectTop(int n, const QString& selectRest) const override;
    QString randomOrder() const override { return QStringLiteral("RANDOM()"); }
    QString withoutIndex(const QString& column) const override { return QLatin1Char('+') + column; }
    QString emptyTable(const QString& table) const override { return QStringLiteral("DELETE FROM ") + table; }
    bool searchTableNarrows(const QString& text) const override;
    QString indexedContains(const QString& key, const QString& column, const QString& text,
                            const QString& searchTable) const override;
    bool transactionLocksWriters() const override { return true; }
    // A load runs with the references unchecked (checked once after it), a
    // rollback journal instead of the write-ahead log (whose every page would
    // be written twice) and a large page cache; a throwaway file also skips
    // the syncs.
    QList<QPair<QString, QString>> bulkLoadSettings(bool throwaway) const override;
    QString settingQuery(const QString& name) const override { return QStringLiteral("PRAGMA ") + name; }
    QString settingStatement(const QString& name, const QString& value) const override
    {
        return QStringLiteral("PRAGMA %1=%2").arg(name, value);
    }
    QString brokenReferencesQuery() const override { return QStringLiteral("PRAGMA foreign_key_check"); }
    QString serialKeyColumn(const QString& name) const override
    {
        return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    QString copiesJoinSelect() const override;
    QString callNumberMaxQuery(const QString& classCode) const override;
};

// The database server: PostgreSQL. Date columns are of type date, booleans
// smallint 0/1 so the comparisons "IsReturn = 0" keep working unchanged, text
// columns citext so every comparison ignores letter case and still uses the
// indexes.
class PostgresDialect final : public SqlDialect
{
public:
    bool nullsSortLow() const override { return false; }
    DbKind kind() const override { return DbKind::PostgreSql; }
    QString typeText() const override { return QStringLiteral("PostgreSQL"); }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString dateLiteral(const QDate& date) const override;
    QString dateTimeLiteral(const QDateTime& dateTime) const override;
    QString quoteName(const QString& name) const override { return name; }
    QString likeOperator() const override { return QStringLiteral("ILIKE"); }
    QString likeEscape() const override { return QStringLiteral(" ESCAPE ''"); }
    QString searchedText(const QString& column) const override { return column + QStringLiteral("::text"); }
    QString currentDateTimeQuery() const override { return QStringLiteral("SELECT LOCALTIMESTAMP(0)"); }
    bool currentDateTimeFixedInTransaction() const override { return true; }
    bool batchesStatements() const override { return true; }
    QString todayExpression() const override { return QStringLiteral("CURRENT_DATE"); }
    QString addDays(const QString& dateExpr, const QString& daysExpr) const override;
    QString dayDifference(const QString& fromExpr, const QString& toExpr) const override;
    QString overdueDaysExpression() const override;
    QString nullToEmpty(const QString& column) const override;
    QString selectTop(int n, const QString& selectRest) const override;
    QString randomOrder() const override { return QStringLiteral("RANDOM()"); }
    QString emptyTable(const QString& table) const override;
    QStringList emptyTables(const QStringList& tables) const override;
    QStringList identityInsertEnd(const QString& table, const QString& keyColumn) const override;
    // Searched columns have trigram indexes on their text.
    QString indexedContains(const QString& key, const QString& column, const QString& text,
                            const QString& searchTable) const override;
    // The subquery's keys as an array computed once: the planner cannot turn
    // it into a semi-join that walks the whole key index in order.
    QString keyAmong(const QString& key, const QString& subquery) const override
    {
        return key + QStringLiteral(" = ANY(ARRAY(") + subquery + QStringLiteral("))");
    }
    QString serialKeyColumn(const QString& name) const override
    {
        return name + QStringLiteral(" SERIAL PRIMARY KEY");
    }
    QString copiesJoinSelect() const override;
    QString callNumberMaxQuery(const QString& classCode) const override;
    QString readOnlyTransaction() const override { return QStringLiteral("SET TRANSACTION READ ONLY"); }
    QString declareCursor(const QString& name, const QString& select) const override
    {
        return QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR\n").arg(name) + select;
    }
    QString fetchFromCursor(const QString& name, int rows) const override
    {
        return QStringLiteral("FETCH FORWARD %1 FROM %2").arg(rows).arg(name);
    }
    QString closeCursor(const QString& name) const override { return QStringLiteral("CLOSE ") + name; }
    QString cursorReadsWholeResult() const override
    {
        return QStringLiteral("SET LOCAL cursor_tuple_fraction = 1");
    }
};

// Microsoft SQL Server (T-SQL), reached through ODBC.
class SqlServerDialect final : public SqlDialect
{
public:
    DbKind kind() const override { return DbKind::SqlServer; }
    QString typeText() const override { return QStringLiteral("Microsoft SQL Server"); }
    QString driverName() const override { return QStringLiteral("QODBC"); }
    QString dateLiteral(const QDate& date) const override;
    QString dateTimeLiteral(const QDateTime& dateTime) const override;
    QString concatOperator() const override { return QStringLiteral("+"); }
    QString currentDateTimeQuery() const override { return QStringLiteral("SELECT GETDATE()"); }
    QString todayExpression() const override { return QStringLiteral("CAST(GETDATE() AS DATE)"); }
    QString addDays(const QString& dateExpr, const QString& daysExpr) const override;
    QString dayDifference(const QString& fromExpr, const QString& toExpr) const override;
    QString overdueDaysExpression() const override;
    QString nullToEmpty(const QString& column) const override;
    QString selectTop(int n, const QString& selectRest) const override;
    QString randomOrder() const override { return QStringLiteral("NEWID()"); }
    // A derived table is ordered only together with OFFSET.
    QString derivedTableOrder(const QString& columns) const override
    {
        return QStringLiteral(" ORDER BY ") + columns + QStringLiteral(" OFFSET 0 ROWS");
    }
    QString emptyTable(const QString& table) const override
    {
        return QStringLiteral("TRUNCATE TABLE ") + table;
    }
    QStringList emptyTables(const QStringList& tables) const override;
    QStringList identityInsertBegin(const QString& table) const override;
    QStringList identityInsertEnd(const QString& table, const QString& keyColumn) const override;
    QString copiesJoinSelect() const override;
    QString callNumberMaxQuery(const QString& classCode) const override;
    QString pagedSelect(const QString& sql, bool hasOrderBy, int offset, int limit) const override;
    QString savepoint(const QString& name) const override
    {
        return QStringLiteral("SAVE TRANSACTION ") + name;
    }
    QString releaseSavepoint(const QString&) const override { return {}; }
    QString rollbackToSavepoint(const QString& name) const override
    {
        return QStringLiteral("ROLLBACK TRANSACTION ") + name;
    }
    QString insertReturning(const QString& table, const QStringList& columns,
                            const QStringList& returning) const override;
    // The unique indexes of this kind ignore a duplicate row themselves
    // (IGNORE_DUP_KEY), so the plain INSERT writes nothing for one.
    QString insertUnlessPresent(const QString& table, const QStringList& columns,
                                const QStringList& uniqueColumns) const override;
};

// The comparison key of a standard number (standardNumberKey() of
// core/StandardNumberKey.h) computed by the database from `column`. The
// schema indexes this very expression on Books_tab.ISBNISSN, so a test
// written with it seeks the index instead of reading the table.
QString standardNumberKeySql(DbKind kind, const QString& column);

} // namespace dedizo
