/*
 * Builds the fixed Chinese messages for values a column refuses and for a lost server connection,
 * and maps a failed statement's database error onto the exception to throw. throwStatementError
 * checks the database's text in order: a catalogued length constraint, then the CardStore table,
 * then the date phrase the file database's triggers produce, and throws a plain DatabaseError
 * otherwise.
 */
#include "core/DatabaseError.h"

#include "schema/ColumnCatalog.h"

#include <QSqlError>

namespace dedizo {

// A negative length leaves out the typed count, as throwStatementError's calls do.
QString FieldValueError::tooLongMessage(const QString& label, int limit, int length)
{
    if (length < 0)
        return QStringLiteral("%1最多 %2 个字符。").arg(label).arg(limit);
    return QStringLiteral("%1最多 %2 个字符（输入了 %3 个）。").arg(label).arg(limit).arg(length);
}

QString FieldValueError::invalidDateMessage(const QString& label)
{
    return QStringLiteral("%1不是有效的日期。").arg(label);
}

// The server's text is appended only when it is not blank after trimming.
QString ConnectionLostError::lostMessage(const QString& serverText)
{
    QString text = QStringLiteral("与数据库服务器的连接已断开，这次操作没有完成，未写入任何内容。"
                                  "下次操作时将重新连接。");
    const QString server = serverText.trimmed();
    if (!server.isEmpty())
        text += QStringLiteral("\n服务器的消息：") + server;
    return text;
}

void throwStatementError(const QSqlError& error, const QString& sql)
{
    const QString databaseText = error.databaseText();
    QString table;
    // The lookup can report the table even when it finds no catalogued column; that table is
    // checked next. A column without a label is named by its column name.
    if (const ColumnDef* c = ColumnCatalog::columnOfLengthConstraint(databaseText, &table))
        throw FieldValueError(
            c->name, FieldValueError::tooLongMessage(c->label.isEmpty() ? c->name : c->label, c->size), sql);
    if (table.compare(QLatin1String("CardStore"), Qt::CaseInsensitive) == 0)
        throw FieldValueError(QStringLiteral("CardID"),
                              FieldValueError::tooLongMessage(QStringLiteral("卡号"), 20), sql);
    // The file database's date triggers give the message themselves.
    const qsizetype date = databaseText.indexOf(QStringLiteral("不是有效的日期。"));
    // Keeps the text up to and including the eight-character phrase, dropping whatever the
    // database adds after it; the field stays empty.
    if (date > 0)
        throw FieldValueError(QString(), databaseText.left(date + 8).trimmed(), sql);
    throw DatabaseError(error.text(), sql);
}

} // namespace dedizo
