/*
 * Builds a synthetic .xlsx workbook with the given number of rows and writes it through ZipWriter,
 * ending the process on any write failure. writeWorkbook first builds the whole shared-string
 * table and sheet XML in memory. It then zips them together with a workbook part, its
 * relationships and a two-entry style sheet. writePart is the one path by which every part enters
 * the archive.
 */
#pragma once

// A large workbook for the import benchmarks: 8 columns (titles, authors,
// ISBNs as numbers, barcodes as text, prices, dates, publishers, class
// numbers), written as a spreadsheet program writes them (shared strings).
#include "import/ZipArchive.h"

#include <QByteArray>
#include <QString>

namespace dedizo::bench {

// A failed add ends the benchmark through qFatal instead of returning, so a partly written archive
// is never handed back as a success.
inline void writePart(ZipWriter& zip, const QString& name, const QByteArray& data)
{
    if (!zip.add(name, data))
        qFatal("cannot write %s", qPrintable(name));
}

inline void writeWorkbook(const QString& path, int rows)
{
    const QByteArray ns =
        R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    QByteArray sst = "<sst" + ns + ">";
    QByteArray sheet = "<worksheet" + ns + "><sheetData>";
    int strings = 0;
    // Appends each text as a new shared-string entry, with no deduplication, and returns its index
    // as the cell value. Five columns per row use it, so row 1 takes indexes 0–4 and row 2 takes
    // 5–9.
    auto str = [&](const QByteArray& text) {
        sst += "<si><t>" + text + "</t></si>";
        return QByteArray::number(strings++);
    };
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\">";
        sheet += "<c r=\"A" + n + "\" t=\"s\"><v>" + str("图书标题第" + n + "册") + "</v></c>";
        sheet += "<c r=\"B" + n + "\" t=\"s\"><v>" + str("作者" + QByteArray::number(r % 997)) + "</v></c>";
        sheet += "<c r=\"C" + n + "\"><v>" + QByteArray::number(9787111000000LL + r) + "</v></c>";
        // Zero-padded to eight digits and stored as text, so row 42 gives "00000042" and the
        // leading zeros survive a reader that honours the cell type.
        sheet += "<c r=\"D" + n + "\" t=\"s\"><v>" + str(QByteArray::number(r).rightJustified(8, '0')) +
                 "</v></c>";
        // Price stays a plain numeric cell; for r = 3 it is 10 + 3 × 0.5 = 11.5.
        sheet += "<c r=\"E" + n + "\"><v>" + QByteArray::number(10 + (r % 200) * 0.5) + "</v></c>";
        // Style index 1 points at the second cellXfs entry, numFmtId 14, a built-in date format,
        // so this serial number is read as a date.
        sheet += "<c r=\"F" + n + "\" s=\"1\"><v>" + QByteArray::number(40000 + r % 5000) + "</v></c>";
        sheet += "<c r=\"G" + n + "\" t=\"s\"><v>" + str("出版社" + QByteArray::number(r % 50)) + "</v></c>";
        sheet += "<c r=\"H" + n + "\" t=\"s\"><v>" + str("I247." + QByteArray::number(r % 90)) + "</v></c>";
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    sst += "</sst>";
    ZipWriter zip;
    if (!zip.open(path))
        qFatal("cannot create %s", qPrintable(path));
    writePart(zip, "xl/workbook.xml",
              "<workbook" + ns +
                  R"(><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    writePart(
        zip, "xl/_rels/workbook.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)");
    writePart(zip, "xl/sharedStrings.xml", sst);
    writePart(zip, "xl/styles.xml",
              "<styleSheet" + ns +
                  R"(><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)");
    writePart(zip, "xl/worksheets/sheet1.xml", sheet);
    zip.close();
}

} // namespace dedizo::bench
