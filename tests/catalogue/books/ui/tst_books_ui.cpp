/*
 * Drives the book cataloguing screens (the title editor, the books list, the copies list and their
 * nested dialogs) with keys, scans and clicks, then checks both what the widgets show and what
 * reached the database. Each test runs inside a fresh admin session set up in init, which also
 * builds a fixture helper over that session's connection and installs a per-test ConfigManager as
 * the global instance. cleanup undoes this in reverse and also detaches any catalogue search and
 * closes the shared books and copies datasets. Tests seed rows through BookFixtures and queue
 * whenModal handlers ahead of the action that raises a dialog. They read results back as scalar
 * SQL.
 */
#include "acquisition/catalog/CatalogSearch.h"
#include "catalogue/books/ui/BookCopyListForm.h"
#include "catalogue/books/ui/BookFindForm.h"
#include "catalogue/books/ui/BooksEditForm.h"
#include "catalogue/books/ui/BooksForm.h"
#include "catalogue/books/ui/CopyCreatorForm.h"
#include "catalogue/books/ui/DuplicateFieldsDialog.h"
#include "core/ConfigManager.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "core/ui/DataGrid.h"
#include "readers/pictures/PicManager.h"
#include "tests/catalogue/books/BookFixtures.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace dedizo;

using test::scan;
using test::showActive;
using test::typeText;
using test::whenModal;

namespace {

// Catalogue search that logs every queried text and answers each query with the same fixed record,
// reporting success so the editor takes it.
class FakeCatalog final : public CatalogSearch
{
public:
    // Queried texts in call order; scannerCataloguesANewTitle compares it to a one-element list to
    // prove a single lookup per scan.
    QStringList searched;
    bool Search(SearchField, const QString& text, Resource& r) override
    {
        searched << text;
        r.title = QStringLiteral("中华人民共和国史");
        r.responsibility = QStringLiteral("某编写组");
        r.resourceType = QStringLiteral("图书");
        // Echoes the query, so the saved ISBNISSN can be compared with the scanned number.
        r.standardNumber = text;
        // scannerCataloguesANewTitle seeds class K and, after this value arrives, expects that
        // class's name in the editor and K27/1 as the lowest copy code.
        r.classNumber = QStringLiteral("K27");
        return true;
    }
};

} // namespace

// Qt Test fixture: each private slot below is one test case, wrapped by init and cleanup.
class TestBooksUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Scripted message boxes and file dialogs: tests read shown and lastText for messages and
    // enqueue fileAnswers, where an empty string acts as a cancelled dialog.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    std::unique_ptr<test::BookFixtures> f;
    // Owned here but installed as the global instance; cleanup clears the global pointer before
    // resetting this so nothing points at a freed object.
    std::unique_ptr<ConfigManager> m_config;

    // Returns the scalar as an int, so it serves both for counts and for reading back a single
    // BookID.
    int count(const QString& sql) { return f->count(sql); }
    // Shared books dataset from the test tables; cleanup closes it so no test inherits its state.
    Dataset& books() { return test::tables().BooksQuery; }
    // Leaves the books dataset open on the room query with a blank appended record, the insert
    // state a new-title BooksEditForm is built on.
    void newTitle()
    {
        OpenQuery(books(), BooksSelectInRoom());
        books().append();
    }

    // Marks every loan returned, which lets deletes that are blocked by open loans go through.
    void c_returnAll() { m_db->connection().execute(QStringLiteral("UPDATE LoanList_tab SET IsReturn = 1")); }

private Q_SLOTS:
    // The session comes first because the fixture helper and the config path both need its
    // database.
    void init()
    {
        test::startAdminSession(m_db, m_prompts);
        f = std::make_unique<test::BookFixtures>(test::BookFixtures{m_db->connection()});
        m_config = std::make_unique<ConfigManager>(m_db->tempPath() + QStringLiteral("/Config.ini"));
        ConfigManager::setInstance(m_config.get());
    }
    void cleanup()
    {
        // Detaches the catalogue search, since a test may register a FakeCatalog that lives on its
        // own stack.
        setCatalogSearch(CatalogSource::OnlineService, nullptr);
        test::tables().CopiesQuery.close();
        books().close();
        // The global pointer is cleared before m_config is reset, so it never refers to a freed
        // object.
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        f.reset();
        test::endSession(m_db, m_prompts);
    }

    // A scanned ISBN that exists: choose it, add two copies with F5 and save.
    void scannerAddsCopiesToAnExistingTitle()
    {
        // One existing copy, so the editor's total reads 1 once this title is chosen.
        const int existing = f->addBook(QStringLiteral("已有的书"), QStringLiteral("9787111111111"));
        f->addCopy(existing, QStringLiteral("S0001"));
        newTitle();
        BooksEditForm form(&books());
        showActive(form);
        QCOMPARE(form.windowTitle(), QStringLiteral("书刊信息录入"));
        QVERIFY(form.ChkAddNew->isChecked());
        QVERIFY(form.EditISBN->hasFocus() || QApplication::focusWidget() == nullptr);

        // Queued before the scan that opens the find window; Return on its grid takes the single
        // match and switches the editor to editing that title.
        whenModal<BookFindForm>([](BookFindForm* find) {
            QCOMPARE(find->windowTitle(), QStringLiteral("书刊重复检查"));
            QCOMPARE(find->LblStatus->text(), QStringLiteral("找到记录：1 条"));
            QTest::keyClick(find->grid()->view(), Qt::Key_Return);
        });
        scan(form.EditISBN, QStringLiteral("9787111111111"));
        QCOMPARE(form.windowTitle(), QStringLiteral("书刊信息修改"));
        QCOMPARE(form.EditBookName->text(), QStringLiteral("已有的书"));
        QCOMPARE(form.LblTotal->text(), QStringLiteral("1"));

        // Handles the copy window that F5 opens below: start barcode S0002, count 2, then
        // Ctrl+Return confirms.
        whenModal<CopyCreatorForm>([](CopyCreatorForm* creator) {
            QTRY_VERIFY(creator->EditStartBarCode->hasFocus());
            typeText(creator->EditStartBarCode, QStringLiteral("S0002"));
            QTest::keyClick(creator->EditStartBarCode, Qt::Key_Return); // on to the count
            creator->SpinCount->selectAll();
            typeText(creator->SpinCount, QStringLiteral("2"));
            QCOMPARE(creator->LblCount->text(), QStringLiteral("共 2 册"));
            QTest::keyClick(creator->SpinCount, Qt::Key_Return, Qt::ControlModifier);
        });
        showActive(form); // back from the duplicate window
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(form.LblTotal->text(), QStringLiteral("3"));
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab"), 1); // pending until the save

        // Ctrl+Return saves: 1 existing copy plus 2 new gives TotalCount 3, and barcodes S0002 and
        // S0003 make S0003 the maximum.
        QTest::keyClick(form.EditBookName, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(count(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = %1").arg(existing)),
                 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(existing)), 3);
        QCOMPARE(f->value("SELECT MAX(BookBarCode) FROM Copies_tab"), QStringLiteral("S0003"));
        // Still one title, so the copies were added to the existing book and no duplicate record
        // was created.
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 1);
        // "保存后继续新增": the editor waits for the next title.
        QVERIFY(form.isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("书刊信息录入"));
        QCOMPARE(form.EditISBN->text(), QString());
        QCOMPARE(form.LblTotal->text(), QStringLiteral("0"));
    }

    // Catalogued as 7-5037-1744-0, the book comes back with its ISBN-13 on the
    // barcode: the editor, opened from the books list, finds the title. A
    // number typed with a wrong check digit is pointed out and saved as typed.
    void isbn13ScanFindsTheIsbn10Title()
    {
        // Stored in ISBN-10 form with hyphens, while the scan below uses the 13-digit barcode
        // form.
        const int existing = f->addBook(QStringLiteral("'94中国发展报告"), QStringLiteral("7-5037-1744-0"));
        f->addCopy(existing, QStringLiteral("S0001"));
        BooksForm list;
        showActive(list);
        // Captured outside the handler so it can be asserted after BooksAdd returns.
        int found = 0;
        whenModal<BooksEditForm>([&](BooksEditForm* form) {
            // With both boxes off, the scan only searches local titles and the save below is a
            // single one.
            form->ChkAutoFetch->setChecked(false);
            form->ChkAddNew->setChecked(false);
            QTest::keyClick(form->EditISBN, Qt::Key_Return); // a stray Enter: nothing to check
            // Nested handler for the find window the scan opens; it records the match count and
            // closes without taking the row.
            whenModal<BookFindForm>([&](BookFindForm* find) {
                found = find->grid()->dataset()->recordCount();
                QTest::keyClick(find, Qt::Key_Escape); // looked, not taken
            });
            // The check digit fits: weights 1,3 over the first twelve digits sum to 126, and 10
            // minus 6 gives the final 4, so no warning shows.
            scan(form->EditISBN, QStringLiteral("9787503717444"));
            QVERIFY(form->LblIsbnWarning->isHidden());

            form->EditISBN->clear();
            // The weighted sum of the first twelve digits is 100; 100 mod 10 is 0, so the check
            // digit should be 0, not the typed 1.
            typeText(form->EditISBN, QStringLiteral("978-7-111-40701-1"));
            QVERIFY(form->LblIsbnWarning->isVisible());
            QCOMPARE(form->LblIsbnWarning->text(), QStringLiteral("ISBN 校验位不正确，应为 0。"));
            typeText(form->EditBookName, QStringLiteral("新书"));
            // fieldWidget looks the editor's input up by column name; Author and BookType are
            // filled so that the save passes the required-field checks.
            typeText(qobject_cast<QLineEdit*>(form->fieldWidget(QStringLiteral("Author"))),
                     QStringLiteral("某著者"));
            typeText(qobject_cast<QComboBox*>(form->fieldWidget(QStringLiteral("BookType")))->lineEdit(),
                     QStringLiteral("图书"));
            QTest::keyClick(form->EditBookName, Qt::Key_Return, Qt::ControlModifier);
        });
        list.BooksAdd->trigger();
        // The ISBN-13 scan matched the one title stored as ISBN-10.
        QCOMPARE(found, 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 2);
        // The warning does not block saving; the number is kept exactly as typed, hyphens
        // included.
        QCOMPARE(f->value("SELECT ISBNISSN FROM Books_tab WHERE BookName = '新书'"),
                 QStringLiteral("978-7-111-40701-1"));
    }

    // A new ISBN: the catalogue record fills the title; three copies; saved as one.
    void scannerCataloguesANewTitle()
    {
        // Lives on this stack; cleanup detaches it.
        FakeCatalog catalog;
        setCatalogSearch(CatalogSource::OnlineService, &catalog);
        // Gives the class lookup a row to find for the fetched class number.
        f->addClass(QStringLiteral("K"), QStringLiteral("历史、地理"));
        newTitle();
        BooksEditForm form(&books());
        showActive(form);
        // With this box off, the save ends the dialog, so result() can be checked below.
        form.ChkAddNew->setChecked(false);
        scan(form.EditISBN, QStringLiteral("9787000000001"));
        QCOMPARE(catalog.searched, QStringList{"9787000000001"});
        QCOMPARE(form.EditBookName->text(), QStringLiteral("中华人民共和国史"));
        // The expected input code is the first letter of each syllable's pinyin in the fetched
        // title: Zhong Hua Ren Min Gong He Guo Shi.
        QCOMPARE(form.EditInputCode->text(), QStringLiteral("ZHRMGHGS"));
        QCOMPARE(form.EditCateName->text(), QStringLiteral("历史、地理"));
        // Typing into the class code shows capitals.
        form.EditCateCode->clear();
        typeText(form.EditCateCode, QStringLiteral("k27"));
        QCOMPARE(form.EditCateCode->text(), QStringLiteral("K27"));

        // Replaces the interactive copy window: F5 calls this with the copies dataset and code,
        // and it fills in a creator for N0001 and 3 copies, saves and returns its dialog result.
        form.setCopyCreator([](Dataset* copies, const QString& code) {
            CopyCreatorForm creator;
            creator.prepare(copies, code);
            typeText(creator.EditStartBarCode, QStringLiteral("N0001"));
            creator.SpinCount->setValue(3);
            creator.save();
            return int(creator.result());
        });
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(form.LblTotal->text(), QStringLiteral("3"));
        // The cover must end up as one Book picture joined to the new BookID.
        QImage cover(40, 60, QImage::Format_RGB32);
        cover.fill(Qt::darkRed);
        form.pictures()->setPicture(cover);
        form.BtnSave->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Only one title exists, so the scalar query yields its BookID.
        const int id = count("SELECT BookID FROM Books_tab");
        QCOMPARE(count("SELECT TotalCount FROM Books_tab"), 3);
        QCOMPARE(f->value("SELECT ISBNISSN FROM Books_tab"), QStringLiteral("9787000000001"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(id)), 3);
        QCOMPARE(f->value("SELECT MIN(BookCode) FROM Copies_tab"), QStringLiteral("K27/1"));
        QCOMPARE(count(QStringLiteral(
                           "SELECT COUNT(*) FROM Pictures_tab WHERE PictureCate = 'Book' AND JoinID = %1")
                           .arg(id)),
                 1);
    }

    void missingFieldKeepsTheEditorOpen()
    {
        newTitle();
        BooksEditForm form(&books());
        showActive(form);
        form.ChkAutoFetch->setChecked(false);
        // With auto fetch off and no local match, no window or message appears.
        scan(form.EditISBN, QStringLiteral("9787000000002")); // nothing found, no fetch
        QVERIFY(m_prompts->shown.isEmpty());
        typeText(form.EditBookName, QStringLiteral("无著者"));
        // The save is refused: the author message shows, the editor stays open with focus on
        // Author, and no row is written.
        form.save();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("著者不能为空。"));
        QVERIFY(form.isVisible());
        QCOMPARE(QApplication::focusWidget(), form.fieldWidget(QStringLiteral("Author")));
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 0);
        form.reject();
        // The default of true means a false read proves the unticked auto-fetch box was written to
        // the config.
        QVERIFY(!m_config->ReadBoolean(QStringLiteral("UI"), QStringLiteral("IsBookDataServer"), true));
    }

    // The loan is added as returned, yet the editor still refuses to delete that copy, unlike the
    // lists, which block only unreturned loans.
    void deletingCopiesInTheEditor()
    {
        const int b = f->addBook(QStringLiteral("书"));
        const int lent = f->addCopy(b, QStringLiteral("D1"));
        f->addCopy(b, QStringLiteral("D2"));
        f->addLoan(lent, f->addReader(QStringLiteral("R1")), true);
        OpenQuery(books(), BooksSelectInRoom());
        books().edit();
        BooksEditForm form(&books());
        showActive(form);
        // First with nothing selected, to get the no-selection message.
        form.CopiesDel->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("未选中任何记录。"));
        form.GridCopies->view()->selectAll();
        form.CopiesDel->trigger();
        // Of two selected copies, only the one without loan history goes, so the total drops from
        // 2 to 1.
        QCOMPARE(m_prompts->lastText(),
                 QStringLiteral("1 条记录因存在借阅信息当前无法删除，可在复本列表中操作。"));
        QCOMPARE(form.LblTotal->text(), QStringLiteral("1"));
        form.reject(); // cancel: nothing written
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab"), 2);
    }

    // --- the books list ---

    void booksListSearchAndRooms()
    {
        const int a = f->addBook(QStringLiteral("甲书"));
        const int b = f->addBook(QStringLiteral("乙书"));
        f->addCopy(a, QStringLiteral("X00012"), QStringLiteral("一室"));
        f->addCopy(b, QStringLiteral("Y0001"), QStringLiteral("二室"));
        f->addCopy(b, QStringLiteral("Y0002"), QStringLiteral("二室"));
        {
            // Scoped so this list is destroyed before the user's room changes below.
            BooksForm form;
            QCOMPARE(form.CboSearchField->currentText(), QStringLiteral("书刊条码"));
            QCOMPARE(form.CboSearchField->count(), 11);
            // One row per title, not per copy: three copies under two titles.
            QCOMPARE(form.GetDataSet()->recordCount(), 2);
            form.EditSearch->setText(QStringLiteral("0001"));
            QTest::keyClick(form.EditSearch, Qt::Key_Return);
            // The default barcode search for 0001 matches X00012 and Y0001, so both titles show.
            QCOMPARE(form.GetDataSet()->recordCount(), 2);
            form.EditSearch->setText(QStringLiteral("Y000"));
            form.BtnSearch->click();
            // Y000 matches both of the second title's copies but yields a single row.
            QCOMPARE(form.GetDataSet()->recordCount(), 1);
            QCOMPARE(form.GetDataSet()->text("BookName"), QStringLiteral("乙书"));
            QVERIFY(!form.ImportFromExcel->isEnabled());
            QVERIFY(!form.ImportFromMarc->isVisible());
        }
        // Restricting the user to one room leaves only the title with a copy there, and the
        // TotalCount column is hidden.
        currentUser().BookRoom = QStringLiteral("一室");
        BooksForm form;
        QCOMPARE(form.GetDataSet()->recordCount(), 1);
        const int total = form.GetDataSet()->fieldIndex(QStringLiteral("TotalCount"));
        QVERIFY(form.grid()->view()->isColumnHidden(total));
    }

    // "导出当前列表的 MARC 记录..." in the tools menu writes the titles the
    // list shows (after a search), each with its copies; a cancelled file
    // dialog writes nothing.
    void booksListExportsItsTitlesAsMarc()
    {
        const int a = f->addBook(QStringLiteral("甲书"));
        const int b = f->addBook(QStringLiteral("乙书"));
        f->addCopy(a, QStringLiteral("X00012"), QStringLiteral("一室"));
        f->addCopy(b, QStringLiteral("Y0001"), QStringLiteral("二室"));
        f->addCopy(b, QStringLiteral("Y0002"), QStringLiteral("二室"));
        BooksForm form;
        showActive(form);
        QVERIFY(form.MnuManageTools->actions().contains(form.ExportMarc));
        form.EditSearch->setText(QStringLiteral("Y000"));
        QTest::keyClick(form.EditSearch, Qt::Key_Return);
        QCOMPARE(form.GetDataSet()->recordCount(), 1);
        const QString file = m_db->tempPath() + QStringLiteral("/list.txt");
        // An empty answer acts as a cancelled file dialog, so no file may be written.
        m_prompts->fileAnswers.enqueue(QString());
        form.ExportMarc->trigger();
        QVERIFY(!QFileInfo::exists(file));
        m_prompts->fileAnswers.enqueue(file);
        form.ExportMarc->trigger();
        // Only the searched title is exported: 1 record carrying its 2 copies.
        QCOMPARE(m_prompts->lastText(), QStringLiteral("已导出 1 条书目记录（2 册）到 %1。").arg(file));
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(out.readAll());
        QVERIFY2(text.contains(QStringLiteral("2001 |a乙书")), qPrintable(text));
        // Each copy gets its own 905 line with barcode and room subfields.
        QVERIFY2(text.contains(QStringLiteral("905  |bY0001|c二室")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("|bY0002")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("甲书")));
    }

    void booksListMergeAndDelete()
    {
        const int target = f->addBook(QStringLiteral("目标"));
        f->addCopy(target, QStringLiteral("M0"));
        const int r = f->addReader(QStringLiteral("R1"));
        for (int i = 1; i <= 3; ++i) {
            const int b = f->addBook(QStringLiteral("重复%1").arg(i));
            // Each duplicate has one copy and one loan; the third argument is false only for i ==
            // 2, leaving that loan open.
            f->addLoan(f->addCopy(b, QStringLiteral("M%1").arg(i)), r, i != 2);
        }
        BooksForm form;
        showActive(form);
        form.MergeBooks->trigger();
        QVERIFY(m_prompts->lastText().startsWith(QStringLiteral("必须选择两条或两条以上记录")));
        form.grid()->view()->selectAll();
        // Makes the first row, the target, current, since the merge folds the others into the
        // current record.
        form.GetDataSet()->first();
        form.MergeBooks->trigger();
        QCOMPARE(m_prompts->shown.last().text,
                 QStringLiteral("您选择了 4 条书刊信息，确定要将其合并至当前记录吗？"));
        QCOMPARE(form.GetDataSet()->recordCount(), 1);
        // Copies add up to 1 + 3 = 4, and LoanCount counts only the one open loan.
        QCOMPARE(count("SELECT TotalCount FROM Books_tab"), 4);
        QCOMPARE(count("SELECT LoanCount FROM Books_tab"), 1);
        // The merged title has an open loan: it stays.
        form.grid()->view()->selectAll();
        form.BooksDel->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("1 条记录因存在未归还借阅记录而无法删除。"));
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 1);
        // Once every loan is returned, deleting removes the title together with its copies and
        // loans.
        c_returnAll();
        form.grid()->view()->selectAll();
        form.BooksDel->trigger();
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab"), 0);
    }
    // "查找重复的书刊信息...": the fields dialog, then the list holds the
    // duplicates grouped by the chosen field; with nothing ticked it says so.
    void booksListDuplicateSearch()
    {
        // Three titles share one name and one name is unique; the fourth name appears again below
        // with an ISBN, making two.
        for (const char* name : {"同名", "独本", "同名", "另一本", "同名"})
            f->addBook(QString::fromUtf8(name));
        f->addBook(QStringLiteral("另一本"), QStringLiteral("978-1"));
        BooksForm form;
        showActive(form);
        QCOMPARE(form.GetDataSet()->recordCount(), 6);
        // Queues a handler that ticks exactly the fields whose UserRole key is listed and presses
        // the accept button.
        const auto tick = [](const QStringList& fields) {
            whenModal<DuplicateFieldsDialog>([fields](DuplicateFieldsDialog* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("重复记录"));
                for (int i = 0; i < d->LstFields->count(); ++i) {
                    QListWidgetItem* item = d->LstFields->item(i);
                    item->setCheckState(fields.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                             : Qt::Unchecked);
                }
                auto* box = d->findChild<QDialogButtonBox*>();
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                        b->click();
            });
        };
        tick({QStringLiteral("BookName")});
        form.FindDuplicates->trigger();
        // By name: 3 of one name plus 2 of the other give 5; the unique title is left out.
        QCOMPARE(m_prompts->lastText(), QStringLiteral("共查找到重复书刊信息：5 条。"));
        Dataset* list = form.GetDataSet();
        QCOMPARE(list->recordCount(), 5);
        QStringList names;
        for (int row = 0; row < list->recordCount(); ++row)
            names << list->value(row, list->fieldIndex(QStringLiteral("BookName"))).toString();
        // Each group together, whatever order the database's collation gives the groups.
        QVERIFY(names.indexOf(QStringLiteral("同名")) + 2 == names.lastIndexOf(QStringLiteral("同名")));
        QVERIFY(names.indexOf(QStringLiteral("另一本")) + 1 == names.lastIndexOf(QStringLiteral("另一本")));
        // Name and ISBN together: the two "另一本" differ in ISBN, the three "同名" agree.
        tick({QStringLiteral("BookName"), QStringLiteral("ISBNISSN")});
        form.FindDuplicates->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("共查找到重复书刊信息：3 条。"));
        tick({});
        form.FindDuplicates->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("请设置重复记录判定条件。"));
    }

    // Two books lists at once, each with its own filter and order: a title
    // edited through the editor of one shows its new name in the other, which
    // keeps its rows, its order and its place.
    void twoBooksListsShowOneEdit()
    {
        QHash<QString, int> id;
        for (const char* name : {"史记", "史记选注", "史论", "日记"}) {
            id[QString::fromUtf8(name)] = f->addBook(QString::fromUtf8(name));
            // The barcode uses id.size() after the insert, giving J1 to J4.
            f->addCopy(id[QString::fromUtf8(name)], QStringLiteral("J%1").arg(id.size()));
        }
        const auto searchByName = [](BooksForm& list, const QString& text) {
            // Selects the BookName search field by its item data rather than its label.
            list.CboSearchField->setCurrentIndex(list.CboSearchField->findData(QStringLiteral("BookName")));
            list.EditSearch->clear();
            typeText(list.EditSearch, text);
            QTest::keyClick(list.EditSearch, Qt::Key_Return);
        };
        const auto names = [](BooksForm& list) {
            Dataset* ds = list.GetDataSet();
            const int column = ds->fieldIndex(QStringLiteral("BookName"));
            QStringList shown;
            for (int row = 0; row < ds->recordCount(); ++row)
                shown << ds->value(row, column).toString();
            return shown;
        };
        BooksForm first;
        showActive(first);
        // The first list matches three titles; the title without that character is excluded, as
        // the expected names show.
        searchByName(first, QStringLiteral("史"));
        first.grid()->setSortColumns({{QStringLiteral("BookName"), Qt::DescendingOrder}});
        BooksForm second;
        showActive(second);
        // The second list's filter catches a different three titles, and its current row is then
        // placed on 日记.
        searchByName(second, QStringLiteral("记"));
        second.grid()->setSortColumns({{QStringLiteral("BookName"), Qt::AscendingOrder}});
        QVERIFY(second.GetDataSet()->locate(QStringLiteral("BookID"), id[QStringLiteral("日记")]));
        const int secondRow = second.GetDataSet()->currentRow();
        QCOMPARE(names(first),
                 (QStringList{QStringLiteral("史论"), QStringLiteral("史记选注"), QStringLiteral("史记")}));
        QCOMPARE(names(second),
                 (QStringList{QStringLiteral("史记"), QStringLiteral("史记选注"), QStringLiteral("日记")}));

        // Reactivated so BooksMod opens the editor on the first list's current row.
        showActive(first);
        QVERIFY(first.GetDataSet()->locate(QStringLiteral("BookID"), id[QStringLiteral("史记选注")]));
        whenModal<BooksEditForm>([](BooksEditForm* form) {
            form->ChkAutoFetch->setChecked(false);
            form->ChkAutoCopyCreator->setChecked(false);
            form->ChkAddNew->setChecked(false);
            QCOMPARE(form->EditBookName->text(), QStringLiteral("史记选注"));
            form->EditBookName->selectAll();
            typeText(form->EditBookName, QStringLiteral("史记选注新编"));
            QTest::keyClick(form->EditBookName, Qt::Key_Return, Qt::ControlModifier);
        });
        first.BooksMod->trigger();
        QCOMPARE(f->value(QStringLiteral("SELECT BookName FROM Books_tab WHERE BookID = %1")
                              .arg(id[QStringLiteral("史记选注")])),
                 QStringLiteral("史记选注新编"));
        // The renamed row keeps its position in the first list, and the current record stays on
        // it.
        QCOMPARE(names(first), (QStringList{QStringLiteral("史论"), QStringLiteral("史记选注新编"),
                                            QStringLiteral("史记")}));
        QCOMPARE(first.GetDataSet()->value(QStringLiteral("BookID")).toInt(), id[QStringLiteral("史记选注")]);
        // The other list reads the row again, in place.
        QTRY_COMPARE(names(second), (QStringList{QStringLiteral("史记"), QStringLiteral("史记选注新编"),
                                                 QStringLiteral("日记")}));
        QCOMPARE(second.GetDataSet()->currentRow(), secondRow);
        QCOMPARE(second.GetDataSet()->value(QStringLiteral("BookID")).toInt(), id[QStringLiteral("日记")]);
        // The second list keeps its own filter rather than taking the first list's.
        QCOMPARE(second.GetDataSet()->sqlText().contains(QStringLiteral("史")), false);
    }

    void copiesListRangeAndDelete()
    {
        const int b = f->addBook(QStringLiteral("书"));
        for (int i = 1; i <= 4; ++i)
            f->addCopy(b, QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')));
        // The open loan sits on the lowest CopyID, the C001 copy.
        f->addLoan(count("SELECT MIN(CopyID) FROM Copies_tab"), f->addReader(QStringLiteral("R1")), false);
        books().close();
        BookCopyListForm form;
        showActive(form);
        QCOMPARE(form.GetDataSet()->recordCount(), 4);
        QVERIFY(!form.PrintBarCode->isEnabled());
        // Return in the start field moves focus to the end field, where the scan completes the
        // range.
        typeText(form.EditBarCodeBegin, QStringLiteral("C002"));
        QTest::keyClick(form.EditBarCodeBegin, Qt::Key_Return);
        QVERIFY(form.EditBarCodeEnd->hasFocus());
        scan(form.EditBarCodeEnd, QStringLiteral("C003"));
        // The range C002 to C003 holds two copies.
        QCOMPARE(form.GetDataSet()->recordCount(), 2);
        form.ActionShowAll->trigger();
        form.grid()->view()->selectAll();
        // After showing all four copies, deleting them all leaves only the loaned copy, so the
        // title's total becomes 1.
        form.CopiesDel->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("1 条记录因存在未归还借阅记录而无法删除。"));
        QCOMPARE(form.GetDataSet()->recordCount(), 1);
        QCOMPARE(count("SELECT TotalCount FROM Books_tab"), 1);
    }
};

// QTEST_MAIN supplies main and runs the private slots; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestBooksUi)
#include "tst_books_ui.moc"
