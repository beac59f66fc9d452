/*
 * Converts each value read from a migration source into the form the target column's type takes.
 * migratedValue dispatches on the column type to small helpers, and each helper either returns the
 * converted value or calls refuse, which never returns. The location text is built only when a
 * value is refused.
 */
#include "admin/migrate/MigrationValues.h"

#include "core/DatabaseError.h"
#include "core/SqlDialect.h"

#include <QDate>
#include <QDateTime>

namespace dedizo {

namespace {

[[noreturn]] void refuse(const std::function<QString()>& where, const QVariant& value, const char* what)
{
    throw DatabaseError(
        QStringLiteral("%1的值“%2”不是%3。").arg(where(), value.toString(), QString::fromUtf8(what)));
}

QDate dateOf(const QVariant& value, const std::function<QString()>& where)
{
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    const QString text = value.toString().trimmed();
    // Only the first 10 characters are parsed, after slashes become dashes, so "2024/03/05 10:30"
    // reads as 2024-03-05 and the time of day is dropped.
    QDate date = QDate::fromString(text.left(10).replace(QLatin1Char('/'), QLatin1Char('-')), Qt::ISODate);
    if (!date.isValid())
        refuse(where, value, "有效的日期");
    return date;
}

// Anything convertible to an integer passes as it is. Otherwise a double with no fraction is
// accepted, so the text "3.0" becomes 3 while "3.5" is refused.
QVariant wholeNumber(const QVariant& value, const std::function<QString()>& where)
{
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (ok)
        return n;
    const double d = value.toDouble(&ok);
    if (ok && d == double(qlonglong(d)))
        return qlonglong(d);
    refuse(where, value, "整数");
}

QVariant flag(const QVariant& value, const std::function<QString()>& where)
{
    if (value.metaType().id() == QMetaType::Bool)
        return qlonglong(value.toBool() ? 1 : 0);
    // Text forms are matched case-insensitively after trimming. Anything else must parse as a
    // number, and any non-zero number counts as true.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QStringLiteral("是"))
        return qlonglong(1);
    if (text == QLatin1String("false") || text == QStringLiteral("否"))
        return qlonglong(0);
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        refuse(where, value, "是/否");
    return qlonglong(d != 0 ? 1 : 0); // Jet writes true as -1
}

// Amounts come back as decimal text, never as doubles. Integers print as their digits, and text is
// kept exactly as trimmed once it parses as a number: " 12.50 " becomes "12.50".
QVariant amount(const QVariant& value, const std::function<QString()>& where)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Four decimals as the column keeps them: 12.34 stays 12.34, never 12.3399999.
        return QString::number(value.toDouble(), 'f', 4);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    bool ok = false;
    text.toDouble(&ok);
    if (!ok)
        refuse(where, value, "金额");
    return text;
}

} // namespace

QVariant migratedValue(const ColumnDef& column, const QVariant& value, const SqlDialect& dialect,
                       const std::function<QString()>& where)
{
    // Null stays an untyped null for every type except Blob, which gets a null typed as a byte
    // array.
    if (value.isNull() && column.type != ColumnType::Blob)
        return QVariant();
    switch (column.type) {
    case ColumnType::Key:
    case ColumnType::Int:
    case ColumnType::Small:
        return wholeNumber(value, where);
    case ColumnType::Bool:
        return flag(value, where);
    case ColumnType::DateTime:
        return dialect.dateValue(dateOf(value, where));
    case ColumnType::Money:
        return amount(value, where);
    case ColumnType::Text:
    case ColumnType::Memo:
        return value.toString();
    case ColumnType::Blob:
        if (value.isNull())
            return QVariant(QMetaType(QMetaType::QByteArray));
        return value.toByteArray();
    }
    return value;
}

} // namespace dedizo
