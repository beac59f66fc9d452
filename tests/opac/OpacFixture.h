/*
 * Test fixture that writes catalogue titles and their copies straight into Books_tab and
 * Copies_tab through the connection it is given, adding to what LoanFixture provides. addTitle
 * inserts one title and returns its ID. addCopyWithCode uses LoanFixture's addCopy and then sets
 * the copy's call number. addSample combines the two to lay down the four titles most web
 * catalogue tests search. The fixture keeps a reference to the connection, so the connection must
 * outlive it.
 */
#pragma once

#include "core/Connection.h"
#include "tests/circulation/loans/LoanFixture.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace dedizo::test {

// Titles as a library holds them (with author, publisher, subject, class), and the small
// catalogue most web catalogue tests search.
class OpacFixture : public LoanFixture
{
public:
    explicit OpacFixture(Connection& c) : LoanFixture(c), m_c(c) {}
    using LoanFixture::addTitle;

    // addSample fills the fields by position in its brace lists. bookType and publishDate have
    // defaults, and a default QDate leaves RegDate null.
    struct Title
    {
        QString name;
        QString author;
        QString publisher;
        QString keywords;
        QString isbn;
        QString classCode;
        QString inputCode;
        QString bookType = QStringLiteral("中文图书");
        QString publishDate = QStringLiteral("2020-01");
        QDate regDate;
    };
    // Declaring addTitle here would hide LoanFixture's overloads; the using declaration above
    // keeps them callable. The title is inserted with zero total and loan counts. An invalid
    // regDate is stored as a typed null date, otherwise as the dialect's date value. The ID is
    // read back as MAX(BookID), so it is only right if no other insert into Books_tab happened in
    // between.
    int addTitle(const Title& t)
    {
        const SqlDialect& d = m_c.dialect();
        m_c.execute(QStringLiteral(
                        "INSERT INTO Books_tab (BookName, Author, Publisher, Keywords, ISBNISSN, CateCode, "
                        "BookInputCode, BookType, PublishDate, RegDate, TotalCount, LoanCount) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                    {t.name, t.author, t.publisher, t.keywords, t.isbn, t.classCode, t.inputCode, t.bookType,
                     t.publishDate,
                     t.regDate.isValid() ? d.dateValue(t.regDate) : QVariant(QMetaType(QMetaType::QDate))});
        return m_c.scalar(QStringLiteral("SELECT MAX(BookID) FROM Books_tab")).toInt();
    }
    // Adds the copy through LoanFixture::addCopy, then stores callNumber in that copy's BookCode;
    // returns the copy ID.
    int addCopyWithCode(int bookId, const QString& barcode, const QString& callNumber,
                        const QString& room = QStringLiteral("一室"))
    {
        const int copy = addCopy(bookId, barcode, room);
        m_c.execute(QStringLiteral("UPDATE Copies_tab SET BookCode = ? WHERE CopyID = ?"),
                    {callNumber, copy});
        return copy;
    }

    // The catalogue most tests search: 红楼梦 (stored code, ISBN-13, two copies), 三国演义
    // (no stored code, ISBN-13 searched by its ISBN-10), a title of markup, and 水浒传 by the
    // author of 三国演义 in the same class.
    struct Sample
    {
        // Each ID stays 0 until addSample fills it.
        int dream = 0, kingdoms = 0, markup = 0, marsh = 0;
        int dreamCopy1 = 0, dreamCopy2 = 0, kingdomsCopy = 0;
    };
    // Registration dates count back from today: 3 days for 红楼梦, 60 for 三国演义 and 1 for the markup
    // title. 水浒传 gets no registration date and the book type 期刊. The markup title's copy ID is not
    // kept.
    Sample addSample(const QDate& today)
    {
        Sample s;
        s.dream =
            addTitle({QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"), QStringLiteral("人民文学出版社"),
                      QStringLiteral("古典小说"), QStringLiteral("978-7-02-000220-7"),
                      QStringLiteral("I242.4"), QStringLiteral("HLM"), QStringLiteral("中文图书"),
                      QStringLiteral("1996-12"), today.addDays(-3)});
        s.dreamCopy1 = addCopyWithCode(s.dream, QStringLiteral("B0001"), QStringLiteral("I242.4/C12"));
        s.dreamCopy2 = addCopyWithCode(s.dream, QStringLiteral("B0002"), QStringLiteral("I242.4/C12"),
                                       QStringLiteral("二室"));
        s.kingdoms =
            addTitle({QStringLiteral("三国演义"), QStringLiteral("罗贯中"), QStringLiteral("中华书局"),
                      QStringLiteral("历史小说"), QStringLiteral("9787020008940"), QStringLiteral("I242.3"),
                      QString(), QStringLiteral("中文图书"), QStringLiteral("2005-01"), today.addDays(-60)});
        s.kingdomsCopy = addCopyWithCode(s.kingdoms, QStringLiteral("B0003"), QStringLiteral("I242.3/L23"));
        s.markup = addTitle({QStringLiteral("<script>alert(\"x\")</script> & 'Tom' <b>粗体</b>"),
                             QStringLiteral("A & B"), QStringLiteral("\"引号\"出版社"), QString(), QString(),
                             QStringLiteral("TP3"), QString(), QStringLiteral("中文图书"),
                             QStringLiteral("2021"), today.addDays(-1)});
        addCopyWithCode(s.markup, QStringLiteral("B0004"), QStringLiteral("TP3/1"));
        s.marsh = addTitle({QStringLiteral("水浒传"), QStringLiteral("罗贯中"),
                            QStringLiteral("人民文学出版社"), QString(), QString(), QStringLiteral("I242.3"),
                            QString(), QStringLiteral("期刊"), QStringLiteral("2010"), QDate()});
        return s;
    }

private:
    // The connection given to the constructor; the fixture does not own it.
    Connection& m_c;
};

} // namespace dedizo::test
