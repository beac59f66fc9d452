// The printing window: the preview of 100 labels appearing (series typed,
// data prepared, template read, the visible pages painted) and 1,000 labels of
// the shipped barcode template (library name, title, barcode) to PDF.
// Also the window opened over a copies list of 30,000 copies with its default
// source, the whole list (the columns the template prints are read from
// every row), until the preview shows.
// Anchors, measured in the same run: the same page painted straight into an
// image without the window, the same 1,000 labels with the text only, and the
// list's rows read with one plain statement.
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "catalogue/books/ui/BookCopyListForm.h"
#include "core/AppPaths.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "core/SharedData.h"
#include "core/UserInfo.h"
#include "printing/LabelPages.h"
#include "printing/PrintSeries.h"
#include "printing/ui/LabelPreview.h"
#include "printing/ui/PrintingUtilityForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace dedizo;
using namespace dedizo::printing;

// Measures three things against in-run anchors: preview display, PDF output of the shipped
// template, and the window opened over a 30,000-copy list. It exits with 1 when the preview or PDF
// median misses its goal.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dataDir;
    // Points the application's data folder at a temporary directory for the run.
    AppPaths::setDataDir(dataDir.path());
    const int runs = 5;

    // --- preview of 100 labels ---
    bench::Figures preview, previewAnchor;
    for (int run = 0; run < runs; ++run) {
        PrintingUtilityForm form;
        form.setup(PrintingUtility::BookBarCode, nullptr, PrintingDataSource::Custom);
        form.resize(1100, 720);
        form.show();
        // Lets the window finish showing before the timed preview starts.
        QApplication::processEvents();
        form.EditPrefix->setText(QStringLiteral("A"));
        form.EditStart->setText(QStringLiteral("000001"));
        form.SpinCount->setValue(100);
        QElapsedTimer timer;
        timer.start();
        form.preview();
        // Grabbing the viewport forces the visible pages to paint, so the timing includes
        // painting.
        const QPixmap shown = form.Preview->viewport()->grab(); // paints what is in view
        preview.ms << timer.nsecsElapsed() / 1e6;
        // With the 21 labels per sheet named in the report, 100 labels fill four sheets (84) and
        // part of a fifth (16).
        if (form.Preview->pageCount() != 5 || shown.isNull())
            std::fprintf(stderr, "preview: %d pages\n", form.Preview->pageCount());

        // Anchor: the first page painted into an image of the same size, no window.
        const LabelTemplate& t = form.previewTemplate();
        const QList<PrintRecord> records = form.previewRecords();
        timer.restart();
        const double ppm = form.Preview->pixelsPerMm();
        // Page size in pixels is the sheet size in millimetres times the preview's pixels per
        // millimetre.
        QImage page(int(t.sheet.pageWidth * ppm), int(t.sheet.pageHeight * ppm), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        paintLabelPage(p, ppm, t, records, form.renderContext(), 1, 0);
        p.end();
        previewAnchor.ms << timer.nsecsElapsed() / 1e6;
    }

    // --- 1,000 labels of the shipped template to PDF ---
    LabelTemplate shipped;
    QString error;
    if (!loadLabelTemplate(ReportsDir() + QStringLiteral("BookBarCode.ptf"), shipped, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    LabelTemplate textOnly = shipped;
    // Drops every barcode item, so the anchor renders the same records with text only.
    textOnly.items.removeIf([](const LabelItem& it) { return it.type == ItemType::Barcode; });
    QList<PrintRecord> records;
    for (const QString& v : barcodeSeries({"C", "", "000001", "1"}, 1000).values)
        records << PrintRecord{{"BookBarCode", v}, {"BookName", QStringLiteral("数据库系统概论（第5版）")}};
    const RenderContext ctx{QStringLiteral("东湖区图书馆")};
    QTemporaryDir dir;
    bench::Figures pdf, pdfAnchor;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        renderLabelsToPdf(dir.filePath("anchor.pdf"), textOnly, records, ctx);
        pdfAnchor.ms << timer.nsecsElapsed() / 1e6;
        timer.restart();
        if (!renderLabelsToPdf(dir.filePath("labels.pdf"), shipped, records, ctx, 1, 600, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        pdf.ms << timer.nsecsElapsed() / 1e6;
    }

    // --- over a long copies list ---
    bench::Figures longList, longListAnchor;
    const int copies = 30000;
    {
        bench::BenchDatabase db;
        Connection& c = db.connection();
        currentUser().UserCode = QStringLiteral("Admin");
        // A recursive CTE yields 1..n inside each INSERT, so the rows are generated by the
        // database itself.
        const QString series =
            QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) ");
        inTransaction(c, [&] {
            c.execute(
                QStringLiteral("INSERT INTO Books_tab (BookID, BookName, BookType, TotalCount, LoanCount, "
                               "Operator) ") +
                series.arg(copies / 3) +
                QStringLiteral("SELECT i, '书名' || CAST(i AS TEXT), '图书', 3, 0, 'Admin' FROM s"));
            // Copy i belongs to book 1 + (i − 1) / 3, so copies 1–3 go to book 1 and 30,000 copies
            // cover the 10,000 books inserted above.
            c.execute(
                QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookCode, BookRoom, "
                               "Operator) ") +
                series.arg(copies) +
                QStringLiteral("SELECT 1 + (i - 1) / 3, CAST(10000000 + i AS TEXT), '可借', "
                               "'TP311/' || CAST(i AS TEXT), '一室', 'Admin' FROM s"));
        });
        for (int run = 0; run < 3; ++run) {
            // The list form is built before the timer starts. The timing covers the printing
            // window reading the whole list and showing its preview.
            BookCopyListForm list;
            QElapsedTimer timer;
            timer.start();
            PrintingUtilityForm form;
            form.setup(PrintingUtility::BookBarCode, &list,
                       PrintingUtilityForm::defaultSourceFor(PrintingUtility::BookBarCode, &list));
            form.resize(1100, 720);
            form.show();
            const QPixmap shown = form.Preview->viewport()->grab();
            longList.ms << timer.nsecsElapsed() / 1e6;
            // The preview must hold one record per copy, 30,000 in all.
            if (int(form.previewRecords().size()) != copies || shown.isNull())
                std::fprintf(stderr, "long list: %d records\n", int(form.previewRecords().size()));
            form.hide();
            timer.restart();
            int rows = 0;
            // Runs the list's own statement and counts only rows whose first column is valid.
            QSqlQuery q = c.select(CopiesSelect());
            while (q.next())
                rows += q.value(0).isValid() ? 1 : 0;
            longListAnchor.ms << timer.nsecsElapsed() / 1e6;
        }
    }

    std::printf("anchor: first page of 21 labels painted into an image: min %.1f / median %.1f ms\n",
                previewAnchor.min(), previewAnchor.median());
    std::printf("preview of 100 labels appears in the window: min %.1f / median %.1f ms (goal <= 1000 ms)\n",
                preview.min(), preview.median());
    std::printf("anchor: 1000 labels, text only, to PDF: min %.0f / median %.0f ms\n", pdfAnchor.min(),
                pdfAnchor.median());
    std::printf("1000 labels of BookBarCode.ptf (name, title, barcode) to PDF: min %.0f / median %.0f ms "
                "(goal <= 5000 ms)\n",
                pdf.min(), pdf.median());
    std::printf("anchor: %d copies read with the list's statement: min %.0f / median %.0f ms\n", copies,
                longListAnchor.min(), longListAnchor.median());
    std::printf("window over %d copies, whole list, preview shown: min %.0f / median %.0f ms\n", copies,
                longList.min(), longList.median());
    // Succeeds only when both the preview and the barcode PDF medians meet their goals.
    return preview.median() <= 1000 && pdf.median() <= 5000 ? 0 : 1;
}
