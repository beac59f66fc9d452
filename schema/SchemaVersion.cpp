#include "schema/SchemaVersion.h"

#include "core/ConfiguredDatabase.h"
#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "schema/SchemaDdl.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace dedizo {

namespace {

const QString kVersionTable = QStringLiteral("SchemaVersion_tab");

// The tables without which nothing of the program works.
const QStringList kLibraryTables{QStringLiteral("Par_tab"), QStringLiteral("Users_tab"),
                                 QStringLiteral("Books_tab")};

// Gives a table of the file database the layout the column catalogue has
// now: SQLite changes no column type or check in place. The columns both
// layouts have are copied over, keys included.
void rebuildFileTable(Connection& c, const QString& table)
{
    const QString copy = table + QStringLiteral("_upgrade_");
    c.execute(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2").arg(copy, table));
    const QSqlRecord old = c.database().record(copy);
    c.execute(QStringLiteral("DROP TABLE ") + table);
    for (const QString& sql : tableCreateStatements(table, DbKind::File))
        c.execute(sql);
    const QSqlRecord now = c.database().record(table);
    QStringList columns;
    for (int i = 0; i < now.count(); ++i)
        if (old.contains(now.fieldName(i)))
            columns << now.fieldName(i);
    const QString list = columns.join(QStringLiteral(", "));
    c.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(table, list, copy));
    c.execute(QStringLiteral("DROP TABLE ") + copy);
}

// A text column gets the length the column catalogue gives it now.
void lengthenTextColumn(Connection& c, const QString& table, const QString& column)
{
    if (c.kind() == DbKind::File) {
        rebuildFileTable(c, table);
        return;
    }
    for (const QString& sql : textColumnLengthStatements(table, column, c.kind()))
        c.execute(sql);
}

// The stock-taking tables that are missing, the function row "书刊盘点" (14)
// and for each operator its rights row, closed until an administrator opens
// it (as the rights of a new operator start).
void addStockTaking(Connection& c)
{
    for (const QString& table : {QStringLiteral("StockTake_tab"), QStringLiteral("StockTakeItem_tab"),
                                 QStringLiteral("StockTakeScan_tab")})
        if (!c.tableExists(table))
            for (const QString& sql : tableCreateStatements(table, c.kind()))
                c.execute(sql);
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab WHERE FunKey = 14")).toInt() > 0)
        return;
    c.execute(QStringLiteral("INSERT INTO UserFun_tab (FunCode, FunName, FunKey, FunMemo, FunCate, ImgIndex, "
                             "IsUsed) VALUES (14, ?, 14, ?, 1, 15, 1)"),
              {QStringLiteral("书刊盘点"), QStringLiteral("用条码扫描器清点书架上的书刊")});
    c.execute(QStringLiteral(
        "INSERT INTO UserAccredit_tab (UserID, FunID, IsOpen, IsOperate, IsPrint) SELECT Users_tab.UserID, "
        "UserFun_tab.FunID, 0, 1, 1 FROM Users_tab, UserFun_tab WHERE UserFun_tab.FunKey = 14"));
}

// The card's expiry date for readers and, as the default of its readers, for
// categories; the readers' view shows the new column.
void addCardExpiry(Connection& c)
{
    const QSqlDatabase db = c.database();
    const QString column = QStringLiteral("ExpiryDate");
    for (const QString table : {QStringLiteral("Readers_tab"), QStringLiteral("ReaderCate_tab")}) {
        // Made once: a database set back to an older version may have it already. The
        // server keeps unquoted names in lower case.
        if (!db.record(table).contains(column) && !db.record(table.toLower()).contains(column))
            c.execute(addColumnStatement(table, column, c.kind()));
        for (const QString& sql : dateTriggerRecreateStatements(table, c.kind()))
            c.execute(sql);
    }
    for (const QString& sql : viewRecreateStatements(c.kind()))
        c.execute(sql);
}

// The promotion tables that are missing, the function row "学年升级" (24)
// and a closed rights row for each operator.
void addSchoolYear(Connection& c)
{
    for (const QString& table : {QStringLiteral("Promotion_tab"), QStringLiteral("PromotionMove_tab")})
        if (!c.tableExists(table))
            for (const QString& sql : tableCreateStatements(table, c.kind()))
                c.execute(sql);
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab WHERE FunKey = 24")).toInt() > 0)
        return;
    c.execute(QStringLiteral("INSERT INTO UserFun_tab (FunCode, FunName, FunKey, FunMemo, FunCate, ImgIndex, "
                             "IsUsed) VALUES (24, ?, 24, ?, 2, 16, 1)"),
              {QStringLiteral("学年升级"), QStringLiteral("学年末全体学生升级、毕业生离校和离校证明")});
    c.execute(QStringLiteral(
        "INSERT INTO UserAccredit_tab (UserID, FunID, IsOpen, IsOperate, IsPrint) SELECT Users_tab.UserID, "
        "UserFun_tab.FunID, 0, 1, 1 FROM Users_tab, UserFun_tab WHERE UserFun_tab.FunKey = 24"));
}

// The notice tables that are missing, the function row "催还通知" (33) and
// for each operator its rights row, closed until an administrator opens it.
void addOverdueNotices(Connection& c)
{
    for (const QString& table : {QStringLiteral("NoticeSent_tab"), QStringLiteral("NoticeText_tab")})
        if (!c.tableExists(table))
            for (const QString& sql : tableCreateStatements(table, c.kind()))
                c.execute(sql);
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab WHERE FunKey = 33")).toInt() > 0)
        return;
    c.execute(QStringLiteral("INSERT INTO UserFun_tab (FunCode, FunName, FunKey, FunMemo, FunCate, ImgIndex, "
                             "IsUsed) VALUES (33, ?, 33, ?, 3, 16, 1)"),
              {QStringLiteral("催还通知"), QStringLiteral("按班级或按读者打印逾期催还和到期提醒通知")});
    c.execute(QStringLiteral(
        "INSERT INTO UserAccredit_tab (UserID, FunID, IsOpen, IsOperate, IsPrint) SELECT Users_tab.UserID, "
        "UserFun_tab.FunID, 0, 1, 1 FROM Users_tab, UserFun_tab WHERE UserFun_tab.FunKey = 33"));
}

} // namespace

const std::vector<SchemaUpgradeStep>& schemaUpgradeSteps()
{
    // One entry per change of the layout, oldest first; never edit a step
    // that has shipped, add the next one.
    static const std::vector<SchemaUpgradeStep> steps{
        {2, QStringLiteral("用户密码列加长到 128 个字符（加盐的慢速摘要）"),
         [](Connection& c) {
             lengthenTextColumn(c, QStringLiteral("Users_tab"), QStringLiteral("UserPwd"));
         }},
        {3, QStringLiteral("按 ISBN/ISSN 比较键建立索引（ISBN-10 与 ISBN-13 视为同一本书）"),
         [](Connection& c) {
             for (const QString& sql : standardNumberIndexStatements(c.kind()))
                 c.execute(sql);
         }},
        {4, QStringLiteral("读者增加网上书目检索的登录密码列（加盐的慢速摘要）"),
         [](Connection& c) {
             // Made once: a database set back to an older version may have it already. The
             // server keeps unquoted names in lower case.
             const QSqlDatabase db = c.database();
             const QString column = QStringLiteral("ReaderPwd");
             if (!db.record(QStringLiteral("Readers_tab")).contains(column) &&
                 !db.record(QStringLiteral("readers_tab")).contains(column))
                 c.execute(addColumnStatement(QStringLiteral("Readers_tab"), column, c.kind()));
         }},
        {5, QStringLiteral("新增书刊盘点（盘点、应盘复本、扫描记录）及其功能权限"), addStockTaking},
        {6, QStringLiteral("读者与读者类别增加借书证有效期"), addCardExpiry},
        {7, QStringLiteral("新增学年升级（升级记录，可撤销）及其功能权限"), addSchoolYear},
        {8, QStringLiteral("新增催还通知（通知记录、通知文字）及其功能权限"), addOverdueNotices},
        {9, QStringLiteral("盘点的应盘复本不再逐行核对所属盘点（开始大型盘点快几秒）"),
         [](Connection& c) {
             const QString table = QStringLiteral("StockTakeItem_tab");
             if (c.kind() == DbKind::File) {
                 rebuildFileTable(c, table);
                 return;
             }
             for (const QString& sql : dropForeignKeyStatements(table, QStringLiteral("TakeID"), c.kind()))
                 c.execute(sql);
         }},
        {10,
         QStringLiteral("书刊快速查询按 ISBN/ISSN、著者、主题词和丛编名也走查询索引（大型馆藏不再逐行比对）"),
         [](Connection& c) {
             for (const QString& sql : searchIndexRecreateStatements(QStringLiteral("Books_tab"), c.kind()))
                 c.execute(sql);
         }},
    };
    return steps;
}

int currentSchemaVersion()
{
    return schemaUpgradeSteps().empty() ? 1 : schemaUpgradeSteps().back().version;
}

QStringList schemaVersionCreateStatements()
{
    return {QStringLiteral("CREATE TABLE %1 (Version INTEGER NOT NULL)").arg(kVersionTable),
            QStringLiteral("INSERT INTO %1 (Version) VALUES (%2)")
                .arg(kVersionTable)
                .arg(currentSchemaVersion())};
}

SchemaState schemaStateOfVersion(int version)
{
    if (version <= 0 || version > currentSchemaVersion())
        return SchemaState::Newer;
    return version < currentSchemaVersion() ? SchemaState::Older : SchemaState::Current;
}

namespace {

// The state from what the database holds: the tables it has, and the
// version row when it has the version table.
SchemaCheck stateOf(const QSqlDatabase& db)
{
    SchemaCheck check;
    QStringList tables;
    for (const QString& t : db.tables())
        tables << t.toLower();
    for (const QString& t : kLibraryTables)
        if (!tables.contains(t.toLower()))
            return check;
    if (!tables.contains(kVersionTable.toLower())) {
        check.version = 1;
    } else {
        QSqlQuery q(db);
        bool number = false;
        if (q.exec(QStringLiteral("SELECT Version FROM ") + kVersionTable) && q.next())
            check.version = q.value(0).toInt(&number);
        if (!number || q.next())
            check.version = 0;
    }
    check.state = schemaStateOfVersion(check.version);
    return check;
}

} // namespace

SchemaCheck readSchemaState(Connection& connection)
{
    return stateOf(connection.database());
}

SchemaCheck readFileSchemaState(const QString& file)
{
    SchemaCheck check;
    const QString name = QStringLiteral("schema-state-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        setUpReadOnlyFileDatabase(db, file);
        if (db.open())
            check = stateOf(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return check;
}

void upgradeSchema(Connection& connection, int fromVersion, QStringList* done)
{
    inTransaction(connection, [&] {
        if (!connection.tableExists(kVersionTable))
            recordSchemaVersion(connection, 1);
        for (const SchemaUpgradeStep& step : schemaUpgradeSteps()) {
            if (step.version <= fromVersion)
                continue;
            step.apply(connection);
            connection.execute(
                QStringLiteral("UPDATE %1 SET Version = %2").arg(kVersionTable).arg(step.version));
            if (done)
                *done << step.what;
        }
    });
    connection.readSchemaGuarantees();
}

void recordSchemaVersion(Connection& connection, int version)
{
    inTransaction(connection, [&] {
        if (!connection.tableExists(kVersionTable))
            connection.execute(
                QStringLiteral("CREATE TABLE %1 (Version INTEGER NOT NULL)").arg(kVersionTable));
        connection.execute(QStringLiteral("DELETE FROM ") + kVersionTable);
        connection.execute(
            QStringLiteral("INSERT INTO %1 (Version) VALUES (%2)").arg(kVersionTable).arg(version));
    });
}

QString newerSchemaMessage(const QString& database, int version)
{
    if (version <= 0)
        return QStringLiteral("数据库 %1 的结构版本无法识别，不是本程序能使用的数据库。")
            .arg(QDir::toNativeSeparators(database));
    return QStringLiteral("数据库 %1 的结构版本是 %2，比本程序能使用的版本 %3 新。请先把本程序升级到新版本。")
        .arg(QDir::toNativeSeparators(database))
        .arg(version)
        .arg(currentSchemaVersion());
}

QString notLibraryDatabaseMessage(const QString& database)
{
    return QStringLiteral("不是本系统的数据库：%1").arg(QDir::toNativeSeparators(database));
}

QString libraryDatabaseProblem(Connection& connection)
{
    const SchemaCheck check = readSchemaState(connection);
    if (check.state == SchemaState::NotLibrary)
        return notLibraryDatabaseMessage(connection.params().database);
    if (check.state == SchemaState::Newer)
        return newerSchemaMessage(connection.params().database, check.version);
    return {};
}

QString prepareLibraryDatabase(Connection& connection)
{
    const QString name = connection.params().database;
    const SchemaCheck check = readSchemaState(connection);
    switch (check.state) {
    case SchemaState::NotLibrary:
        return notLibraryDatabaseMessage(name);
    case SchemaState::Newer:
        return newerSchemaMessage(name, check.version);
    case SchemaState::Current:
        return {};
    case SchemaState::Older:
        break;
    }
    try {
        upgradeSchema(connection, check.version);
    } catch (const DatabaseError& e) {
        return QStringLiteral("数据库 %1 的结构无法从版本 %2 升级到 %3：%4")
            .arg(QDir::toNativeSeparators(name))
            .arg(check.version)
            .arg(currentSchemaVersion())
            .arg(e.message());
    }
    return {};
}

} // namespace dedizo
