/*
 * Implements three command-line commands: isbn and price turn each argument, or each
 * standard-input line when there are none, into one output line, while marc streams a MARC file to
 * standard output as a JSON array. marcCommand parses its options, opens a MarcFileReader, then
 * alternates readNext with reportIssues so the warnings about a record reach standard error before
 * that record is printed. Exit code 0 means success or help, 1 that some text or record failed,
 * was skipped or no record was found, and 2 bad usage or a path that cannot be opened.
 */
#include "acquisition/marc/MarcCli.h"

#include "acquisition/marc/MarcFile.h"
#include "acquisition/marc/MarcFileReader.h"
#include "acquisition/marc/MarcRecord.h"

#include <QFileInfo>

namespace dedizo {

namespace {

// The texts to work on: the arguments, or the lines of standard input when there are none.
QStringList inputTexts(const QStringList& args, cli::CliStreams& io)
{
    // Any argument at all means standard input is never read, so the command does not wait for
    // input.
    if (!args.isEmpty())
        return args;
    QStringList lines;
    QString line;
    while (io.in.readLineInto(&line))
        lines << line;
    return lines;
}

QString amountText(Currency amount)
{
    // Two decimals as prices are written, more only when the amount has them.
    QString s = amount.toString();
    // Traced: "12" becomes "12.00", "12.5" becomes "12.50", and "12.345" is kept as it is.
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return s + QStringLiteral(".00");
    if (s.size() - dot - 1 < 2)
        s += QLatin1Char('0');
    return s;
}

} // namespace

int isbnCommand(const QStringList& args, cli::CliStreams& io)
{
    // Help is recognised only as the first argument; a later "--help" is normalised like any other
    // text.
    if (!args.isEmpty() && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
        io.err << "usage: dedizo-cli isbn [TEXT...]   (reads lines from stdin without arguments)\n";
        return 0;
    }
    for (const QString& text : inputTexts(args, io))
        io.out << normalizeStandardNumber(text) << '\n';
    return 0;
}

int priceCommand(const QStringList& args, cli::CliStreams& io)
{
    bool strict = false;
    QStringList texts;
    // --strict and --help may appear anywhere among the texts; help returns at once without
    // reading anything.
    for (const QString& a : args) {
        if (a == QLatin1String("--strict"))
            strict = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            io.err
                << "usage: dedizo-cli price [--strict] [TEXT...]   (reads lines from stdin without texts)\n"
                   "prints: amount <TAB> currency <TAB> note\n";
            return 0;
        } else
            texts << a;
    }
    int rc = 0;
    for (const QString& text : inputTexts(texts, io)) {
        try {
            // A text that fails sets the exit code to 1, but the texts after it are still parsed
            // and printed.
            const PriceDetail p = MarcRecord::parsePriceDetail(text, !strict);
            io.out << amountText(p.price) << '\t' << p.currency << '\t' << p.notes << '\n';
        } catch (const MarcError& e) {
            // Flushing the output first keeps the error after the lines already printed when both
            // streams share a terminal.
            io.out.flush();
            io.err << "price: " << e.message() << '\n';
            rc = 1;
        }
    }
    return rc;
}

int marcCommand(const QStringList& args, cli::CliStreams& io)
{
    const auto usage = [&io] {
        io.err
            << "usage: dedizo-cli marc [--strict] [--format cnmarc|marc21] [--encoding utf8|gbk|marc8] FILE\n"
               "FILE holds ISO 2709 records or records in line form (one field per line, blank line "
               "between records)\n";
    };
    bool strict = false;
    MarcFormat format = mfUnknown;
    MarcEncoding encoding = MarcEncoding::Auto;
    QString path;
    // --format and --encoding take the next argument as their value; when none follows, they fall
    // through to the "unexpected argument" branch because they start with "--".
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--strict")) {
            strict = true;
        } else if (a == QLatin1String("--lenient")) {
            strict = false;
        } else if (a == QLatin1String("--format") && i + 1 < args.size()) {
            const QString f = args[++i].toLower();
            if (f == QLatin1String("cnmarc"))
                format = mfCNMarc;
            else if (f == QLatin1String("marc21"))
                format = mfMarc21;
            else {
                io.err << "marc: unknown format '" << args[i] << "'\n";
                usage();
                return 2;
            }
        } else if (a == QLatin1String("--encoding") && i + 1 < args.size()) {
            const QString e = args[++i].toLower();
            if (e == QLatin1String("utf8") || e == QLatin1String("utf-8"))
                encoding = MarcEncoding::Utf8;
            else if (e == QLatin1String("gbk") || e == QLatin1String("gb18030"))
                encoding = MarcEncoding::Gbk;
            else if (e == QLatin1String("marc8") || e == QLatin1String("marc-8"))
                encoding = MarcEncoding::Marc8;
            else {
                io.err << "marc: unknown encoding '" << args[i] << "'\n";
                usage();
                return 2;
            }
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage();
            return 0;
        } else if (a.startsWith(QLatin1String("--")) || !path.isEmpty()) {
            io.err << "marc: unexpected argument '" << a << "'\n";
            usage();
            return 2;
        } else {
            path = a;
        }
    }
    if (path.isEmpty()) {
        usage();
        return 2;
    }

    if (QFileInfo(path).isDir()) {
        io.err << "marc: " << path << " is a folder, not a MARC file\n";
        return 2;
    }
    MarcFileReader reader(format, encoding);
    reader.setSalvage(!strict); // leniently every record that has a leader is printed
    QString error;
    if (!reader.open(path, error)) {
        io.err << "marc: " << error << '\n';
        return 2;
    }

    // Record by record, so memory does not grow with the file: the warnings about a record,
    // then the record as an element of the JSON array.
    int rc = 0;
    qsizetype printed = 0;
    bool anyIssue = false;
    // Issues that name a field show it; the others show a byte offset for ISO 2709 or a line
    // number for line form. Only skipped records raise the exit code, but any issue sets anyIssue
    // so an empty result is not also reported as "no MARC records".
    const auto reportIssues = [&] {
        for (const MarcReadIssue& issue : reader.takeIssues()) {
            anyIssue = true;
            io.err << "marc: record " << issue.record;
            if (!issue.field.isEmpty())
                io.err << " field " << issue.field;
            else
                io.err << " at " << (reader.isIso2709() ? "byte " : "line ") << issue.offset;
            if (issue.skipped) {
                io.err << " skipped: " << issue.reason << '\n';
                rc = 1; // a record that was not printed
            } else {
                io.err << ": " << issue.reason << '\n';
            }
        }
    };
    // Writes "[" before the first element and "," before each later one, so the closing "]" is
    // added once after the loop.
    const auto printElement = [&](const nlohmann::ordered_json& element) {
        // As the whole array would be indented: each line of the element two spaces in.
        const QString text = jsonText(element, 2);
        io.out << (printed == 0 ? "[\n  " : ",\n  ");
        for (const QChar c : text) {
            io.out << c;
            if (c == QLatin1Char('\n'))
                io.out << "  ";
        }
        ++printed;
    };
    Marc record;
    while (reader.readNext(record)) {
        reportIssues();
        const int number = reader.recordNumber();
        // In lenient mode an undetected format is read as CNMARC with a warning; strict mode
        // leaves it unknown for MarcRecord.
        if (record.Format == mfUnknown && !strict) {
            io.err << "marc: record " << number << ": 未能判断 MARC 格式，按 CNMARC 读取\n";
            record.Format = mfCNMarc;
        }
        try {
            printElement(resourceToJson(MarcRecord(record, !strict).toResource()));
        } catch (const MarcError& e) {
            io.err << "marc: record " << number << ": " << e.message() << '\n';
            rc = 1;
        }
    }
    // Issues raised after the last record was returned, such as trailing damage, are reported
    // here.
    reportIssues();
    if (!reader.error().isEmpty()) {
        io.err << "marc: " << reader.error() << '\n';
        rc = 1;
    }
    if (printed == 0 && !anyIssue) {
        io.err << "marc: no MARC records in " << path << '\n';
        rc = 1;
    }
    // The output is always a JSON array, "[]" when nothing was printed.
    io.out << (printed == 0 ? "[]" : "\n]") << '\n';
    return rc;
}

} // namespace dedizo
