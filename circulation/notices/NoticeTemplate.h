#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace dedizo {

// What a notice is about: loans already overdue, or loans soon due.
enum class NoticeKind
{
    Overdue,
    Reminder,
};
// How notices are laid out: one page per class for the class teacher, or
// one letter per reader.
enum class NoticeLayout
{
    ByClass,
    ByReader,
};

// "逾期" / "提醒": the kind as the notice records keep it.
QString noticeKindName(NoticeKind kind);
// "逾期催还·按班级" and so on: the key of the library's text of a kind and layout.
QString noticeTextKey(NoticeKind kind, NoticeLayout layout);
// The wording a library starts with for a kind and layout.
QString defaultNoticeText(NoticeKind kind, NoticeLayout layout);

// One loan in a notice.
struct NoticeBook
{
    int loanId = 0;
    QString title;
    QString barcode;
    QString room;
    QDate due;
    int daysOverdue = 0; // 0 while not yet due
    int reminder = 1;    // which notice of this kind this is for the loan ("第 2 次催还")
};

// A reader with the loans of a notice.
struct NoticeReader
{
    int readerId = 0;
    QString name;
    QString card;
    QString className; // the reader's 所在部门: a school's class
    QList<NoticeBook> books;
    int highestReminder() const;
};

// What a page or letter is rendered from: the library, the day, the class,
// and the readers on it (one in a letter).
struct NoticeGroup
{
    NoticeLayout layout = NoticeLayout::ByReader;
    QString library;
    QDate today;
    QString className;
    QList<NoticeReader> readers;
    int bookCount() const;
};

// The library's wording of a notice: plain text with placeholders in braces
// and one loop over the books.
//
//   {馆名} {今天} {班级} {册数}     anywhere
//   {读者姓名} {证卡编码} {催还次数}   in a reader's letter, or inside the loop
//                                 (outside the loop {催还次数} is the highest of the reader's books)
//   {书刊名称} {书刊条码} {所在书室} {应还日期} {逾期天数} {催还次数}
//                                 inside the loop
//   {#每本书} ... {/每本书}         the text between is repeated for each book (each
//                                 book of each reader on a class page); a line break
//                                 right after either marker is dropped, so the loop
//                                 may stand on lines of its own. No loop inside a loop.
//
// Text in braces that is not one of these is refused with its name before
// anything is printed; a text without any placeholder is fine.
class NoticeTemplate
{
public:
    // Checks `text` for a layout; false with a message naming what is wrong.
    static bool check(const QString& text, NoticeLayout layout, QString* error);
    static NoticeTemplate parse(const QString& text, NoticeLayout layout, QString* error);
    // The placeholders a user may write, for the window's help line.
    static QStringList placeholders();
    static QString loopStart();
    static QString loopEnd();

    bool isValid() const { return m_valid; }
    QString render(const NoticeGroup& group) const;

private:
    struct Part
    {
        enum Kind
        {
            Literal,
            Field,
            LoopStart,
            LoopEnd,
        } kind;
        QString text;
    };
    QList<Part> m_parts;
    bool m_valid = false;
};

} // namespace dedizo
