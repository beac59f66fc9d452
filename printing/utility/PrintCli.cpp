/*
 * Runs the command-line print command. It takes the options out of the argument list and checks
 * them against the template table. It connects to the database only when records or the library's
 * name need it, then loads the template, builds a record source and renders it to a PDF. The
 * source is database rows in a barcode or reader-code range, one record per value of a text file,
 * or a series computed label by label. Bad usage mostly returns 2, and failures while connecting,
 * reading or rendering return 1. Success returns 0 with a one-line summary on standard output,
 * while messages and progress go to the error stream.
 */
#include "printing/utility/PrintCli.h"

#include "core/AppPaths.h"
#include "core/CliDatabase.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "core/SharedData.h"
#include "import/ImportSourceText.h"
#include "printing/utility/PrintingUtility.h"
#include "schema/SchemaVersion.h"

#include <QElapsedTimer>
#include <QFile>

#include <memory>

namespace dedizo {

namespace {

using namespace printing;

// Printed to standard output for --help, and appended to the error message of each argument error.
const char* const kUsage =
    "usage: dedizo-cli print --template NAME --pdf OUT.pdf SOURCE [--start N] [--corp-name TEXT]\n"
    "                        [--data-dir DIR]\n"
    "Renders labels or reader cards with a template of the Reports folder (the user's\n"
    "NAME.ptfc when there is one, else the shipped NAME.ptf) into a PDF file.\n"
    "NAME: BookBarCode, BookLabel, BookLabelCard, ReaderCard (records of the database) or\n"
    "      BookBarCodeCDS, BookLabelCDS, ReaderBarCodeCDS (typed or generated values).\n"
    "SOURCE, one of:\n"
    "  --copies FROM[,TO]          copies whose barcode lies in the range\n"
    "  --readers FROM[,TO]         readers whose reader code lies in the range\n"
    "  --text FILE                 one label per line of FILE (UTF-8 or GBK)\n"
    "  --series PREFIX,START,STEP,COUNT[,SUFFIX]\n"
    "                              generated values: START with its leading zeros\n"
    "  --label-series P1,START1,STEP1,P2,START2,STEP2,COUNT\n"
    "                              two-line call numbers joined by \"/\"\n"
    "--start N begins on label N of the first sheet (a half-used sheet).\n"
    "The library's name (CorpName) comes from the database unless --corp-name is given.\n";

// Takes "--name value" out of args; false when absent. Sets bad when the value is missing.
bool takeOption(QStringList& args, const char* name, QString& value, bool& bad)
{
    // Only the first occurrence is taken. A repeated option stays in args and is later reported as
    // an unexpected argument.
    const int i = args.indexOf(QLatin1String(name));
    if (i < 0)
        return false;
    // A trailing name without a value is removed so it is not also reported as unexpected. It
    // returns false, so it does not count as a source.
    if (i + 1 >= args.size()) {
        bad = true;
        args.removeAt(i);
        return false;
    }
    value = args.at(i + 1);
    // Name and value are both removed, so whatever is left in args at the end is unrecognised.
    args.remove(i, 2);
    return true;
}

// Builds a BETWEEN condition from "FROM,TO", with both ends passed through QuoteSQL. A single
// value "100" gives "BETWEEN 100 AND 100" quoted, so it matches exactly that code. Text after a
// second comma is ignored.
QString rangeCondition(const QString& column, const QString& range)
{
    QString from = range.section(u',', 0, 0).trimmed();
    QString to = range.section(u',', 1, 1).trimmed();
    if (to.isEmpty())
        to = from;
    return QStringLiteral("%1 BETWEEN %2 AND %3").arg(column, QuoteSQL(from), QuoteSQL(to));
}

// Reports how far a long run has come on the error stream, at most once a second, so that
// standard output keeps only the result.
std::function<void(qint64, qint64)> progressReport(QTextStream& err)
{
    // The timer is held by a shared_ptr so it lives inside the copyable std::function. The
    // returned function keeps a reference to err, so the stream must outlive it.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [&err, clock](qint64 done, qint64 total) {
        // Calls within a second of the last report are dropped. The final call (done == total)
        // always gets past this check.
        if (done < total && clock->elapsed() < 1000)
            return;
        clock->restart();
        // The final count is printed only for runs over 10000 labels. With total 500 and done 500,
        // nothing is written, and the summary on standard output is all that shows.
        if (done < total || total > 10000)
            err << "print: " << done << " / " << total << " labels\n" << Qt::flush;
    };
}

// False with the message when there is no database to reach; `refused`
// tells a database that is there but must not be used (another program's,
// a newer one, an unknown kind).
bool connectConfigured(QString* error, bool* refused)
{
    // A problem in the configuration itself is reported as refused: the connect attempt is skipped
    // and refused becomes true.
    const cli::ConfiguredDatabase configured = cli::readConfiguredDatabase();
    *error = configured.problem;
    if (error->isEmpty()) {
        if (!DataModule::instance().connectTo(ConnectParams::fromDBInfo(configured.info), error))
            return false;
        *error = libraryDatabaseProblem(DataModule::instance().connection());
    }
    *refused = !error->isEmpty();
    // A connection that was opened but then rejected by libraryDatabaseProblem is closed, so
    // nothing later prints from it.
    if (*refused)
        DataModule::instance().disconnect();
    return !*refused;
}

} // namespace

int printCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    // Help wins over every other argument, even invalid ones.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << kUsage;
        return 0;
    }
    AppPaths::initialise(args);
    bool bad = false;
    QString templateName, pdf, start, corpName, copies, readers, textFile, series, labelSeries;
    takeOption(args, "--template", templateName, bad);
    takeOption(args, "--pdf", pdf, bad);
    takeOption(args, "--start", start, bad);
    const bool corpGiven = takeOption(args, "--corp-name", corpName, bad);
    // Each bool adds 0 or 1, so sources counts how many source options were given.
    int sources = 0;
    sources += takeOption(args, "--copies", copies, bad);
    sources += takeOption(args, "--readers", readers, bad);
    sources += takeOption(args, "--text", textFile, bad);
    sources += takeOption(args, "--series", series, bad);
    sources += takeOption(args, "--label-series", labelSeries, bad);
    // A missing value is reported before leftover words, and only the first leftover word is
    // named.
    if (bad || !args.isEmpty()) {
        io.err << "print: "
               << (bad ? QStringLiteral("an option lacks its value")
                       : "unexpected argument '" + args.first() + "'")
               << "\n"
               << kUsage;
        return 2;
    }
    if (templateName.isEmpty() || pdf.isEmpty() || sources != 1) {
        io.err << "print: --template, --pdf and exactly one source are required\n" << kUsage;
        return 2;
    }
    // The lookup ignores case, so "bookbarcode" finds BookBarCode.
    const PrintingTemplate* pt = findPrintingTemplate(templateName);
    if (!pt) {
        io.err << "print: unknown template '" << templateName << "'\n";
        return 2;
    }
    const bool recordSource = !copies.isEmpty() || !readers.isEmpty();
    // Record ranges work only with non-CDS templates, and text or series only with CDS ones. For
    // example, "--template BookBarCodeCDS --copies 1" fails here.
    if (recordSource == pt->isCustomDataSource) {
        io.err << "print: template " << pt->fileName
               << (pt->isCustomDataSource
                       ? " prints typed or generated values; use --text, --series or --label-series\n"
                       : " prints database records; use --copies or --readers\n");
        return 2;
    }
    // Copies need a book template, and readers need the ReaderCard utility.
    if ((!copies.isEmpty() && pt->utility == PrintingUtility::ReaderCard) ||
        (!readers.isEmpty() && pt->utility != PrintingUtility::ReaderCard)) {
        io.err << "print: template " << pt->fileName << " does not print "
               << (copies.isEmpty() ? "readers" : "copies") << "\n";
        return 2;
    }
    // With the CDS check above, this leaves BookLabelCDS as the only template that takes
    // --label-series. --series is still accepted for it.
    if (!labelSeries.isEmpty() && pt->utility != PrintingUtility::BookLabel) {
        io.err << "print: --label-series is for BookLabelCDS\n";
        return 2;
    }
    // Labels are numbered from 1. "0" and non-numbers are rejected.
    int startPosition = 1;
    if (!start.isEmpty()) {
        bool ok = false;
        startPosition = start.toInt(&ok);
        if (!ok || startPosition < 1) {
            io.err << "print: --start needs a label number from 1\n";
            return 2;
        }
    }

    QString error;
    std::unique_ptr<DataModule> ownModule;
    // A DataModule is created only when none exists, and ownModule destroys it when the command
    // returns.
    if (!DataModule::hasInstance())
        ownModule = std::make_unique<DataModule>();
    // Typed or generated values with the library's name given need no database. Run inside a
    // program (or a test) that is connected already: use its connection.
    const bool needDatabase = recordSource || !corpGiven;
    bool refused = false;
    // An existing connection is reused, and connectConfigured is tried only when there is none.
    const bool connected =
        needDatabase && ((DataModule::hasInstance() && DataModule::instance().isConnected()) ||
                         connectConfigured(&error, &refused));
    // A refused database ends the run even when only the library's name was wanted. An unreachable
    // one only triggers the warning below.
    if (refused) {
        io.err << "print: " << error << '\n';
        return 1;
    }
    if (!connected && recordSource) {
        io.err << "print: cannot connect to the database: " << error << '\n';
        return 1;
    }
    if (!connected && !corpGiven)
        io.err << "print: no database (" << error << "), CorpName is left empty\n";
    // libraryName gives an empty name when there is no connection.
    if (!corpGiven)
        corpName = libraryName();

    const QString reports = ReportsDir();
    LabelTemplate t;
    // The user's .ptfc is preferred over the shipped .ptf.
    if (!loadLabelTemplate(templateFileForUse(reports, *pt), t, &error)) {
        io.err << "print: " << error << '\n';
        return 1;
    }
    QList<PrintRecord> records;      // read from the database or a file
    RecordSource source(0, nullptr); // what is printed: those records, or a series made label by label
    const PrintingUtility utility = pt->utility;
    if (recordSource) {
        Dataset ds(&mainConnection());
        ds.setSql(!copies.isEmpty() ? CopiesSelect(rangeCondition(QStringLiteral("BookBarCode"), copies))
                                    : ReadersSelect(rangeCondition(QStringLiteral("ReaderCode"), readers)));
        // Errors from opening or reading the rows are reported and return 1.
        try {
            ds.open();
            // Only the columns the template uses are read, so a long range costs little memory.
            records = allDatasetRecords(ds, utility, fieldsUsed(t, utility));
        } catch (const std::exception& e) {
            io.err << "print: " << QString::fromUtf8(e.what()) << '\n';
            return 1;
        }
        source = RecordSource::of(records);
    } else if (!textFile.isEmpty()) {
        QFile f(textFile);
        if (!f.open(QIODevice::ReadOnly)) {
            io.err << "print: cannot read " << textFile << '\n';
            return 1;
        }
        QString encoding;
        // Each value taken from the decoded text becomes one record holding only the utility's
        // field.
        records =
            generatedRecords(utility, textRecords(ImportSourceText::DecodeText(f.readAll(), &encoding)));
        source = RecordSource::of(records);
    } else {
        SeriesPlan plan;
        if (!series.isEmpty()) {
            const QStringList p = series.split(u',');
            if (p.size() < 4 || p.size() > 5) {
                io.err << "print: --series PREFIX,START,STEP,COUNT[,SUFFIX]\n";
                return 2;
            }
            // Order is PREFIX,START,STEP,COUNT[,SUFFIX], and p.value(4) gives an empty suffix when
            // there are four parts. A COUNT that is not a number parses as 0.
            plan = planBarcodeSeries({p[0], p.value(4), p[1], p[2]}, p[3].toLongLong());
        } else {
            const QStringList p = labelSeries.split(u',');
            if (p.size() != 7) {
                io.err << "print: --label-series P1,START1,STEP1,P2,START2,STEP2,COUNT\n";
                return 2;
            }
            // Two parts, each with its own prefix, start and step, share one COUNT, and neither
            // has a suffix.
            plan = planLabelSeries({p[0], {}, p[1], p[2]}, {p[3], {}, p[4], p[5]}, p[6].toLongLong());
        }
        if (!plan.ok()) {
            io.err << "print: " << plan.error << '\n';
            return 1;
        }
        const QString field = utilityInfo(utility).field;
        // Records are made on demand from index k, so a long series is never held in memory. The
        // lambda keeps its own copies of plan and field.
        source = RecordSource(plan.count, [plan, field](qint64 k) {
            return PrintRecord{{field, plan.value(k)}};
        });
    }
    // An empty range, an empty text or a zero count ends the run with 1.
    if (source.count == 0) {
        io.err << "print: nothing to print\n";
        return 1;
    }

    // Pictures are read only for database-record templates with a live connection.
    const RenderContext ctx = printingContext(utility, !pt->isCustomDataSource && connected, corpName);
    PdfRun run;
    run.startPosition = startPosition;
    run.progress = progressReport(io.err);
    if (!renderLabelsToPdf(pdf, t, source, ctx, run, &error)) {
        io.err << "print: " << error << '\n';
        return 1;
    }
    // The count is the number of records in the source, written to standard output.
    io.out << source.count << " labels written to " << pdf << '\n';
    return 0;
}

} // namespace dedizo
