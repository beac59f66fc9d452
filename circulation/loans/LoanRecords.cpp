/*
 * Supports the loan record windows with field captions for loan lists and SQL conditions for a
 * day, a room and overdue ranges. It also computes the date ranges behind the range choosers, runs
 * batch returns through LoanService, and builds the borrowing rankings and summary statistics. A
 * generator creates random loan records that can be deleted again by their operator name.
 * Statements are built as text, with dates rendered by the connection's SqlDialect. A ranking
 * first calls rankingRead to pick a counting strategy, then builds bookRankingSql or
 * readerRankingSql before the dataset opens.
 */
#include "circulation/loans/LoanRecords.h"

#include "circulation/loans/LoanService.h"
#include "core/Connection.h"
#include "core/Dataset.h"
#include "core/ProgressService.h"
#include "core/SqlDialect.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <stdexcept>

namespace dedizo {

namespace {

QString ratioText(double a, double b, bool percent)
{
    // A zero divisor gives 0 instead of infinity. For example, 150 loans over 60 reader-days gives
    // 2.50, or 250.00% as a percentage.
    const double v = b == 0 ? 0.0 : a / b * (percent ? 100.0 : 1.0);
    return QString::number(v, 'f', 2) + (percent ? QStringLiteral("%") : QString());
}

QDate mondayOf(const QDate& d)
{
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday). A Wednesday therefore moves back 2 days and a
    // Sunday back 6, so the week runs Monday to Sunday.
    return d.addDays(1 - d.dayOfWeek());
}

} // namespace

void applyLoanListLabels(Dataset& loans)
{
    static const char* const labels[][2] = {
        {"LoanDate", "借出日期"},
        {"LoanTime", "借出时间"},
        {"ShouldReturnDate", "应还日期"},
        {"ExceedDays", "逾期天数"},
        {"ISBNISSN", "ISBN/ISSN"},
        {"BookName", "书刊名称"},
        {"BookInputCode", "书刊输入码"},
        {"BookType", "馆藏类型"},
        {"CateCode", "分类号"},
        {"CateName", "分类名称"},
        {"BookBarCode", "书刊条码"},
        {"BookCode", "索书号"},
        {"BookPrice", "书刊定价"},
        {"Price", "卷册期价格"},
        {"ReaderName", "读者姓名"},
        {"ReaderInputCode", "读者输入码"},
        {"ReaderCode", "读者编码"},
        {"CardID", "读者证卡"},
        {"ReaderCateName", "读者类别"},
        {"WorkPhone", "工作电话"},
        {"MobilePhone", "移动电话"},
        {"Email", "电子邮件"},
        {"Sex", "性别"},
        {"DeptName", "读者部门"},
        {"ReLoanTimes", "已续借次数"},
        {"ReLoanDate", "续借日期"},
        {"IsReturn", "是否归还"},
        {"FactReturnDate", "归还日期"},
        {"FactReturnTime", "归还时间"},
        {"LoanOperator", "借出操作员"},
        {"ReturnOperator", "归还操作员"},
        {"LoanListID", ""},
        {"CopyID", ""},
        {"BookID", ""},
        {"ReaderID", ""},
    };
    // The identifier columns get an empty label.
    for (const auto& l : labels)
        loans.setFieldLabel(QLatin1String(l[0]), QString::fromUtf8(l[1]));
}

QString dayCondition(const QDate& day, const SqlDialect& dialect)
{
    const QString d = dialect.dateLiteral(day);
    // Matches a loan that was lent, returned or renewed on that day; the same literal is used
    // three times.
    return QStringLiteral("(LoanDate = %1 OR FactReturnDate = %1 OR ReLoanDate = %1)").arg(d);
}

QString loanRoomCondition(const RoomChoice& room)
{
    // Wraps the room's condition on Copies_tab in a CopyID subquery, so it filters loans by the
    // copy they lent.
    return BookRoomComboCondition(room, QStringLiteral("CopyID IN(SELECT CopyID FROM Copies_tab WHERE "),
                                  QStringLiteral(")"));
}

BatchReturnResult batchReturn(LoanService& service, const QList<int>& loanIds, ProgressService& progress)
{
    BatchReturnResult result;
    progress.setTitle(QStringLiteral("正在归还..."));
    progress.setMax(int(loanIds.size()));
    progress.Start();
    // Walks the ids from last to first. Stopping the progress leaves the remaining loans untouched
    // and uncounted.
    for (int i = int(loanIds.size()) - 1; i >= 0; --i) {
        if (progress.IsStoped())
            break;
        const LoanResult r = service.returnLoan(loanIds.at(i));
        // A failed return is counted as skipped, and the batch goes on.
        if (r.ok())
            ++result.returned;
        else
            ++result.skipped;
        progress.StepIt();
    }
    return result;
}

QString batchReturnSummary(const BatchReturnResult& result)
{
    return QStringLiteral("%1 条已归还，%2 条被跳过。").arg(result.returned).arg(result.skipped);
}

QPair<QDate, QDate> exceedRangeDates(ExceedRange range, const QDate& today)
{
    switch (range) {
    case ExceedRange::Today:
        return {today, today};
    case ExceedRange::ThreeDays:
        // Three days centred on today: yesterday to tomorrow.
        return {today.addDays(-1), today.addDays(1)};
    case ExceedRange::ThisWeek:
        return {mondayOf(today), mondayOf(today).addDays(6)};
    case ExceedRange::Custom:
        break;
    }
    // Custom gives a pair of invalid dates.
    return {};
}

QString exceedCondition(ExceedCategory category, QDate from, QDate to, const SqlDialect& dialect)
{
    // Reversed bounds are swapped so that BETWEEN still matches.
    if (from > to)
        std::swap(from, to);
    QString c = QStringLiteral("IsReturn = 0 AND ");
    switch (category) {
    case ExceedCategory::All:
        // Every open loan due on or before the end date, which includes the overdue ones.
        return c + QStringLiteral("ShouldReturnDate <= ") + dialect.dateLiteral(to);
    case ExceedCategory::Due:
        return c + QStringLiteral("ShouldReturnDate BETWEEN ") + dialect.dateLiteral(from) +
               QStringLiteral(" AND ") + dialect.dateLiteral(to);
    case ExceedCategory::Overdue:
        // Overdue means due before the start of the period, so a loan due inside the period counts
        // under Due only.
        return c + QStringLiteral("ShouldReturnDate < ") + dialect.dateLiteral(from);
    }
    return c;
}

QPair<QDate, QDate> statRangeDates(StatRange range, const QDate& today)
{
    switch (range) {
    case StatRange::Today:
        return {today, today};
    case StatRange::ThisWeek:
        return {mondayOf(today), mondayOf(today).addDays(6)};
    case StatRange::ThisMonth:
        // From the 1st to the month's last day, which is the 28th to the 31st.
        return {QDate(today.year(), today.month(), 1),
                QDate(today.year(), today.month(), today.daysInMonth())};
    case StatRange::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case StatRange::Custom:
        break;
    }
    return {};
}

// The rankings count the loans of the period per title or reader first,
// from an index alone, and only then join the counted keys to the rows they
// show: a year of a million loans is one pass over an index, not a million
// joins. Equal counts are ordered by the key, so the order is stable.
//
// Two ways to count: over the period's range of the (LoanDate, key) index,
// whose keys must then be sorted into groups, or over the whole (key,
// LoanDate) index, whose keys come grouped already and whose dates are only
// tested. The second wins when the period holds most of the loans.
namespace {
// Builds the derived table R, which holds the loan count per key for the period.
QString rankingCounts(const QString& key, const QDate& from, const QDate& to, const QString& room,
                      const SqlDialect& dialect, RankingRead read)
{
    const bool byKey = read == RankingRead::ByKey;
    // ByKey hides LoanDate from the index with withoutIndex. The planner then reads the (key,
    // LoanDate) index and tests the dates instead of seeking a date range.
    const QString date =
        byKey ? dialect.withoutIndex(QStringLiteral("LoanDate")) : QStringLiteral("LoanDate");
    // The room's copies are tested one loan at a time, never looked up by
    // copy: a room holding most copies would otherwise cost a lookup per loan.
    QString roomTerm;
    if (!room.isEmpty()) {
        const QString column = QStringLiteral("CopyID");
        // A room condition starting with 'CopyID ' has that column replaced by the index-free form
        // of LoanList_tab.CopyID. For example, 'CopyID IN(...)' keeps ' IN(...)' after the new
        // column. Other conditions pass unchanged, and the trailing space separates the term from
        // GROUP BY.
        roomTerm =
            QStringLiteral("AND ") +
            (room.startsWith(column + QLatin1Char(' '))
                 ? dialect.withoutIndex(QStringLiteral("LoanList_tab.CopyID")) + room.mid(column.size())
                 : room) +
            QLatin1Char(' ');
    }
    // In key order the groups come from the index as they are; a planner
    // allowed much memory would otherwise hash the period's loans instead.
    const QString order = byKey ? dialect.derivedTableOrder(key) : QString();
    return QStringLiteral("(SELECT %1, COUNT(*) AS LoanCount FROM LoanList_tab WHERE %2 BETWEEN %3 AND "
                          "%4 %5GROUP BY %1%6) AS R")
        .arg(key, date, dialect.dateLiteral(from), dialect.dateLiteral(to), roomTerm, order);
}
} // namespace

RankingRead rankingRead(Connection& c, const QDate& from, const QDate& to)
{
    // Two index lookups; loans are taken as spread evenly over their days.
    QSqlQuery q = c.select(QStringLiteral("SELECT (SELECT MIN(LoanDate) FROM LoanList_tab), (SELECT "
                                          "MAX(LoanDate) FROM LoanList_tab)"));
    // With no row, an empty loan table (where MIN and MAX give null, hence invalid dates) or
    // reversed bounds, the counting falls back to reading by date.
    if (!q.next())
        return RankingRead::ByDate;
    const QDate first = q.value(0).toDate();
    const QDate last = q.value(1).toDate();
    if (!first.isValid() || !last.isValid() || from > to)
        return RankingRead::ByDate;
    const qint64 all = first.daysTo(last) + 1;
    // Counts the days of the period that fall inside the span of recorded loans. With loans spread
    // over 365 days, a 200-day period gives 400 ≥ 365 and ByKey, while a 100-day period gives
    // ByDate. A period outside the span gives zero or less, and so ByDate.
    const qint64 inPeriod = std::max(first, from).daysTo(std::min(last, to)) + 1;
    return inPeriod * 2 >= all ? RankingRead::ByKey : RankingRead::ByDate;
}

QString bookRankingSql(const QDate& from, const QDate& to, const QString& room, const SqlDialect& dialect,
                       RankingRead read)
{
    // The LEFT JOIN keeps a counted title even when it has no Books_tab row. Ties on the count are
    // ordered by BookID.
    return QStringLiteral("SELECT R.LoanCount, BookName, BookType FROM ") +
           rankingCounts(QStringLiteral("BookID"), from, to, room, dialect, read) +
           QStringLiteral(" LEFT JOIN Books_tab ON R.BookID = Books_tab.BookID ORDER BY R.LoanCount DESC, "
                          "R.BookID");
}

QString readerRankingSql(const QDate& from, const QDate& to, const QString& room, const SqlDialect& dialect,
                         RankingRead read)
{
    // Readers are joined to their category by ReaderCateID. A reader or category that is not found
    // still keeps its count, with empty columns.
    return QStringLiteral("SELECT R.LoanCount, ReaderCode, CardID, ReaderName, Sex, ReaderCateName, DeptName "
                          "FROM ") +
           rankingCounts(QStringLiteral("ReaderID"), from, to, room, dialect, read) +
           QStringLiteral(" LEFT JOIN Readers_tab ON R.ReaderID = Readers_tab.ReaderID LEFT JOIN "
                          "ReaderCate_tab ON Readers_tab.ReaderCateID = ReaderCate_tab.ReaderCateID ORDER BY "
                          "R.LoanCount DESC, R.ReaderID");
}

void openRanking(Dataset& ranking, Ranking which, const QDate& from, const QDate& to, const QString& room)
{
    Connection& c = ranking.connection();
    // Choosing the strategy costs one extra query on the same connection before the ranking opens.
    const RankingRead read = rankingRead(c, from, to);
    const bool books = which == Ranking::Books;
    ranking.close();
    ranking.setSql(books ? bookRankingSql(from, to, room, c.dialect(), read)
                         : readerRankingSql(from, to, room, c.dialect(), read));
    ranking.setReadOnly(true);
    // At most one row per title or reader, and the statement costs far more
    // than its rows: read once, not counted and then paged.
    ranking.setReadWhole(true);
    // Reader rankings relabel only the count and the department; the other columns keep the labels
    // the dataset gives them.
    if (books) {
        ranking.setFieldLabel(QStringLiteral("LoanCount"), QStringLiteral("借出次数"));
        ranking.setFieldLabel(QStringLiteral("BookName"), QStringLiteral("书刊名称"));
        ranking.setFieldLabel(QStringLiteral("BookType"), QStringLiteral("馆藏类型"));
    } else {
        ranking.setFieldLabel(QStringLiteral("LoanCount"), QStringLiteral("借书册数"));
        ranking.setFieldLabel(QStringLiteral("DeptName"), QStringLiteral("所在部门"));
    }
    ranking.open();
}

LoanSummary computeLoanSummary(Connection& c, const QDate& from, const QDate& to, const RoomChoice& room)
{
    const SqlDialect& d = c.dialect();
    auto count = [&c](const QString& sql) { return c.scalar(sql).toLongLong(); };
    // The collection and reader totals use the room but not the period; only the loan counts are
    // limited to from..to.
    const QString copiesRoom = BookRoomComboCondition(room, QStringLiteral(" WHERE "));
    const QString readersRoom = BookRoomComboCondition(room, QStringLiteral(" WHERE "), {}, true);
    // The room's copies are tested loan by loan, as in the rankings.
    const QString where =
        QStringLiteral("WHERE LoanDate BETWEEN %1 AND %2").arg(d.dateLiteral(from), d.dateLiteral(to)) +
        BookRoomComboCondition(room,
                               QStringLiteral(" AND ") + d.withoutIndex(QStringLiteral("CopyID")) +
                                   QStringLiteral(" IN(SELECT CopyID FROM Copies_tab WHERE "),
                               QStringLiteral(")"));
    LoanSummary s;
    s.copies = count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab") + copiesRoom);
    s.readers = count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab") + readersRoom);
    s.loans = count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab ") + where);
    // readerDays counts distinct (day, reader) pairs. A reader borrowing on three days counts
    // three, and one borrowing twice on one day counts once.
    s.readerDays =
        // The pairs in the order of the (LoanDate, ReaderID) index: on the
        // file database the index then delivers them sorted, without a sort.
        count(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT LoanDate, ReaderID FROM LoanList_tab ") +
              where + QStringLiteral(") AS TempTable"));
    return s;
}

QList<QPair<QString, QString>> loanSummaryRows(const LoanSummary& s)
{
    // Per-person loans and the borrowing rate both divide loans by readerDays, once as a plain
    // number and once as a percentage.
    return {
        {QStringLiteral("馆藏总数"), QString::number(s.copies)},
        {QStringLiteral("读者总数"), QString::number(s.readers)},
        {QStringLiteral("借阅总册数"), QString::number(s.loans)},
        {QStringLiteral("借阅总人数"), QString::number(s.readerDays)},
        {QStringLiteral("人均借阅册数"), ratioText(s.loans, s.readerDays, false)},
        {QStringLiteral("借阅率(借阅总册数/借阅总人数)"), ratioText(s.loans, s.readerDays, true)},
        {QStringLiteral("到馆率(借阅总人数/读者总数)"), ratioText(s.readerDays, s.readers, true)},
        {QStringLiteral("流通率(借阅总册数/馆藏总数)"), ratioText(s.loans, s.copies, true)},
    };
}

int LoanRecordGenerator::randomBetween(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    // bounded excludes its upper limit, hence b + 1: randomBetween(20, 50) gives 20 to 50
    // inclusive.
    return QRandomGenerator::global()->bounded(a, b + 1);
}

int LoanRecordGenerator::randomKey(const QString& key, const QString& table)
{
    const SqlDialect& d = m_conn.dialect();
    // Returns the key of one random row, using the dialect's top-1 and random order. generate
    // treats a key of 0 as an empty table.
    return m_conn
        .scalar(d.selectTop(1, QStringLiteral("%1 FROM %2 ORDER BY %3").arg(key, table, d.randomOrder())))
        .toInt();
}

int LoanRecordGenerator::generate(QDate from, QDate to, int readersMin, int readersMax, int copiesMin,
                                  int copiesMax, ProgressService* progress)
{
    if (from > to)
        std::swap(from, to);
    const SqlDialect& d = m_conn.dialect();
    if (progress) {
        // One progress step per calendar day, counting both ends and the weekends. A stop request
        // ends the loop at the next day.
        progress->setMax(int(from.daysTo(to)) + 1);
        progress->Start();
    }
    int inserted = 0;
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        if (progress && progress->IsStoped())
            break;
        // Loans are made Monday to Friday only.
        if (day.dayOfWeek() <= 5) {
            const int readers = randomBetween(readersMin, readersMax);
            for (int r = 0; r < readers; ++r) {
                // Each reader gets its own random number of copies, and the same reader or copy
                // can be drawn again.
                const int reader = randomKey(QStringLiteral("ReaderID"), QStringLiteral("Readers_tab"));
                const int copies = randomBetween(copiesMin, copiesMax);
                for (int k = 0; k < copies; ++k) {
                    const int copy = randomKey(QStringLiteral("CopyID"), QStringLiteral("Copies_tab"));
                    // Throws on the first empty draw; rows inserted earlier in the run are not
                    // removed here.
                    if (reader == 0 || copy == 0)
                        throw std::runtime_error("无读者信息或书刊信息。");
                    const int book =
                        m_conn
                            .scalar(
                                QStringLiteral("SELECT BookID FROM Copies_tab WHERE CopyID = %1").arg(copy))
                            .toInt();
                    // Every generated loan is already returned. It is due 60 days after the loan
                    // and returned 20 to 50 days after it, so it is never late. Both operator
                    // columns hold generatorOperator(), which removeGenerated matches on.
                    const int c = randomBetween(20, 50);
                    m_conn.execute(
                        QStringLiteral(
                            "INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, "
                            "LoanTime, ShouldReturnDate, IsReturn, FactReturnDate, FactReturnTime, "
                            "LoanOperator, ReturnOperator) VALUES (%1, %2, %3, %4, '00:00:00', %5, "
                            "1, %6, '00:00:00', '%7', '%7')")
                            .arg(copy)
                            .arg(book)
                            .arg(reader)
                            .arg(d.dateLiteral(day), d.dateLiteral(day.addDays(60)),
                                 d.dateLiteral(day.addDays(c)), generatorOperator()));
                    ++inserted;
                }
            }
        }
        if (progress)
            progress->StepIt();
    }
    return inserted;
}

int LoanRecordGenerator::removeGenerated()
{
    // Deletes only rows whose loan operator and return operator are both the generator's name. The
    // returned count comes from execute.
    return m_conn.execute(
        QStringLiteral("DELETE FROM LoanList_tab WHERE LoanOperator = ? AND ReturnOperator = ?"),
        {generatorOperator(), generatorOperator()});
}

} // namespace dedizo
