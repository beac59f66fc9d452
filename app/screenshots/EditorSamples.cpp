/*
 * Registers screenshot windows for the reference-data and reader-category editors, each a dialog
 * over its own Dataset opened on a table's SQL. addEditorSample opens the dataset, puts its first
 * row into edit state or appends a row when the table is empty, hands it to the dialog factory,
 * and ties its life to the dialog. When the dialog goes, an unposted row is cancelled and the
 * dataset deleted.
 */
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "catalogue/refdata/ui/BookCateForm.h"
#include "catalogue/refdata/ui/DataDictForm.h"
#include "catalogue/refdata/ui/PublishersForm.h"
#include "circulation/categories/ReaderCategories.h"
#include "circulation/categories/ui/BylawForm.h"
#include "circulation/categories/ui/ReaderCateForm.h"
#include "core/Dataset.h"

#include <functional>

namespace dedizo {

namespace {

// A picture of an editor: over the first row of `sql` in edit state (a new
// row when there is none), given back unsaved when the window goes.
void addEditorSample(const QString& className, const QString& sql,
                     const std::function<QDialog*(Dataset* rows, QWidget* parent)>& create)
{
    addScreenshotWindow(className, [sql, create](QWidget* parent) -> QWidget* {
        // The unique_ptr frees the dataset if opening or the factory throws; ownership is released
        // only once the editor exists.
        auto rows = std::make_unique<Dataset>();
        rows->setSql(sql);
        rows->open();
        if (rows->isEmpty()) {
            rows->append();
        } else {
            rows->first();
            rows->edit();
        }
        QDialog* editor = create(rows.get(), parent);
        Dataset* owned = rows.release();
        // On the editor's destruction a pending edit or appended row is cancelled before the
        // dataset is deleted, so the sample is dropped with it.
        QObject::connect(editor, &QObject::destroyed, [owned] {
            if (owned->isEditing())
                owned->cancel();
            delete owned;
        });
        return editor;
    });
}

} // namespace

void registerEditorSamples()
{
    addEditorSample(QStringLiteral("TPublisherEditForm"), QStringLiteral("SELECT * FROM Publishers_tab"),
                    [](Dataset* rows, QWidget* p) { return new PublisherEditForm(rows, p); });
    addEditorSample(QStringLiteral("TBookCateEditForm"), QStringLiteral("SELECT * FROM BookCate_tab"),
                    [](Dataset* rows, QWidget* p) { return new BookCateEditForm(rows, p); });
    addEditorSample(QStringLiteral("TItemEditForm"), QStringLiteral("SELECT * FROM Items_tab"),
                    [](Dataset* rows, QWidget* p) { return new ItemEditForm(rows, p); });
    // Reader categories and bylaws take their SQL from their own modules instead of a plain select
    // of a whole table.
    addEditorSample(QStringLiteral("TReaderCateEditForm"), ReaderCateListSql(),
                    [](Dataset* rows, QWidget* p) { return new ReaderCateEditForm(rows, p); });
    addEditorSample(QStringLiteral("TBylawEditForm"), BylawListSql(),
                    [](Dataset* rows, QWidget* p) { return new BylawEditForm(rows, p); });
}

} // namespace dedizo
