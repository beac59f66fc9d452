// The older edition's small library as a migration source held in memory.
#pragma once

#include "admin/migrate/MigrationSource.h"
#include "tests/admin/migrate/MigrationFixture.h"

#include <QDateTime>
#include <QHash>

namespace dedizo::test {

// A source held in memory, shaped as the older edition's file reads: no
// version table, dates as date-times, amounts as four-decimal text, true as
// -1, keys as the Jet reader gives them.
class LegacySource : public MigrationSource
{
public:
    struct Table
    {
        QStringList columns;
        QList<QVariantList> rows;
    };
    QHash<QString, Table> tables;

    QStringList tableNames() override { return tables.keys(); }
    QStringList columnNames(const QString& t) override { return tables.value(t).columns; }
    qint64 rowCount(const QString& t) override { return tables.value(t).rows.size(); }
    int schemaVersion() override { return 1; }
    void readRows(const QString& t, const QStringList& cols, const QString&,
                  const std::function<void(const QVariantList&)>& row) override
    {
        const Table& table = tables[t];
        for (const QVariantList& r : table.rows) {
            QVariantList out;
            for (const QString& c : cols)
                out << r.at(table.columns.indexOf(c));
            row(out);
        }
    }
};

// The older edition's small library: two titles, three copies, one reader
// with a photograph, one open loan and one returned.
inline LegacySource legacyLibrary()
{
    LegacySource s;
    const QDateTime day(QDate(2008, 9, 1), QTime(0, 0));
    s.tables[QStringLiteral("Books_tab")] = {
        {"BookID", "ISBNISSN", "BookName", "Author", "BookPrice", "TotalCount", "LoanCount", "RegDate",
         "ContentIntro"},
        {{qlonglong(7), "7-5366-9293-0", "三体", "刘慈欣", "23.0000", qlonglong(2), qlonglong(1), day,
          "长篇科幻"},
         {qlonglong(2147483600), QVariant(), "O'Neil \\ 选集", QVariant(), "0.0100", qlonglong(1),
          qlonglong(0), QVariant(), QVariant()}}};
    s.tables[QStringLiteral("Copies_tab")] = {
        {"CopyID", "BookID", "BookBarCode", "BookState", "Price", "RegDate"},
        {{qlonglong(1), qlonglong(7), "A0001", "借出", "23.0000", day},
         {qlonglong(2), qlonglong(7), "A0002", "在架", "23.0000", day},
         {qlonglong(9), qlonglong(2147483600), "A0009", "在架", QVariant(), QVariant()}}};
    s.tables[QStringLiteral("ReaderCate_tab")] = {
        {"ReaderCateID", "ReaderCateName", "LimitBooksCount", "LimitDays"},
        {{qlonglong(3), "学生", qlonglong(5), qlonglong(30)}}};
    s.tables[QStringLiteral("Readers_tab")] = {
        {"ReaderID", "ReaderName", "ReaderCode", "ReaderCateID", "Sex", "BirthDate"},
        {{qlonglong(40), "张三", "R040", qlonglong(3), "-1", QDateTime(QDate(1995, 5, 6), QTime(0, 0))}}};
    s.tables[QStringLiteral("LoanList_tab")] = {
        {"LoanListID", "CopyID", "BookID", "ReaderID", "LoanDate", "ShouldReturnDate", "IsReturn",
         "FactReturnDate"},
        {{qlonglong(100), qlonglong(1), qlonglong(7), qlonglong(40), day, day.addDays(30), "0", QVariant()},
         {qlonglong(101), qlonglong(2), qlonglong(7), qlonglong(40), day, day.addDays(30), "-1",
          day.addDays(3)}}};
    s.tables[QStringLiteral("Pictures_tab")] = {{"PictureID", "PictureCate", "JoinID", "PicContent"},
                                                {{qlonglong(5), "Reader", qlonglong(40), samplePicture(5)}}};
    s.tables[QStringLiteral("Users_tab")] = {
        {"UserID", "UserCode", "UserPwd", "UserName", "IsLock"},
        {{qlonglong(1), "Admin", "12345678901234567890", "管理员", "0"}}};
    return s;
}

} // namespace dedizo::test
