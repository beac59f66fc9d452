/*
 * Defines the columns the loan desk can search books and readers by, and turns a typed value into
 * a WHERE condition for one of those columns.
 */
#include "circulation/loans/DeskSearch.h"

#include "core/SqlDialect.h"

namespace dedizo {

const QList<SearchColumn>& bookSearchColumns()
{
    // Built once on the first call and returned by reference, so callers may keep the reference.
    // Barcode and ISBN/ISSN match exactly; the name and input code columns match by containment.
    static const QList<SearchColumn> columns{
        {QStringLiteral("书刊条码"), QStringLiteral("BookBarCode"), true},
        {QStringLiteral("书刊名称"), QStringLiteral("BookName"), false},
        {QStringLiteral("输入码"), QStringLiteral("BookInputCode"), false},
        {QStringLiteral("ISBN/ISSN"), QStringLiteral("ISBNISSN"), true},
    };
    return columns;
}

const QList<SearchColumn>& readerSearchColumns()
{
    static const QList<SearchColumn> columns{
        {QStringLiteral("证卡编码"), QStringLiteral("CardID"), true},
        {QStringLiteral("读者姓名"), QStringLiteral("ReaderName"), false},
        {QStringLiteral("输入码"), QStringLiteral("ReaderInputCode"), false},
        {QStringLiteral("读者编码"), QStringLiteral("ReaderCode"), true},
        {QStringLiteral("身份证"), QStringLiteral("IDCard"), false},
    };
    return columns;
}

QString searchCondition(const SearchColumn& column, const QString& input, const SqlDialect& dialect)
{
    if (input.isEmpty())
        return {};
    if (column.equal)
        return dialect.textEquals(column.column, SqlDialect::quote(input));
    // For example, BookName with 数据 gives BookName, the dialect's LIKE operator and '%数据%'.
    return column.column + QLatin1Char(' ') + dialect.likeOperator() + QLatin1Char(' ') +
           SqlDialect::quote(QLatin1Char('%') + input + QLatin1Char('%'));
}

} // namespace dedizo
