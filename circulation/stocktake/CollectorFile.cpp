/*
 * Turns the bytes of a data collector's export into CollectorLines. decode picks the text
 * encoding, each line is split into fields, and dateTimeOf, dateOf and timeOf try fixed formats in
 * turn to find the scan moment among them; readCollectorFile only adds reading the file and its
 * error message.
 */
#include "circulation/stocktake/CollectorFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace dedizo {

namespace {

// Strict UTF-8 first: any invalid sequence sends the whole input to GB18030, or to the local 8-bit
// encoding when no GB18030 codec is available.
QString decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    return gb.isValid() ? gb(bytes) : QString::fromLocal8Bit(bytes);
}

QDateTime dateTimeOf(const QString& field)
{
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss",
                                          "yyyyMMddHHmmss",      "yyyy-MM-dd HH:mm",    "yyyy/MM/dd HH:mm"};
    for (const char* f : formats) {
        const QDateTime t = QDateTime::fromString(field, QString::fromLatin1(f));
        if (t.isValid())
            return t;
    }
    return {};
}

QDate dateOf(const QString& field)
{
    for (const char* f : {"yyyy-MM-dd", "yyyy/MM/dd"}) {
        const QDate d = QDate::fromString(field, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

QTime timeOf(const QString& field)
{
    for (const char* f : {"HH:mm:ss", "H:mm:ss", "HH:mm"}) {
        const QTime t = QTime::fromString(field, QString::fromLatin1(f));
        if (t.isValid())
            return t;
    }
    return {};
}

} // namespace

QList<CollectorLine> parseCollectorText(const QByteArray& bytes)
{
    static const QRegularExpression separators(QStringLiteral("[,\\t;]"));
    QString text = decode(bytes);
    // Drops a leading byte-order mark if decoding left one, so it does not stick to the first
    // code.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<CollectorLine> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // lineNumber counts every line of the text, skipped empty ones included, so it matches the
    // line in the file.
    for (int n = 0; n < lines.size(); ++n) {
        CollectorLine line;
        line.lineNumber = n + 1;
        QDate date;
        QTime time;
        QStringList fields;
        for (QString field : lines[n].split(separators)) {
            field = field.trimmed();
            // Surrounding quotes are stripped and the inside trimmed; empty fields are then
            // dropped, so "B1,," has one field.
            if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
                field = field.mid(1, field.size() - 2).trimmed();
            if (!field.isEmpty())
                fields << field;
        }
        // A line of one field is a code, even one that reads as a date.
        if (fields.size() == 1)
            line.code = fields.first();
        for (const QString& field : fields) {
            if (fields.size() == 1)
                break;
            // Only the first moment counts: a full date-time is taken while no date was seen, a
            // bare date or time only while no full date-time was, and the first field that is none
            // of these becomes the code. In a multi-field line a 14-digit field forming a valid
            // date and time is read as the moment.
            if (const QDateTime t = dateTimeOf(field); t.isValid() && !line.at.isValid() && !date.isValid()) {
                line.at = t;
            } else if (const QDate d = dateOf(field); d.isValid() && !date.isValid() && !line.at.isValid()) {
                date = d;
            } else if (const QTime t = timeOf(field); t.isValid() && !time.isValid() && !line.at.isValid()) {
                time = t;
            } else if (line.code.isEmpty()) {
                line.code = field;
            }
        }
        // A date without a time becomes midnight: "B0001,2024/05/01" gives 2024-05-01 00:00; a
        // time without a date is dropped.
        if (!line.at.isValid() && date.isValid())
            line.at = QDateTime(date, time.isValid() ? time : QTime(0, 0));
        if (!line.code.isEmpty())
            out << line;
    }
    return out;
}

bool readCollectorFile(const QString& path, QList<CollectorLine>* lines, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取文件：%1（%2）").arg(path, f.errorString());
        return false;
    }
    *lines = parseCollectorText(f.readAll());
    return true;
}

} // namespace dedizo
