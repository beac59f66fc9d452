#pragma once

#include "core/Connection.h"
#include "tests/circulation/loans/LoanFixture.h"

#include <QDate>
#include <QMap>
#include <QString>

namespace dedizo::test {

// A school on 2024-05-20: pupils of three classes and a teacher without a
// class, with loans overdue, soon due, renewed and returned.
//   B001 张三 一年级一班 西游记     due 05-10  overdue 10 days
//   B002 张三 一年级一班 水浒传     due 05-18  overdue 2 days
//   B003 张三 一年级一班 红楼梦     due 05-05  returned 05-15
//   B004 李四 一年级一班 三国演义   due 05-01  overdue 19 days
//   B005 王五 二年级二班 昆虫记     due 05-08, renewed to 06-08
//   B006 王五 二年级二班 童年       due 05-19  overdue 1 day
//   B007 赵六 三年级一班 安徒生童话 due 05-22  due in 2 days
//   B008 钱七 (teacher, no class) 论语 in 二室, due 05-12  overdue 8 days
class NoticeFixture : public LoanFixture
{
public:
    static QDate today() { return QDate(2024, 5, 20); }

    explicit NoticeFixture(Connection& c) : LoanFixture(c), m_c(c)
    {
        const int pupils = addCategory(QStringLiteral("学生"), 3, 14, 1, 30);
        teachers = addCategory(QStringLiteral("教师"), 10, 30, 2, 30);
        const int zhang =
            pupil(QStringLiteral("张三"), QStringLiteral("S001"), QStringLiteral("一年级一班"), pupils);
        const int li =
            pupil(QStringLiteral("李四"), QStringLiteral("S002"), QStringLiteral("一年级一班"), pupils);
        const int wang =
            pupil(QStringLiteral("王五"), QStringLiteral("S003"), QStringLiteral("二年级二班"), pupils);
        const int zhao =
            pupil(QStringLiteral("赵六"), QStringLiteral("S004"), QStringLiteral("三年级一班"), pupils);
        const int qian = pupil(QStringLiteral("钱七"), QStringLiteral("T001"), QString(), teachers);
        lend(zhang, QStringLiteral("西游记"), QStringLiteral("B001"), QDate(2024, 5, 10));
        lend(zhang, QStringLiteral("水浒传"), QStringLiteral("B002"), QDate(2024, 5, 18));
        lend(zhang, QStringLiteral("红楼梦"), QStringLiteral("B003"), QDate(2024, 5, 5), QDate(2024, 5, 15));
        lend(li, QStringLiteral("三国演义"), QStringLiteral("B004"), QDate(2024, 5, 1));
        const int renewed = lend(wang, QStringLiteral("昆虫记"), QStringLiteral("B005"), QDate(2024, 5, 8));
        renew(renewed, QDate(2024, 6, 8));
        lend(wang, QStringLiteral("童年"), QStringLiteral("B006"), QDate(2024, 5, 19));
        lend(zhao, QStringLiteral("安徒生童话"), QStringLiteral("B007"), QDate(2024, 5, 22));
        lend(qian, QStringLiteral("论语"), QStringLiteral("B008"), QDate(2024, 5, 12), {},
             QStringLiteral("二室"));
        m_c.execute(QStringLiteral("UPDATE Par_tab SET CorpName = '实验小学图书馆'"));
    }

    int lend(int reader, const QString& title, const QString& barcode, const QDate& due,
             const QDate& returned = {}, const QString& room = QStringLiteral("一室"))
    {
        const int copy = addCopy(addTitle(title), barcode, room);
        return loans[barcode] = addLoanRow(copy, reader, due.addDays(-14), due, returned);
    }
    void renew(int loan, const QDate& due)
    {
        m_c.execute(
            QStringLiteral("UPDATE LoanList_tab SET ShouldReturnDate = ?, ReLoanTimes = ReLoanTimes + 1, "
                           "ReLoanDate = ? WHERE LoanListID = ?"),
            {m_c.dialect().dateValue(due), m_c.dialect().dateValue(today().addDays(-3)), loan});
    }
    void giveBack(int loan, const QDate& day)
    {
        m_c.execute(
            QStringLiteral("UPDATE LoanList_tab SET IsReturn = 1, FactReturnDate = ? WHERE LoanListID = ?"),
            {m_c.dialect().dateValue(day), loan});
    }

    int teachers = 0;
    QMap<QString, int> loans; // by barcode

private:
    int pupil(const QString& name, const QString& card, const QString& cls, int category)
    {
        const int id = addReader(name, category, card);
        m_c.execute(QStringLiteral("UPDATE Readers_tab SET DeptName = ? WHERE ReaderID = ?"), {cls, id});
        return id;
    }
    Connection& m_c;
};

} // namespace dedizo::test
