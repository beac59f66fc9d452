/*
 * Reads and records the loans of notice runs, and keeps the library's notice wording.
 * readNoticeLoans turns a NoticeChoice into one parameterised query over open loans, builds a
 * NoticeReader per reader and sorts the readers by class and name. groupNotices cuts that list
 * into pages. recordNoticesSent stores one NoticeSent_tab row per book, so the next run's count
 * for the same due date rises. The remaining functions supply the window's choice lists, the
 * library name and the stored texts.
 */
#include "circulation/notices/NoticeLoans.h"

#include "core/Connection.h"
#include "core/ParManager.h"
#include "core/SqlDialect.h"

#include <QCollator>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace dedizo {

namespace {

// Builds n comma-separated placeholders for an IN list: 3 gives "?,?,?". The caller binds one
// value for each.
QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

// Keeps the first column as trimmed text, without blanks or repeats. Trimming can make two
// database values equal, which is why contains is checked.
QStringList distinctTexts(Connection& c, const QString& sql)
{
    QStringList out;
    QSqlQuery q = c.select(sql);
    while (q.next())
        if (const QString v = q.value(0).toString().trimmed(); !v.isEmpty() && !out.contains(v))
            out << v;
    return out;
}

} // namespace

QDate NoticeChoice::dueFrom() const
{
    // Overdue runs reach back to 1900-01-01, so every older due date counts; reminders start on
    // the run's date.
    return kind == NoticeKind::Reminder ? today : QDate(1900, 1, 1);
}

QDate NoticeChoice::dueTo() const
{
    // On 10 May, a reminder with days 3 covers 10 to 13 May. An overdue run with days 1 covers due
    // dates up to 9 May, and days 5 up to 5 May. Days below 1 count as 1 for overdue runs, and
    // below 0 count as 0 for reminders.
    return kind == NoticeKind::Reminder ? today.addDays(std::max(days, 0))
                                        : today.addDays(-std::max(days, 1));
}

QList<NoticeReader> readNoticeLoans(Connection& connection, const NoticeChoice& choice)
{
    const SqlDialect& d = connection.dialect();
    // Values bind in the order the SQL text uses them: the kind first (for the subquery in the
    // SELECT list), then both dates, then room, classes and categories in the order their clauses
    // are appended.
    QVariantList values{noticeKindName(choice.kind), d.dateValue(choice.dueFrom()),
                        d.dateValue(choice.dueTo())};
    QString where = QStringLiteral("l.IsReturn = 0 AND l.ShouldReturnDate >= ? AND l.ShouldReturnDate <= ?");
    if (!choice.room.isEmpty()) {
        where += QStringLiteral(" AND c.BookRoom = ?");
        values << choice.room;
    }
    if (!choice.classes.isEmpty()) {
        where += QStringLiteral(" AND r.DeptName IN (%1)").arg(marks(choice.classes.size()));
        for (const QString& cls : choice.classes)
            values << cls;
    }
    if (!choice.categories.isEmpty()) {
        where += QStringLiteral(" AND r.ReaderCateID IN (%1)").arg(marks(choice.categories.size()));
        for (int id : choice.categories)
            values << id;
    }
    // ORDER BY ReaderID keeps each reader's rows together, which the loop below relies on. Within
    // a reader, books come by due date and then by loan key.
    const QString sql =
        QStringLiteral(
            "SELECT l.LoanListID, l.ShouldReturnDate, r.ReaderID, r.ReaderName, r.CardID, r.DeptName, "
            "b.BookName, c.BookBarCode, c.BookRoom, "
            "(SELECT COUNT(*) FROM NoticeSent_tab n WHERE n.LoanListID = l.LoanListID "
            "AND n.NoticeKind = ? AND n.DueDate = l.ShouldReturnDate) "
            "FROM LoanList_tab l JOIN Readers_tab r ON r.ReaderID = l.ReaderID "
            "JOIN Copies_tab c ON c.CopyID = l.CopyID JOIN Books_tab b ON b.BookID = l.BookID "
            "WHERE ") +
        where + QStringLiteral(" ORDER BY r.ReaderID, l.ShouldReturnDate, l.LoanListID");
    QList<NoticeReader> readers;
    QSqlQuery q = connection.select(sql, values);
    while (q.next()) {
        const int readerId = q.value(2).toInt();
        // A new reader starts whenever the key changes; the reader's name, card and class are
        // taken from their first row.
        if (readers.isEmpty() || readers.last().readerId != readerId) {
            NoticeReader r;
            r.readerId = readerId;
            r.name = q.value(3).toString();
            r.card = q.value(4).toString();
            r.className = q.value(5).toString().trimmed();
            readers.append(r);
        }
        NoticeBook b;
        b.loanId = q.value(0).toInt();
        b.due = q.value(1).toDate();
        // Days past due as of the run's date, never negative: due 1 May and run on 4 May gives 3.
        // A due date still ahead gives 0.
        b.daysOverdue = std::max(qint64(0), b.due.daysTo(choice.today));
        b.title = q.value(6).toString();
        b.barcode = q.value(7).toString();
        b.room = q.value(8).toString();
        // Earlier notices plus one is the number this notice carries: two sent before gives 第 3 次.
        b.reminder = q.value(9).toInt() + 1;
        readers.last().books.append(b);
    }
    // Classes and names in the order of the Chinese dictionary, on every kind of database.
    QCollator order(QLocale(QLocale::Chinese, QLocale::China));
    order.setNumericMode(true);
    // Numeric mode compares digit runs by value, so 二年级2班 comes before 二年级10班. Readers with the
    // same class and name fall back to their key.
    std::stable_sort(readers.begin(), readers.end(), [&](const NoticeReader& a, const NoticeReader& b) {
        if (a.className.isEmpty() != b.className.isEmpty()) // readers without a class last
            return b.className.isEmpty();
        if (const int byClass = order.compare(a.className, b.className))
            return byClass < 0;
        if (const int byName = order.compare(a.name, b.name))
            return byName < 0;
        return a.readerId < b.readerId;
    });
    return readers;
}

QList<NoticeGroup> groupNotices(const QList<NoticeReader>& readers, NoticeLayout layout,
                                const QString& library, const QDate& today)
{
    QList<NoticeGroup> groups;
    for (const NoticeReader& r : readers) {
        // Readers arrive sorted by class, so equal classes are adjacent and a class page starts
        // only when the class changes. In the by-reader layout every reader starts a group. Each
        // group carries the library name and the run's date.
        if (layout == NoticeLayout::ByReader || groups.isEmpty() || groups.last().className != r.className) {
            NoticeGroup g;
            g.layout = layout;
            g.library = library;
            g.today = today;
            g.className = r.className;
            groups.append(g);
        }
        groups.last().readers.append(r);
    }
    return groups;
}

QString noticeLibraryName(Connection& connection)
{
    return ParManager(connection).CorpName();
}

QStringList noticeClasses(Connection& connection)
{
    // The collator sort below replaces the SQL ORDER BY. Blank classes were already dropped by
    // distinctTexts, so they are never offered.
    QStringList classes = distinctTexts(
        connection, QStringLiteral("SELECT DISTINCT DeptName FROM Readers_tab ORDER BY DeptName"));
    // In the order of the notices' pages.
    QCollator order(QLocale(QLocale::Chinese, QLocale::China));
    order.setNumericMode(true);
    std::sort(classes.begin(), classes.end(), order);
    return classes;
}

QStringList noticeRooms(Connection& connection)
{
    // Rooms keep the order the database's ORDER BY gives.
    return distinctTexts(connection,
                         QStringLiteral("SELECT DISTINCT BookRoom FROM Copies_tab ORDER BY BookRoom"));
}

QList<QPair<int, QString>> noticeReaderCategories(Connection& connection)
{
    QList<QPair<int, QString>> out;
    QSqlQuery q = connection.select(
        QStringLiteral("SELECT ReaderCateID, ReaderCateName FROM ReaderCate_tab ORDER BY ReaderCateID"));
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

int recordNoticesSent(Connection& connection, NoticeKind kind, const QList<NoticeReader>& readers,
                      const QDateTime& now, const QString& operatorCode)
{
    const SqlDialect& d = connection.dialect();
    int written = 0;
    // INSERT … SELECT writes nothing for a loan that is returned or gone. DueDate is copied from
    // the loan row as it stands at recording time.
    const QString sql = QStringLiteral(
        "INSERT INTO NoticeSent_tab (LoanListID, NoticeKind, DueDate, SentDate, SentTime, SentNo, Operator) "
        "SELECT LoanListID, ?, ShouldReturnDate, ?, ?, ?, ? FROM LoanList_tab WHERE LoanListID = ? AND "
        "IsReturn = 0");
    // All inserts share one transaction. written adds up the affected-row counts of each execute.
    inTransaction(connection, [&] {
        for (const NoticeReader& r : readers)
            for (const NoticeBook& b : r.books)
                written += connection.execute(sql, {noticeKindName(kind), d.dateValue(now.date()),
                                                    now.time().toString(QStringLiteral("HH:mm:ss")),
                                                    b.reminder, operatorCode, b.loanId});
    });
    return written;
}

QString noticeText(Connection& connection, NoticeKind kind, NoticeLayout layout)
{
    // Only the first row for the key is read. With no row, the built-in default for that kind and
    // layout is used.
    QSqlQuery q =
        connection.select(QStringLiteral("SELECT NoticeText FROM NoticeText_tab WHERE NoticeKind = ?"),
                          {noticeTextKey(kind, layout)});
    return q.next() ? q.value(0).toString() : defaultNoticeText(kind, layout);
}

bool saveNoticeText(Connection& connection, NoticeKind kind, NoticeLayout layout, const QString& text,
                    const QDateTime& now, const QString& operatorCode, QString* error)
{
    // The text is checked before any write, so a refused text leaves the stored wording unchanged.
    if (!NoticeTemplate::check(text, layout, error))
        return false;
    const QString key = noticeTextKey(kind, layout);
    const QVariant day = connection.dialect().dateValue(now.date());
    inTransaction(connection, [&] {
        // Update first. When no row matched, the key has never been saved and a row is inserted,
        // both inside the same transaction.
        if (connection.execute(QStringLiteral("UPDATE NoticeText_tab SET NoticeText = ?, ChangeDate = ?, "
                                              "Operator = ? WHERE NoticeKind = ?"),
                               {text, day, operatorCode, key}) == 0)
            connection.execute(
                QStringLiteral("INSERT INTO NoticeText_tab (NoticeKind, NoticeText, ChangeDate, "
                               "Operator) VALUES (?, ?, ?, ?)"),
                {key, text, day, operatorCode});
    });
    return true;
}

} // namespace dedizo
