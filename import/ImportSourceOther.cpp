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
    QSqlQuery q(QSqlDatabase::database(m_connName, false));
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
