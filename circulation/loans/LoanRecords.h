#pragma once

#include "core/QueryTexts.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace dedizo {

class Connection;
class LoanService;
class ProgressService;
class SqlDialect;

class Dataset;

// --- loan records ---

// The captions of the loan list's columns (the loan's own ReLoanTimes is
// "已续借次数", not the category's rule); the four keys stay hidden.
void applyLoanListLabels(Dataset& loans);

// The day's loans, returns and renewals:
// "(LoanDate = d OR FactReturnDate = d OR ReLoanDate = d)".
QString dayCondition(const QDate& day, const SqlDialect& dialect);
// The chosen room as the loans' fixed condition:
// "CopyID IN(SELECT CopyID FROM Copies_tab WHERE BookRoom = '...')", empty for "<全部>".
QString loanRoomCondition(const RoomChoice& room);

struct BatchReturnResult
{
    int returned = 0;
    int skipped = 0;
};
// Returns the loans one by one, each in a transaction of its own, from the
// last to the first; a loan returned before (or meanwhile) is skipped. Stops
// when the user stops the progress; what was returned stays returned.
BatchReturnResult batchReturn(LoanService& service, const QList<int>& loanIds, ProgressService& progress);
// "%d 条已归还，%d 条被跳过。"
QString batchReturnSummary(const BatchReturnResult& result);

// --- overdue list ---

enum class ExceedRange
{
    Today,
    ThreeDays, // yesterday to tomorrow
    ThisWeek,  // Monday to Sunday
    Custom
};
enum class ExceedCategory
{
    All,     // due up to `to`
    Due,     // due between `from` and `to`
    Overdue, // due before `from`
};
// The picker dates of a range from today; Custom gives invalid dates (unchanged).
QPair<QDate, QDate> exceedRangeDates(ExceedRange range, const QDate& today);
// "IsReturn = 0 AND ..." for the category; from/to in either order.
QString exceedCondition(ExceedCategory category, QDate from, QDate to, const SqlDialect& dialect);

// --- statistics ---

enum class StatRange
{
    Today,
    ThisWeek,
    ThisMonth,
    ThisYear,
    Custom
};
QPair<QDate, QDate> statRangeDates(StatRange range, const QDate& today);
// How a ranking reads the loans of its period: the period's range of the
// (LoanDate, key) index, or the whole (key, LoanDate) index in key order. The
// results are the same; only the cost differs.
enum class RankingRead
{
    ByDate,
    ByKey,
};
// ByKey when the period spans at least half the days that have loans.
RankingRead rankingRead(Connection& connection, const QDate& from, const QDate& to);
// The rankings, most loans first (equal counts by title or reader key);
// `room` is the loan room condition (may be empty).
QString bookRankingSql(const QDate& from, const QDate& to, const QString& room, const SqlDialect& dialect,
                       RankingRead read = RankingRead::ByDate);
QString readerRankingSql(const QDate& from, const QDate& to, const QString& room, const SqlDialect& dialect,
                         RankingRead read = RankingRead::ByDate);
enum class Ranking
{
    Books,
    Readers,
};
// Opens `ranking` read-only on a ranking of the period with its captions,
// every row read at once.
void openRanking(Dataset& ranking, Ranking which, const QDate& from, const QDate& to, const QString& room);

struct LoanSummary
{
    qint64 copies = 0;     // A
    qint64 readers = 0;    // B
    qint64 loans = 0;      // C
    qint64 readerDays = 0; // D: distinct reader and loan day
};
LoanSummary computeLoanSummary(Connection& connection, const QDate& from, const QDate& to,
                               const RoomChoice& room);
// The eight rows "统计项目" / "统计值"; ratios with a zero divisor are 0.
QList<QPair<QString, QString>> loanSummaryRows(const LoanSummary& summary);

// --- loan record generator ---

// Fills LoanList_tab with made-up returned loans for the working days of a
// period, and removes them again. Rows carry the operator "systemadming".
class LoanRecordGenerator
{
public:
    explicit LoanRecordGenerator(Connection& connection) : m_conn(connection) {}

    static QString generatorOperator() { return QStringLiteral("systemadming"); }
    // Integer between a and b, both included, in either order.
    static int randomBetween(int a, int b);

    // Monday to Friday from the earlier to the later date; throws
    // std::runtime_error("无读者信息或书刊信息。") on an empty reader or copy table.
    // Returns the number of rows inserted; stops when the progress is stopped.
    int generate(QDate from, QDate to, int readersMin, int readersMax, int copiesMin, int copiesMax,
                 ProgressService* progress = nullptr);
    // Deletes every generated row; returns how many.
    int removeGenerated();

private:
    int randomKey(const QString& key, const QString& table);
    Connection& m_conn;
};

} // namespace dedizo
