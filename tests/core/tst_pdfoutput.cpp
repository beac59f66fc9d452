// The shared PDF output: reports and painter-drawn files give their Chinese text and digits back
// as typed (CJK fonts draw radicals and ideographs with one glyph; the text maps are mended).
#include "core/pdf/PdfFile.h"
#include "core/pdf/PdfReport.h"
#include "tests/support/RequiredTools.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace dedizo;

namespace {

// Words whose ideographs share glyphs with radicals in the common CJK fonts (青, 一, 高, 見…).
const QString kWords = QStringLiteral("青岛市第一中学 高二(3)班 见习 无未还图书 2026年7月1日 No.0123456789");

// Runs pdftotext with -layout and "-" so the extracted text comes back on standard output. It
// waits at most 30 seconds and returns whatever was printed by then, so a hung run gives a short
// text that fails the contains checks instead of blocking the test.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestPdfOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test below reads its PDF back through pdftotext, so the tool is required once
        // before any of them runs.
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
    }

    void htmlReportReadsBackAsTyped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        // A heading, a one-row table from htmlTable and a div with a forced page break go into one
        // document. This covers heading text, table cells and pagination in a single file.
        const QString html = QStringLiteral("<h2>%1</h2>").arg(kWords.toHtmlEscaped()) +
                             pdf::htmlTable({QStringLiteral("读者"), QStringLiteral("条码")},
                                            {{QStringLiteral("张青"), QStringLiteral("A0001")}}) +
                             QStringLiteral("<div style=\"page-break-before: always\">第二页</div>");
        QString error;
        QVERIFY2(pdf::writeHtmlPdf(path, html, {}, &error), qPrintable(error));
        const QString text = pdfText(path);
        // Each space-separated word of kWords is checked on its own. Only the characters inside a
        // word are expected back exactly, not the spacing between words.
        for (const QString& word : kWords.split(QLatin1Char(' ')))
            QVERIFY2(text.contains(word), qPrintable(word + QStringLiteral(" not in:\n") + text));
        QVERIFY2(text.contains(QStringLiteral("张青")) && text.contains(QStringLiteral("A0001")),
                 qPrintable(text));
        // pdftotext ends each page with a form feed, so two of them show the page-break div
        // started a second page.
        QCOMPARE(text.count(QLatin1Char('\f')), 2); // two pages
    }

    void painterFileReadsBackAsTyped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("slips.pdf"));
        {
            // The inner scope destroys the PdfFile after finish, before the file is read back.
            pdf::PdfFile file(path);
            QString error;
            QVERIFY2(file.begin(&error), qPrintable(error));
            file.painter().setFont(pdf::PdfFile::textFont(12));
            // Draws the whole kWords line at the page's top left, in the font textFont gives for
            // painter-drawn files.
            file.painter().drawText(file.pageRect(), Qt::AlignTop | Qt::AlignLeft, kWords);
            QVERIFY2(file.finish(&error), qPrintable(error));
        }
        const QString text = pdfText(path);
        for (const QString& word : kWords.split(QLatin1Char(' ')))
            QVERIFY2(text.contains(word), qPrintable(word + QStringLiteral(" not in:\n") + text));
    }

    void unfinishedFileLeavesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("half.pdf"));
        {
            // The file is begun and drawn on but never finished, so leaving this scope must leave
            // no file at the path.
            pdf::PdfFile file(path);
            QVERIFY(file.begin());
            file.painter().drawText(QPointF(100, 100), QStringLiteral("未完成"));
        }
        QVERIFY(!QFile::exists(path));
        QString error;
        // Writing into a folder that does not exist must fail and report a message containing
        // "无法写入文件".
        QVERIFY(!pdf::writeHtmlPdf(dir.filePath(QStringLiteral("no/such/folder/x.pdf")), QStringLiteral("x"),
                                   {}, &error));
        QVERIFY2(error.contains(QStringLiteral("无法写入文件")), qPrintable(error));
    }
};

QTEST_MAIN(TestPdfOutput)

#include "tst_pdfoutput.moc"
