/*
 * Runs the two command-line commands for one reader's loans: slip writes the day's slip as
 * receipt-printer bytes or as a PDF, and history prints the whole loan history as text or CSV.
 * Each command goes through guarded, which answers --help, sets up the data directory and turns a
 * DatabaseError into a message and exit code 1. Each command then checks its options, opens the
 * database, finds the reader by card through cardReader, and reads and writes its result. Exit
 * codes are 0 for success, 2 for a usage error and 1 for any other failure.
 */
#include "circulation/loans/LoanSlipCli.h"

#include "circulation/loans/LoanHistory.h"
#include "circulation/loans/LoanService.h"
#include "circulation/loans/LoanSlip.h"
#include "circulation/loans/LoanSlipPdf.h"
#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/CliDatabase.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "schema/SchemaVersion.h"

#include <QFile>
#include <memory>

namespace dedizo {

namespace {

// Printed to standard output for --help and to the error stream when slip's options are wrong.
const char kSlipUsage[] =
    "usage: dedizo-cli slip --card CARD [--date YYYY-MM-DD] (--escpos OUT.bin [--width 58|80] | --pdf OUT)\n"
    "Writes the loan slip of the reader with card CARD for the day (today by default): the copies lent,\n"
    "renewed or returned that day with their due dates and every copy still out. --escpos writes the\n"
    "bytes for a receipt printer (ESC/POS, GB18030 text, cut) for 58 mm (32 characters a line, the\n"
    "default) or 80 mm paper (48); OUT may be the printer's device, e.g. /dev/usb/lp0. --pdf writes\n"
    "the slip as a PDF page (the reader's confirmation of the day's loans).\n"
    "Takes --data-dir DIR as the program does.\n";
// The history counterpart of kSlipUsage, used in the same two ways.
const char kHistoryUsage[] =
    "usage: dedizo-cli history --card CARD [--format text|csv]\n"
    "Prints the whole loan history of the reader with card CARD, newest loan first: loan date, title,\n"
    "barcode, due date, return date, renewals, days kept, state and lateness; text ends with the\n"
    "totals (loans, open, late). Takes --data-dir DIR as the program does.\n";

// The reader of --card, 0 after a message.
int cardReader(Connection& connection, const QString& card, const char* command, cli::CliStreams& io)
{
    // readerIdByCard gives 0 when no reader has this card, so 0 is both the "not found" answer and
    // this function's failure value.
    const int reader = readerIdByCard(connection, card);
    if (reader == 0)
        io.err << command << ": " << QStringLiteral("没有证号为 %1 的读者。").arg(card) << '\n';
    return reader;
}

// Used only by slip, so every message carries the "slip:" prefix.
bool writeFile(const QString& path, const QByteArray& bytes, cli::CliStreams& io)
{
    QFile file(path);
    // A short write counts as a failure as well as a failed open, so a partly written printer file
    // is reported.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        io.err << "slip: cannot write " << path << ": " << file.errorString() << '\n';
        return false;
    }
    return true;
}

int slip(QStringList args, cli::CliStreams& io)
{
    bool bad = false;
    const QString card = cli::takeValue(args, QStringLiteral("--card"), &bad);
    const QString dateText = cli::takeValue(args, QStringLiteral("--date"), &bad);
    const QString escpos = cli::takeValue(args, QStringLiteral("--escpos"), &bad);
    const QString width = cli::takeValue(args, QStringLiteral("--width"), &bad);
    const QString pdf = cli::takeValue(args, QStringLiteral("--pdf"), &bad);
    const QDate date = dateText.isEmpty() ? QDate() : QDate::fromString(dateText, Qt::ISODate);
    // Any argument still in args after the options are taken is refused. Exactly one of --escpos
    // and --pdf must be given, because the two emptiness tests must differ. --width is accepted
    // only as 58 or 80 and only together with --escpos, and a --date that does not parse as
    // YYYY-MM-DD is refused.
    if (bad || !args.isEmpty() || card.isEmpty() || escpos.isEmpty() == pdf.isEmpty() ||
        (!dateText.isEmpty() && !date.isValid()) ||
        !(width.isEmpty() || width == QLatin1String("58") || width == QLatin1String("80")) ||
        (!width.isEmpty() && escpos.isEmpty())) {
        io.err << kSlipUsage;
        return 2;
    }
    cli::CommandDatabase db;
    // Slips and histories only read: an older layout serves as it is.
    if (!db.open(QStringLiteral("slip"), io, libraryDatabaseProblem))
        return 1;
    const int reader = cardReader(db.connection(), card, "slip", io);
    if (reader == 0)
        return 1;
    // The database's clock sets the slip's day. With --date only the date is replaced, so the
    // printed time keeps the current time of day on the chosen day.
    QDateTime now = ConnectionNow(db.connection());
    if (date.isValid())
        now.setDate(date);
    // The day and the printing time both come from now, so an explicit --date also appears on the
    // slip's time line.
    const LoanSlip s = readLoanSlip(db.connection(), reader, now.date(), now);
    // Without --width the paper is 58 mm, which slipColumnsForPaper turns into 32 columns; 80 mm
    // gives 48.
    if (!escpos.isEmpty())
        return writeFile(escpos, escPosSlip(s, slipColumnsForPaper(width.isEmpty() ? 58 : width.toInt())), io)
                   ? 0
                   : 1;
    QString error;
    if (!writeLoanSlipPdf(s, pdf, &error)) {
        io.err << "slip: " << error << '\n';
        return 1;
    }
    return 0;
}

int history(QStringList args, cli::CliStreams& io)
{
    bool bad = false;
    const QString card = cli::takeValue(args, QStringLiteral("--card"), &bad);
    const QString format = cli::takeValue(args, QStringLiteral("--format"), &bad);
    if (bad || !args.isEmpty() || card.isEmpty() ||
        !(format.isEmpty() || format == QLatin1String("text") || format == QLatin1String("csv"))) {
        io.err << kHistoryUsage;
        return 2;
    }
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("history"), io, libraryDatabaseProblem))
        return 1;
    const int reader = cardReader(db.connection(), card, "history", io);
    if (reader == 0)
        return 1;
    // Lateness in the history is judged against the database's day, not the computer's clock.
    const LoanHistory h = readLoanHistory(db.connection(), reader, ConnectionNow(db.connection()).date());
    // An empty --format prints text; only the exact word "csv" selects CSV.
    io.out << (format == QLatin1String("csv") ? loanHistoryCsv(h) : loanHistoryText(h));
    return 0;
}

// Run is slip or history. It receives a copy of the arguments so it can take options out of it.
template <class Run>
int guarded(const QStringList& arguments, const char* usage, const char* command, cli::CliStreams& io,
            Run run)
{
    QStringList args = arguments;
    // Help is checked before AppPaths::initialise, so --help works even when --data-dir is bad or
    // missing. Help goes to standard output and returns 0.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << usage;
        return 0;
    }
    AppPaths::initialise(args); // takes --data-dir
    try {
        return run(args, io);
    } catch (const DatabaseError& e) {
        io.err << command << ": " << e.message() << '\n';
        return 1;
    }
}

} // namespace

int slipCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    return guarded(arguments, kSlipUsage, "slip", io, slip);
}

int historyCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    return guarded(arguments, kHistoryUsage, "history", io, history);
}

} // namespace dedizo
