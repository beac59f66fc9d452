#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace dedizo {

class Connection;

// One line of a slip's list: a copy with what happened to it today
// ("借出", "续借", "归还"; empty in the list of open loans) and its due date.
struct SlipItem
{
    QString business;
    QString title;
    QString barcode;
    QDate due;
};

// What a loan slip tells a reader: the library, the reader, the copies lent,
// renewed or returned on the day, and every copy still out.
struct LoanSlip
{
    QString library;
    QString readerName;
    QString cardId;
    QDate day;
    QDateTime printedAt;
    QList<SlipItem> today;
    QList<SlipItem> open;

    bool isEmpty() const { return today.isEmpty() && open.isEmpty(); }
};

// The reader's slip of `day` as the database holds it (one select over the
// reader's loans); the library's name is the system parameter 使用单位名称.
LoanSlip readLoanSlip(Connection& connection, int readerId, const QDate& day, const QDateTime& printedAt);

// The reader with card `card`, 0 when there is none.
int readerIdByCard(Connection& connection, const QString& card);

// The characters of a receipt line: 32 on 58 mm paper, 48 on 80 mm.
int slipColumnsForPaper(int millimetres);
// How many columns `text` takes on a receipt printer: two for every character
// outside ASCII (Chinese prints at full width), one for the rest.
int textColumns(const QString& text);
// `text` cut into lines of at most `columns`; the lines after the first start
// with `indent` spaces. A character is never split.
QStringList wrapColumns(const QString& text, int columns, int indent = 0);

struct SlipLine
{
    QString text;
    bool bold = false;
};
// The slip laid out in lines of at most `columns`, for paper in characters.
QList<SlipLine> slipLines(const LoanSlip& slip, int columns);
// The slip for a receipt printer: initialisation, the lines, feed and cut.
QByteArray escPosSlip(const LoanSlip& slip, int columns);
// The slip as plain text (the PDF and the command line's preview).
QString slipText(const LoanSlip& slip, int columns);

} // namespace dedizo
