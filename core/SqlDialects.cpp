/*
 * Gives the three concrete dialects their SQL text: SQLite for the file database, PostgreSQL, and
 * SQL Server. Each overrides what the base dialect leaves open or builds differently. Helpers in
 * the anonymous namespace format dates, escape a class code inside a LIKE pattern, and hold the
 * copies join, whose alias delimiter each dialect fills in. SQL Server's emptyTables() reads
 * ColumnCatalog to learn which tables other tables reference. standardNumberKeySql() builds a
 * cleaned number key expression for any kind.
 */
#include "core/SqlDialects.h"

#include "schema/ColumnCatalog.h"

namespace dedizo {

namespace {

// %1 is the alias delimiter: a double quote for SQLite and PostgreSQL, an apostrophe for SQL
// Server. The columns both tables share (BookID, RegDate, Operator) get qualified aliases beside
// the two star lists.
const QString kCopiesJoinAliased = QStringLiteral(
    "SELECT Copies_tab.*, Books_tab.*, Copies_tab.BookID AS %1Copies_tab.BookID%1, Copies_tab.RegDate AS "
    "%1Copies_tab.RegDate%1, Copies_tab.Operator AS %1Copies_tab.Operator%1, Books_tab.RegDate AS "
    "%1Books_tab.RegDate%1, Books_tab.Operator AS %1Books_tab.Operator%1 FROM Copies_tab LEFT JOIN Books_tab "
    "ON Copies_tab.BookID = Books_tab.BookID");

QString isoDateTime(const QDateTime& dt)
{
    // A value at exactly midnight is written as its date alone, yyyy-MM-dd. Any other value is
    // written with hours, minutes and seconds.
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Inside an already quoted LIKE pattern: the code with apostrophes doubled.
QString codeInText(const QString& classCode)
{
    // Example: a code A'B becomes A''B, so the apostrophe cannot end the surrounding quoted
    // pattern early.
    QString c = classCode;
    return c.replace(QLatin1Char('\''), QLatin1String("''"));
}

} // namespace

// ---------------------------------------------------------------- SQLite

QString SqliteDialect::typeText() const
{
    return QStringLiteral("文件数据库");
}

QString SqliteDialect::dateLiteral(const QDate& date) const
{
    return quote(date.toString(QStringLiteral("yyyy-MM-dd")));
}

QString SqliteDialect::dateTimeLiteral(const QDateTime& dateTime) const
{
    return quote(isoDateTime(dateTime));
}

QList<QPair<QString, QString>> SqliteDialect::bulkLoadSettings(bool throwaway) const
{
    // Foreign key checks are switched off for the load. Synchronous off is added only for a
    // throwaway load, whose database is discarded anyway if the load fails.
    QList<QPair<QString, QString>> out{{QStringLiteral("foreign_keys"), QStringLiteral("0")},
                                       {QStringLiteral("journal_mode"), QStringLiteral("DELETE")},
                                       {QStringLiteral("cache_size"), QStringLiteral("-131072")}};
    if (throwaway)
        out << qMakePair(QStringLiteral("synchronous"), QStringLiteral("0"));
    return out;
}

QVariant SqliteDialect::dateValue(const QDate& date) const
{
    // An invalid date binds as NULL instead of as an empty text.
    return date.isValid() ? QVariant(date.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
}

QVariant SqliteDialect::dateTimeValue(const QDateTime& dateTime) const
{
    return dateTime.isValid() ? QVariant(isoDateTime(dateTime)) : QVariant();
}

QString SqliteDialect::addDays(const QString& dateExpr, const QString& daysExpr) const
{
    // Example: addDays("d", "7") gives date(d, (7) || ' days'), a modifier text of "7 days". The
    // parentheses keep a compound day expression whole before ||, and a negative count moves the
    // date back.
    return QStringLiteral("date(%1, (%2) || ' days')").arg(dateExpr, daysExpr);
}

QString SqliteDialect::dayDifference(const QString& fromExpr, const QString& toExpr) const
{
    // Here %1 is from and %2 is to. date() drops any time of day, so the julianday difference is
    // whole; from day 1 to day 4 gives 3.
    return QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)").arg(fromExpr, toExpr);
}

QString SqliteDialect::overdueDaysExpression() const
{
    // The result is negative while a loan is not yet due. Today here is the local date.
    return dayDifference(QStringLiteral("ShouldReturnDate"),
                         QStringLiteral("COALESCE(FactReturnDate, date('now','localtime'))"));
}

QString SqliteDialect::nullToEmpty(const QString& column) const
{
    return QStringLiteral("IFNULL(%1, '')").arg(quoteName(column));
}

QString SqliteDialect::selectTop(int n, const QString& selectRest) const
{
    // Example: selectTop(5, "* FROM t") gives SELECT * FROM t LIMIT 5.
    return QStringLiteral("SELECT %1 LIMIT %2").arg(selectRest).arg(n);
}

QString SqliteDialect::copiesJoinSelect() const
{
    return kCopiesJoinAliased.arg(QLatin1Char('"'));
}

// The digits start at classCode.size() + 2, which in 1-based counting is past the code and its
// slash. For code TP, BookCode TP/17 is read from position 4, giving 17.
QString SqliteDialect::callNumberMaxQuery(const QString& classCode) const
{
    // CAST of text to INTEGER takes the leading digits and gives 0 for none.
    return QStringLiteral(
               "SELECT MAX(CAST(substr(BookCode, %1) AS INTEGER)) FROM Copies_tab WHERE BookCode LIKE '%2/%'")
        .arg(classCode.size() + 2)
        .arg(codeInText(classCode));
}

// A LIKE pattern's text narrows a trigram search only where it holds three
// characters in a row that are no wildcard.
bool SqliteDialect::searchTableNarrows(const QString& text) const
{
    // run counts consecutive non-wildcard characters and restarts at each % or _. "ab%c" peaks at
    // 2 and gives false, "abc" gives true at its third character, and an empty text gives false.
    int run = 0;
    for (const QChar ch : text) {
        run = (ch == QLatin1Char('%') || ch == QLatin1Char('_')) ? 0 : run + 1;
        if (run >= 3)
            return true;
    }
    return false;
}

// The search table only picks the candidates; the LIKE itself still decides.
QString SqliteDialect::indexedContains(const QString& key, const QString& column, const QString& text,
                                       const QString& searchTable) const
{
    const QString plain = like(column, QLatin1Char('%') + text + QLatin1Char('%'));
    if (searchTable.isEmpty())
        return plain;
    // The search table's rowid is matched against key, so its rows must carry the main table's
    // keys. The same LIKE is applied inside the subquery to the search table and outside to the
    // row itself.
    return QStringLiteral("(%1 IN (SELECT rowid FROM %2 WHERE %3) AND %4)")
        .arg(key, searchTable, plain, plain);
}

// ---------------------------------------------------------------- PostgreSQL

QString PostgresDialect::dateLiteral(const QDate& date) const
{
    return quote(date.toString(QStringLiteral("yyyy-MM-dd")));
}

QString PostgresDialect::dateTimeLiteral(const QDateTime& dateTime) const
{
    return quote(isoDateTime(dateTime));
}

QString PostgresDialect::addDays(const QString& dateExpr, const QString& daysExpr) const
{
    // Adding an integer to a DATE gives the DATE that many days later.
    return QStringLiteral("(CAST(%1 AS DATE) + (%2))").arg(dateExpr, daysExpr);
}

QString PostgresDialect::dayDifference(const QString& fromExpr, const QString& toExpr) const
{
    // Subtracting two DATEs gives whole days as an integer, %2 minus %1.
    return QStringLiteral("(CAST(%2 AS DATE) - CAST(%1 AS DATE))").arg(fromExpr, toExpr);
}

QString PostgresDialect::overdueDaysExpression() const
{
    return dayDifference(QStringLiteral("ShouldReturnDate"),
                         QStringLiteral("COALESCE(FactReturnDate, CURRENT_DATE)"));
}

QString PostgresDialect::nullToEmpty(const QString& column) const
{
    return QStringLiteral("COALESCE(%1, '')").arg(quoteName(column));
}

QString PostgresDialect::selectTop(int n, const QString& selectRest) const
{
    return QStringLiteral("SELECT %1 LIMIT %2").arg(selectRest).arg(n);
}

QString PostgresDialect::emptyTable(const QString& table) const
{
    // RESTART IDENTITY also resets the table's sequences, so new keys begin again from their start
    // value.
    return QStringLiteral("TRUNCATE TABLE %1 RESTART IDENTITY").arg(table);
}

// One statement: PostgreSQL refuses to truncate a table that another one
// references unless both are truncated together.
QStringList PostgresDialect::emptyTables(const QStringList& tables) const
{
    // No tables gives no statement, since TRUNCATE needs at least one table.
    if (tables.isEmpty())
        return {};
    return {QStringLiteral("TRUNCATE TABLE %1 RESTART IDENTITY").arg(tables.join(QStringLiteral(", ")))};
}

QStringList PostgresDialect::identityInsertEnd(const QString& table, const QString& keyColumn) const
{
    // Keys given explicitly do not advance the identity; move it past them.
    return {QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                           "COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)")
                .arg(table.toLower(), keyColumn.toLower())};
}

QString PostgresDialect::copiesJoinSelect() const
{
    return kCopiesJoinAliased.arg(QLatin1Char('"'));
}

QString PostgresDialect::callNumberMaxQuery(const QString& classCode) const
{
    // The pattern takes at most 18 leading digits, which always fits a BIGINT. A remainder without
    // a leading digit gives NULL, which MAX skips. likeEscape() is appended after the query's
    // final LIKE pattern.
    return QStringLiteral("SELECT MAX(CAST(substring(substr(BookCode, %1) FROM '^[0-9]{1,18}') AS BIGINT)) "
                          "FROM Copies_tab WHERE BookCode LIKE '%2/%'")
               .arg(classCode.size() + 2)
               .arg(codeInText(classCode)) +
           likeEscape();
}

QString PostgresDialect::indexedContains(const QString&, const QString& column, const QString& text,
                                         const QString&) const
{
    // The key and the search table are not used; the search reads the column as text.
    return like(column + QStringLiteral("::text"), QLatin1Char('%') + text + QLatin1Char('%'));
}

// ---------------------------------------------------------------- SQL Server

QString SqlServerDialect::dateLiteral(const QDate& date) const
{
    // SQL Server literals use slashes (yyyy/MM/dd), where the other kinds use hyphens.
    return quote(date.toString(QStringLiteral("yyyy/MM/dd")));
}

QString SqlServerDialect::dateTimeLiteral(const QDateTime& dateTime) const
{
    return quote(dateTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
}

QString SqlServerDialect::addDays(const QString& dateExpr, const QString& daysExpr) const
{
    // Adding a number to a datetime value adds that many days.
    return QStringLiteral("%1 + %2").arg(dateExpr, daysExpr);
}

QString SqlServerDialect::dayDifference(const QString& fromExpr, const QString& toExpr) const
{
    // DATEDIFF(DAY) counts the day boundaries crossed, so the time of day does not count.
    return QStringLiteral("DATEDIFF(DAY, %1, %2)").arg(fromExpr, toExpr);
}

QString SqlServerDialect::overdueDaysExpression() const
{
    // GETDATE() carries the time of day, which DATEDIFF(DAY) ignores.
    return QStringLiteral("DATEDIFF(DAY, ShouldReturnDate, ISNULL(FactReturnDate, GETDATE()))");
}

QString SqlServerDialect::nullToEmpty(const QString& column) const
{
    return QStringLiteral("ISNULL(%1, '')").arg(quoteName(column));
}

QString SqlServerDialect::selectTop(int n, const QString& selectRest) const
{
    // Example: selectTop(5, "* FROM t") gives SELECT TOP 5 * FROM t.
    return QStringLiteral("SELECT TOP %1 %2").arg(n).arg(selectRest);
}

QStringList SqlServerDialect::identityInsertBegin(const QString& table) const
{
    // Between Begin and End, inserts may write explicit key values. SQL Server allows this setting
    // on only one table per session at a time.
    return {QStringLiteral("SET IDENTITY_INSERT %1 ON").arg(table)};
}

QStringList SqlServerDialect::identityInsertEnd(const QString& table, const QString&) const
{
    return {QStringLiteral("SET IDENTITY_INSERT %1 OFF").arg(table)};
}

// SQL Server never truncates a table that a foreign key references: such a
// table is emptied by DELETE and its identity started again.
QStringList SqlServerDialect::emptyTables(const QStringList& tables) const
{
    QStringList out;
    for (const QString& t : tables) {
        // A table counts as referenced when any catalogue column's reference starts with its name
        // and "(", ignoring case. For example, a reference Books_tab(BookID) marks Books_tab.
        bool referenced = false;
        for (const TableDef& other : ColumnCatalog::tables())
            for (const ColumnDef& c : other.columns)
                referenced = referenced || c.references.startsWith(t + QLatin1Char('('), Qt::CaseInsensitive);
        if (referenced)
            out << QStringLiteral("DELETE FROM ") + t
                << QStringLiteral("DBCC CHECKIDENT ('%1', RESEED, 0)").arg(t);
        else
            out << emptyTable(t);
    }
    return out;
}

QString SqlServerDialect::copiesJoinSelect() const
{
    // Apostrophes around the aliases, where the other kinds use double quotes.
    return kCopiesJoinAliased.arg(QLatin1Char('\''));
}

QString SqlServerDialect::callNumberMaxQuery(const QString& classCode) const
{
    // REPLACE removes the code and slash, PATINDEX finds the first non-digit, and LEFT keeps the
    // digits before it. When PATINDEX is 0 (all digits), up to 98 characters are kept. Example for
    // code TP: TP/12a gives 12a, PATINDEX 3, LEFT 2 characters, 12.
    QString text = QStringLiteral("SELECT MAX(CAST(LEFT(REPLACE(BookCode, '%s/', ''), CASE "
                                  "PATINDEX('%[^0-9]%', REPLACE(BookCode, '%s/', '')) "
                                  "WHEN 0 THEN 99 ELSE PATINDEX('%[^0-9]%', REPLACE(BookCode, '%s/', '')) "
                                  "END - 1)AS INT))FROM Copies_tab "
                                  "WHERE BookCode LIKE '%s/%'");
    // Each of the four "%s" markers is replaced with the escaped code.
    return text.replace(QLatin1String("%s"), codeInText(classCode));
}

QString SqlServerDialect::pagedSelect(const QString& sql, bool hasOrderBy, int offset, int limit) const
{
    // OFFSET ... FETCH needs an ORDER BY; ORDER BY (SELECT NULL) supplies one that sets no order
    // when the select has none. Example: offset 40, limit 20 ends the select with OFFSET 40 ROWS
    // FETCH NEXT 20 ROWS ONLY.
    const QString order = hasOrderBy ? QString() : QStringLiteral("\nORDER BY (SELECT NULL)");
    return sql.trimmed() + order + QStringLiteral("\nOFFSET ") + QString::number(offset) +
           QStringLiteral(" ROWS FETCH NEXT ") + QString::number(limit) + QStringLiteral(" ROWS ONLY");
}

QString SqlServerDialect::insertReturning(const QString& table, const QStringList& columns,
                                          const QStringList& returning) const
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QStringList output;
    // Each returned column is read from INSERTED, and the OUTPUT clause goes before VALUES or
    // DEFAULT VALUES. Example: column A returning ID gives INSERT INTO t (A) OUTPUT INSERTED.ID
    // VALUES (?).
    for (const QString& c : returning)
        output << QStringLiteral("INSERTED.") + c;
    const QString list = output.join(QStringLiteral(", "));
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO %1 OUTPUT %2 DEFAULT VALUES").arg(table, list);
    return QStringLiteral("INSERT INTO %1 (%2) OUTPUT %3 VALUES (%4)")
        .arg(table, columns.join(QStringLiteral(", ")), list, marks.join(QStringLiteral(", ")));
}

QString SqlServerDialect::insertUnlessPresent(const QString& table, const QStringList& columns,
                                              const QStringList&) const
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // uniqueColumns is not used: this is a plain INSERT with one "?" per column.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------- every kind

QString standardNumberKeySql(DbKind kind, const QString& column)
{
    // Kept character for character in step with standardNumberKey(), and with
    // the index the schema builds on it: a database uses an expression index
    // only for the same expression.
    if (kind == DbKind::SqlServer) {
        // s is the column in upper case with hyphens and spaces removed. LEN and + are SQL
        // Server's counterparts of LENGTH and ||.
        const QString s = QStringLiteral("REPLACE(REPLACE(UPPER(%1), '-', ''), ' ', '')").arg(column);
        return QStringLiteral("(CASE WHEN LEN(%1) = 10 THEN '978' + SUBSTRING(%1, 1, 9) + '#' "
                              "WHEN LEN(%1) = 13 AND SUBSTRING(%1, 1, 3) IN ('978', '979') "
                              "THEN SUBSTRING(%1, 1, 12) + '#' ELSE %1 END)")
            .arg(s);
    }
    // PostgreSQL: the citext column as text, so the plain text functions apply.
    const QString text = kind == DbKind::PostgreSql ? QStringLiteral("CAST(%1 AS TEXT)").arg(column) : column;
    // SQLite and PostgreSQL share this form, PostgreSQL applying it to the cast text.
    const QString s = QStringLiteral("REPLACE(REPLACE(UPPER(%1), '-', ''), ' ', '')").arg(text);
    // A 10-character key gains 978 in front and loses its last character. A 13-character key that
    // starts with 978 or 979 loses its last character. Both then end in #, so 123-456-789-x and
    // 9781234567897 both give 978123456789#. Any other length passes through after the cleaning.
    return QStringLiteral("(CASE WHEN LENGTH(%1) = 10 THEN '978' || SUBSTR(%1, 1, 9) || '#' "
                          "WHEN LENGTH(%1) = 13 AND SUBSTR(%1, 1, 3) IN ('978', '979') "
                          "THEN SUBSTR(%1, 1, 12) || '#' ELSE %1 END)")
        .arg(s);
}

} // namespace dedizo
