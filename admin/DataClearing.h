#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace dedizo {

class Connection;
class SqlDialect;

// One group of data the advanced management window can empty: tables to
// empty (in order) and statements that run after them.
enum class ClearEntry
{
    Books,
    Copies,
    Readers,
    Loans,
    ReaderCates,
    Bylaws,
    DataDicts,
    Users,
    UserLog,
    Publishers,
    BookCates,
};

// A button of "数据删除工具": its action name, caption, explanation, group
// and the entries it runs, in order.
struct ClearButton
{
    QString action;      // "DeleteBooks"
    QString caption;     // "删除所有书刊信息"
    QString explanation; // empty when the button has none
    QString group;       // "主要数据", "其它数据", "次要数据"
    QList<ClearEntry> entries;
};

// The buttons in the window's order.
const QList<ClearButton>& ClearButtons();
const ClearButton* ClearButtonByAction(const QString& action);

// The statements of the entries, in the order they run.
QStringList ClearStatements(const SqlDialect& dialect, const QList<ClearEntry>& entries);
// Runs them in one transaction: all done, or (with the database error
// thrown) nothing.
void ClearData(Connection& connection, const QList<ClearEntry>& entries);

} // namespace dedizo
