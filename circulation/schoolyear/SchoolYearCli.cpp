/*
 * Implements the command-line forms promote, leavers and clearance. Each public entry hands its
 * usage text and action to run, which prints help and turns PromotionError or DatabaseError into
 * exit code 1. Each action first strips its options from args with takeFlag and takeValue, rejects
 * leftovers through noneLeft, and checks option combinations (exit 2). Only then does it open the
 * database and work through Promotion, PromotionPlan and Leavers. Exit codes are 0 for success, 1
 * when the work fails and 2 for bad usage.
 */
#include "circulation/schoolyear/SchoolYearCli.h"

#include "circulation/schoolyear/LeaverDocuments.h"
#include "circulation/schoolyear/Leavers.h"
#include "circulation/schoolyear/Promotion.h"
#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/CliDatabase.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/ParManager.h"
#include "schema/SchemaVersion.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <memory>

namespace dedizo {

namespace {

const char kPromoteUsage[] =
    "usage: dedizo-cli readers promote (--plan FILE.csv | --auto) [--graduate-to CATEGORY] "
    "(--preview|--apply [--expiry YYYY-MM-DD])\n"
    "       dedizo-cli readers promote --undo\n"
    "Every form takes --data-dir DIR as the program does.\n"
    "--auto proposes the next class of every class from its name (初一(1)班 -> 初二(1)班, 三年级2班 ->\n"
    "四年级2班; cohorts such as 2023级5班 stay; the last grade becomes 毕业). --plan reads lines\n"
    "\"旧班级,新班级\" over that proposal. --graduate-to moves the graduating classes into the readers'\n"
    "category CATEGORY (made with no loans allowed when missing). --preview prints each line\n"
    "\"旧班级 → 新班级：N 人\"; --apply moves the readers in one transaction. --undo puts back the\n"
    "latest promotion. --expiry gives the cards of the promoted readers (not the graduates) that\n"
    "expiry date.\n";
const char kLeaversUsage[] =
    "usage: dedizo-cli readers leavers --classes CLASS,... --pdf OUT [--xlsx OUT]\n"
    "                                  [--move-to CATEGORY | --delete-cleared]\n"
    "Writes the open loans of the leavers of the classes per class (pupil, card, title, barcode, due\n"
    "date) for the class teachers. --move-to puts every leaver into the category; --delete-cleared\n"
    "deletes the leavers without open loans (those with loans stay).\n";
const char kClearanceUsage[] =
    "usage: dedizo-cli readers clearance --classes CLASS,... --pdf OUT\n"
    "Writes one clearance slip (离校证明) for each leaver of the classes without open loans.\n";

// Called after every option has been taken. missing is the flag given to the takeValue calls, and
// anything still left in args is an unknown argument.
bool noneLeft(const QStringList& args, cli::CliStreams& io, bool missing)
{
    if (missing) {
        io.err << "readers: an option is missing its value\n";
        return false;
    }
    if (args.isEmpty())
        return true;
    io.err << "readers: unexpected argument '" << args.first() << "'\n";
    return false;
}

QStringList classList(const QString& text)
{
    // Accepts ASCII and full-width commas, the enumeration comma and both semicolons. For example,
    // "初三1班，初三2班; " gives two classes, and blank pieces are dropped.
    static const QRegularExpression separators(QStringLiteral("[,，、;；]"));
    QStringList out;
    for (const QString& c : text.split(separators, Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty())
            out << c.trimmed();
    return out;
}

// Runs one action of the school year with the usage on --help and the errors reported.
int run(QStringList args, cli::CliStreams& io, const char* usage,
        const std::function<int(QStringList&, cli::CliStreams&)>& action)
{
    // This runs before any option is parsed, so --help wins over bad options. No arguments at all
    // print the usage to stderr with exit 2, while --help prints it to stdout with exit 0.
    if (args.isEmpty() || args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        (args.isEmpty() ? io.err : io.out) << usage;
        return args.isEmpty() ? 2 : 0;
    }
    AppPaths::initialise(args); // takes --data-dir
    // Only PromotionError and DatabaseError are reported here; any other exception leaves run.
    try {
        return action(args, io);
    } catch (const PromotionError& e) {
        io.err << "readers: " << e.message() << '\n';
    } catch (const DatabaseError& e) {
        io.err << "readers: " << e.message() << '\n';
    }
    return 1;
}

int promote(QStringList& args, cli::CliStreams& io)
{
    bool missing = false;
    const bool undo = cli::takeFlag(args, QStringLiteral("--undo"));
    const bool automatic = cli::takeFlag(args, QStringLiteral("--auto"));
    const bool preview = cli::takeFlag(args, QStringLiteral("--preview"));
    const bool apply = cli::takeFlag(args, QStringLiteral("--apply"));
    const QString planFile = cli::takeValue(args, QStringLiteral("--plan"), &missing);
    const QString graduateTo = cli::takeValue(args, QStringLiteral("--graduate-to"), &missing).trimmed();
    const QString expiryText = cli::takeValue(args, QStringLiteral("--expiry"), &missing).trimmed();
    // An empty or malformed --expiry gives an invalid date; the check below tells these two cases
    // apart by expiryText.
    const QDate expiry = QDate::fromString(expiryText, Qt::ISODate);
    if (!noneLeft(args, io, missing))
        return 2;
    // --expiry is accepted only together with --apply and a valid ISO date.
    if (!expiryText.isEmpty() && (!apply || !expiry.isValid())) {
        io.err << kPromoteUsage;
        return 2;
    }
    // --undo excludes every other mode option. Otherwise exactly one of --auto and --plan, and
    // exactly one of --preview and --apply, is needed. For example, "--auto --plan f.csv --apply"
    // fails because automatic equals !planFile.isEmpty(). --graduate-to is not checked with --undo
    // and is ignored there.
    if (undo ? (automatic || preview || apply || !planFile.isEmpty())
             : (automatic == !planFile.isEmpty() || preview == apply)) {
        io.err << kPromoteUsage;
        return 2;
    }
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("readers"), io, prepareLibraryDatabase))
        return 1;
    Connection& c = db.connection();
    Promotion promotion(c);
    if (undo) {
        // The latest promotion is read before undoing, so the message can show the time of the
        // promotion being undone.
        const PromotionInfo last = promotion.latest();
        const int restored = promotion.undoLatest();
        io.out << QStringLiteral("已撤销 %1 的学年升级：%2 人恢复原班级。")
                      .arg(last.at.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                      .arg(restored)
               << '\n';
        return 0;
    }
    // The proposal is built even for --plan, so classes missing from the CSV keep their proposed
    // new class.
    PromotionPlan plan = PromotionPlan::propose(c);
    if (!planFile.isEmpty()) {
        QFile file(planFile);
        if (!file.open(QIODevice::ReadOnly)) {
            io.err << "readers: cannot read " << planFile << '\n';
            return 1;
        }
        QString error;
        if (!plan.applyCsv(file.readAll(), &error)) {
            io.err << "readers: " << planFile << ": " << error << '\n';
            return 1;
        }
    }
    PromotionOptions options;
    // The category is looked up or made only when applying, so --preview never creates one, though
    // its summary still names graduateTo.
    if (!graduateTo.isEmpty() && apply) {
        bool made = false;
        options.graduateCategoryId = Leavers(c).categoryNamed(graduateTo, &made);
        if (made)
            io.out << QStringLiteral("已新建读者类别“%1”（可借 0 册）。").arg(graduateTo) << '\n';
    }
    if (apply) {
        const int id = promotion.apply(plan, options);
        if (expiry.isValid()) {
            const int set = promotion.setPromotedExpiry(id, expiry);
            io.out
                << QStringLiteral("%1 人的借书证有效期设为 %2。").arg(set).arg(expiry.toString(Qt::ISODate))
                << '\n';
        }
    }
    // Only lines that change are printed; unchanged lines are left out.
    for (const PromotionLine& line : plan.lines())
        if (line.moves() || line.graduates())
            io.out << line.previewText() << '\n';
    // Both totals come from the plan itself, not from what apply reports.
    int moved = 0, graduated = 0;
    for (const PromotionLine& line : plan.lines()) {
        if (line.graduates())
            graduated += line.pupils;
        else if (line.moves())
            moved += line.pupils;
    }
    const QString leavers = graduateTo.isEmpty()
                                ? QStringLiteral("毕业：%1 人（类别不变）").arg(graduated)
                                : QStringLiteral("毕业：%1 人（转入“%2”）").arg(graduated).arg(graduateTo);
    // Preview and apply print the same summary; only the leading verb differs.
    io.out << (apply ? QStringLiteral("已升级：%1 人，%2。") : QStringLiteral("将升级：%1 人，%2。"))
                  .arg(moved)
                  .arg(leavers)
           << '\n';
    return 0;
}

// The readers holding the loans.
int holders(const QList<LeaverLoan>& loans)
{
    // A reader is the class, card and name joined by '\n'. For example, three loans of one pupil
    // and one loan of another give 2.
    QSet<QString> readers;
    for (const LeaverLoan& l : loans)
        readers << l.className + QLatin1Char('\n') + l.cardId + QLatin1Char('\n') + l.readerName;
    return int(readers.size());
}

LeaverPapers papersOf(Connection& c)
{
    // The heading data of the documents: the library's unit name and today's date from the server
    // clock.
    return {ParManager(c).CorpName(), c.serverNow().date()};
}

int leavers(QStringList& args, cli::CliStreams& io)
{
    bool missing = false;
    const QStringList classes = classList(cli::takeValue(args, QStringLiteral("--classes"), &missing));
    const QString pdf = cli::takeValue(args, QStringLiteral("--pdf"), &missing);
    const QString xlsx = cli::takeValue(args, QStringLiteral("--xlsx"), &missing);
    const QString moveTo = cli::takeValue(args, QStringLiteral("--move-to"), &missing).trimmed();
    const bool deleteCleared = cli::takeFlag(args, QStringLiteral("--delete-cleared"));
    if (!noneLeft(args, io, missing))
        return 2;
    // --classes and --pdf are required, and --move-to and --delete-cleared cannot be used
    // together.
    if (classes.isEmpty() || pdf.isEmpty() || (deleteCleared && !moveTo.isEmpty())) {
        io.err << kLeaversUsage;
        return 2;
    }
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("readers"), io, prepareLibraryDatabase))
        return 1;
    Connection& c = db.connection();
    Leavers leaving(c);
    LeaverSelection selection;
    selection.classes = classes;
    // Loans and cleared readers are read before any move or delete, so the summary describes the
    // leavers as they were.
    const QList<LeaverLoan> loans = leaving.openLoans(selection);
    const int cleared = int(leaving.cleared(selection).size());
    QString error;
    // The XLSX file is written only after the PDF succeeds, and error holds the message of
    // whichever writer failed.
    if (!writeLeaverLoansPdf(loans, papersOf(c), pdf, &error) ||
        (!xlsx.isEmpty() && !writeLeaverLoansXlsx(loans, xlsx, &error))) {
        io.err << "readers: " << error << '\n';
        return 1;
    }
    io.out << QStringLiteral("未还图书：%1 人，%2 册；已还清：%3 人。")
                  .arg(holders(loans))
                  .arg(loans.size())
                  .arg(cleared)
           << '\n';
    if (!moveTo.isEmpty()) {
        // Unlike promote, a newly made category is not announced here.
        bool made = false;
        const int id = leaving.categoryNamed(moveTo, &made);
        io.out << QStringLiteral("转入“%1”：%2 人。").arg(moveTo).arg(leaving.moveToCategory(selection, id))
               << '\n';
    }
    if (deleteCleared)
        io.out << QStringLiteral("已删除无未还图书的读者：%1 人。").arg(leaving.deleteCleared(selection))
               << '\n';
    return 0;
}

int clearance(QStringList& args, cli::CliStreams& io)
{
    bool missing = false;
    const QStringList classes = classList(cli::takeValue(args, QStringLiteral("--classes"), &missing));
    const QString pdf = cli::takeValue(args, QStringLiteral("--pdf"), &missing);
    if (!noneLeft(args, io, missing))
        return 2;
    if (classes.isEmpty() || pdf.isEmpty()) {
        io.err << kClearanceUsage;
        return 2;
    }
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("readers"), io, prepareLibraryDatabase))
        return 1;
    Connection& c = db.connection();
    LeaverSelection selection;
    selection.classes = classes;
    Leavers leaving(c);
    const QList<ClearedLeaver> slips = leaving.cleared(selection);
    QString error;
    if (!writeClearanceSlipsPdf(slips, papersOf(c), pdf, &error)) {
        io.err << "readers: " << error << '\n';
        return 1;
    }
    io.out << QStringLiteral("离校证明：%1 份；有未还图书、未出具：%2 人。")
                  .arg(slips.size())
                  .arg(holders(leaving.openLoans(selection)))
           << '\n';
    return 0;
}

} // namespace

// Each public command runs the matching action through run with its own usage text.
int promoteCliCommand(const QStringList& args, cli::CliStreams& io)
{
    return run(args, io, kPromoteUsage, promote);
}

int leaversCliCommand(const QStringList& args, cli::CliStreams& io)
{
    return run(args, io, kLeaversUsage, leavers);
}

int clearanceCliCommand(const QStringList& args, cli::CliStreams& io)
{
    return run(args, io, kClearanceUsage, clearance);
}

} // namespace dedizo
