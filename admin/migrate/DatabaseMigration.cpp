/*
 * Copies a whole library database from a MigrationSource into an empty target with the system's
 * schema, table by table and inside one target transaction. It then checks counts, references and
 * library invariants. The run overloads resolve endpoints and hand over to runTo, which builds a
 * new file database under a temporary name and renames it only after success. runInto checks the
 * target, creates or upgrades the schema and drives CatalogueMigration around the transaction:
 * prepare before it, copy inside, commit after, abandon on any failure. Migration does the
 * per-table work and fills the shared MigrationReport.
 */
#include "admin/migrate/DatabaseMigration.h"

#include "admin/migrate/CatalogueMigration.h"
#include "admin/migrate/MigrationInvariants.h"
#include "admin/migrate/MigrationSource.h"
#include "admin/migrate/MigrationValues.h"
#include "core/BulkRows.h"
#include "core/ConfiguredDatabase.h"
#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "core/FileDatabaseLock.h"
#include "schema/ColumnCatalog.h"
#include "schema/SchemaDdl.h"
#include "schema/SchemaVersion.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace dedizo {

namespace {

// The tables a new database is given rows of (SchemaInstaller's shipped
// data): an empty target may hold those, and they give way to the source's.
const QStringList kShippedTables{QStringLiteral("Par_tab"),        QStringLiteral("UserFun_tab"),
                                 QStringLiteral("Items_tab"),      QStringLiteral("BookCate_tab"),
                                 QStringLiteral("Publishers_tab"), QStringLiteral("ReaderCate_tab")};

// A source table of card identifiers, copied as a single text column outside the column catalogue.
const QString kCardStore = QStringLiteral("CardStore");
const QString kVersionTable = QStringLiteral("SchemaVersion_tab");
// Columns another kind computes from the others (SQL Server's ISBN key).
const QStringList kComputedColumns{QStringLiteral("ISBNKey")};

// Thrown at the end of a dry run to leave the transaction lambda after every check has run;
// runInto catches it and reports success.
struct DryRunDone
{
};

QString findName(const QStringList& names, const QString& wanted)
{
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

// True for tables the target's schema makes itself, so the source's copies of them are neither
// migrated nor noted as foreign.
bool isOwnSideTable(const QString& name)
{
    // SQLite's own tables and the file database's full-text tables come with the schema.
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return true;
    for (const TableDef& t : ColumnCatalog::tables())
        if (name.startsWith(ColumnCatalog::searchTableName(t.name), Qt::CaseInsensitive))
            return true;
    return name.compare(kVersionTable, Qt::CaseInsensitive) == 0;
}

class Migration
{
public:
    Migration(MigrationSource& source, Connection& target, const MigrationProgress& progress,
              MigrationReport& report)
        : m_source(source), m_target(target), m_progress(progress), m_report(report)
    {
    }

    void run(bool createSchema)
    {
        m_sourceTables = m_source.tableNames();
        // A source lacking either Books_tab or Copies_tab is rejected before anything is written.
        if (findName(m_sourceTables, QStringLiteral("Books_tab")).isEmpty() ||
            findName(m_sourceTables, QStringLiteral("Copies_tab")).isEmpty())
            throw DatabaseError(QStringLiteral("来源不是本系统的数据库（没有书目与副本数据表）。"));
        const int version = m_source.schemaVersion();
        // A version of 0 or below, or above the one this build knows, is refused.
        if (version <= 0 || version > currentSchemaVersion())
            throw DatabaseError(newerSchemaMessage(m_report.from, version));
        // Tables that are in neither the column catalogue nor the schema's own set, and are not
        // CardStore or BookInfo, are only noted and left behind.
        for (const QString& t : std::as_const(m_sourceTables))
            if (!ColumnCatalog::table(t) && !isOwnSideTable(t) &&
                t.compare(kCardStore, Qt::CaseInsensitive) != 0 &&
                t.compare(QLatin1String("BookInfo"), Qt::CaseInsensitive) !=
                    0) // the catalogue: CatalogueMigration
                m_report.notes << QStringLiteral("来源中的数据表“%1”不属于本系统，未迁移。").arg(t);
        const SqlDialect& d = m_target.dialect();
        QStringList indexes;
        if (createSchema) {
            // As pg_restore does: the lookup indexes are built once the rows
            // are in, not kept up to date row by row (triggers stay, so the
            // file database's full-text tables fill as the rows arrive).
            for (const QString& sql : schemaCreateStatements(m_target.kind()))
                if (sql.startsWith(QLatin1String("CREATE INDEX"), Qt::CaseInsensitive))
                    indexes << sql;
                else
                    m_target.execute(sql);
            for (const QString& sql : schemaVersionCreateStatements())
                m_target.execute(sql);
        } else {
            // An existing empty schema still holds its shipped rows; they are emptied here, in
            // reverse of their listed order, so the source's rows take their place.
            QStringList shipped = kShippedTables;
            std::reverse(shipped.begin(), shipped.end());
            for (const QString& sql : d.emptyTables(shipped))
                m_target.execute(sql);
        }
        // Tables go in catalogue order. m_titleKeys fills while Books_tab is copied, so each
        // Copies_tab row is checked only against titles copied before it.
        for (const TableDef& t : ColumnCatalog::tables())
            copyTable(t);
        copyCardStore(createSchema);
        // The index build is reported once, as a single step at 0 of the statement count.
        if (m_progress && !indexes.isEmpty())
            m_progress(QStringLiteral("索引"), 0, indexes.size());
        for (const QString& sql : std::as_const(indexes))
            m_target.execute(sql);
        // Runs after every insert, so each table's written count is compared with the rows
        // actually in the target.
        checkCounts();
        // Orphaned copies were skipped rather than inserted; here they become a breach that fails
        // the migration.
        if (!m_orphans.rows.isEmpty() || m_orphans.count > 0)
            m_report.breaches << m_orphans;
        // The references, where the load ran without checking them row by row.
        if (const QStringList broken = BulkLoadSettings::brokenReferences(m_target, 20); !broken.isEmpty())
            m_report.breaches << InvariantBreach{QStringLiteral("引用的记录不存在"), broken, broken.size()};
        // Any breach from these checks, orphans, broken references or library invariants, makes
        // run throw below.
        m_report.breaches << checkLibraryInvariants(m_target);
        if (!m_report.breaches.isEmpty())
            throw DatabaseError(
                QStringLiteral("来源的数据不一致（见上），请先在原系统中改正这些记录再迁移。"));
    }

private:
    void copyTable(const TableDef& t)
    {
        // outcome starts at zero rows, so a table missing from the source is reported with nothing
        // read or written.
        MigratedTable outcome{t.name};
        const QString from = findName(m_sourceTables, t.name);
        if (from.isEmpty()) {
            m_report.notes
                << QStringLiteral("来源中没有数据表“%1”（较早的版本），目标中此表为空。").arg(t.name);
            m_report.tables << outcome;
            return;
        }
        const QStringList sourceColumns = m_source.columnNames(from);
        QStringList read, written;
        QList<const ColumnDef*> defs;
        // Columns follow the catalogue's order. read (source spelling), written (catalogue name)
        // and defs stay index-aligned, and a column the source lacks is left to the target's
        // default.
        for (const ColumnDef& c : t.columns) {
            const QString name = findName(sourceColumns, c.name);
            if (name.isEmpty()) {
                m_report.notes
                    << QStringLiteral("来源的数据表“%1”没有列“%2”，取默认值。").arg(t.name, c.name);
                continue;
            }
            read << name;
            written << c.name;
            defs << &c;
        }
        // A source column the catalogue does not know would be lost, so it stops the migration;
        // only computed columns such as ISBNKey are exempt.
        for (const QString& c : sourceColumns)
            if (!t.column(c) && !kComputedColumns.contains(c, Qt::CaseInsensitive))
                throw DatabaseError(
                    QStringLiteral("来源的数据表“%1”有本系统没有的列“%2”：迁移会丢失其中的数据，已停止。")
                        .arg(t.name, c));
        const QString key = t.keyColumn();
        const QString sourceKey = findName(sourceColumns, key);
        // The key's index among the copied columns, the same in read and values; -1 when the
        // source lacks it.
        const qsizetype keyAt = written.indexOf(key);
        const bool titles = t.name == QLatin1String("Books_tab");
        // Set only for Copies_tab: the position of BookID, so each copy can be checked against the
        // recorded title keys.
        const qsizetype titleAt =
            t.name == QLatin1String("Copies_tab") ? written.indexOf(QStringLiteral("BookID")) : -1;
        QElapsedTimer clock;
        clock.start();
        outcome.sourceRows = m_source.rowCount(from);
        if (m_progress)
            m_progress(t.name, 0, outcome.sourceRows);
        const SqlDialect& d = m_target.dialect();
        for (const QString& sql : d.identityInsertBegin(t.name))
            m_target.execute(sql);
        bool pictures = false;
        // One blob column is enough to pass the pictures flag to BulkRows.
        for (const ColumnDef* c : std::as_const(defs))
            pictures = pictures || c->type == ColumnType::Blob;
        const auto insert = BulkRows::open(m_target, t.name, written, pictures);
        QVariantList values(written.size());
        qint64 seen = 0;
        try {
            // values is one buffer reused for every row, and readRows orders by the source key
            // when there is one. The label lambda builds the field description only when
            // migratedValue asks for it, naming the row by its key value or, without a key, by its
            // position counted from 1.
            m_source.readRows(from, read, sourceKey, [&](const QVariantList& row) {
                ++seen;
                for (qsizetype i = 0; i < row.size(); ++i)
                    values[i] = migratedValue(*defs.at(i), row.at(i), d, [&] {
                        return QStringLiteral("数据表“%1”%2 %3 的“%4”")
                            .arg(t.name, key, keyAt >= 0 ? row.at(keyAt).toString() : QString::number(seen),
                                 defs.at(i)->name);
                    });
                if (titles && keyAt >= 0)
                    m_titleKeys.insert(values.at(keyAt).toLongLong());
                // A copy whose title was not copied is recorded as an orphan and skipped, so it
                // counts in seen but not in written.
                if (titleAt >= 0 && !m_titleKeys.contains(values.at(titleAt).toLongLong())) {
                    noteOrphan(values, written);
                    return;
                }
                insert->add(values);
                ++outcome.written;
                // Progress is reported every 10000 rows, e.g. at 10000 and 20000 of 25000, and
                // once more after the table.
                if (m_progress && outcome.written % 10000 == 0)
                    m_progress(t.name, outcome.written, outcome.sourceRows);
            });
            insert->finish();
        } catch (const FieldValueError& e) {
            throw DatabaseError(QStringLiteral("数据表“%1”：%2").arg(t.name, e.message()));
        }
        for (const QString& sql : d.identityInsertEnd(t.name, key))
            m_target.execute(sql);
        // seen counts every row delivered, orphans included, so a difference means the source
        // changed between counting and reading.
        if (seen != outcome.sourceRows)
            throw DatabaseError(
                QStringLiteral(
                    "来源的数据表“%1”在读取时发生了变化（计数 %2 行，读到 %3 行），请在无人使用时再迁移。")
                    .arg(t.name)
                    .arg(outcome.sourceRows)
                    .arg(seen));
        outcome.milliseconds = clock.elapsed();
        if (m_progress)
            m_progress(t.name, outcome.written, outcome.sourceRows);
        m_report.tables << outcome;
    }

    void noteOrphan(const QVariantList& values, const QStringList& columns)
    {
        if (m_orphans.rule.isEmpty())
            m_orphans.rule = QStringLiteral("副本没有对应的书目");
        auto value = [&](const char* column) {
            const qsizetype at = columns.indexOf(QString::fromLatin1(column));
            return at >= 0 ? values.at(at).toString() : QString();
        };
        // Only the first 20 orphans are described while count keeps the total: 35 orphans give 20
        // lines and a count of 35.
        if (m_orphans.rows.size() < 20)
            m_orphans.rows << QStringLiteral("副本 %1（条码 %2）：书刊序号 %3 的书目不存在")
                                  .arg(value("CopyID"), value("BookBarCode"), value("BookID"));
        ++m_orphans.count;
    }

    void copyCardStore(bool createSchema)
    {
        const QString from = findName(m_sourceTables, kCardStore);
        if (from.isEmpty())
            return;
        // With an existing schema the table is created only when it is missing.
        if (createSchema || !m_target.tableExists(kCardStore))
            m_target.execute(cardStoreCreateStatement(m_target.kind()));
        MigratedTable outcome{kCardStore};
        outcome.sourceRows = m_source.rowCount(from);
        // The source's own spelling of CardID serves as both the column read and the ordering key.
        const QString column = findName(m_source.columnNames(from), QStringLiteral("CardID"));
        const auto insert = BulkRows::open(m_target, kCardStore, {QStringLiteral("CardID")});
        m_source.readRows(from, {column}, column, [&](const QVariantList& row) {
            // Each card id is written as text.
            insert->add({row.at(0).toString()});
            ++outcome.written;
        });
        insert->finish();
        m_report.tables << outcome;
    }

    void checkCounts()
    {
        // Covers every table in the report, including those missing from the source (expected 0)
        // and CardStore. The catalogue's outcome is added after run returns and is checked by
        // CatalogueMigration.
        for (MigratedTable& t : m_report.tables) {
            t.targetRows = m_target.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t.table).toLongLong();
            if (t.targetRows != t.written)
                throw DatabaseError(QStringLiteral("数据表“%1”写入 %2 行，目标中却有 %3 行。")
                                        .arg(t.table)
                                        .arg(t.written)
                                        .arg(t.targetRows));
        }
    }

    MigrationSource& m_source;
    Connection& m_target;
    const MigrationProgress& m_progress;
    MigrationReport& m_report;
    QStringList m_sourceTables;
    QSet<qint64> m_titleKeys;
    InvariantBreach m_orphans;
};

// Deletes a database file with its -wal and -shm side files and its lock file.
void removeFileDatabase(const QString& path)
{
    for (const QString& side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + side);
    QFile::remove(FileDatabaseLock::lockFileName(path));
}

} // namespace

QString DatabaseMigration::targetProblem(Connection& target)
{
    QStringList present, missing;
    for (const TableDef& t : ColumnCatalog::tables())
        (target.tableExists(t.name) ? present : missing) << t.name;
    // A database with none of the system's tables counts as empty and is accepted.
    if (present.isEmpty())
        return {};
    // A database with some but not all of the tables is refused, and the missing ones are named,
    // joined with "、".
    if (!missing.isEmpty())
        return QStringLiteral("目标数据库只有本系统的部分数据表（缺少 %1），不是空的数据库。")
            .arg(missing.join(QStringLiteral("、")));
    const SchemaCheck check = readSchemaState(target);
    // A schema newer than this build, or one not recognized as a library, is refused with the same
    // message.
    if (check.state == SchemaState::Newer || check.state == SchemaState::NotLibrary)
        return newerSchemaMessage(target.params().database, check.version);
    for (const QString& table : std::as_const(present)) {
        // Shipped tables may hold the rows a new database is given; every other table must be
        // empty.
        if (kShippedTables.contains(table))
            continue;
        if (target.select(target.dialect().selectTop(1, QStringLiteral("1 FROM ") + table)).next())
            return QStringLiteral(
                       "目标数据库不是空的：数据表“%1”中已有数据。迁移只写入空的数据库，以免覆盖其中的数据。")
                .arg(table);
    }
    return {};
}

MigrationReport DatabaseMigration::run(MigrationSource& source, Connection& target,
                                       const MigrationOptions& options, const MigrationProgress& progress)
{
    // Without an endpoint, CatalogueMigration can find only a BookInfo table inside the source
    // library itself.
    CatalogueMigration catalogue(nullptr, target.params());
    return runInto(source, target, options, progress, false, catalogue);
}

MigrationReport DatabaseMigration::runInto(MigrationSource& source, Connection& target,
                                           const MigrationOptions& options, const MigrationProgress& progress,
                                           bool throwaway, CatalogueMigration& catalogue)
{
    MigrationReport report;
    report.dryRun = options.dryRun;
    try {
        if (const QString problem = targetProblem(target); !problem.isEmpty())
            throw DatabaseError(problem);
        // The schema is created only when none of the system's tables exist. targetProblem has
        // already refused a partial set, so otherwise all of them exist.
        bool createSchema = true;
        for (const TableDef& t : ColumnCatalog::tables())
            createSchema = createSchema && !target.tableExists(t.name);
        if (!createSchema) {
            const SchemaCheck check = readSchemaState(target);
            // An older complete schema is upgraded before any rows go in.
            if (check.state == SchemaState::Older)
                upgradeSchema(target, check.version);
        }
        // Prepared before the library transaction opens, so the catalogue's own transaction and
        // any created database already exist when copy runs inside it.
        catalogue.prepare(source, target, report);
        {
            // BulkLoadSettings lasts only for this block, around the transaction; throwaway is
            // true only for a new file database built under a temporary name.
            const BulkLoadSettings settings(target, throwaway);
            inTransaction(target, [&] {
                Migration(source, target, progress, report).run(createSchema);
                catalogue.copy(target, report);
                // The dry run throws only after the catalogue rows are copied, so every count and
                // check has run.
                if (options.dryRun)
                    throw DryRunDone{};
            });
        }
        // The catalogue commits only after the library transaction has returned.
        catalogue.commit();
        target.readSchemaGuarantees();
        report.ok = true;
    } catch (const DryRunDone&) {
        // The dry run and every failure go through abandon while the target is still open, so
        // catalogue work is undone on it.
        catalogue.abandon(target);
        report.ok = true;
    } catch (const DatabaseError& e) {
        catalogue.abandon(target);
        report.error = e.message();
    } catch (const std::exception& e) {
        catalogue.abandon(target);
        report.error = QString::fromUtf8(e.what());
    }
    return report;
}

MigrationReport DatabaseMigration::run(const MigrationEndpoint& from, const MigrationEndpoint& to,
                                       const MigrationOptions& options, const MigrationProgress& progress)
{
    MigrationReport report;
    report.from = from.displayText();
    report.to = to.displayText();
    report.dryRun = options.dryRun;
    // Endpoints with the same display text are treated as one database and refused before anything
    // is opened.
    if (from.displayText() == to.displayText()) {
        report.error = QStringLiteral("来源与目标是同一个数据库。");
        return report;
    }
    std::unique_ptr<MigrationSource> source;
    try {
        source = MigrationSource::open(from);
    } catch (const DatabaseError& e) {
        report.error = e.message();
        return report;
    }
    // The endpoint is passed on so the catalogue can be looked for beside the source.
    return runTo(*source, report.from, &from, to, options, progress);
}

MigrationReport DatabaseMigration::run(MigrationSource& source, const QString& sourceName,
                                       const MigrationEndpoint& to, const MigrationOptions& options,
                                       const MigrationProgress& progress)
{
    return runTo(source, sourceName, nullptr, to, options, progress);
}

MigrationReport DatabaseMigration::runTo(MigrationSource& source, const QString& sourceName,
                                         const MigrationEndpoint* from, const MigrationEndpoint& to,
                                         const MigrationOptions& options, const MigrationProgress& progress)
{
    MigrationReport report;
    report.from = sourceName;
    report.to = to.displayText();
    report.dryRun = options.dryRun;
    auto failed = [&](const QString& why) {
        report.error = why;
        return report;
    };
    // Access and ODBC endpoints can only be read from.
    if (to.kind == MigrationEndpoint::Kind::Jet)
        return failed(QStringLiteral("Access 文件只能作为迁移的来源，本系统不写入 Access 文件。"));
    if (to.kind == MigrationEndpoint::Kind::Odbc)
        return failed(
            QStringLiteral("ODBC 数据源只能作为迁移的来源；请迁移到文件数据库或 PostgreSQL 数据库。"));
    ConnectParams params = to.params;
    const QString path = params.database;
    bool fresh = false;
    if (to.kind == MigrationEndpoint::Kind::FileDatabase) {
        const QFileInfo info(path);
        // A missing file or an empty one counts as a new database; any other file must pass the
        // header check.
        fresh = !info.exists() || (info.isFile() && info.size() == 0);
        if (!fresh) {
            if (const QString problem = fileDatabaseHeaderProblem(path); !problem.isEmpty())
                return failed(problem);
        } else {
            // Built beside its place and renamed when complete: a failed or
            // stopped migration leaves no half-filled database under the name.
            params.database =
                path + QStringLiteral(".migrating-") + QUuid::createUuid().toString(QUuid::Id128);
            QFile f(params.database);
            // NewOnly fails when a file of that temporary name already exists.
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return failed(QStringLiteral("无法创建数据库文件：%1").arg(path));
        }
    }
    MigrationReport outcome;
    {
        // The target connection and the catalogue live only in this block, so both are closed and
        // destroyed before the file is renamed or removed.
        Connection target(params,
                          QStringLiteral("migrate-target-") + QUuid::createUuid().toString(QUuid::Id128));
        QString error;
        if (!target.open(&error)) {
            if (fresh)
                removeFileDatabase(params.database);
            return failed(QStringLiteral("无法连接 %1：%2").arg(report.to, error));
        }
        // The catalogue gets the final parameters, not the temporary path, so it looks for and
        // places its catalogue beside the name the database will have.
        CatalogueMigration catalogue(from, to.params);
        outcome = runInto(source, target, options, progress, fresh, catalogue);
    }
    outcome.from = report.from;
    outcome.to = report.to;
    if (fresh) {
        // After a dry run or a failure the new file is never kept.
        const bool keep = outcome.ok && !options.dryRun;
        // The lock file is named after the temporary path, so it is removed whether the file is
        // kept or not.
        QFile::remove(FileDatabaseLock::lockFileName(params.database));
        if (keep && QFileInfo::exists(path))
            QFile::remove(path); // the empty file it replaces
        // A failed rename makes a successful migration fail, and the temporary file is then
        // removed.
        if (keep && !QFile::rename(params.database, path)) {
            outcome.ok = false;
            outcome.error = QStringLiteral("无法创建数据库文件：%1").arg(path);
        }
        if (!keep || !outcome.ok)
            removeFileDatabase(params.database);
    }
    return outcome;
}

} // namespace dedizo
