/*
 * Runs the marc-export command: it parses the options into a MarcExportRequest, opens the
 * configured database, and writes exportMarc's output through a QSaveFile that replaces OUT only
 * when the whole export succeeded. Exit status is 0 on success or help, 2 for a usage error, and 1
 * when a file or the database fails; export warnings go to the error stream.
 */
#include "acquisition/marcexport/MarcExportCli.h"

#include "acquisition/marcexport/MarcExport.h"
#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/CliDatabase.h"
#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "schema/SchemaVersion.h"

#include <QFile>
#include <QSaveFile>

namespace dedizo {

int marcExportCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    // Help is checked before anything else, so "--help" wins even beside bad options.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << "usage: dedizo-cli marc-export [--format iso2709|marcxml|lines] [--flavour cnmarc|marc21]\n"
                  "                              [--where CONDITION | --barcodes FILE] [--data-dir DIR] OUT\n"
                  "Writes the titles of the configured database with their copies as MARC records,\n"
                  "UTF-8 (leader position 9 \"a\"): CNMARC with holdings in 905, or MARC 21 with\n"
                  "holdings in 852 (barcode, room, call number, volume, price).\n"
                  "  --where CONDITION  titles matching a condition on the titles' columns\n"
                  "                     (e.g. \"CateCode LIKE 'I%'\")\n"
                  "  --barcodes FILE    the titles of the copies listed in FILE (one barcode a line),\n"
                  "                     each with only those copies\n";
        return 0;
    }
    // Called with the arguments as given, before takeOption removes any of them.
    AppPaths::initialise(args);
    QString format = QStringLiteral("iso2709"), flavour = QStringLiteral("cnmarc"), where, barcodesFile;
    // Each option and its value are taken out of args, leaving only OUT; a false return means an
    // option was given without a value.
    if (!cli::takeOption(args, QStringLiteral("--format"), &format) ||
        !cli::takeOption(args, QStringLiteral("--flavour"), &flavour) ||
        !cli::takeOption(args, QStringLiteral("--where"), &where) ||
        !cli::takeOption(args, QStringLiteral("--barcodes"), &barcodesFile)) {
        io.err << "marc-export: an option needs a value\n";
        return 2;
    }
    MarcExportRequest request;
    if (format == QLatin1String("iso2709"))
        request.format = MarcOutputFormat::Iso2709;
    else if (format == QLatin1String("marcxml"))
        request.format = MarcOutputFormat::MarcXml;
    else if (format == QLatin1String("lines"))
        request.format = MarcOutputFormat::Lines;
    else {
        io.err << "marc-export: unknown format '" << format << "' (iso2709, marcxml, lines)\n";
        return 2;
    }
    if (flavour == QLatin1String("cnmarc"))
        request.flavour = MarcFlavour::Cnmarc;
    else if (flavour == QLatin1String("marc21"))
        request.flavour = MarcFlavour::Marc21;
    else {
        io.err << "marc-export: unknown flavour '" << flavour << "' (cnmarc, marc21)\n";
        return 2;
    }
    // The two selections exclude each other; giving neither exports every title.
    if (!where.isEmpty() && !barcodesFile.isEmpty()) {
        io.err << "marc-export: give --where or --barcodes, not both\n";
        return 2;
    }
    // Anything still in args after the options are taken counts here, so a stray word fails just
    // as a missing OUT does.
    if (args.size() != 1) {
        io.err << "marc-export: exactly one output file OUT is required\n";
        return 2;
    }
    request.condition = where;
    if (!barcodesFile.isEmpty()) {
        QFile f(barcodesFile);
        if (!f.open(QIODevice::ReadOnly)) {
            io.err << "marc-export: cannot read " << barcodesFile << '\n';
            return 1;
        }
        // Lines are trimmed, so CRLF files and padded barcodes work, and blank lines are dropped.
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                request.barcodes << line.trimmed();
    }
    DataModule module;
    if (!cli::openConfiguredDatabase(module, QStringLiteral("marc-export"), io, libraryDatabaseProblem))
        return 1;
    Connection& connection = module.connection();
    // QSaveFile writes to a temporary file; returning before commit discards it and leaves any
    // existing OUT untouched.
    QSaveFile out(args.first());
    if (!out.open(QIODevice::WriteOnly)) {
        io.err << "marc-export: cannot write " << args.first() << '\n';
        return 1;
    }
    MarcExportOutcome outcome;
    try {
        // No progress callback is passed, so the export always runs to the end.
        outcome = exportMarc(connection, request, out);
    } catch (const DatabaseError& e) {
        io.err << "marc-export: " << e.message() << '\n';
        return 1;
    }
    // Warnings are printed even when the export otherwise succeeds; they do not change the exit
    // status.
    for (const QString& w : std::as_const(outcome.warnings))
        io.err << "marc-export: " << w << '\n';
    if (!out.commit()) {
        io.err << "marc-export: cannot write " << args.first() << '\n';
        return 1;
    }
    io.out << outcome.records << " records, " << outcome.copies << " copies written to " << args.first()
           << '\n';
    return 0;
}

} // namespace dedizo
