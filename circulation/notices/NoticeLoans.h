#pragma once

#include "circulation/notices/NoticeTemplate.h"

#include <QDateTime>

namespace dedizo {

class Connection;

// Which loans a notice run is about. Returned loans are never chosen.
struct NoticeChoice
{
    NoticeKind kind = NoticeKind::Overdue;
    // Overdue: at least this many days past the due date (at least 1);
    // reminder: due from today to this many days ahead.
    int days = 1;
    QString room;          // the copies' 所在书室; empty: every room
    QStringList classes;   // the readers' 所在部门; empty: every class
    QList<int> categories; // reader category keys; empty: every category
    QDate today;

    // The due dates the choice covers, both ends included.
    QDate dueFrom() const;
    QDate dueTo() const;
};

// The open loans of the choice by reader, readers ordered by class and name
// (as a Chinese dictionary orders them) and key, each reader's books by due date; each book carries the
// number the next notice of its kind would have for its current due date (a renewal moves the due date, and
// the count starts again).
QList<NoticeReader> readNoticeLoans(Connection& connection, const NoticeChoice& choice);

// Pages for the readers: one per class (readers keep their order), or one
// letter per reader.
QList<NoticeGroup> groupNotices(const QList<NoticeReader>& readers, NoticeLayout layout,
                                const QString& library, const QDate& today);

// The library's name as notices sign with it (系统参数 使用单位).
QString noticeLibraryName(Connection& connection);

// The classes readers belong to, and the rooms of the copies, for the window's choices.
QStringList noticeClasses(Connection& connection);
QStringList noticeRooms(Connection& connection);
// Reader categories as (key, name).
QList<QPair<int, QString>> noticeReaderCategories(Connection& connection);

// Records that the notices for these loans were sent, each with the number it
// carried, in one transaction; a loan returned meanwhile gets no record.
// Returns the records written.
int recordNoticesSent(Connection& connection, NoticeKind kind, const QList<NoticeReader>& readers,
                      const QDateTime& now, const QString& operatorCode);

// The library's wording of a kind and layout, or the default when it has none.
QString noticeText(Connection& connection, NoticeKind kind, NoticeLayout layout);
// Keeps the wording; refuses (false with the message) a text NoticeTemplate refuses.
bool saveNoticeText(Connection& connection, NoticeKind kind, NoticeLayout layout, const QString& text,
                    const QDateTime& now, const QString& operatorCode, QString* error);

} // namespace dedizo
