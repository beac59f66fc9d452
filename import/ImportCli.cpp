/*
 * Runs the import command: it takes the known options out of the argument list, opens the source
 * the file or connection text calls for, reads one table or query wholly into memory and closes
 * the source, then opens the configured database, maps columns to the target's fields and feeds
 * the rows one by one through an ImportRun. Usage and map errors give exit status 2; a source,
 * database or preparation failure or an exception during the run gives 1; a completed run gives 0
 * even when rows were refused, printing the counts and then each refused row.
 */
#include "import/ImportCli.h"

#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/CliDatabase.h"
#include "core/DataModule.h"
#include "import/ColumnMap.h"
#include "import/ImportRun.h"
#include "import/ImportSource.h"
#include "import/ImportSourceMarc.h"
#include "import/ImportSourceOther.h"
#include "import/ImportTarget.h"
#include "schema/SchemaVersion.h"

#include <QFileInfo>

namespace dedizo {

namespace {

const char kUsage[] =
    "usage: dedizo-cli import [--data-dir DIR] --target books|readers|publishers\n"
    "           --map \"A=BookName,B=Author,...\" [--skip-first-row]\n"
    "           [--duplicate-fields BookName,Author] FILE [TABLE]\n"
    "Imports the rows of FILE (.xlsx .xls .csv .tsv .txt .mdb .accdb .iso, or a connection\n"
    "description \"Driver=QSQLITE;Database=...\" / \"Driver=QPSQL;...\" / an ODBC string) into\n"
    "the database that Config.ini names, with the rules of the import window. SOURCE in --map\n"
    "is a column letter (A, B, ...) for spreadsheets and text files, the column name for\n"
    "database tables and CNMARC files; the field is a field name or its display name. TABLE\n"
    "is the sheet or table (the first by default), or an SQL text for a database.\n"
    "Blank rows are skipped. Prints the count per state and each refused row (its sheet row,\n"
    "or for CNMARC the record's number and title) with its messages; exit status 0 when\n"
    "the run completed.\n";

// A text that is not an existing file and holds both "=" and ";" is taken as a connection
// description, so "Driver=QSQLITE;Database=x.db" goes to the other-database source, while a real
// file whose name has both characters still opens as a file.
bool looksLikeDescription(const QString& text)
{
    return !QFileInfo::exists(text) && text.contains(QLatin1Char('=')) && text.contains(QLatin1Char(';'));
}

} // namespace

int importCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << kUsage;
        return 0;
    }
    AppPaths::initialise(args); // takes --data-dir
    QString targetName, map, duplicates;
    bool hasTarget = false, hasMap = false, hasDuplicates = false;
    // The || stops at the first option that fails, and any failure is reported as an option that
    // lacks its value, with exit status 2.
    if (!cli::takeOption(args, QStringLiteral("--target"), &targetName, &hasTarget) ||
        !cli::takeOption(args, QStringLiteral("--map"), &map, &hasMap) ||
        !cli::takeOption(args, QStringLiteral("--duplicate-fields"), &duplicates, &hasDuplicates)) {
        io.err << "import: an option lacks its value\n" << kUsage;
        return 2;
    }
    const bool skipFirst = cli::takeFlag(args, QStringLiteral("--skip-first-row"));
    ImportTargetKind kind{};
    if (!hasTarget || !ImportTarget::kindFromName(targetName, &kind)) {
        io.err << "import: --target books|readers|publishers is required\n";
        return 2;
    }
    if (!hasMap) {
        io.err << "import: --map is required\n";
        return 2;
    }
    // Checked only after every known option and flag has been taken, since anything still starting
    // with "--" is refused here as unknown.
    for (const QString& a : std::as_const(args)) {
        if (a.startsWith(QLatin1String("--"))) {
            io.err << "import: unknown option '" << a << "'\n";
            return 2;
        }
    }
    // What remains must be FILE and at most one TABLE.
    if (args.isEmpty() || args.size() > 2) {
        io.err << kUsage;
        return 2;
    }
    const QString file = args.at(0);
    const QString table = args.value(1);

    // The source.
    std::unique_ptr<ImportSource> source;
    // ForFile chooses by extension, so a path with no known extension gives null and exit status
    // 1.
    if (looksLikeDescription(file))
        source = std::make_unique<ImportSourceOther>();
    else
        source = ImportSource::ForFile(file);
    if (!source) {
        io.err << "import: unknown file kind: " << file << '\n';
        return 1;
    }
    if (!source->Open(file)) {
        io.err << "import: " << source->errorText() << '\n';
        return 1;
    }
    ImportTable rows;
    bool read = false;
    // A TABLE that is not one of the source's tables is run as SQL when the source can take a
    // query, and is otherwise an error listing the tables; with no TABLE the first table is read,
    // and a source without tables is an error.
    if (!table.isEmpty() && source->canReadQuery() && !source->TableNames().contains(table))
        read = source->ReadQuery(table, &rows);
    else if (!table.isEmpty() && !source->TableNames().contains(table)) {
        io.err << "import: no table '" << table << "' in " << file << " ("
               << source->TableNames().join(QStringLiteral(", ")) << ")\n";
        return 1;
    } else if (source->TableNames().isEmpty()) {
        io.err << "import: " << file << " holds no table\n";
        return 1;
    } else {
        read = source->ReadTable(table.isEmpty() ? source->TableNames().first() : table, &rows);
    }
    if (!read) {
        io.err << "import: " << source->errorText() << '\n';
        return 1;
    }
    // Only a CNMARC source has warnings to pass on; they go to the error stream and do not stop
    // the import.
    if (const auto* marc = dynamic_cast<const ImportSourceMarc*>(source.get()))
        for (const QString& w : marc->warnings())
            io.err << "import: " << w << '\n';
    // The rows are all in memory by now, so the source is closed before the database is opened.
    source->Close();

    // The database.
    DataModule module;
    if (!cli::openConfiguredDatabase(module, QStringLiteral("import"), io, prepareLibraryDatabase))
        return 1;
    const std::unique_ptr<ImportTarget> target = ImportTarget::Create(kind);

    // The field of every column.
    const ColumnMap columns = readColumnMap(map, rows.columns, target->allFields());
    // Each fault exits with status 2, listing the names that would have been accepted.
    switch (columns.fault) {
    case ColumnMap::Fault::None:
        break;
    case ColumnMap::Fault::NoColumn:
        io.err << "import: no column '" << columns.faultName
               << "' (columns: " << rows.columns.join(QStringLiteral(", ")) << ")\n";
        return 2;
    case ColumnMap::Fault::NoField:
        io.err << "import: " << target->GetName() << " has no field '" << columns.faultName
               << "' (fields: " << target->allFieldNames().join(QStringLiteral(", ")) << ")\n";
        return 2;
    case ColumnMap::Fault::Twice:
        io.err << "import: field '" << columns.faultName << "' is assigned twice\n";
        return 2;
    }
    const QStringList& fieldOfColumn = columns.fieldOfColumn;
    // Set before the duplicate candidates are asked for, since a duplicate field must be one of
    // the assigned fields of the main table, as the message below says.
    target->setImportFields(columns.fields);
    if (hasDuplicates) {
        QStringList chosen;
        const QStringList candidates = target->duplicateCandidateFields();
        // Names are trimmed and must match a candidate exactly, case included, unlike the map's
        // field names; an option of only commas sets an empty list of check fields.
        for (const QString& f : duplicates.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const qsizetype at = candidates.indexOf(f.trimmed());
            if (at < 0) {
                io.err << "import: duplicate field '" << f.trimmed()
                       << "' is not an assigned field of the main table ("
                       << candidates.join(QStringLiteral(", ")) << ")\n";
                return 2;
            }
            chosen << candidates.at(at);
        }
        target->setDuplicateCheckFields(chosen);
    }
    // A non-empty text from Prepare stops the command before any row is written and is printed as
    // it stands.
    if (const QString stop = target->Prepare(); !stop.isEmpty()) {
        io.err << stop << '\n';
        return 1;
    }

    QStringList failures;
    // ImportRun and the row loop share one try: an exception from begin, a row or finish ends the
    // command with status 1, and the run's destructor commits the rows still open.
    try {
        ImportRun run(*target);
        run.begin();
        // --skip-first-row starts at index 1, so a header row is neither imported nor counted,
        // while rowName still names the later rows by their own numbers.
        for (qsizetype i = skipFirst ? 1 : 0; i < rows.rows.size(); ++i) {
            // A row with any cell fault is refused without being written, so a blank row is
            // skipped only when it also has no faults.
            const QStringList faults = ImportRowFaults(rows.faultsOfRow(i), fieldOfColumn);
            if (faults.isEmpty() && ImportRowIsBlank(rows.rows.at(i)))
                continue; // a blank row is no record
            const ImportRecordState state =
                faults.isEmpty() ? run.importRow(MakeImportPairs(rows.rows.at(i), fieldOfColumn))
                                 : run.refuseRow(faults);
            // Each row that is not a success is kept as "<row name>：<state text> <messages>", for
            // example with a row name such as "第 3 行", and printed after the counts.
            if (state != ImportRecordState::Success)
                failures << QStringLiteral("%1：%2 %3")
                                .arg(rows.rowName(i), ImportRecordStateText(state),
                                     target->lastImportMsgs().join(QLatin1Char(' ')));
        }
        // finish commits the last batch, so the counts read after it cover every row, refused rows
        // among the errors.
        run.finish();
        io.out << "成功：" << run.count(ImportRecordState::Success) << '\n'
               << "重复：" << run.count(ImportRecordState::Duplicate) << '\n'
               << "错误：" << run.count(ImportRecordState::Error) << '\n';
    } catch (const std::exception& e) {
        io.err << "import: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    // Refused rows go to standard output after the counts, and the exit status stays 0.
    for (const QString& f : std::as_const(failures))
        io.out << f << '\n';
    return 0;
}

} // namespace dedizo
