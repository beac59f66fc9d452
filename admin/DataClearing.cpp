/*
 * Maps each clearable data group to the tables it empties and to the follow-up statements that fix
 * what depends on them. It also lists the buttons of the data deletion window with the groups each
 * one runs. ClearStatements turns a button's entries into SQL in order, entry by entry, and
 * ClearData runs that list inside one transaction. Tables and statements are both kept as
 * ';'-separated text and split when used.
 */
#include "admin/DataClearing.h"

#include "core/Connection.h"
#include "core/SqlDialect.h"

namespace dedizo {

namespace {

// Tables are emptied in the listed order. The statements text holds several SQL statements
// separated by ';', so no single statement may contain ';' itself.
struct EntryText
{
    const char* tables;
    const char* statements;
};

EntryText entryText(ClearEntry entry)
{
    switch (entry) {
    case ClearEntry::Books:
        return {"Copies_tab; Books_tab", "DELETE FROM Pictures_tab WHERE PictureCate = 'Book'"};
    case ClearEntry::Copies:
        return {"Copies_tab", "UPDATE Books_tab SET TotalCount = 0"};
    case ClearEntry::Readers:
        return {"Readers_tab", "DELETE FROM Pictures_tab WHERE PictureCate = 'Reader'"};
    case ClearEntry::Loans:
        return {"LoanList_tab", "UPDATE Copies_tab SET BookState = '可借' WHERE BookState = '借出'; UPDATE "
                                "Books_tab SET LoanCount = 0"};
    case ClearEntry::ReaderCates:
        return {"ReaderCate_tab", ""};
    case ClearEntry::Bylaws:
        return {"Bylaw_tab", ""};
    case ClearEntry::DataDicts:
        return {"Items_tab", ""};
    case ClearEntry::Users:
        return {"Users_tab; UserAccredit_tab", ""};
    case ClearEntry::UserLog:
        return {"UserLog_tab", ""};
    case ClearEntry::Publishers:
        return {"Publishers_tab", ""};
    case ClearEntry::BookCates:
        return {"BookCate_tab", ""};
    }
    // Reached only for a value outside the enum, and it yields no statements.
    return {"", ""};
}

QStringList items(const char* list)
{
    QStringList out;
    // Splits at ';', trims each part and drops empty ones, so "" gives an empty list.
    for (const QString& item : QString::fromUtf8(list).split(QLatin1Char(';'))) {
        const QString t = item.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

} // namespace

const QList<ClearButton>& ClearButtons()
{
    using E = ClearEntry;
    static const QString main = QStringLiteral("主要数据");
    static const QString other = QStringLiteral("其它数据");
    static const QString minor = QStringLiteral("次要数据");
    // The list is built once, on the first call. ClearButtonByAction returns pointers into it, and
    // they stay valid for the rest of the program.
    static const QList<ClearButton> buttons{
        {QStringLiteral("DeleteBooks"),
         QStringLiteral("删除所有书刊信息"),
         QStringLiteral("删除所有书刊信息及其复本记录，同时也会删除所有书刊的借阅记录。"),
         main,
         {E::Books, E::Loans}},
        {QStringLiteral("DeleteReaders"),
         QStringLiteral("删除所有读者信息"),
         QStringLiteral("删除所有读者信息，同时也会删除所有读者的借阅记录。"),
         main,
         {E::Readers, E::Loans}},
        {QStringLiteral("DeleteLoanList"),
         QStringLiteral("删除所有借阅记录"),
         QStringLiteral("删除所有书刊和读者的借阅记录。"),
         main,
         {E::Loans}},
        {QStringLiteral("DeleteCopies"),
         QStringLiteral("删除所有复本信息"),
         QStringLiteral("只删除所有书刊的复本信息。"),
         main,
         {E::Loans, E::Copies}},
        {QStringLiteral("DeletePublishers"), QStringLiteral("删除所有出版单位"), {}, other, {E::Publishers}},
        {QStringLiteral("DeleteBookCates"), QStringLiteral("删除所有书刊类别"), {}, other, {E::BookCates}},
        {QStringLiteral("DeleteReaderCates"),
         QStringLiteral("删除所有读者类别"),
         QStringLiteral("删除所有读者类别设置，同时也会删除所有读者信息。"),
         minor,
         {E::ReaderCates, E::Readers}},
        {QStringLiteral("DeleteBylaws"), QStringLiteral("删除所有规章制度"), {}, minor, {E::Bylaws}},
        {QStringLiteral("DeleteDataDicts"), QStringLiteral("删除所有数据字典"), {}, minor, {E::DataDicts}},
        {QStringLiteral("DeleteUsers"), QStringLiteral("删除所有用户信息"), {}, minor, {E::Users}},
        {QStringLiteral("DeleteUserLog"), QStringLiteral("删除所有用户日志"), {}, minor, {E::UserLog}},
    };
    return buttons;
}

const ClearButton* ClearButtonByAction(const QString& action)
{
    // A linear search by action name, returning null for an unknown name.
    for (const ClearButton& b : ClearButtons())
        if (b.action == action)
            return &b;
    return nullptr;
}

QStringList ClearStatements(const SqlDialect& dialect, const QList<ClearEntry>& entries)
{
    QStringList out;
    // For example, DeleteBooks runs Books, then Loans. That empties Copies_tab and Books_tab and
    // deletes the book pictures, then empties LoanList_tab, resets lent copies and sets LoanCount
    // to 0.
    for (ClearEntry entry : entries) {
        const EntryText text = entryText(entry);
        // The copies go with (before) the titles they reference.
        out << dialect.emptyTables(items(text.tables));
        out << items(text.statements);
    }
    return out;
}

void ClearData(Connection& connection, const QList<ClearEntry>& entries)
{
    // All SQL is built before the transaction opens, so only execution happens inside it. When one
    // statement throws, inTransaction is left to undo the whole list.
    const QStringList statements = ClearStatements(connection.dialect(), entries);
    inTransaction(connection, [&] {
        for (const QString& sql : statements)
            connection.execute(sql);
    });
}

} // namespace dedizo
