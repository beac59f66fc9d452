#pragma once

#include <QString>
#include <stdexcept>

class QSqlError;

namespace dedizo {

// A statement or connection failed. Reaches the application-wide error handler
// unless a caller handles it; the message is the database's own.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString& message, const QString& sql = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql)
    {
    }
    const QString& message() const { return m_message; }
    const QString& sql() const { return m_sql; }

private:
    QString m_message;
    QString m_sql;
};

// A value its column cannot hold: text longer than the column allows, or a
// date that names no day. Datasets raise it before the database sees the
// value; other statements get it from the database's own checks. The
// message names the field and is the same on every database kind.
class FieldValueError : public DatabaseError
{
public:
    FieldValueError(const QString& field, const QString& message, const QString& sql = QString())
        : DatabaseError(message, sql), m_field(field)
    {
    }
    // The column, as the catalogue spells it; empty when the database did not say.
    const QString& field() const { return m_field; }

    // "读者姓名最多 20 个字符（输入了 25 个）。"
    static QString tooLongMessage(const QString& label, int limit, int length = -1);
    // "应还日期不是有效的日期。"
    static QString invalidDateMessage(const QString& label);

private:
    QString m_field;
};

// The connection to the database server broke (the server restarted, the
// network went away). The statement did not run, or its transaction was
// undone; the connection opens again at the next action outside a transaction.
class ConnectionLostError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;

    // "与数据库服务器的连接已断开……" with the server's own words, when it gave any.
    static QString lostMessage(const QString& serverText);
};

// Throws the error of a failed statement: a FieldValueError when the database
// refused a value through a column's length or date check, else a DatabaseError
// with the database's message.
[[noreturn]] void throwStatementError(const QSqlError& error, const QString& sql);

} // namespace dedizo
