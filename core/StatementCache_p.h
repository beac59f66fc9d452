#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace dedizo::detail {

// Statements prepared once per connection and text, for the writes that run
// row after row (imports, generators): compiling an INSERT together with the
// triggers it fires costs the file database far more than running it. The
// caller binds, executes and reads at once and finishes the query before it
// runs anything else; never for a result handed on to others.
// Throws DatabaseError when the text cannot be prepared.
QSqlQuery& preparedStatement(const QSqlDatabase& db, const QString& connectionName, const QString& sql);
// Forgets a connection's statements (before it closes).
void dropPreparedStatements(const QString& connectionName);

} // namespace dedizo::detail
