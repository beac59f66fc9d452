/*
 * Implements the migrate subcommand: it checks the options, turns the --from and --to texts into
 * endpoints, runs DatabaseMigration between them with a progress printer and prints the report. It
 * returns 0 for help or success, 2 for any bad argument or endpoint text, and 1 when the migration
 * itself fails.
 */
#include "admin/migrate/MigrateCli.h"

#include "admin/migrate/DatabaseMigration.h"
#include "core/AppPaths.h"
#include "core/CliArguments.h"

namespace dedizo {

int migrateCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << "usage: dedizo-cli migrate --from SOURCE [--to TARGET] [--dry-run] [--data-dir DIR]\n"
                  "Copies every table of a library database into an empty database, keeping every\n"
                  "key, picture, date and amount; the row counts and the library's rules (total and\n"
                  "lent copies, copy states, every copy with its title) are checked before it is\n"
                  "committed, and any failure leaves the target as it was. Without --to the target\n"
                  "is the database that Config.ini names.\n"
                  "SOURCE and TARGET:\n"
                  "  FILE                         our file database (a new TARGET file is created), or\n"
                  "                               as SOURCE the older edition's Jet/Access DedIzo.DB/.MDB\n"
                  "  host=H;port=P;dbname=D;user=U[;password=W]   a PostgreSQL database\n"
                  "  DIR/Config.ini               the database that Config.ini names\n"
                  "  odbc:DSN=NAME | DRIVER={...};...            an ODBC data source (SOURCE only)\n"
                  "  --dry-run    copy and check, then undo: shows what a migration would do\n";
        return 0;
    }
    // Comes before the options are read because a missing --to falls back to the Config.ini under
    // AppPaths::appPath().
    AppPaths::initialise(args);
    const bool dryRun = args.removeAll(QStringLiteral("--dry-run")) > 0;
    QString fromText, toText;
    // takeOption fails for an option given with no value; an absent option leaves its text empty,
    // which for --to means the configured database.
    if (!cli::takeOption(args, QStringLiteral("--from"), &fromText) ||
        !cli::takeOption(args, QStringLiteral("--to"), &toText)) {
        io.err << "migrate: --from and --to need a value\n";
        return 2;
    }
    if (fromText.isEmpty()) {
        io.err << "migrate: --from SOURCE is required\n";
        return 2;
    }
    // Anything left after the known options were taken is refused rather than ignored.
    if (!args.isEmpty()) {
        io.err << "migrate: unexpected argument '" << args.first() << "'\n";
        return 2;
    }
    QString error;
    const MigrationEndpoint from = MigrationEndpoint::parse(fromText, &error);
    if (!error.isEmpty()) {
        io.err << "migrate: " << error << '\n';
        return 2;
    }
    const MigrationEndpoint to = toText.isEmpty() ? MigrationEndpoint::configured(AppPaths::appPath(), &error)
                                                  : MigrationEndpoint::parse(toText, &error);
    if (!error.isEmpty()) {
        io.err << "migrate: " << error << '\n';
        return 2;
    }
    io.out << (dryRun ? "试运行迁移：" : "迁移：") << from.displayText() << " → " << to.displayText() << '\n';
    // Flushed so the heading shows before a long migration starts printing.
    io.out.flush();
    QString current;
    const MigrationReport report = DatabaseMigration::run(
        from, to, MigrationOptions{dryRun}, [&](const QString& table, qint64 written, qint64 total) {
            // The first report for a table prints its total, later ones print written / total, and
            // the one where written equals total prints the final count; if a table's first report
            // already has written equal to total, only the total line appears.
            if (table != current) {
                current = table;
                io.out << table << ": " << total << " 行\n";
            } else if (written == total) {
                io.out << table << ": 已写入 " << written << " 行\n";
            } else {
                io.out << table << ": " << written << " / " << total << '\n';
            }
            io.out.flush();
        });
    (report.ok ? io.out : io.err) << report.text();
    return report.ok ? 0 : 1;
}

} // namespace dedizo
