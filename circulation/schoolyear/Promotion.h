#pragma once

#include "circulation/schoolyear/PromotionPlan.h"

#include <QDateTime>
#include <functional>
#include <stdexcept>

namespace dedizo {

class Connection;

class PromotionError : public std::runtime_error
{
public:
    explicit PromotionError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct PromotionOptions
{
    // The readers' category the graduating classes move to; 0 leaves their category.
    int graduateCategoryId = 0;
};

struct PromotionInfo
{
    int id = 0;
    QDateTime at;
    int readers = 0;
    bool undone = false;
    QString operatorCode;
};

using PromotionClock = std::function<QDateTime()>;

// Applies a promotion plan in one transaction and undoes the latest one as
// a whole. Each reader moved is recorded with its unit, class and category
// before and after; undoing puts back the values before for the readers
// still there. Only the latest promotion can be undone, once.
class Promotion
{
public:
    explicit Promotion(Connection& c, PromotionClock clock = {});

    // Moves the readers of every line that changes and records the
    // graduates; returns the promotion's number (0 when nothing changes).
    // The lines' counts are those recorded.
    int apply(PromotionPlan& plan, const PromotionOptions& options = {});
    // The latest promotion, id 0 when there has been none.
    PromotionInfo latest();
    // Undoes the latest promotion; returns the readers put back. Throws
    // PromotionError when there is none to undo.
    int undoLatest();
    // The readers a promotion recorded (those of the lines that changed and
    // every graduate), or its graduates only: the leavers, still found after
    // their class has taken in the next year's pupils.
    QList<int> readersOf(int promotionId, bool graduatesOnly = false);
    // Gives the cards of `readerIds` (an intake, a promotion's readers) their own expiry date
    // `expiry` in one transaction; an invalid date clears it. Returns the readers changed.
    static int setIntakeExpiry(Connection& c, const QList<int>& readerIds, const QDate& expiry);
    // Gives the cards of promotion `promotionId`'s readers who moved up (not its graduates)
    // the expiry date `expiry`. Returns the readers changed.
    int setPromotedExpiry(int promotionId, const QDate& expiry);

private:
    QDateTime now();

    Connection& m_conn;
    PromotionClock m_clock;
};

} // namespace dedizo
