/*
 * Registers three import windows for the screenshot run. The form sample writes a small
 * comma-separated sheet into a temporary directory and loads it as an Excel source. It then
 * assigns each of its six columns to a book field, but only where the Books target lists that
 * field, and imports the rows so the picture shows the outcome. Prompts are switched off for this
 * whole sequence and put back afterwards. The file dialog and the table dialog are built directly
 * with fixed choices and paths.
 */
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "core/Prompts.h"
#include "import/ImportSource.h"
#include "import/ui/ImportFileDialog.h"
#include "import/ui/ImportForm.h"
#include "import/ui/ImportGridModel.h"
#include "import/ui/ImportTableDialog.h"

#include <QFile>
#include <QTemporaryDir>

namespace dedizo {

namespace {

// A small sheet as libraries keep them: a title row, new titles, a copy whose
// barcode the sample database already has and a row without an author.
const char* const kSampleSheet = "书刊名称,作者,书刊类型,ISBN,条码,价格\n"
                                 "数据结构,严蔚敏,图书,9787302147510,B000101,35\n"
                                 "红楼梦,曹雪芹,图书,9787020002207,A000001,59.7\n"
                                 "围城,,图书,9787020090006,B000102,39\n"
                                 "平凡的世界,路遥,图书,9787530216781,B000103,108\n"
                                 "三体,刘慈欣,图书,9787536692930,A000002,23\n";

QWidget* sampleImportForm(QWidget* parent)
{
    auto* form = new ImportForm(parent);
    form->setTarget(ImportTarget::Create(ImportTargetKind::Books));
    // The sample runs without boxes: the default prompts only write to stderr.
    Prompts* previous = setPrompts(nullptr);
    // QTemporaryDir removes its directory when it goes out of scope at the return, so the sheet
    // exists only while this function runs and must be read and imported before then.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("书目.csv"));
    QFile out(file);
    // If the sheet cannot be written, the form is returned unloaded; the prompts are still
    // restored below.
    if (out.open(QIODevice::WriteOnly)) {
        out.write(kSampleSheet);
        out.close();
        if (form->loadSource(ImportSourceKind::Excel, file)) {
            const QStringList fields{QStringLiteral("BookName"),    QStringLiteral("Author"),
                                     QStringLiteral("BookType"),    QStringLiteral("ISBNISSN"),
                                     QStringLiteral("BookBarCode"), QStringLiteral("BookPrice")};
            // Both bounds apply: a sheet that loads with fewer data columns than the six names
            // gets only as many assignments as it has columns.
            for (int c = 0; c < fields.size() && c < form->model()->dataColumnCount(); ++c)
                if (form->target()->allFieldNames().contains(fields[c]))
                    form->assignColumn(c, fields[c]);
            form->importRows();
        }
    }
    // Runs whether or not loading and importing succeeded, so later windows get the earlier
    // prompts back.
    setPrompts(previous);
    return form;
}

} // namespace

void registerImportSamples()
{
    addScreenshotWindow(QStringLiteral("ImportForm"), sampleImportForm);
    addScreenshotWindow(QStringLiteral("ImportFileDialog"), [](QWidget* parent) {
        return new ImportFileDialog(
            {ImportFileFormat::Excel2003, ImportFileFormat::Excel2007, ImportFileFormat::Text},
            ImportFileFormat::Excel2007, QStringLiteral("/home/library/书目.xlsx"), {}, parent);
    });
    addScreenshotWindow(QStringLiteral("ImportTableDialog"), [](QWidget* parent) {
        return new ImportTableDialog(
            {QStringLiteral("Books"), QStringLiteral("Readers"), QStringLiteral("Publishers")},
            QStringLiteral("SELECT * FROM Books"), true, parent);
    });
}

} // namespace dedizo
