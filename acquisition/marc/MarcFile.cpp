/*
 * Turns raw bytes, in ISO 2709 or in line form, into a MarcFileContents of records and issues.
 * Data that looksLikeIso2709 goes whole to Iso2709Reader; otherwise a UTF-8 byte order mark is
 * dropped, the text is split at LF with a trailing CR removed, and runs of non-blank lines
 * separated by blank lines become records. readLineRecord guesses each record's format from its
 * leader and tag-100 lines, chooses one character set for the whole record, then decodes every
 * line in it. readMarcFile only loads a file and hands its bytes to readMarcData.
 */
#include "acquisition/marc/MarcFile.h"

#include "acquisition/marc/MarcCharsets_p.h"

#include <QFile>
#include <algorithm>
#include <vector>

namespace dedizo {

namespace {

using marc_detail::CharsetChoice;

// The tag in the first three bytes of a line, or -1.
int lineTag(QByteArrayView line)
{
    // A tag is exactly three ASCII digits: "245 ..." gives 245, "LDR ..." gives -1.
    if (line.size() < 3)
        return -1;
    int tag = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return -1;
        tag = tag * 10 + (line[i] - '0');
    }
    return tag;
}

bool isBlankLine(QByteArrayView line)
{
    // Lines of only spaces, tabs or other whitespace count as blank and so also end a record.
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

// One record in line form: its lines (without line ends) and the number of its first line.
void readLineRecord(const std::vector<QByteArrayView>& lines, qsizetype firstLine, int number,
                    MarcFormat format, MarcEncoding encoding, MarcFileContents& contents)
{
    char leader9 = 0;
    MarcFormatDetector detector;
    for (QByteArrayView line : lines) {
        // The leader follows "LDR ", so leader position 9 is byte 13 of the line; a shorter line
        // leaves leader9 at 0, the no-leader value chooseCharset expects.
        if (line.startsWith("LDR ")) {
            if (line.size() > 4 + 9)
                leader9 = line[4 + 9];
            detector.addLeader(line.sliced(4));
            continue;
        }
        const int tag = lineTag(line);
        if (tag < 0)
            continue;
        QByteArrayView firstA;
        // For field 100, up to nine bytes after the first "|a" go to the detector, e.g. "100
        // |a20200101d..." passes "20200101d".
        if (tag == 100) {
            const qsizetype a = line.indexOf("|a");
            if (a >= 0)
                firstA = line.sliced(a + 2).first(std::min<qsizetype>(9, line.size() - a - 2));
        }
        detector.addField(tag, firstA);
    }
    Marc record;
    // A format given by the caller overrides detection.
    record.Format = format != mfUnknown ? format : detector.result();
    // Every line, the LDR line included, counts towards the record's character set.
    const CharsetChoice charset = marc_detail::chooseCharset(encoding, leader9, record.Format, lines);
    if (!charset.note.isEmpty())
        contents.issues.append({number, firstLine, charset.note, {}, false});
    QString warning;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        // warning is reused each pass and set empty when a line is sound; an issue records the
        // line's file line number and the first three characters of its decoded text.
        record.append(marc_detail::decodeField(lines[size_t(i)], charset, warning));
        if (!warning.isEmpty())
            contents.issues.append({number, firstLine + i, warning, record.last().left(3), false});
    }
    contents.records.append(record);
}

} // namespace

MarcFileContents readMarcData(const QByteArray& data, MarcFormat format, MarcEncoding encoding)
{
    MarcFileContents contents;
    if (looksLikeIso2709(data)) {
        Iso2709Reader reader(data, encoding, format);
        Marc record;
        while (reader.readNext(record))
            contents.records.append(record);
        contents.issues = reader.issues();
        contents.iso2709 = true;
        return contents;
    }

    QByteArrayView text(data);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    std::vector<QByteArrayView> lines;
    qsizetype lineNumber = 0, firstLine = 0;
    int records = 0;
    // Only non-empty groups get a record number, so runs of blank lines never produce empty
    // records.
    const auto flush = [&] {
        if (!lines.empty())
            readLineRecord(lines, firstLine, ++records, format, encoding, contents);
        lines.clear();
    };
    while (!text.isEmpty()) {
        const qsizetype lf = text.indexOf('\n');
        QByteArrayView line = lf < 0 ? text : text.first(lf);
        // A last line without a line end is still read.
        text = lf < 0 ? QByteArrayView() : text.sliced(lf + 1);
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        if (isBlankLine(line)) {
            flush();
            continue;
        }
        if (lines.empty())
            firstLine = lineNumber;
        lines.push_back(line);
    }
    // Flushes the final record when the data does not end with a blank line.
    flush();
    return contents;
}

bool readMarcFile(const QString& path, MarcFileContents& contents, QString& error, MarcFormat format,
                  MarcEncoding encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    // A read error after a successful open is reported the same way as a failed open.
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    contents = readMarcData(data, format, encoding);
    return true;
}

} // namespace dedizo
