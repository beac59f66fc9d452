// Grabs the import window to PNG files for a look by eye: after a run over the
// window's sample sheet (the rows left with their whole messages), the
// field menu of a column, and the readers' roster mode after a preview.
#include "core/AppPaths.h"
#include "core/UserInfo.h"
#include "import/ui/ImportForm.h"
#include "import/ui/RosterPanel.h"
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
    // The output directory comes from the first argument when one is given, and is created if it
    // does not exist.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots-import");
    QDir().mkpath(dir);
    test::TestDatabase db;
    // The program's data directory points at the temporary test database, so the import writes
    // there.
    AppPaths::setDataDir(db.tempPath());
    currentUser().UserCode = QStringLiteral("Admin");
    test::ScriptedPrompts prompts;
    ImportForm form;
    form.setTarget(ImportTarget::Create(ImportTargetKind::Books));
    form.resize(900, 420);
    form.show();
    // Exits with 1 if the sample sheet does not load, before any shot is taken.
    if (!form.loadSource(ImportSourceKind::Excel,
                         QStringLiteral(DEDIZO_TEST_DATA_DIR "/import/window/catalogue.xlsx")))
        return 1;
    const QStringList fields{QStringLiteral("BookName"),    QStringLiteral("Author"),
                             QStringLiteral("BookType"),    QStringLiteral("ISBNISSN"),
                             QStringLiteral("BookBarCode"), QStringLiteral("BookPrice")};
    // Column c of the sheet is assigned fields[c], in sheet order.
    for (int c = 0; c < fields.size(); ++c)
        form.assignColumn(c, fields[c]);
    // Duplicate rows are judged on book name and author together before the import runs.
    form.target()->setDuplicateCheckFields({QStringLiteral("BookName"), QStringLiteral("Author")});
    form.importRows();
    test::saveWindowShot(&form, QDir(dir).filePath(QStringLiteral("ImportForm-after-run.png")));
    // The unique_ptr takes ownership of the returned menu, so it is deleted when main returns.
    std::unique_ptr<QMenu> menu(form.fieldMenuFor(0));
    test::saveWindowShot(menu.get(), QDir(dir).filePath(QStringLiteral("ImportForm-field-menu.png")));

    // A school's roster over a library that knows two of its pupils.
    Connection& c = db.connection();
    c.execute(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName) VALUES ('学生')"));
    // Reads back the id of the category just inserted, so the readers can be linked to it.
    const int pupils =
        c.scalar(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = '学生'"))
            .toInt();
    // Adds readers S001 and S009 to class 初一(1)班 under that category, so the roster preview has
    // known pupils to match against.
    for (const auto& [code, name, card] :
         {std::tuple{"S001", "张三", "C001"}, std::tuple{"S009", "吴十", "C009"}})
        c.execute(QStringLiteral("INSERT INTO Readers_tab (ReaderCode, ReaderName, DeptName, CardID, Sex, "
                                 "ReaderCateID) VALUES (?, ?, '初一(1)班', ?, 1, ?)"),
                  {QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(card), pupils});
    ImportForm roster;
    roster.setTarget(ImportTarget::Create(ImportTargetKind::Readers));
    roster.resize(900, 560);
    roster.show();
    if (!roster.loadSource(ImportSourceKind::Excel,
                           QStringLiteral(DEDIZO_TEST_DATA_DIR "/import/roster.xlsx")))
        return 1;
    const QStringList readerFields{
        QStringLiteral("ReaderCode"), QStringLiteral("ReaderName"),     QStringLiteral("Sex"),
        QStringLiteral("DeptName"),   QStringLiteral("ReaderCateName"), QStringLiteral("CardID"),
        QStringLiteral("BirthDate")};
    for (int col = 0; col < readerFields.size(); ++col)
        roster.assignColumn(col, readerFields[col]);
    // Switches the window to roster mode. The preview then fills the roster panel before the shot
    // is taken.
    roster.ActionRoster->trigger();
    roster.Roster->preview();
    test::saveWindowShot(&roster, QDir(dir).filePath(QStringLiteral("ImportForm-roster-preview.png")));
    // Returns 0 once all three PNG files are written.
    return 0;
}
