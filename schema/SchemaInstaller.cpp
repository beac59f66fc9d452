/*
 * Creates the library database on an empty connection. It refuses a database that already has
 * Books_tab or Users_tab, then in one transaction runs the CREATE statements for the connection's
 * kind, the version table with its row, and the shipped rows from a JSON resource, table by table
 * in a fixed order. createFileDatabase builds a new SQLite file under a temporary name and
 * installs into it through its own connection. It renames the file into place only when that
 * succeeded, and otherwise removes the temporary file with its -wal and -shm companions.
 */
#include "schema/SchemaInstaller.h"

#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "core/FileDatabaseLock.h"
#include "schema/SchemaDdl.h"
#include "schema/SchemaVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

// Resources of a static library are registered by hand.
static void initSchemaResources()
{
    Q_INIT_RESOURCE(schema);
}

namespace dedizo {

namespace {

// A failed open or parse gives an empty object, so every shipped table then receives no rows.
QJsonObject shippedData()
{
    initSchemaResources();
    QFile f(QStringLiteral(":/schema/shipped.json"));
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

void insertRows(Connection& c, const QString& table, const QJsonArray& rows)
{
    for (const QJsonValue& rowValue : rows) {
        // Shipped publishers carry their input codes in the file (a test
        // keeps them equal to what the input-code rules give).
        const QJsonObject row = rowValue.toObject();
        QStringList columns, marks;
        QVariantList values;
        // Each JSON key becomes a column, and its value is bound as a parameter; JSON null binds
        // as SQL NULL. Columns, marks and values are filled in the same pass, so they stay paired.
        for (auto it = row.begin(); it != row.end(); ++it) {
            columns << it.key();
            marks << QStringLiteral("?");
            values << (it.value().isNull() ? QVariant() : it.value().toVariant());
        }
        c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                  values);
    }
}

// Tables in the order the shipped file should be loaded.
const char* const kShippedTables[] = {"Par_tab",      "UserFun_tab",    "Items_tab",
                                      "BookCate_tab", "Publishers_tab", "ReaderCate_tab"};

} // namespace

bool SchemaInstaller::hasLibraryTables(Connection& connection)
{
    return connection.tableExists(QStringLiteral("Books_tab")) ||
           connection.tableExists(QStringLiteral("Users_tab"));
}

bool SchemaInstaller::install(Connection& connection, QString* error)
{
    if (hasLibraryTables(connection)) {
        *error = QStringLiteral("数据库中已有图书馆数据表，未做任何更改。");
        return false;
    }
    try {
        inTransaction(connection, [&] {
            for (const QString& sql : schemaCreateStatements(connection.kind()))
                connection.execute(sql);
            for (const QString& sql : schemaVersionCreateStatements())
                connection.execute(sql);
            const QJsonObject data = shippedData();
            // Par_tab and UserFun_tab come first, before the tables that follow them.
            for (const char* table : kShippedTables) {
                const QString name = QString::fromLatin1(table);
                insertRows(connection, name, data.value(name).toArray());
            }
        });
        connection.readSchemaGuarantees();
    } catch (const DatabaseError& e) {
        *error = e.message();
        return false;
    }
    return true;
}

bool SchemaInstaller::createFileDatabase(const QString& path, QString* error)
{
    if (QFileInfo::exists(path)) {
        *error = QStringLiteral("文件已存在：%1").arg(path);
        return false;
    }
    // Built under a name of its own and renamed when complete: a program
    // stopped half-way leaves no empty or half-made database under the name.
    const QString building = path + QStringLiteral(".creating-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QFile f(building);
        // NewOnly makes the open fail rather than overwrite a file that happens to have that name.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *error = QStringLiteral("无法创建数据库文件：%1").arg(path);
            return false;
        }
    }
    ConnectParams p;
    p.kind = DbKind::File;
    p.database = building;
    bool ok = false;
    {
        Connection c(p, QStringLiteral("create-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ok = c.open(error) && install(c, error);
    }
    QFile::remove(FileDatabaseLock::lockFileName(building));
    if (ok && !QFile::rename(building, path)) {
        *error = QStringLiteral("无法创建数据库文件：%1").arg(path);
        ok = false;
    }
    if (!ok)
        for (const QString& side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(building + side);
    return ok;
}

} // namespace dedizo
