/*
 * Copies the readers and reader categories of an outside database into the library database in one
 * transaction. SyncSource turns a one-line description into a driver and its settings, and sets a
 * QSqlDatabase up from them. SourceConnection opens a connection under its own name for one run
 * and closes and removes it when the run ends. SyncReaders first reads the source's row count, its
 * categories and its column list, matching each view column to a Readers_tab column. Inside the
 * transaction it keeps the card-bound passwords, deletes and reinserts every reader with values
 * converted by targetValue, restores the passwords and reconciles ReaderCate_tab.
 */
#include "readers/records/ReaderSync.h"

#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/ProgressService.h"
#include "core/UserInfo.h"
#include "schema/ColumnCatalog.h"

#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace dedizo {

// Splits on ';' and then on each part's first '='. Keys are trimmed and lower-cased, so "Driver"
// and "DRIVER" match; values are only trimmed, and for a repeated key the last one wins. A part
// with no '=', or one that starts with '=' (eq 0), is skipped. Blank text gives an empty driver,
// which isEmpty() reports. Any other driver value, or none, makes the whole trimmed text an ODBC
// string: "DSN=x;UID=a" becomes driver QODBC with odbc "DSN=x;UID=a".
SyncSource SyncSource::parse(const QString& description)
{
    SyncSource s;
    const QString text = description.trimmed();
    if (text.isEmpty())
        return s;
    QHash<QString, QString> pairs;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0)
            pairs.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
    }
    const QString driver = pairs.value(QStringLiteral("driver")).toUpper();
    if (driver == QLatin1String("QSQLITE") || driver == QLatin1String("QPSQL")) {
        s.driver = driver;
        s.server = pairs.value(QStringLiteral("server"));
        // A missing or non-numeric port gives 0, which toString and configure treat as no port.
        s.port = pairs.value(QStringLiteral("port")).toInt();
        s.database = pairs.value(QStringLiteral("database"));
        s.user = pairs.value(QStringLiteral("user"));
        s.password = pairs.value(QStringLiteral("password"));
    } else {
        s.driver = QStringLiteral("QODBC");
        s.odbc = text;
    }
    return s;
}

// Rebuilds parse's input form for each driver. An ODBC source gives back its string unchanged and
// a SQLite one only its database. A PostgreSQL one gives every field, with Port left out when it
// is 0: server "db", port 0, database "lib" gives
// "Driver=QPSQL;Server=db;Database=lib;User=...;Password=...".
QString SyncSource::toString() const
{
    if (driver == QLatin1String("QODBC"))
        return odbc;
    if (driver == QLatin1String("QSQLITE"))
        return QStringLiteral("Driver=QSQLITE;Database=%1").arg(database);
    // A default source, or one parsed from blank text, serialises to an empty string.
    if (driver.isEmpty())
        return {};
    QString s = QStringLiteral("Driver=%1;Server=%2").arg(driver, server);
    if (port > 0)
        s += QStringLiteral(";Port=%1").arg(port);
    s += QStringLiteral(";Database=%1;User=%2;Password=%3").arg(database, user, password);
    return s;
}

void SyncSource::configure(QSqlDatabase& db) const
{
    if (driver == QLatin1String("QODBC")) {
        db.setDatabaseName(odbc);
        return;
    }
    db.setDatabaseName(database);
    if (driver == QLatin1String("QPSQL")) {
        // With no server given, the connection goes to localhost.
        db.setHostName(server.isEmpty() ? QStringLiteral("localhost") : server);
        if (port > 0)
            db.setPort(port);
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else if (driver == QLatin1String("QSQLITE")) {
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
}

namespace {

// The source connection (ReaderSyncDBConn) for the length of one run.
class SourceConnection
{
public:
    // A fresh UUID in the name keeps each run's connection separate from any other, so the
    // destructor removes exactly this one. An open failure throws with the driver's error text.
    explicit SourceConnection(const SyncSource& source)
        : m_name(QStringLiteral("ReaderSyncDBConn-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(source.driver, m_name);
        source.configure(db);
        if (!db.open())
            throw DatabaseError(QStringLiteral("无法连接源数据库：") + db.lastError().text());
    }
    ~SourceConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A forward-only query can only be read with next() in order, which lets the driver avoid
    // caching rows. A failed statement throws with its SQL attached.
    QSqlQuery select(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw DatabaseError(q.lastError().text(), sql);
        return q;
    }

private:
    QString m_name;
};

// Native dates and date-times are taken directly. Otherwise the first ten characters of the text
// are tried in four formats, so a time after the date is cut off. A full ISO date-time is tried
// last, and anything else gives an invalid QDate.
QDate toDate(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString text = v.toString().trimmed();
    for (const QString& format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy/MM/dd"),
                                  QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-M-d")}) {
        const QDate d = QDate::fromString(text.left(10).trimmed(), format);
        if (d.isValid())
            return d;
    }
    return QDateTime::fromString(text, Qt::ISODate).date();
}

// A source value in the form the target column takes.
QVariant targetValue(const ColumnDef& column, const QVariant& v, const SqlDialect& dialect)
{
    if (v.isNull())
        return {};
    switch (column.type) {
    case ColumnType::Key:
    case ColumnType::Int:
    case ColumnType::Small:
        return v.toInt();
    case ColumnType::Bool: {
        const QString t = v.toString().trimmed();
        return (t == QLatin1String("男") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                (t.toInt() != 0))
                   ? 1
                   : 0;
    }
    case ColumnType::DateTime: {
        const QDate d = toDate(v);
        return d.isValid() ? dialect.dateValue(d) : QVariant();
    }
    default:
        return v.toString();
    }
}

// "源数据第 3 行（ReaderID 58，钱二）": a source row by its place, its key
// and its name, so a failure can be looked up in the source system.
QString sourceRowName(const QSqlQuery& row, int number)
{
    const QSqlRecord record = row.record();
    QStringList which;
    for (const char* column : {"ReaderID", "ReaderCode", "ReaderName"}) {
        const int i = record.indexOf(QLatin1String(column));
        if (i >= 0 && !row.value(i).isNull())
            which << (QLatin1String(column) == QLatin1String("ReaderName")
                          ? row.value(i).toString()
                          : QStringLiteral("%1 %2").arg(QLatin1String(column), row.value(i).toString()));
    }
    return QStringLiteral("源数据第 %1 行").arg(number) +
           (which.isEmpty() ? QString() : QStringLiteral("（%1）").arg(which.join(QStringLiteral("，"))));
}

// Runs the statements in order and stops at the first one that throws.
void executeAll(Connection& c, const QStringList& statements)
{
    for (const QString& sql : statements)
        c.execute(sql);
}

// A reader's own web catalogue password, which the source system does not know.
struct KeptPassword
{
    QVariant readerId;
    QVariant cardId;
    QVariant digest;
};

// The passwords of the cards that log in: set, and the card held by that reader alone.
QList<KeptPassword> keptPasswords(Connection& c)
{
    QList<KeptPassword> kept;
    QSqlQuery q = c.select(QStringLiteral(
        "SELECT r.ReaderID, r.CardID, r.ReaderPwd FROM Readers_tab r WHERE r.ReaderPwd IS NOT NULL AND "
        "r.ReaderPwd <> '' AND (SELECT COUNT(*) FROM Readers_tab o WHERE o.CardID = r.CardID) = 1"));
    while (q.next())
        kept.append({q.value(0), q.value(1), q.value(2)});
    // Releases the result before the connection runs the statements that follow.
    q.finish();
    return kept;
}

// A reader who stays keeps the password: the same card, and the same ReaderID when the source
// gives it (a number the source gives to someone else takes no one's password along). By the
// card alone only while it is still one reader's.
void restorePasswords(Connection& c, const QList<KeptPassword>& kept, bool byReaderId)
{
    const QString sql =
        byReaderId ? QStringLiteral("UPDATE Readers_tab SET ReaderPwd = ? WHERE ReaderID = ? AND CardID = ?")
                   : QStringLiteral("UPDATE Readers_tab SET ReaderPwd = ? WHERE CardID = ? AND (SELECT "
                                    "COUNT(*) FROM Readers_tab o WHERE o.CardID = ?) = 1");
    for (const KeptPassword& k : kept)
        c.execute(sql, byReaderId ? QVariantList{k.digest, k.readerId, k.cardId}
                                  : QVariantList{k.digest, k.cardId, k.cardId});
}

} // namespace

ReaderSyncResult SyncReaders(const SyncSource& source, ProgressService& progress)
{
    ReaderSyncResult result;
    // Declared before every source query, so the queries are destroyed first and the connection is
    // removed last.
    SourceConnection src(source);
    Connection& c = mainConnection();
    const SqlDialect& dialect = c.dialect();
    const TableDef* readersDef = ColumnCatalog::table(QStringLiteral("Readers_tab"));

    // Everything that can be checked is checked before a reader goes.
    QSqlQuery countQuery = src.select(QStringLiteral("SELECT COUNT(*) FROM ReaderSync_view"));
    // The count only sizes the progress bar; the number of readers reported comes from the rows
    // actually inserted.
    const int sourceRows = countQuery.next() ? countQuery.value(0).toInt() : 0;

    QList<QPair<int, QString>> categories;
    {
        QSqlQuery q =
            src.select(QStringLiteral("SELECT ReaderCateID, ReaderCateName FROM ReaderCateSync_view"));
        while (q.next())
            categories.append({q.value(0).toInt(), q.value(1).toString()});
    }
    result.categories = int(categories.size());

    QSqlQuery rows = src.select(QStringLiteral("SELECT * FROM ReaderSync_view"));
    const QSqlRecord record = rows.record();
    QList<const ColumnDef*> columns;
    // Matches each view column by name to its Readers_tab definition. The insert's column order
    // and targetValue's conversions follow the view's order, and one unknown column stops the run
    // before anything changes.
    for (int i = 0; i < record.count(); ++i) {
        const ColumnDef* def = readersDef->column(record.fieldName(i));
        if (!def)
            throw DatabaseError(
                QStringLiteral("源数据库的 ReaderSync_view 中的字段 %1 在读者信息表 Readers_tab 中不存在。")
                    .arg(record.fieldName(i)));
        columns.append(def);
    }
    QStringList names;
    QSet<QString> given;
    for (const ColumnDef* def : std::as_const(columns)) {
        names << def->name;
        given.insert(def->name.toLower());
    }
    // Names are compared lower-cased. RegDate and Operator are added only when the view lacks
    // them, after the view's columns, so each row's values must be appended in the same order:
    // date, then operator.
    const bool stampDate = !given.contains(QStringLiteral("regdate"));
    const bool stampOperator = !given.contains(QStringLiteral("operator"));
    if (stampDate)
        names << QStringLiteral("RegDate");
    if (stampOperator)
        names << QStringLiteral("Operator");
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT INTO Readers_tab (%1) VALUES (%2)")
                               .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // Computed once, so every reader of a run gets the same date and operator.
    const QVariant regDate = dialect.dateValue(QDateTime::currentDateTime().date());
    const QString operatorCode = currentUser().UserCode + QStringLiteral("[同步]");

    progress.setTitle(QStringLiteral("正在同步读者信息..."));
    // One step per source row, plus one after the deletion and one after the categories.
    progress.setMax(sourceRows + 2);
    progress.Start();
    try {
        inTransaction(c, [&] {
            // Passwords are kept only when the view does not bring ReaderPwd; otherwise the
            // source's values stand.
            const QList<KeptPassword> passwords =
                given.contains(QStringLiteral("readerpwd")) ? QList<KeptPassword>() : keptPasswords(c);
            // Identity insertion lets inserted rows carry the source's ReaderID values. The DELETE
            // then empties the table within the transaction, so the inserts start from nothing.
            executeAll(c, dialect.identityInsertBegin(QStringLiteral("Readers_tab")));
            c.execute(QStringLiteral("DELETE FROM Readers_tab"));
            progress.StepIt();
            QString lastRow; // the last row read, to place a row that cannot be read
            while (rows.next()) {
                QVariantList values;
                for (int i = 0; i < columns.size(); ++i)
                    values << targetValue(*columns[i], rows.value(i), dialect);
                if (stampDate)
                    values << regDate;
                if (stampOperator)
                    values << operatorCode;
                // result.readers counts only rows already inserted, so readers + 1 is this row's
                // 1-based place. Being set before the insert, lastRow names a failing insert's own
                // row, and after a read error it names the row before it.
                lastRow = sourceRowName(rows, result.readers + 1);
                try {
                    c.execute(insert, values);
                } catch (const DatabaseError& e) {
                    // Adds the row's name to the message but keeps the failing statement; the
                    // rethrow aborts the whole transaction.
                    throw DatabaseError(QStringLiteral("%1：%2").arg(lastRow, e.message()), e.sql());
                }
                ++result.readers;
                progress.StepIt();
            }
            // next() returns false both at the end and on a read error, so the error is checked
            // here. Without this check a read error would look like a normal end and commit a
            // partial copy.
            if (rows.lastError().isValid())
                throw DatabaseError(
                    QStringLiteral("源数据第 %1 行无法读取%2：%3")
                        .arg(result.readers + 1)
                        .arg(lastRow.isEmpty() ? QString() : QStringLiteral("（上一行：%1）").arg(lastRow),
                             rows.lastError().text()));
            executeAll(c,
                       dialect.identityInsertEnd(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID")));
            // Runs after every new row exists. Matching by ReaderID is used only when the view
            // supplies ReaderID, because otherwise the new ids are generated and cannot match the
            // kept ones.
            restorePasswords(c, passwords, given.contains(QStringLiteral("readerid")));

            executeAll(c, dialect.identityInsertBegin(QStringLiteral("ReaderCate_tab")));
            // Ascending id order, because of the ORDER BY.
            QList<int> existing;
            {
                QSqlQuery q =
                    c.select(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab ORDER BY ReaderCateID"));
                while (q.next())
                    existing.append(q.value(0).toInt());
            }
            QSet<int> wanted;
            // A category whose id already exists is renamed in place, and any other is inserted
            // with the source's id. Either way, readers' category ids keep pointing at the
            // source's category.
            for (const auto& [id, name] : std::as_const(categories)) {
                wanted.insert(id);
                if (existing.contains(id))
                    c.execute(
                        QStringLiteral("UPDATE ReaderCate_tab SET ReaderCateName = ? WHERE ReaderCateID = ?"),
                        {name, id});
                else
                    c.execute(QStringLiteral(
                                  "INSERT INTO ReaderCate_tab (ReaderCateID, ReaderCateName) VALUES (?, ?)"),
                              {id, name});
            }
            // Categories absent from the source are deleted after all updates and inserts, walking
            // existing from the highest id down.
            for (auto it = existing.crbegin(); it != existing.crend(); ++it)
                if (!wanted.contains(*it))
                    c.execute(QStringLiteral("DELETE FROM ReaderCate_tab WHERE ReaderCateID = %1").arg(*it));
            executeAll(c, dialect.identityInsertEnd(QStringLiteral("ReaderCate_tab"),
                                                    QStringLiteral("ReaderCateID")));
            progress.StepIt();
        });
    } catch (...) {
        // Identity insertion is a setting of the session, not of the transaction.
        try {
            // Both tables are switched back even if only the first had been switched on. A failure
            // here is swallowed, so the exception rethrown is the one that stopped the run.
            executeAll(c,
                       dialect.identityInsertEnd(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID")));
            executeAll(c, dialect.identityInsertEnd(QStringLiteral("ReaderCate_tab"),
                                                    QStringLiteral("ReaderCateID")));
        } catch (...) {
        }
        // The progress window is stopped on both the failure and success paths, and only while it
        // is still shown.
        if (progress.isShown())
            progress.stop();
        throw;
    }
    if (progress.isShown())
        progress.stop();
    return result;
}

} // namespace dedizo
