#pragma once

#include "core/DbKind.h"

#include <QDate>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace dedizo {

// Every place where the SQL text differs between the database kinds. Callers
// never test the kind themselves; they ask the dialect for the text.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    static std::unique_ptr<SqlDialect> create(DbKind kind);

    virtual DbKind kind() const = 0;
    bool isFileDatabase() const { return kind() == DbKind::File; }
    // The type text of the main window's status bar.
    virtual QString typeText() const = 0;
    // Qt Sql driver name.
    virtual QString driverName() const = 0;

    // --- literals ---
    static QString quote(const QString& text); // 'text' with inner quotes doubled
    virtual QString dateLiteral(const QDate& date) const = 0;
    virtual QString dateTimeLiteral(const QDateTime& dateTime) const = 0;
    // The delimiter a grid filter writes around a date value.
    virtual QString filterDateDelimiter() const { return QStringLiteral("'"); }
    virtual QString trueLiteral() const { return QStringLiteral("1"); }
    QString falseLiteral() const { return QStringLiteral("0"); }
    // A stored date value as the text the database keeps (bound values).
    virtual QVariant dateValue(const QDate& date) const { return date; }
    virtual QVariant dateTimeValue(const QDateTime& dateTime) const { return dateTime; }
    // A value to bind: dates and date-times in the stored form, others unchanged.
    QVariant boundValue(const QVariant& value) const;

    // --- names and operators ---
    // A column name that is also a reserved word ("Memo").
    virtual QString quoteName(const QString& name) const
    {
        return QLatin1Char('[') + name + QLatin1Char(']');
    }
    virtual QString concatOperator() const { return QStringLiteral("||"); }
    // column = text literal, ignoring letter case as SQL Server's usual
    // collation does (the text columns of every kind compare that way).
    virtual QString textEquals(const QString& column, const QString& literal) const
    {
        return column + QStringLiteral(" = ") + literal;
    }
    // LIKE that ignores letter case, as searches by name or input code expect.
    virtual QString likeOperator() const { return QStringLiteral("LIKE"); }
    // Written after a LIKE pattern so that a backslash in it is an ordinary
    // character on every kind (PostgreSQL would otherwise read it as an escape).
    virtual QString likeEscape() const { return {}; }
    // The column as a trigram-indexed search reads it (the schema's search columns): PostgreSQL
    // indexes `column::text`, so a search must name it so to use the index.
    virtual QString searchedText(const QString& column) const { return column; }
    // column [NOT] LIKE 'pattern', the pattern quoted, with the escape clause.
    QString like(const QString& column, const QString& pattern, bool negate = false) const;

    // --- searches ---
    // Whether the search table kept beside a table (a trigram index over its
    // searched columns) narrows a search for `text`; the caller then looks
    // for the search table and names it to indexedContains().
    virtual bool searchTableNarrows(const QString& text) const
    {
        Q_UNUSED(text);
        return false;
    }
    // column LIKE '%text%' for a column the database indexes for searching,
    // on a table whose key is `key`; `searchTable` is the search table to go
    // through, or empty. The rows are exactly those of the plain LIKE.
    virtual QString indexedContains(const QString& key, const QString& column, const QString& text,
                                    const QString& searchTable) const;
    // key IN (subquery), for a subquery that picks few rows by a search
    // index: where a list's first page (ORDER BY key LIMIT n) could otherwise
    // be read by walking the key's index and testing every row against the
    // subquery, the subquery's rows are read first and the key's index looked
    // up for each. The rows are exactly those of the IN.
    virtual QString keyAmong(const QString& key, const QString& subquery) const
    {
        return key + QStringLiteral(" IN(") + subquery + QLatin1Char(')');
    }

    // --- clock ---
    // Statement that returns the database's current date and time, or empty
    // when the workstation clock stands for it (the file database).
    virtual QString currentDateTimeQuery() const = 0;
    // Whether that statement gives one value for the whole of a transaction
    // (PostgreSQL gives the transaction's start time), so that it need be
    // asked only once in a transaction.
    virtual bool currentDateTimeFixedInTransaction() const { return false; }
    // Expression for today's date inside a statement.
    virtual QString todayExpression() const = 0;

    // --- dates ---
    virtual QString addDays(const QString& dateExpr, const QString& daysExpr) const = 0;
    // Whole days from `from` to `to` (positive when `to` is later).
    virtual QString dayDifference(const QString& fromExpr, const QString& toExpr) const = 0;
    // Overdue days of a loan: due date to the return date, or to today while on loan.
    virtual QString overdueDaysExpression() const = 0;

    // --- statements ---
    virtual QString nullToEmpty(const QString& column) const = 0;
    virtual QString selectTop(int n, const QString& selectRest) const = 0; // selectRest starts after SELECT
    virtual QString randomOrder() const = 0;
    virtual QString emptyTable(const QString& table) const = 0;
    // Statements that empty several tables at once; a table that others
    // reference comes after them in `tables`.
    virtual QStringList emptyTables(const QStringList& tables) const;
    // Statements around inserts that give the key column explicit values.
    virtual QStringList identityInsertBegin(const QString& table) const { return {}; }
    virtual QStringList identityInsertEnd(const QString& table, const QString& keyColumn) const { return {}; }
    // UPDATE t1 SET ... from a second table: the parts joined around the SET.
    virtual QString updateSecondTable(const QString& table) const { return {}; }
    virtual QString updateFromPart(const QString& table) const
    {
        return QStringLiteral(" FROM ") + table + QLatin1Char(' ');
    }
    // Copies joined with their titles, with the duplicate columns offered as
    // "Copies_tab.BookID", "Copies_tab.RegDate", ... . Every copy comes once,
    // also one whose title is missing (an outer join).
    virtual QString copiesJoinSelect() const = 0;
    // A select as a read of rows runs it: the same rows, in a form that the
    // database answers from its indexes more often. Where the database
    // guarantees that every copy has its title (`setCopiesHaveTitles`), the
    // copies join becomes inner: the copies of untitled books ("BookName IS
    // NULL") are then found through the titles' index instead of by joining
    // every copy. Counts keep the outer join, which the database leaves out
    // when no title column is asked for.
    QString readingForm(const QString& select) const;
    // Set by the connection from what the database enforces.
    void setCopiesHaveTitles(bool guaranteed) { m_copiesHaveTitles = guaranteed; }
    bool copiesHaveTitles() const { return m_copiesHaveTitles; }
    // Largest number following "<code>/" among the call numbers of copies.
    virtual QString callNumberMaxQuery(const QString& classCode) const = 0;

    // --- loading many rows into a new database (a migration) ---
    // Settings a connection takes while it loads: name and value pairs (the
    // connection reads each before and sets it back after). `throwaway`: the
    // database is deleted unless the load succeeds, so it need not survive a
    // crash meanwhile. Empty where the kind needs none.
    virtual QList<QPair<QString, QString>> bulkLoadSettings(bool throwaway) const
    {
        Q_UNUSED(throwaway);
        return {};
    }
    // The statement reading a setting's value, and the one setting it.
    virtual QString settingQuery(const QString& name) const
    {
        Q_UNUSED(name);
        return {};
    }
    virtual QString settingStatement(const QString& name, const QString& value) const
    {
        Q_UNUSED(name);
        Q_UNUSED(value);
        return {};
    }
    // A select of the rows whose reference names no row (table, row, table
    // referenced), for a load that ran with the checks off; empty where the
    // database checks every row as it comes.
    virtual QString brokenReferencesQuery() const { return {}; }

    // --- transactions ---
    // Whether a transaction holds the database's one writer lock from its
    // start, so that no other connection writes before it ends.
    virtual bool transactionLocksWriters() const { return false; }

    // --- databases and tables made by the program itself ---
    virtual QString createDatabase(const QString& name) const
    {
        return QStringLiteral("CREATE DATABASE ") + quoteName(name);
    }
    // The definition of a key column the database numbers itself.
    virtual QString serialKeyColumn(const QString& name) const
    {
        return name + QStringLiteral(" INT IDENTITY(1,1) PRIMARY KEY");
    }

    // --- savepoints (a scope inside a transaction) ---
    virtual QString savepoint(const QString& name) const { return QStringLiteral("SAVEPOINT ") + name; }
    // Empty where the kind has no release.
    virtual QString releaseSavepoint(const QString& name) const
    {
        return QStringLiteral("RELEASE SAVEPOINT ") + name;
    }
    // Whether one call may carry several statements separated by ";", so a
    // savepoint's release can travel with the next savepoint.
    virtual bool batchesStatements() const { return false; }
    virtual QString rollbackToSavepoint(const QString& name) const
    {
        return QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
    }

    // --- datasets ---
    // Whether NULL sorts before every value in ascending order (SQLite, SQL Server)
    // or after it (PostgreSQL); keyset paging builds its seek conditions on it.
    virtual bool nullsSortLow() const { return true; }
    // A column of a condition that must not lead the planner to an index on
    // it: "+Column" on the file database, whose planner knows no value
    // statistics and takes any range on an index as selective; the column
    // itself where the planner weighs ranges by statistics.
    virtual QString withoutIndex(const QString& column) const { return column; }
    // The ORDER BY of a derived table (" ORDER BY columns"): asking a grouped
    // derived table for its rows in key order keeps the planner on a
    // key-ordered index however much memory a hash would be allowed.
    virtual QString derivedTableOrder(const QString& columns) const
    {
        return QStringLiteral(" ORDER BY ") + columns;
    }
    // A result column name that needs quoting ("Copies_tab.RegDate").
    static QString quoteIdentifier(const QString& name)
    {
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    }
    // Reading a long select front to back through one server-side cursor
    // inside a transaction, a chunk of rows a round trip, so that its join and
    // sort run once. Empty where the kind reads such a select as it stands.
    virtual QString readOnlyTransaction() const { return {}; } // run first in a transaction of its own
    virtual QString declareCursor(const QString& name, const QString& select) const
    {
        Q_UNUSED(name);
        Q_UNUSED(select);
        return {};
    }
    virtual QString fetchFromCursor(const QString& name, int rows) const
    {
        Q_UNUSED(name);
        Q_UNUSED(rows);
        return {};
    }
    virtual QString closeCursor(const QString& name) const
    {
        Q_UNUSED(name);
        return {};
    }
    // Run in a cursor's transaction before the cursor is declared: the
    // cursor is read to its end, so the plan is chosen for the whole result.
    virtual QString cursorReadsWholeResult() const { return {}; }
    // One page of a select: rows offset..offset+limit-1.
    virtual QString pagedSelect(const QString& sql, bool hasOrderBy, int offset, int limit) const;
    // INSERT with "?" placeholders that returns the new key as its only column.
    QString insertReturningKey(const QString& table, const QStringList& columns,
                               const QString& keyColumn) const
    {
        return insertReturning(table, columns, {keyColumn});
    }
    // INSERT with "?" placeholders that returns the stored values of the
    // `returning` columns (defaults included) as its one row.
    virtual QString insertReturning(const QString& table, const QStringList& columns,
                                    const QStringList& returning) const;
    // INSERT with "?" placeholders that writes nothing when a row with the same
    // values of `uniqueColumns` (a unique index) is there: its affected-row
    // count tells the first writer (1) from a later one (0), also when two
    // connections insert at once.
    virtual QString insertUnlessPresent(const QString& table, const QStringList& columns,
                                        const QStringList& uniqueColumns) const;

private:
    bool m_copiesHaveTitles = false;
};

} // namespace dedizo
