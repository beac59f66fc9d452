/*
 * Runs small statements on the main connection and turns their results into text. It also builds
 * the COUNT statement that tests whether a value already exists. The record rules show a message,
 * ask the dataset to focus the field and end the save by throwing AbortSilently. ServerNow returns
 * the pinned clock when one is set and otherwise asks the connection, and the date helpers below
 * build on it.
 */
#include "core/DbUtils.h"

#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/Prompts.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>

namespace dedizo {

namespace {
// Invalid until setClockOverride gets a valid time; while it is valid, ServerNow returns it
// exactly.
QDateTime g_clockOverride;

// Null or invalid gives empty text and a boolean gives "1" or "0", so QueryValue and QueryList
// show false as "0".
QString valueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}
} // namespace

QString QuoteSQL(const QString& text)
{
    return SqlDialect::quote(text);
}

QString QueryValue(const QString& sql)
{
    return valueText(mainConnection().scalar(sql));
}

void QueryList(QStringList& list, const QString& sql, const QString& fieldName)
{
    QSqlQuery q = mainConnection().select(sql);
    // Without a name, or when no field matches, the first column is read; when several names match
    // apart from case, the last one wins.
    int column = 0;
    if (!fieldName.isEmpty()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            if (r.fieldName(i).compare(fieldName, Qt::CaseInsensitive) == 0)
                column = i;
    }
    while (q.next())
        list << valueText(q.value(column));
}

void OpenQuery(Dataset& dataset, const QString& sql)
{
    dataset.close();
    dataset.setSql(sql);
    dataset.open();
}

void ReopenQuery(Dataset& dataset, const QString& sql)
{
    // Empty text keeps the SQL the dataset already has instead of passing an empty statement to
    // setSql.
    if (sql.isEmpty()) {
        dataset.close();
        dataset.open();
    } else {
        OpenQuery(dataset, sql);
    }
}

QString ValueExistsSQL(const QString& value, const QString& field, const QString& table, const QString& extra,
                       bool quote, QVariantList* bound)
{
    QString sql = QStringLiteral("SELECT COUNT(%1) FROM %2 WHERE ").arg(field, table);
    // Only a quoted value goes to bound; an unquoted one is written into the text as it stands, so
    // value "5" gives "field = 5".
    if (quote && bound)
        *bound << value;
    sql += quote ? mainConnection().dialect().textEquals(field, bound ? QStringLiteral("?") : QuoteSQL(value))
                 : field + QStringLiteral(" = ") + value;
    if (!extra.isEmpty())
        sql += QStringLiteral(" AND ") + extra;
    return sql;
}

bool ValueExists(const QString& value, const QString& field, const QString& table, const QString& extra,
                 bool quote)
{
    // No bound list is passed, so a quoted value is written inline through QuoteSQL.
    return mainConnection().scalar(ValueExistsSQL(value, field, table, extra, quote)).toInt() != 0;
}

void CheckNotEmpty(Dataset& dataset, const QString& field, const QString& caption)
{
    const QVariant v = dataset.value(field);
    // A value of nothing but spaces fails just like a null.
    if (v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty())
        return;
    const QString name = caption.isEmpty() ? dataset.displayLabel(field) : caption;
    ShowInfo(QStringLiteral("%1不能为空。").arg(name));
    dataset.requestFocus(field);
    throw AbortSilently();
}

void CheckUnique(Dataset& dataset, const QString& field, const QString& table, const QString& extra,
                 const QString& caption)
{
    const QString text = dataset.value(field).toString().trimmed();
    if (text.isEmpty())
        return;
    // In Edit, a value that is the same as before (trimmed, ignoring case) is not checked, so a
    // record may keep its own value; in other states except Insert nothing is checked.
    if (dataset.state() == Dataset::State::Edit) {
        if (SameValueText(dataset.oldValue(field), dataset.value(field)))
            return;
    } else if (dataset.state() != Dataset::State::Insert) {
        return;
    }
    const int index = dataset.fieldIndex(field);
    const ColumnType type = index >= 0 ? dataset.field(index).type : ColumnType::Text;
    // A field the dataset lacks counts as text and so is compared quoted.
    const bool quote = type == ColumnType::Text || type == ColumnType::Memo || type == ColumnType::DateTime;
    if (!ValueExists(text, field, table, extra, quote))
        return;
    const QString name = caption.isEmpty() ? dataset.displayLabel(field) : caption;
    ShowInfo(QStringLiteral("您输入的%1已存在。").arg(name));
    dataset.requestFocus(field);
    throw AbortSilently();
}

bool SameValueText(const QVariant& a, const QVariant& b)
{
    return a.toString().trimmed().compare(b.toString().trimmed(), Qt::CaseInsensitive) == 0;
}

bool TableExists(const QString& table)
{
    return mainConnection().tableExists(table);
}

void setClockOverride(const QDateTime& now)
{
    g_clockOverride = now;
}

QDateTime ServerNow()
{
    if (g_clockOverride.isValid())
        return g_clockOverride;
    return mainConnection().serverNow();
}

QString ServerDateText(bool withTime)
{
    return ServerNow().toString(withTime ? QStringLiteral("yyyy/MM/dd HH:mm:ss")
                                         : QStringLiteral("yyyy/MM/dd"));
}

QString SQLDateLiteral(const QDate& date)
{
    return mainConnection().dialect().dateLiteral(date);
}

QString SQLTodayLiteral()
{
    return SQLDateLiteral(ServerNow().date());
}

QString SQLLike(const QString& column, const QString& pattern, bool negate)
{
    // Before a connected DataModule exists, plain LIKE with the pattern quoted is written.
    if (DataModule::hasInstance() && DataModule::instance().isConnected())
        return mainConnection().dialect().like(column, pattern, negate);
    return column + (negate ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE ")) + QuoteSQL(pattern);
}

bool IsDebugMode(const QStringList& arguments)
{
    // Only the first argument after the program name counts.
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("-debug");
}

QString ComputerName()
{
    // The host name is cut to at most 256 characters.
    return QSysInfo::machineHostName().left(256);
}

} // namespace dedizo
