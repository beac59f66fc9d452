/*
 * Connects the import entries of the books, readers and publishers lists to the import window. For
 * each list, a table pairs a tool with a source kind. Each pair is registered through that form's
 * static setToolHandler. The handler opens ImportForm::Execute with the paired kind and that
 * list's target. Only the books list has a MARC entry.
 */
#include "import/ui/ImportWindows.h"

#include "catalogue/books/ui/BooksForm.h"
#include "catalogue/refdata/ui/PublishersForm.h"
#include "import/ImportSource.h"
#include "import/ui/ImportForm.h"
#include "readers/records/ui/ReadersForm.h"

namespace dedizo {

void registerImportWindows()
{
    using Kind = ImportSourceKind;
    // Each pair is one toolbar entry and the source kind its handler passes on. Offering another
    // source for a list means adding a pair here.
    const QList<QPair<BooksForm::Tool, Kind>> books{{BooksForm::Tool::ImportExcel, Kind::Excel},
                                                    {BooksForm::Tool::ImportAccess, Kind::Access},
                                                    {BooksForm::Tool::ImportOther, Kind::Other},
                                                    {BooksForm::Tool::ImportMarc, Kind::MARC}};
    for (const auto& [tool, kind] : books)
        BooksForm::setToolHandler(
            tool, [kind](QWidget* parent) { ImportForm::Execute(parent, kind, ImportTargetKind::Books); });
    const QList<QPair<ReadersForm::Tool, Kind>> readers{{ReadersForm::Tool::ImportExcel, Kind::Excel},
                                                        {ReadersForm::Tool::ImportAccess, Kind::Access},
                                                        {ReadersForm::Tool::ImportOther, Kind::Other}};
    for (const auto& [tool, kind] : readers)
        ReadersForm::setToolHandler(tool, [kind](FatherForm* parent) {
            ImportForm::Execute(parent, kind, ImportTargetKind::Readers);
        });
    const QList<QPair<PublishersForm::Tool, Kind>> publishers{
        {PublishersForm::Tool::ImportExcel, Kind::Excel},
        {PublishersForm::Tool::ImportAccess, Kind::Access},
        {PublishersForm::Tool::ImportOther, Kind::Other}};
    for (const auto& [tool, kind] : publishers)
        PublishersForm::setToolHandler(tool, [kind](QWidget* parent) {
            ImportForm::Execute(parent, kind, ImportTargetKind::Publishers);
        });
}

} // namespace dedizo
