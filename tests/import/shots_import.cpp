// Grabs the import window to PNG files for a look by eye: after a run over the
// window's sample sheet (the rows left with their whole messages) and the
// field menu of a column.
#include "core/AppPaths.h"
#include "core/UserInfo.h"
#include "import/ui/ImportForm.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowShot.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTableView>

using namespace dedizo;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots-import");
    QDir().mkpath(dir);
    test::TestDatabase db;
    AppPaths::setDataDir(db.tempPath());
    currentUser().UserCode = QStringLiteral("Admin");
    test::ScriptedPrompts prompts;
    ImportForm form;
    form.setTarget(ImportTarget::Create(ImportTargetKind::Books));
    form.resize(900, 420);
    form.show();
    if (!form.loadSource(ImportSourceKind::Excel,
                         QStringLiteral(DEDIZO_TEST_DATA_DIR "/import/window/catalogue.xlsx")))
        return 1;
    const QStringList fields{QStringLiteral("BookName"),    QStringLiteral("Author"),
                             QStringLiteral("BookType"),    QStringLiteral("ISBNISSN"),
                             QStringLiteral("BookBarCode"), QStringLiteral("BookPrice")};
    for (int c = 0; c < fields.size(); ++c)
        form.assignColumn(c, fields[c]);
    form.target()->setDuplicateCheckFields({QStringLiteral("BookName"), QStringLiteral("Author")});
    form.importRows();
    test::saveWindowShot(&form, QDir(dir).filePath(QStringLiteral("ImportForm-after-run.png")));
    std::unique_ptr<QMenu> menu(form.fieldMenuFor(0));
    test::saveWindowShot(menu.get(), QDir(dir).filePath(QStringLiteral("ImportForm-field-menu.png")));
    return 0;
}
