#pragma once

#include "circulation/loans/LoanService.h"
#include "tests/circulation/loans/LoanFixture.h"

#include <QDateTime>
#include <QStringList>

namespace dedizo::test {

// One reader's loans over two and a half months, written by the desk's own
// service on the days they happened: an open loan long overdue, a late return,
// a renewal and a return on the slip's day, a renewal on the slip's day, two
// loans on the slip's day (one with a title too long for a receipt line), and
// another reader's loan of the same day.
class SlipFixture
{
public:
    static QDate day() { return QDate(2024, 3, 15); }
    static QString longTitle()
    {
        return QStringLiteral("中华人民共和国义务教育课程标准实验教科书数学七年级上册");
    }

    explicit SlipFixture(Connection& c) : m_c(c), m_f(c), m_service(c, [this] { return m_now; })
    {
        m_service.setOperatorCode(QStringLiteral("lib1"));
        c.execute(QStringLiteral("UPDATE Par_tab SET CorpName = ?"),
                  QVariantList{QStringLiteral("实验小学图书馆")});
        const int cate = m_f.addCategory(QStringLiteral("学生"), 5, 30, 1, 15);
        reader = m_f.addReader(QStringLiteral("张三"), cate, QStringLiteral("C001"), QStringLiteral("一室"));
        other = m_f.addReader(QStringLiteral("李四"), cate, QStringLiteral("C002"), QStringLiteral("一室"));
        const int dream = m_f.addTitle(QStringLiteral("红楼梦"));
        const int journey = m_f.addTitle(QStringLiteral("西游记"));
        const int kingdoms = m_f.addTitle(QStringLiteral("三国演义"));
        const int marsh = m_f.addTitle(QStringLiteral("水浒传"));
        const int textbook = m_f.addTitle(longTitle());
        b001 = m_f.addCopy(dream, QStringLiteral("B001"));
        b002 = m_f.addCopy(journey, QStringLiteral("B002"));
        b003 = m_f.addCopy(kingdoms, QStringLiteral("B003"));
        b004 = m_f.addCopy(marsh, QStringLiteral("B004"));
        b005 = m_f.addCopy(textbook, QStringLiteral("B005"));
        b006 = m_f.addCopy(dream, QStringLiteral("B006"));
        b007 = m_f.addCopy(marsh, QStringLiteral("B007"));

        on(QDate(2024, 1, 2), [&] { must(m_service.lend(b003, reader)); });      // due 02-01, still out
        on(QDate(2024, 1, 5), [&] { must(m_service.lend(b004, reader)); });      // due 02-04
        on(QDate(2024, 2, 1), [&] { must(m_service.lend(b002, reader)); });      // due 03-02
        on(QDate(2024, 2, 10), [&] { must(m_service.giveBack(b004, reader)); }); // six days late
        on(QDate(2024, 2, 20), [&] { must(m_service.renew(b002, reader)); });    // due 03-17
        on(QDate(2024, 3, 1), [&] { must(m_service.lend(b007, reader)); });      // due 03-31
        on(day(), [&] {
            must(m_service.giveBack(b002, reader)); // on time
            must(m_service.renew(b007, reader));    // due 04-15
            must(m_service.lend(b001, reader));     // due 04-14
            must(m_service.lend(b005, reader));     // due 04-14
            must(m_service.lend(b006, other));
        });
    }

    QStringList failures; // the businesses the service refused
    int reader = 0;
    int other = 0;
    int b001 = 0, b002 = 0, b003 = 0, b004 = 0, b005 = 0, b006 = 0, b007 = 0;
    QDateTime now() const { return m_now; }

private:
    void must(const LoanResult& r)
    {
        if (!r.ok())
            failures << r.message;
    }
    template <class F> void on(const QDate& date, F business)
    {
        m_now = QDateTime(date, QTime(10, 0));
        business();
    }

    Connection& m_c;
    LoanFixture m_f;
    QDateTime m_now;
    LoanService m_service;
};

} // namespace dedizo::test
