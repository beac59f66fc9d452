/*
 * Reads one reader's loans into a LoanHistory, with the days kept and lateness of each loan, and
 * presents it through LoanHistoryModel. The free functions load a history into a temporary model
 * and read its cells. As a result the window, the .xlsx export, the text output and the CSV all
 * show the same nine columns in kColumns order.
 */
#include "circulation/loans/LoanHistory.h"

#include "core/Connection.h"
#include "core/GridExport.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

// Header captions in column order. cellText and data switch on the same indexes, so a new column
// must be added in all three places.
const char* const kColumns[] = {"借出日期", "书刊名称", "书刊条码", "应还日期", "归还日期",
                                "续借次数", "借阅天数", "状态",     "是否逾期"};
constexpr int kColumnCount = int(sizeof kColumns / sizeof kColumns[0]);

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString csvField(const QString& text)
{
    // Quotes a field only when it holds a comma, a quote or a newline, and doubles any inner
    // quotes: a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString LoanHistory::totalsText() const
{
    return QStringLiteral("共借阅 %1 次，在借 %2 册，逾期 %3 次")
        .arg(totals.loans)
        .arg(totals.open)
        .arg(totals.late);
}

LoanHistory readLoanHistory(Connection& connection, int readerId, const QDate& today)
{
    LoanHistory history;
    history.readerId = readerId;
    history.today = today;
    QSqlQuery reader =
        connection.select(QStringLiteral("SELECT ReaderName, CardID FROM Readers_tab WHERE ReaderID = ?"),
                          QVariantList{readerId});
    // A missing reader leaves the name and card empty; the loans are still read by ReaderID.
    if (reader.next()) {
        history.readerName = reader.value(0).toString();
        history.cardId = reader.value(1).toString();
    }
    // Title and barcode by key, one row at a time: a join let the server scan the copies and
    // titles whole for a reader's few hundred loans.
    QSqlQuery loans = connection.select(
        QStringLiteral(
            "SELECT LoanListID, (SELECT BookName FROM Books_tab WHERE Books_tab.BookID = "
            "LoanList_tab.BookID), (SELECT BookBarCode FROM Copies_tab WHERE Copies_tab.CopyID = "
            "LoanList_tab.CopyID), LoanDate, ShouldReturnDate, FactReturnDate, ReLoanTimes, IsReturn "
            "FROM LoanList_tab WHERE ReaderID = ? ORDER BY LoanDate DESC, LoanListID DESC"),
        QVariantList{readerId});
    while (loans.next()) {
        LoanHistoryEntry e;
        e.loanId = loans.value(0).toInt();
        e.title = loans.value(1).toString();
        e.barcode = loans.value(2).toString();
        e.loanDate = loans.value(3).toDate();
        e.due = loans.value(4).toDate();
        e.renewals = loans.value(6).toInt();
        // IsReturn 0 marks an open loan. The stored return date is read only for returned loans,
        // so returned stays invalid while a loan is open.
        e.open = loans.value(7).toInt() == 0;
        if (!e.open)
            e.returned = loans.value(5).toDate();
        // Open loans are measured up to today. For example, an open loan made 10 days before today
        // and due 7 days after it was lent has daysKept 10 and is late. A loan returned exactly on
        // its due date is not late.
        const QDate end = e.open ? today : e.returned;
        // Negative spans, where a return is recorded before the loan, are clamped to 0; a missing
        // date also gives 0.
        e.daysKept = e.loanDate.isValid() && end.isValid() ? int(qMax<qint64>(0, e.loanDate.daysTo(end))) : 0;
        e.late = e.due.isValid() && end.isValid() && end > e.due;
        ++history.totals.loans;
        history.totals.open += e.open ? 1 : 0;
        history.totals.late += e.late ? 1 : 0;
        history.entries.append(e);
    }
    return history;
}

void LoanHistoryModel::setHistory(const LoanHistory& history)
{
    beginResetModel();
    m_history = history;
    endResetModel();
}

int LoanHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_history.entries.size());
}

int LoanHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString LoanHistoryModel::cellText(int row, int column) const
{
    const LoanHistoryEntry& e = m_history.entries.at(row);
    switch (column) {
    case 0:
        return dateText(e.loanDate);
    case 1:
        return e.title;
    case 2:
        return e.barcode;
    case 3:
        return dateText(e.due);
    case 4:
        return dateText(e.returned);
    case 5:
        return QString::number(e.renewals);
    case 6:
        return QString::number(e.daysKept);
    case 7:
        return e.open ? QStringLiteral("在借") : QStringLiteral("已还");
    case 8:
        return e.late ? QStringLiteral("逾期") : QString();
    }
    return {};
}

QVariant LoanHistoryModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end give an empty value rather than an out-of-range access.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LoanHistoryEntry& e = m_history.entries.at(index.row());
    if (role == Qt::DisplayRole) {
        // Numbers stay numbers and dates dates in the spreadsheet.
        switch (index.column()) {
        case 0:
            return e.loanDate;
        case 3:
            return e.due;
        case 4:
            // Open loans leave the return cell empty instead of showing an invalid date.
            return e.returned.isValid() ? QVariant(e.returned) : QVariant();
        case 5:
            return e.renewals;
        case 6:
            return e.daysKept;
        default:
            return cellText(index.row(), index.column());
        }
    }
    // Only the two numeric columns are right aligned; every other role gives an empty value.
    if (role == Qt::TextAlignmentRole && (index.column() == 5 || index.column() == 6))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant LoanHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Other orientations, other roles and out-of-range sections fall back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return QString::fromUtf8(kColumns[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString loanHistoryText(const LoanHistory& history)
{
    LoanHistoryModel model;
    model.setHistory(history);
    // Starts with the reader's name and card. The cells come from cellText, so dates are
    // yyyy-MM-dd and empty cells stay empty between the tabs.
    QString text = QStringLiteral("读者：%1（%2）\n").arg(history.readerName, history.cardId);
    QStringList header;
    for (int c = 0; c < kColumnCount; ++c)
        header << QString::fromUtf8(kColumns[c]);
    text += header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < kColumnCount; ++c)
            cells << model.cellText(r, c);
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text + history.totalsText() + QLatin1Char('\n');
}

QString loanHistoryCsv(const LoanHistory& history)
{
    LoanHistoryModel model;
    model.setHistory(history);
    QStringList header;
    for (int c = 0; c < kColumnCount; ++c)
        header << QString::fromUtf8(kColumns[c]);
    // Lines end in CRLF; unlike the text form, there is no reader line and no totals line.
    QString text = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < kColumnCount; ++c)
            cells << csvField(model.cellText(r, c));
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text;
}

bool exportLoanHistoryXlsx(const LoanHistory& history, const QString& path, QString* error)
{
    LoanHistoryModel model;
    model.setHistory(history);
    // Only the model is set in the source, and the model lives only until exportXlsx returns.
    GridExportSource source;
    source.model = &model;
    return exportXlsx(source, path, error);
}

} // namespace dedizo
