/*
 * Finds the source library's catalogue table BookInfo and copies its rows into the catalogue the
 * target keeps. The table may be among the library's own tables or in a separate catalogue
 * database. Calls come in order: prepare picks source and destination and begins the owned
 * connection's transaction, copy writes and counts the rows, then commit or abandon finishes.
 * State holds the chosen source, the destination (the target library's connection or an owned one)
 * and any file or server database made for the migration. abandon and the destructor remove these
 * again.
 */
#include "admin/migrate/CatalogueMigration.h"

#include "acquisition/spiders/CatalogueDatabase.h"
#include "admin/migrate/MigrationSource.h"
#include "core/BulkRows.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/FileDatabaseLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <optional>

namespace dedizo {

namespace {

const QString kTable = QStringLiteral("BookInfo");
const QString kKey = QStringLiteral("id");

// Case-insensitive lookup that returns the name as spelt in the list, so later SQL uses that
// spelling; empty when absent.
QString findName(const QStringList& names, const QString& wanted)
{
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

QString connectionName()
{
    return QStringLiteral("migrate-catalogue-") + QUuid::createUuid().toString(QUuid::Id128);
}

// File databases match on absolute path; server databases on their name, ignoring case, plus
// server and port.
bool sameDatabase(const ConnectParams& a, const ConnectParams& b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == DbKind::File)
        return QFileInfo(a.database).absoluteFilePath() == QFileInfo(b.database).absoluteFilePath();
    return a.database.compare(b.database, Qt::CaseInsensitive) == 0 && a.server == b.server &&
           a.port == b.port;
}

// Removes the database file together with its -wal, -shm and -journal side files and its lock
// file.
void removeFile(const QString& path)
{
    for (const QString& side :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(path + side);
    QFile::remove(FileDatabaseLock::lockFileName(path));
}

} // namespace

struct CatalogueMigration::State
{
    std::optional<MigrationEndpoint> from;
    ConnectParams target;
    MigrationSource* source = nullptr; // where the rows are read; null: no catalogue to move
    std::unique_ptr<MigrationSource> ownSource;
    QString sourceTable;
    std::unique_ptr<Connection> own; // the catalogue's own database, when not the library's
    Connection* writeTo = nullptr;
    QString finalFile, newFile; // a catalogue file built under a name of its own
    QString createdDatabase;    // a server database created for the migration
};

CatalogueMigration::CatalogueMigration(const MigrationEndpoint* from, const ConnectParams& target)
    : m(std::make_unique<State>())
{
    if (from)
        m->from = *from;
    m->target = target;
}

// Reached without commit, it rolls back and deletes a catalogue file still under its temporary
// name, so an unfinished migration leaves no partly written catalogue.
CatalogueMigration::~CatalogueMigration()
{
    if (m->own && m->own->inTransaction())
        m->own->rollback();
    m->own.reset();
    if (!m->newFile.isEmpty())
        removeFile(m->newFile);
}

void CatalogueMigration::prepare(MigrationSource& library, Connection& target, MigrationReport& report)
{
    // Where the source keeps it: a table of its own, or its catalogue database.
    m->sourceTable = findName(library.tableNames(), kTable);
    // A BookInfo table inside the library itself is used first; otherwise only file and server
    // sources are searched for a separate catalogue database.
    if (!m->sourceTable.isEmpty()) {
        m->source = &library;
    } else if (m->from && (m->from->kind == MigrationEndpoint::Kind::FileDatabase ||
                           m->from->kind == MigrationEndpoint::Kind::Server)) {
        MigrationEndpoint e = *m->from;
        e.params = catalogueDatabaseParams(m->from->params);
        // Catalogue parameters that lead back to the library's own database, just found to have no
        // BookInfo, leave nothing to move.
        if (sameDatabase(e.params, m->from->params))
            return;
        // QFileInfo reports size 0 both for an empty file and for a missing one, so either means
        // there is no catalogue to read.
        if (e.kind == MigrationEndpoint::Kind::FileDatabase && QFileInfo(e.params.database).size() == 0)
            return;
        try {
            m->ownSource = MigrationSource::open(e);
        } catch (const DatabaseError&) {
            return; // a server without the catalogue database
        }
        m->sourceTable = findName(m->ownSource->tableNames(), kTable);
        if (m->sourceTable.isEmpty())
            return;
        m->source = m->ownSource.get();
        const ConnectParams there = catalogueDatabaseParams(m->target);
        // Source and target sharing one catalogue database would copy it onto itself, so source is
        // cleared and copy does nothing.
        if (sameDatabase(e.params, there)) {
            report.notes
                << QStringLiteral("来源与目标共用编目库（%1），编目库保持不变。").arg(e.displayText());
            m->source = nullptr;
            return;
        }
    } else {
        return;
    }

    // Where the target keeps it.
    const ConnectParams there = catalogueDatabaseParams(m->target);
    // A server catalogue kept in the target library's own database is written through the target
    // connection, inside the library's transaction.
    if (there.kind != DbKind::File && sameDatabase(there, m->target)) {
        m->writeTo = &target;
    } else {
        ConnectParams open = there;
        if (there.kind == DbKind::File) {
            m->finalFile = there.database;
            // An empty or missing catalogue file is built under a unique temporary name. NewOnly
            // keeps an existing file from being taken over, and commit gives the file its final
            // name.
            if (QFileInfo(there.database).size() == 0) {
                m->newFile = there.database + QStringLiteral(".migrating-") +
                             QUuid::createUuid().toString(QUuid::Id128);
                QFile f(m->newFile);
                if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                    throw DatabaseError(QStringLiteral("无法创建编目库文件：%1").arg(there.database));
                open.database = m->newFile;
            }
        }
        m->own = std::make_unique<Connection>(open, connectionName());
        QString error;
        if (!m->own->open(&error)) {
            if (there.kind == DbKind::File)
                throw DatabaseError(QStringLiteral("无法打开编目库 %1：%2").arg(there.database, error));
            // A server catalogue database that cannot be opened is created on the target server
            // and opened again; its recorded name lets abandon drop it.
            target.execute(target.dialect().createDatabase(there.database));
            m->createdDatabase = there.database;
            m->own = std::make_unique<Connection>(open, connectionName());
            if (!m->own->open(&error))
                throw DatabaseError(QStringLiteral("无法打开编目库 %1：%2").arg(there.database, error));
        }
        m->writeTo = m->own.get();
    }
    Connection& w = *m->writeTo;
    // A single row in an existing BookInfo is enough to refuse the migration, before anything is
    // written.
    if (w.tableExists(kTable) &&
        w.select(w.dialect().selectTop(1, QStringLiteral("1 FROM ") + kTable)).next())
        throw DatabaseError(
            QStringLiteral("目标的编目库不是空的：数据表“BookInfo”中已有数据。迁移只写入空的编目库。"));
    // Only an owned connection gets a transaction here; writes through the target connection
    // belong to the library's transaction.
    if (m->own)
        m->own->beginTransaction();
}

void CatalogueMigration::copy(Connection& target, MigrationReport& report)
{
    Q_UNUSED(target);
    // Nothing is done when no catalogue was found or when source and target share one.
    if (!m->source || !m->writeTo)
        return;
    Connection& w = *m->writeTo;
    QElapsedTimer clock;
    clock.start();
    CatalogueDatabase::createBookInfo(w);
    const QStringList targetColumns = CatalogueDatabase::columns();
    const QStringList sourceColumns = m->source->columnNames(m->sourceTable);
    QStringList read, written;
    // Source columns the system's BookInfo lacks are reported and skipped. read keeps the source's
    // spelling and written the target's, with the two index-aligned.
    for (const QString& c : sourceColumns) {
        const QString there = findName(targetColumns, c);
        if (there.isEmpty()) {
            report.notes << QStringLiteral("编目库的数据表“BookInfo”有本系统没有的列“%1”，未迁移。").arg(c);
            continue;
        }
        read << c;
        written << there;
    }
    // keyAt is -1 when the source has no id column; rows are then read without key order and the
    // identity statements are skipped.
    const qsizetype keyAt = read.indexOf(findName(read, kKey));
    MigratedTable outcome{kTable};
    outcome.sourceRows = m->source->rowCount(m->sourceTable);
    const auto insert = BulkRows::open(w, kTable, written);
    QVariantList values(read.size());
    qint64 seen = 0;
    m->source->readRows(m->sourceTable, read, keyAt >= 0 ? read.at(keyAt) : QString(),
                        [&](const QVariantList& row) {
                            ++seen;
                            for (qsizetype i = 0; i < row.size(); ++i) {
                                const QVariant& v = row.at(i);
                                // Nulls stay null, the key is bound as an integer and every other
                                // value as text, whatever its type in the source.
                                values[i] = v.isNull()   ? QVariant()
                                            : i == keyAt ? QVariant(v.toLongLong())
                                                         : QVariant(v.toString());
                            }
                            insert->add(values);
                            ++outcome.written;
                        });
    insert->finish();
    // After rows inserted with their own keys, the dialect's closing statements for identity
    // inserts run on the catalogue connection.
    if (keyAt >= 0)
        for (const QString& sql : w.dialect().identityInsertEnd(kTable, kKey))
            w.execute(sql);
    outcome.targetRows = w.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + kTable).toLongLong();
    outcome.milliseconds = clock.elapsed();
    // A source that changed while being read, or a target count that differs from the rows added,
    // fails the migration.
    if (seen != outcome.sourceRows || outcome.targetRows != outcome.written)
        throw DatabaseError(QStringLiteral("编目库的数据表“BookInfo”：源 %1 行，读到 %2 行，目标中 %3 行。")
                                .arg(outcome.sourceRows)
                                .arg(seen)
                                .arg(outcome.targetRows));
    report.tables << outcome;
}

void CatalogueMigration::commit()
{
    if (!m->own)
        return;
    if (m->own->inTransaction())
        m->own->commit();
    m->own.reset();
    if (m->newFile.isEmpty())
        return;
    // The lock file is named after the temporary path, so it is removed before the rename.
    QFile::remove(FileDatabaseLock::lockFileName(m->newFile));
    // QFile::rename does not replace an existing file, so the empty placeholder goes first.
    QFile::remove(m->finalFile); // the empty file it replaces
    if (!QFile::rename(m->newFile, m->finalFile))
        throw DatabaseError(QStringLiteral("无法创建编目库文件：%1").arg(m->finalFile));
    // Cleared so the destructor no longer treats the renamed file as temporary.
    m->newFile.clear();
}

void CatalogueMigration::abandon(Connection& target)
{
    if (m->own && m->own->inTransaction())
        m->own->rollback();
    m->own.reset();
    if (!m->newFile.isEmpty()) {
        removeFile(m->newFile);
        m->newFile.clear();
    }
    if (!m->createdDatabase.isEmpty()) {
        try {
            // A failed drop is only logged, so the error that led to abandon stays the one
            // reported.
            target.execute(QStringLiteral("DROP DATABASE ") + target.dialect().quoteName(m->createdDatabase));
        } catch (const DatabaseError& e) {
            qWarning("%s", qPrintable(e.message()));
        }
        m->createdDatabase.clear();
    }
}

} // namespace dedizo
