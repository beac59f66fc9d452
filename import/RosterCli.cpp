/*
 * Runs the "readers roster" command: it parses the options, reads one sheet of a roster file into
 * an ImportTable, maps its columns to reader fields, opens the database that Config.ini names, and
 * lets RosterImport preview or apply the roster. The file is read and mapped before the database
 * is opened, so a bad file or map stops the run without touching the database. The exit code is 0
 * on success. It is 2 for usage faults, mapping faults and a refused check. It is 1 for an
 * unreadable file, a database that will not open, or an exception thrown by the run.
 */
#include "import/RosterCli.h"

#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/CliDatabase.h"
#include "core/DataModule.h"
#include "import/ColumnMap.h"
#include "import/ImportSource.h"
#include "import/RosterImport.h"
#include "schema/SchemaVersion.h"

namespace dedizo {

namespace {

// Printed to the output stream for --help or -h, and to the error stream after a lacking option
// value or a wrong count of file arguments.
const char kUsage[] =
    "usage: dedizo-cli readers roster [--data-dir DIR] --key ReaderCode|CardID|IDCard\n"
    "           --map \"A=ReaderCode,B=ReaderName,...\" [--skip-first-row] [--classes CLASS,...]\n"
    "           (--preview|--apply) FILE [SHEET]\n"
    "Lays a school's roster (.xlsx .xls .csv .tsv .txt) over the readers of the database that\n"
    "Config.ini names, matching rows to readers by the key (student number, card or identity\n"
    "number). SOURCE in --map is a column letter, the field a field name or its display name.\n"
    "--classes names the classes (所在部门) whose readers should all be on the roster (by\n"
    "default the classes the roster names). Prints the counts and a line for each new,\n"
    "changed, missing and refused pupil; --apply inserts and updates in one transaction.\n"
    "An empty cell changes nothing; readers missing from the roster are only listed.\n";

// Reads the given sheet, or the first one when `sheet` is empty, into `rows`. Each failure is
// written to `err` and gives false.
bool readRoster(const QString& file, const QString& sheet, ImportTable* rows, QTextStream& err)
{
    const std::unique_ptr<ImportSource> source = ImportSource::ForFile(file);
    const ImportFileFormat format = ImportFileFormatOf(file);
    // A file is refused unless it is Excel 2003, Excel 2007 or text, even when ForFile returns a
    // source for it.
    if (!source || (format != ImportFileFormat::Excel2003 && format != ImportFileFormat::Excel2007 &&
                    format != ImportFileFormat::Text)) {
        err << "readers roster: not a spreadsheet or text file: " << file << '\n';
        return false;
    }
    if (!source->Open(file)) {
        err << "readers roster: " << source->errorText() << '\n';
        return false;
    }
    const QStringList sheets = source->TableNames();
    // A file with no sheets, or a named sheet that is absent, is refused with the list of sheets
    // it does have.
    if (sheets.isEmpty() || (!sheet.isEmpty() && !sheets.contains(sheet))) {
        err << "readers roster: no sheet '" << sheet << "' in " << file << " ("
            << sheets.join(QStringLiteral(", ")) << ")\n";
        return false;
    }
    if (!source->ReadTable(sheet.isEmpty() ? sheets.first() : sheet, rows)) {
        err << "readers roster: " << source->errorText() << '\n';
        return false;
    }
    return true;
}

// "A=ReaderCode,B=读者姓名" → the field of each column; false with the message.
bool mapColumns(const QString& map, const QStringList& columns, QStringList* fieldOfColumn, QTextStream& err)
{
    const QList<ImportField> fields = RosterImport::fields();
    const ColumnMap m = readColumnMap(map, columns, fields);
    // Each fault gets its own message. For NoField the list shows the field names, not their
    // display labels.
    switch (m.fault) {
    case ColumnMap::Fault::None:
        break;
    case ColumnMap::Fault::NoColumn:
        err << "readers roster: no column '" << m.faultName
            << "' (columns: " << columns.join(QStringLiteral(", ")) << ")\n";
        return false;
    case ColumnMap::Fault::NoField: {
        QStringList names;
        for (const ImportField& f : fields)
            names << f.name;
        err << "readers roster: no reader field '" << m.faultName
            << "' (fields: " << names.join(QStringLiteral(", ")) << ")\n";
        return false;
    }
    case ColumnMap::Fault::Twice:
        err << "readers roster: field '" << m.faultName << "' is assigned twice\n";
        return false;
    }
    *fieldOfColumn = m.fieldOfColumn;
    return true;
}

} // namespace

int rosterCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    // A working copy: takeOption, takeFlag and removeAll strip what they consume, so only FILE and
    // SHEET should remain.
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << kUsage;
        return 0;
    }
    AppPaths::initialise(args); // takes --data-dir
    QString keyName, map, classes;
    bool hasKey = false, hasMap = false, hasClasses = false;
    if (!cli::takeOption(args, QStringLiteral("--key"), &keyName, &hasKey) ||
        !cli::takeOption(args, QStringLiteral("--map"), &map, &hasMap) ||
        !cli::takeOption(args, QStringLiteral("--classes"), &classes, &hasClasses)) {
        io.err << "readers roster: an option lacks its value\n" << kUsage;
        return 2;
    }
    const bool skipFirst = cli::takeFlag(args, QStringLiteral("--skip-first-row"));
    // removeAll takes out every copy of a flag, so a repeated flag counts once.
    const bool preview = args.removeAll(QStringLiteral("--preview")) > 0;
    const bool apply = args.removeAll(QStringLiteral("--apply")) > 0;
    RosterKey key{};
    if (!hasKey || !rosterKeyFromName(keyName, &key)) {
        io.err << "readers roster: --key ReaderCode|CardID|IDCard is required\n";
        return 2;
    }
    if (!hasMap) {
        io.err << "readers roster: --map is required\n";
        return 2;
    }
    // Giving both --preview and --apply, or neither, is a usage error.
    if (preview == apply) {
        io.err << "readers roster: give one of --preview and --apply\n";
        return 2;
    }
    // Runs after every known option is taken out, so any leftover "--" word is unknown.
    for (const QString& a : std::as_const(args))
        if (a.startsWith(QLatin1String("--"))) {
            io.err << "readers roster: unknown option '" << a << "'\n";
            return 2;
        }
    if (args.isEmpty() || args.size() > 2) {
        io.err << kUsage;
        return 2;
    }
    ImportTable rows;
    // args.value(1) is empty when no SHEET is given, which makes readRoster use the first sheet.
    if (!readRoster(args.at(0), args.value(1), &rows, io.err))
        return 1;
    QStringList fieldOfColumn;
    if (!mapColumns(map, rows.columns, &fieldOfColumn, io.err))
        return 2;

    DataModule module;
    if (!cli::openConfiguredDatabase(module, QStringLiteral("readers roster"), io, prepareLibraryDatabase))
        return 1;
    RosterImport roster(module.connection());
    roster.setKey(key);
    roster.setFieldOfColumn(fieldOfColumn);
    roster.setSkipFirstRow(skipFirst);
    // Empty entries such as "1班,,2班" are dropped. Without --classes, RosterImport keeps its own
    // choice of classes.
    if (hasClasses)
        roster.setClasses(classes.split(QLatin1Char(','), Qt::SkipEmptyParts));
    // The check's message is printed as it stands, without the "readers roster:" prefix.
    if (const QString stop = roster.check(); !stop.isEmpty()) {
        io.err << stop << '\n';
        return 2;
    }
    RosterOutcome outcome;
    try {
        outcome = apply ? roster.apply(rows) : roster.preview(rows);
    } catch (const std::exception& e) {
        // The message tells the user that nothing was written.
        io.err << "readers roster: " << QString::fromUtf8(e.what()) << "（未写入任何内容）\n";
        return 1;
    }
    // Summary lines go out first, then the detail lines, both to the output stream.
    for (const QString& line : outcome.summary())
        io.out << line << '\n';
    for (const QString& line : outcome.details())
        io.out << line << '\n';
    return 0;
}

} // namespace dedizo
