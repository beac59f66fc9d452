#include "import/ImportSourceOther.h"

#include "readers/records/ReaderSync.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace dedizo {

namespace {

QString cellText(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy/MM/dd"))
                                        : dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return SpreadsheetNumberText(v.toDouble());
    case QMetaType::QByteArray:
        return {}; // pictures and other binary data are not text
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

// Whether `sql` is one query: a SELECT (or WITH ... SELECT) and nothing
// after it but one closing ";", comments and blanks. Quoted text, quoted
// names and comments are skipped while looking for a second statement.
bool isSingleQuery(const QString& sql)
{
    QString words; // the text outside quotes and comments
    bool ended = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        if (c == u'-' && next == u'-') {
            while (i < sql.size() && sql.at(i) != u'\n')
                ++i;
            words += u' ';
            continue;
        }
        if (c == u'/' && next == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
            words += u' ';
            continue;
        }
        if (ended) {
            if (!c.isSpace())
                return false; // a second statement
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype end = i + 1;
            while (end < sql.size() && sql.at(end) != close)
                ++end;
            if (end >= sql.size())
                return false;
            i = end;
            words += u'x';
            continue;
        }
        if (c == u';') {
            ended = true;
            continue;
        }
        words += c;
    }
    static const QRegularExpression query(QStringLiteral("^\\s*\\(*\\s*(SELECT|WITH)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return query.match(words).hasMatch();
}

} // namespace

ImportSourceOther::ImportSourceOther() = default;

ImportSourceOther::~ImportSourceOther()
{
    Close();
}

QString ImportSourceOther::DisplayText(const QString& description)
{
    QString text = description;
    static const QRegularExpression password(QStringLiteral("((?:password|pwd)\\s*=)[^;]*"),
                                             QRegularExpression::CaseInsensitiveOption);
    text.replace(password, QStringLiteral("\\1***"));
    return text;
}

bool ImportSourceOther::openFile(const QString& description)
{
    const SyncSource source = SyncSource::parse(description);
    if (source.isEmpty())
        return fail(QStringLiteral("请输入数据源的连接说明。"));
    if (!QSqlDatabase::isDriverAvailable(source.driver))
        return fail(QStringLiteral("数据库驱动 %1 未安装。").arg(source.driver));
    if (source.driver == QLatin1String("QSQLITE") && !QFileInfo(source.database).isFile())
        return fail(QStringLiteral("文件不存在：%1").arg(source.database));
    m_connName = QStringLiteral("ImportSourceConn-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(source.driver, m_connName);
    source.configure(db);
    // An import only reads its source: an ODBC source is reached read-only
    // (SQLite sources are opened so already, PostgreSQL reads in a read-only
    // transaction, see ReadQuery).
    if (source.driver == QLatin1String("QODBC"))
        db.setConnectOptions(QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY"));
    if (!db.open())
        return fail(QStringLiteral("无法连接数据源：") + db.lastError().text());
    m_tables = db.tables(QSql::Tables);
    m_tables += db.tables(QSql::Views);
    return true;
}

void ImportSourceOther::closeFile()
{
    m_tables.clear();
    if (m_connName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connName);
    m_connName.clear();
}

bool ImportSourceOther::ReadTable(const QString& table, ImportTable* result)
{
    if (!m_tables.contains(table))
        return fail(QStringLiteral("数据表不存在：%1").arg(table));
    const QSqlDatabase db = QSqlDatabase::database(m_connName, false);
    const QString name = db.driver()->escapeIdentifier(table, QSqlDriver::TableName);
    if (!ReadQuery(QStringLiteral("SELECT * FROM ") + name, result))
        return false;
    result->name = table;
    return true;
}

bool ImportSourceOther::ReadQuery(const QString& sql, ImportTable* result)
{
    if (!isOpen())
        return fail(QStringLiteral("数据源未打开。"));
    if (!isSingleQuery(sql))
        return fail(QStringLiteral("只能执行一条查询语句（SELECT），不能修改数据源。"));
    QSqlDatabase db = QSqlDatabase::database(m_connName, false);
    // Whatever the text holds (a data-changing WITH, a function that
    // writes), the server refuses every change in a read-only transaction.
    const bool readOnlyTransaction = db.driverName() == QLatin1String("QPSQL");
    if (readOnlyTransaction) {
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("BEGIN TRANSACTION READ ONLY")))
            return fail(QStringLiteral("读取数据时出错：") + begin.lastError().text());
    }
    // An ODBC source is reached read-only (the connection's access mode), but a driver
    // may take that mode as a hint only: the query also runs in a transaction that is
    // rolled back, where the driver has transactions.
    const bool rolledBack = db.driverName() == QLatin1String("QODBC") &&
                            db.driver()->hasFeature(QSqlDriver::Transactions) && db.transaction();
    const bool read = readRows(db, sql, result);
    if (readOnlyTransaction)
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    if (rolledBack)
        db.rollback();
    return read;
}

bool ImportSourceOther::readRows(const QSqlDatabase& db, const QString& sql, ImportTable* result)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        return fail(QStringLiteral("读取数据时出错：") + q.lastError().text());
    *result = ImportTable{};
    result->name = QStringLiteral("SQL");
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        result->columns << record.fieldName(i);
    while (q.next()) {
        QStringList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << cellText(q.value(i));
        result->rows.append(row);
    }
    if (q.lastError().isValid())
        return fail(QStringLiteral("读取数据时出错：") + q.lastError().text());
    return true;
}

} // namespace dedizo
