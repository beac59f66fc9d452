#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace dedizo {

class Connection;

// The layout version every library database carries in the one row of
// SchemaVersion_tab. A database made before the table existed is version 1.
//
// Changing the layout of existing databases is one entry in the list of
// steps (SchemaVersion.cpp): the version it brings the database to, what it
// does in a few words, and the work on the connection. The column catalogue
// already describes the new layout (new databases are created from it); the
// step brings an older one there. Steps run in order, all in one transaction.
struct SchemaUpgradeStep
{
    int version = 0; // the version after this step
    QString what;    // e.g. "用户密码列加长到 128 个字符"
    std::function<void(Connection&)> apply;
};

const std::vector<SchemaUpgradeStep>& schemaUpgradeSteps();
// The version of the layout this program creates and works with.
int currentSchemaVersion();

// The table of the version and its row, for the installer.
QStringList schemaVersionCreateStatements();

enum class SchemaState
{
    NotLibrary, // none of the library's tables: an empty or another program's database
    Older,      // made by an older program: can be upgraded
    Current,
    Newer, // made by a newer program (or an unreadable version): refused
};

struct SchemaCheck
{
    SchemaState state = SchemaState::NotLibrary;
    int version = 0; // 0 when unknown
};

// Reads the state of the database of `connection` (never writes).
SchemaCheck readSchemaState(Connection& connection);
// The same for an SQLite file opened read-only (a backup to restore).
SchemaCheck readFileSchemaState(const QString& file);
// The state of a database of `version` (read from a backup).
SchemaState schemaStateOfVersion(int version);

// Brings the database of `connection` from `check.version` to the current
// version, all steps in one transaction; throws DatabaseError.
void upgradeSchema(Connection& connection, int fromVersion, QStringList* done = nullptr);

// Writes `version` as the database's version, creating the table when it
// has none (after a restore of a backup made without it).
void recordSchemaVersion(Connection& connection, int version);

// "数据库 %1 的结构版本是 %2，比本程序能使用的版本 %3 新……": the refusal of a newer
// database, or of a version that is no number.
QString newerSchemaMessage(const QString& database, int version);
// "不是本系统的数据库：%1".
QString notLibraryDatabaseMessage(const QString& database);

// For a program that only reads or copies the database (printing, backup):
// refuses a database that is not the library's or is newer; an older one
// serves as it is. Empty when the database can be used.
QString libraryDatabaseProblem(Connection& connection);

// What every program does once it is connected to the library database:
// refuses a database that is not the library's or is newer, and upgrades an
// older one. Empty when the database can be used, else the message.
QString prepareLibraryDatabase(Connection& connection);

} // namespace dedizo
