/*
 * Builds a reader's loan slip and renders it for a receipt printer or as text. readLoanSlip
 * gathers the library name, the reader, that day's loans, renewals and returns, and the loans
 * still open; slipLines lays these out as lines of a fixed column width, each with a bold flag;
 * escPosSlip and slipText turn the same lines into printer bytes or plain text. Widths are counted
 * per code point, ASCII as one column and anything else as two, and wrapping uses that count.
 */
#include "circulation/loans/LoanSlip.h"

#include "circulation/loans/EscPosEncoder.h"
#include "circulation/loans/LoanRecords.h"
#include "core/Connection.h"
#include "core/ParManager.h"
#include "core/SqlDialect.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QString dueText(const QDate& due)
{
    return due.isValid() ? QStringLiteral("应还 ") + due.toString(kDateFormat) : QString();
}

QString centred(const QString& text, int columns)
{
    // Half the free columns go in front: an 8-column text in 32 columns gets 12 spaces; a text as
    // wide as the line or wider is left unpadded.
    const int pad = (columns - textColumns(text)) / 2;
    return pad > 0 ? QString(pad, QLatin1Char(' ')) + text : text;
}

// The item's lines: "借出 书名" (wrapped), then "  条码  应还 日期".
void addItem(QList<SlipLine>& lines, const SlipItem& item, int columns, bool overdue)
{
    // Open loans have no business word and start with the title.
    const QString head = item.business.isEmpty() ? item.title : item.business + QLatin1Char(' ') + item.title;
    for (const QString& l : wrapColumns(head, columns, 2))
        lines.append({l});
    QString detail = QStringLiteral("  ") + item.barcode;
    if (item.due.isValid())
        detail += QStringLiteral("  ") + dueText(item.due);
    if (overdue)
        detail += QStringLiteral(" 已逾期");
    for (const QString& l : wrapColumns(detail, columns, 2))
        lines.append({l});
}

} // namespace

LoanSlip readLoanSlip(Connection& connection, int readerId, const QDate& day, const QDateTime& printedAt)
{
    LoanSlip slip;
    slip.day = day;
    slip.printedAt = printedAt;
    // A missing CorpName leaves the name empty, which slipLines replaces by a generic heading.
    slip.library = ParManager(connection).AsString(QStringLiteral("CorpName"), QString());
    QSqlQuery reader =
        connection.select(QStringLiteral("SELECT ReaderName, CardID FROM Readers_tab WHERE ReaderID = ?"),
                          QVariantList{readerId});
    // An unknown reader leaves name and card empty; the slip is still built.
    if (reader.next()) {
        slip.readerName = reader.value(0).toString();
        slip.cardId = reader.value(1).toString();
    }
    // Rows are the reader's open loans plus any loan lent, renewed or returned on the day, so one
    // row can yield several items, for example a loan lent and renewed on the same day gives two.
    const SqlDialect& dialect = connection.dialect();
    // Title and barcode by key, as the history reads them.
    QSqlQuery loans = connection.select(
        QStringLiteral(
            "SELECT LoanDate, ShouldReturnDate, ReLoanDate, FactReturnDate, IsReturn, (SELECT BookName "
            "FROM Books_tab WHERE Books_tab.BookID = LoanList_tab.BookID), (SELECT BookBarCode FROM "
            "Copies_tab WHERE Copies_tab.CopyID = LoanList_tab.CopyID) FROM LoanList_tab WHERE "
            "ReaderID = ? AND (IsReturn = 0 OR %1) ORDER BY LoanListID")
            .arg(dayCondition(day, dialect)),
        QVariantList{readerId});
    while (loans.next()) {
        const QDate due = loans.value(1).toDate();
        const bool returned = loans.value(4).toInt() != 0;
        const QString title = loans.value(5).toString();
        const QString barcode = loans.value(6).toString();
        if (loans.value(0).toDate() == day)
            slip.today.append({QStringLiteral("借出"), title, barcode, due});
        if (loans.value(2).toDate() == day)
            slip.today.append({QStringLiteral("续借"), title, barcode, due});
        // A return counts only when the loan is closed and its return date is the day.
        if (returned && loans.value(3).toDate() == day)
            slip.today.append({QStringLiteral("归还"), title, barcode, due});
        if (!returned)
            slip.open.append({QString(), title, barcode, due});
    }
    return slip;
}

int readerIdByCard(Connection& connection, const QString& card)
{
    if (card.trimmed().isEmpty())
        return 0;
    // Several readers on one card give the lowest key; no match makes MIN NULL, which reads as 0.
    QSqlQuery q = connection.select(QStringLiteral("SELECT MIN(ReaderID) FROM Readers_tab WHERE CardID = ?"),
                                    QVariantList{card.trimmed()});
    return q.next() ? q.value(0).toInt() : 0;
}

int slipColumnsForPaper(int millimetres)
{
    // 80 mm paper gets 48 columns, anything narrower 32.
    return millimetres >= 80 ? 48 : 32;
}

int textColumns(const QString& text)
{
    int columns = 0;
    for (const char32_t c : text.toUcs4())
        columns += c < 0x80 ? 1 : 2;
    return columns;
}

QStringList wrapColumns(const QString& text, int columns, int indent)
{
    QStringList lines;
    const QString pad(indent, QLatin1Char(' '));
    QString current;
    int used = 0;
    // A break happens only once the line holds more than the indent, so a character wider than the
    // rest of the line is still placed. With 10 columns and indent 2, "abcdefghijkl" becomes
    // "abcdefghij" and "  kl"; the first line is never indented.
    for (const char32_t c : text.toUcs4()) {
        const int width = c < 0x80 ? 1 : 2;
        if (used + width > columns && used > indent) {
            lines.append(current);
            current = pad;
            used = indent;
            if (c == U' ')
                continue; // no line starts with the space it was broken at
        }
        current += QString::fromUcs4(&c, 1);
        used += width;
    }
    // Empty text still gives one empty line.
    if (!current.isEmpty() || lines.isEmpty())
        lines.append(current);
    return lines;
}

QList<SlipLine> slipLines(const LoanSlip& slip, int columns)
{
    QList<SlipLine> lines;
    const QString rule(columns, QLatin1Char('-'));
    const QString library = slip.library.isEmpty() ? QStringLiteral("图书馆") : slip.library;
    for (const QString& l : wrapColumns(library, columns))
        lines.append({centred(l, columns), true});
    lines.append({centred(QStringLiteral("借还凭条"), columns), true});
    lines.append({rule});
    for (const QString& l : wrapColumns(QStringLiteral("读者：") + slip.readerName, columns, 6))
        lines.append({l});
    lines.append({QStringLiteral("证号：") + slip.cardId});
    lines.append({QStringLiteral("时间：") + slip.printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
    lines.append({rule});
    lines.append({QStringLiteral("本日借还（%1 笔）").arg(slip.today.size()), true});
    for (const SlipItem& item : slip.today)
        addItem(lines, item, columns, false);
    if (slip.today.isEmpty())
        lines.append({QStringLiteral("（无）")});
    lines.append({rule});
    lines.append({QStringLiteral("在借图书（%1 册）").arg(slip.open.size()), true});
    for (const SlipItem& item : slip.open)
        addItem(lines, item, columns, item.due.isValid() && item.due < slip.day);
    if (slip.open.isEmpty())
        lines.append({QStringLiteral("（无）")});
    lines.append({rule});
    for (const QString& l : wrapColumns(QStringLiteral("请于应还日期前归还，谢谢！"), columns))
        lines.append({l});
    return lines;
}

QByteArray escPosSlip(const LoanSlip& slip, int columns)
{
    EscPosEncoder encoder;
    encoder.initialise();
    bool bold = false;
    for (const SlipLine& line : slipLines(slip, columns)) {
        // Bold commands are sent only where the flag changes, and bold is switched off before the
        // paper is fed three lines and cut.
        if (line.bold != bold)
            encoder.bold(bold = line.bold);
        encoder.line(line.text);
    }
    if (bold)
        encoder.bold(false);
    return encoder.feed(3).cut().bytes();
}

QString slipText(const LoanSlip& slip, int columns)
{
    QStringList texts;
    for (const SlipLine& line : slipLines(slip, columns))
        texts.append(line.text);
    // Ends with a newline after the last line too.
    return texts.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace dedizo
