#pragma once

#include <QString>
#include <QStringList>

namespace dedizo {

class SqlDialect;

// Which copies a stock-taking session counts: any of book rooms, shelf
// positions, a class-number range and copy states. Empty parts restrict
// nothing. Without states, every copy counts except the lost and withdrawn
// ones (unless `includeLost`).
struct StockTakeScope
{
    QStringList rooms;
    QStringList positions;
    QString classFrom; // e.g. "I200"
    QString classTo;   // e.g. "I299": "I299.5" is in range too (prefix)
    QStringList states;
    bool includeLost = false;

    // The copy states a session counts when it names none.
    static QStringList defaultExcludedStates();

    // The SQL condition over Copies_tab and Books_tab (joined) that selects
    // the copies in scope; every text quoted.
    QString condition(const SqlDialect& dialect) const;
    // The copy's class number the range compares: the title's class number,
    // else the call number.
    static QString classExpression();

    // The same tests in the program, for one scanned copy. The location
    // (room, position) and the rest apart: a copy of the right class and state
    // in another room is in the wrong place, not outside the scope.
    bool locationMatches(const QString& room, const QString& position) const;
    bool otherPartsMatch(const QString& classNumber, const QString& state) const;
    bool classInRange(const QString& classNumber) const;

    // Stored form of a list in StockTake_tab ("第一书室;第二书室").
    static QString joinList(const QStringList& items);
    static QStringList splitList(const QString& text);
    // Words for the window and reports: "书室：第一书室；分类号：I200–I299".
    QString describe() const;
};

} // namespace dedizo
