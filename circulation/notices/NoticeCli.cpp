/*
 * Implements the notices command line. noticesCliCommand handles help, sets the data directory and
 * dispatches the one action, overdue, turning a DatabaseError into exit code 1. overdue checks the
 * options into a NoticeChoice and a layout, opens the library database, parses the library's
 * wording and reads the matching open loans. It then groups them into pages, writes the PDF and
 * the optional workbook, prints the counts and, with --record, stores the notices as sent. Exit
 * code 2 means bad usage and 1 a database or output failure.
 */
#include "circulation/notices/NoticeCli.h"

#include "circulation/notices/NoticeDocument.h"
#include "circulation/notices/NoticeLoans.h"
#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/CliDatabase.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "schema/SchemaVersion.h"

#include <QDateTime>
#include <memory>

namespace dedizo {

namespace {

const char kUsage[] =
    "usage: dedizo-cli notices overdue [--min-days N | --due-within N] [--classes CLASS,...]\n"
    "                                  [--room ROOM] [--by class|reader] [--date YYYY-MM-DD]\n"
    "                                  [--record] --pdf OUT.pdf [--xlsx OUT.xlsx]\n"
    "Takes --data-dir DIR as the program does.\n"
    "Notices for the open loans overdue by at least N days (--min-days, default 1), or reminders for\n"
    "those due within N days from today (--due-within), of the readers of the classes named (their\n"
    "所在部门; default every class) and the copies of a room. --by class (the default) writes one page\n"
    "per class for the class teacher, --by reader one letter per reader, in the library's wording of\n"
    "that kind (edited in the window 催还通知). --date makes the notices as on that day (default\n"
    "today). --record records every notice written as sent, so the next one of the loan counts on.\n";

int overdue(QStringList args, cli::CliStreams& io)
{
    QString minDays, dueWithin, classes, room, by = QStringLiteral("class"), date, pdfPath, xlsxPath;
    const bool record = cli::takeFlag(args, QStringLiteral("--record"));
    // Each option once, with its value.
    const auto takeOption = [&args](const QString& name, QString* value) {
        // After cli::takeOption takes a name and its value, a name still present in args means the
        // option was repeated, and the lambda returns false.
        return cli::takeOption(args, name, value) && !args.contains(name);
    };
    if (!takeOption(QStringLiteral("--min-days"), &minDays) ||
        !takeOption(QStringLiteral("--due-within"), &dueWithin) ||
        !takeOption(QStringLiteral("--classes"), &classes) || !takeOption(QStringLiteral("--room"), &room) ||
        !takeOption(QStringLiteral("--by"), &by) || !takeOption(QStringLiteral("--date"), &date) ||
        !takeOption(QStringLiteral("--pdf"), &pdfPath) || !takeOption(QStringLiteral("--xlsx"), &xlsxPath)) {
        io.err << "notices: every option is given once, with its value\n";
        return 2;
    }
    // Whatever remains once all known options are taken is unexpected; only the first such word is
    // reported.
    if (!args.isEmpty()) {
        io.err << "notices: unexpected argument '" << args.first() << "'\n";
        return 2;
    }
    NoticeChoice choice;
    bool ok = true;
    // The option given picks the kind. With neither, the choice keeps the NoticeChoice defaults:
    // an overdue run with days 1.
    if (!minDays.isEmpty() && !dueWithin.isEmpty()) {
        io.err << "notices: give --min-days or --due-within, not both\n";
        return 2;
    }
    if (!dueWithin.isEmpty()) {
        choice.kind = NoticeKind::Reminder;
        // Reminders count days ahead from the run's date instead of days past due.
        choice.days = dueWithin.toInt(&ok);
    } else if (!minDays.isEmpty()) {
        choice.days = minDays.toInt(&ok);
    }
    // ok stays true when neither option was given. Texts such as "x" or "-3" stop here. 0 is
    // accepted, and for overdue runs dueTo still asks for at least one day past due.
    if (!ok || choice.days < 0) {
        io.err << "notices: the number of days is a whole number, 0 or more\n";
        return 2;
    }
    if (by != QLatin1String("class") && by != QLatin1String("reader")) {
        io.err << "notices: --by is class or reader\n";
        return 2;
    }
    const NoticeLayout layout = by == QLatin1String("class") ? NoticeLayout::ByClass : NoticeLayout::ByReader;
    // A --date that does not parse gives an invalid QDate, which the next check refuses.
    choice.today = date.isEmpty() ? QDate::currentDate() : QDate::fromString(date, Qt::ISODate);
    if (!choice.today.isValid()) {
        io.err << "notices: --date is YYYY-MM-DD\n";
        return 2;
    }
    if (pdfPath.isEmpty()) {
        io.err << "notices: --pdf OUT.pdf is required\n";
        return 2;
    }
    // Empty parts are skipped, so "一班,,二班" names two classes. An empty --classes leaves the list
    // empty, which means every class.
    for (const QString& c : classes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        choice.classes << c.trimmed();
    choice.room = room.trimmed();

    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("notices"), io, prepareLibraryDatabase))
        return 1;
    Connection& c = db.connection();
    QString error;
    // The stored wording (or the default) is parsed before any loan is read; a template that fails
    // stops the run with its error.
    const NoticeTemplate text = NoticeTemplate::parse(noticeText(c, choice.kind, layout), layout, &error);
    if (!text.isValid()) {
        io.err << "notices: " << error << '\n';
        return 1;
    }
    const QList<NoticeReader> readers = readNoticeLoans(c, choice);
    // No matching loans is not a failure: nothing is written and the exit code is 0.
    if (readers.isEmpty()) {
        io.out << "没有符合条件的借阅，没有生成通知。\n";
        return 0;
    }
    const NoticeDocument document(choice.kind, layout, text,
                                  groupNotices(readers, layout, noticeLibraryName(c), choice.today));
    // The workbook is attempted only when --xlsx was given and the PDF was written; either failure
    // reports its message.
    if (!document.writePdf(pdfPath, &error) ||
        (!xlsxPath.isEmpty() && !writeNoticeXlsx(readers, xlsxPath, &error))) {
        io.err << "notices: " << error << '\n';
        return 1;
    }
    // Counts loans over all readers for the summary line: readers with 2, 1 and 4 books give 7 册.
    int books = 0;
    for (const NoticeReader& r : readers)
        books += int(r.books.size());
    io.out << document.title() << "：" << document.pageCount() << " 页，" << readers.size() << " 位读者，"
           << books << " 册\n";
    if (record) {
        // Recording happens only after both files are written. With --date the time is fixed at
        // noon on that day; otherwise it is the current time.
        const QDateTime now(choice.today, date.isEmpty() ? QTime::currentTime() : QTime(12, 0));
        io.out << "已记录 " << recordNoticesSent(c, choice.kind, readers, now, QStringLiteral("dedizo-cli"))
               << " 条通知\n";
    }
    return 0;
}

} // namespace

int noticesCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    // With no arguments, the usage goes to stderr with code 2. A --help or -h anywhere prints it
    // to stdout with code 0.
    if (args.isEmpty() || args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        (args.isEmpty() ? io.err : io.out) << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    AppPaths::initialise(args); // takes --data-dir
    // The first remaining word is the action, and overdue is the only one accepted.
    const QString action = args.takeFirst();
    if (action != QLatin1String("overdue")) {
        io.err << "notices: unknown action '" << action << "'\n" << kUsage;
        return 2;
    }
    // A DatabaseError from opening, reading or recording ends the command with its message and
    // exit code 1.
    try {
        return overdue(args, io);
    } catch (const DatabaseError& e) {
        io.err << "notices: " << e.message() << '\n';
        return 1;
    }
}

} // namespace dedizo
