/*
 * Qt Test cases for the reference-data windows: the data dictionary, the book classification tree
 * and the publisher list, each run against a test database. Each test builds a form and triggers
 * its QActions. When an action opens a record editor, the EditorDriver's script lambda runs
 * against it while it is open, and the driver records which editor class opened and whether it was
 * left open. ScriptedPrompts records every message shown and answers confirmations from a queue
 * the test fills before triggering. Results are then checked two ways: through SQL on the
 * connection and through the form's Dataset and grid.
 */
#include "catalogue/generators/BatchGenerator.h"
#include "catalogue/refdata/ui/BookCateForm.h"
#include "catalogue/refdata/ui/DataDictForm.h"
#include "catalogue/refdata/ui/DictionaryCombos.h"
#include "catalogue/refdata/ui/NavigationTreeWidget.h"
#include "catalogue/refdata/ui/PublishersForm.h"
#include "catalogue/refdata/ui/RefdataWindows.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/SharedDatasets.h"
#include "core/UserInfo.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"
#include "tests/catalogue/refdata/ui/EditorDriver.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace dedizo;
using test::EditorDriver;

// Tests go through the forms' public widgets and actions, so the prompts and SQL they check are
// the forms' observable contract.
class TestRefdataUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Replaces the message boxes: lastText, lastCaption and shown expose what was displayed, and
    // confirmAnswers must be filled before the action that asks.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    Connection& c() { return m_db->connection(); }
    // Serves both COUNT(*) queries and single-value lookups. An empty or non-numeric result
    // converts to 0 through QVariant::toInt.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    // deletingClasses relies on this giving 0 once a code no longer exists, and a positive id
    // while it does.
    int classId(const QString& code)
    {
        return count(
            QStringLiteral("SELECT BookCateID FROM BookCate_tab WHERE BookCateCode = '%1'").arg(code));
    }
    // The parent's id is looked up first, so the parent code must already exist. For example,
    // addClass("T", "TP", ...) stores T's BookCateID as the parent of the new TP row.
    int addClass(const QString& parentCode, const QString& code, const QString& name)
    {
        c().execute(QStringLiteral("INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) "
                                   "VALUES (?, ?, ?)"),
                    {classId(parentCode), code, name});
        // Reads the id back by code, which only identifies the new row while codes are unique.
        return classId(code);
    }
    // Searches direct children only, matching each node's payload against the code. It returns
    // nullptr when the parent has not loaded that child yet, which the tree does only on
    // expansion.
    static QTreeWidgetItem* childItem(QTreeWidgetItem* item, const QString& code)
    {
        for (int i = 0; i < item->childCount(); ++i)
            if (NavigationTreeWidget::nodeOf(item->child(i))->payload == code)
                return item->child(i);
        return nullptr;
    }
    // Lists the header texts of the columns not hidden, in model order, so a test can compare what
    // the user actually sees.
    static QStringList visibleHeaders(QTableView* view)
    {
        QStringList list;
        for (int i = 0; i < view->model()->columnCount(); ++i)
            if (!view->isColumnHidden(i))
                list << view->model()->headerData(i, Qt::Horizontal).toString();
        return list;
    }
    // Moves both the dataset cursor and the grid selection, because the form's Mod and Del actions
    // act on the selected record.
    static void selectRow(FatherForm& form, const QString& field, const QString& value)
    {
        // QVERIFY returns only from this helper on failure. The test is still marked failed, but
        // the calling test keeps running.
        QVERIFY(form.GetDataSet()->locate(field, value));
        form.grid()->view()->selectRow(form.GetDataSet()->currentRow());
    }

private Q_SLOTS:
    // Qt Test calls init before every test function, so each test starts with a fresh database and
    // an empty prompt log.
    void init() { test::startAdminSession(m_db, m_prompts); }
    // Tears the session down after each test so no rows or queued answers leak into the next one.
    void cleanup() { test::endSession(m_db, m_prompts); }

    // --- data dictionary ---

    void dictionaryShowsTheSelectedCategory()
    {
        // The form opens on category 0, which holds a single record.
        DataDictForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("数据字典维护"));
        QCOMPARE(form.LstCategories->count(), 11);
        QCOMPARE(form.LstCategories->item(3)->text(), QStringLiteral("所在书室"));
        QCOMPARE(form.currentCategory(), 0);
        QCOMPARE(form.GetDataSet()->recordCount(), 1);
        // Switching category reloads the dataset with an ItemCate filter and an ItemCode ordering,
        // so the first record is the lowest code.
        form.selectCategory(9);
        Dataset* items = form.GetDataSet();
        QCOMPARE(items->recordCount(), 9);
        QCOMPARE(items->text(QStringLiteral("ItemName")), QStringLiteral("日刊"));
        QVERIFY(items->sqlText().contains(QStringLiteral("ItemCate = 9")));
        QCOMPARE(items->sql().last(), QStringLiteral("ORDER BY ItemCode"));
        // Only the sequence and name columns stay visible; the category and other columns are
        // hidden.
        QCOMPARE(visibleHeaders(form.grid()->view()), (QStringList{"序号", "名称"}));
        // The list's own filters stay inside the category.
        form.ApplyWhere(QStringLiteral("ItemCode > 7"));
        QCOMPARE(items->recordCount(), 2);
        QCOMPARE(form.recordCountText(), QStringLiteral("共有记录：2 条"));
        // All three item actions share the TagOperate tag.
        for (QAction* a : {form.ItemsAdd, form.ItemsMod, form.ItemsDel})
            QCOMPARE(actionTag(a), int(TagOperate));
    }

    void addingNeedsACategory()
    {
        EditorDriver driver;
        DataDictForm form;
        // Row -1 clears the list's current item, so the form has no category to add into.
        form.LstCategories->setCurrentRow(-1);
        form.ItemsAdd->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("请先选择字典类别，再执行该功能。"));
        QCOMPARE(m_prompts->lastCaption(), QStringLiteral("信息"));
        // The form stops at the information prompt before any editor is created.
        QVERIFY(driver.opened.isEmpty());
    }

    void renamingARoomInTheEditor()
    {
        // Seeds a copy, a reader and a user whose BookRoom, HomePhone and Title columns hold the
        // room name. This makes the rename's spread to each table visible.
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName) VALUES ('书')"));
        c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom) "
                                   "SELECT MAX(BookID), 'T001', '可借', '一室' FROM Books_tab"));
        c().execute(
            QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, ReaderCateID, Sex, HomePhone) "
                           "VALUES ('张伟', 'R1', 1, 1, '一室')"));
        c().execute(QStringLiteral("INSERT INTO Users_tab (UserCode, UserName, Title, IsLock) "
                                   "VALUES ('lib1', '馆员', '一室', 0)"));
        EditorDriver driver;
        DataDictForm form;
        form.selectCategory(3);
        selectRow(form, QStringLiteral("ItemName"), QStringLiteral("一室"));
        // The script runs while the modal editor is open, so the assertions inside it see the
        // editor before it closes.
        driver.script = [](RecordEditForm* editor) {
            QCOMPARE(editor->windowTitle(), QStringLiteral("项目修改"));
            QCOMPARE(EditorDriver::text(editor, QStringLiteral("ItemName")), QStringLiteral("一室"));
            EditorDriver::type(editor, QStringLiteral("ItemName"), QStringLiteral("一层"));
            editor->BtnSave->click();
        };
        form.ItemsMod->trigger();
        // Exactly one editor opened, of the TItemEditForm class. leftOpen false means the save
        // closed it.
        QCOMPARE(driver.opened, QStringList{"TItemEditForm"});
        QVERIFY(!driver.leftOpen);
        QCOMPARE(QueryValue("SELECT BookRoom FROM Copies_tab"), QStringLiteral("一层"));
        QCOMPARE(QueryValue("SELECT HomePhone FROM Readers_tab"), QStringLiteral("一层"));
        QCOMPARE(QueryValue("SELECT Title FROM Users_tab"), QStringLiteral("一层"));
        QCOMPARE(form.GetDataSet()->text(QStringLiteral("ItemName")), QStringLiteral("一层"));

        // Refused: the editor stays with the focus on the name; closing it keeps the old name.
        driver.script = [this](RecordEditForm* editor) {
            EditorDriver::type(editor, QStringLiteral("ItemName"), QString());
            editor->BtnSave->click();
            // A refused save keeps the editor open, and the driver reports it as left open once
            // the script ends.
            QVERIFY(editor->isVisible());
            QCOMPARE(m_prompts->lastText(), QStringLiteral("名称不能为空。"));
            QCOMPARE(editor->focusWidget(), editor->fieldWidget(QStringLiteral("ItemName")));
        };
        form.ItemsMod->trigger();
        QVERIFY(driver.leftOpen);
        // After the refused editor is closed, the dataset is out of edit mode and shows the stored
        // name.
        QVERIFY(!form.GetDataSet()->isEditing());
        QCOMPARE(form.GetDataSet()->text(QStringLiteral("ItemName")), QStringLiteral("一层"));
        QCOMPARE(QueryValue("SELECT BookRoom FROM Copies_tab"), QStringLiteral("一层"));
    }

    // Enter walks through the fields, Ctrl+Enter saves; a new item lands in the category.
    void addingAnItemWithTheKeyboard()
    {
        EditorDriver driver;
        DataDictForm form;
        form.selectCategory(3);
        driver.script = [](RecordEditForm* editor) {
            QWidget* code = editor->fieldWidget(QStringLiteral("ItemCode"));
            QWidget* name = editor->fieldWidget(QStringLiteral("ItemName"));
            // A new item's editor puts focus on the code field first.
            QCOMPARE(editor->focusWidget(), code);
            QTest::keyClicks(code, QStringLiteral("4"));
            QTest::keyClick(code, Qt::Key_Return);
            QCOMPARE(editor->focusWidget(), name);
            EditorDriver::typeText(name, QStringLiteral("四室"));
            // Ctrl+Return saves directly from the name field without reaching a button.
            QTest::keyClick(name, Qt::Key_Return, Qt::ControlModifier);
        };
        form.ItemsAdd->trigger();
        QVERIFY(!driver.leftOpen);
        // count() is used as a value lookup here: it reads the ItemCate stored for the new row,
        // which is the selected category 3.
        QCOMPARE(count("SELECT ItemCate FROM Items_tab WHERE ItemName = '四室'"), 3);
        QCOMPARE(count("SELECT ItemCode FROM Items_tab WHERE ItemName = '四室'"), 4);
        // The reloaded list includes the new row, giving four records in category 3.
        QCOMPARE(form.GetDataSet()->recordCount(), 4);
    }

    // One run accepts the confirmation and one declines it.
    void deletingAnItem_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void deletingAnItem()
    {
        QFETCH(bool, answer);
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName) VALUES ('书')"));
        c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom) "
                                   "SELECT MAX(BookID), 'T001', '可借', '阅览室' FROM Books_tab"));
        DataDictForm form;
        form.selectCategory(3);
        selectRow(form, QStringLiteral("ItemName"), QStringLiteral("阅览室"));
        // The answer is queued before triggering, because the delete asks synchronously.
        m_prompts->confirmAnswers.enqueue(answer);
        form.ItemsDel->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("确定要删除此条记录吗?"));
        QCOMPARE(m_prompts->lastCaption(), QStringLiteral("询问"));
        QCOMPARE(count("SELECT COUNT(*) FROM Items_tab WHERE ItemName = '阅览室'"), answer ? 0 : 1);
        // Deleting the dictionary item does not clear that value from copies that use it.
        QCOMPARE(QueryValue("SELECT BookRoom FROM Copies_tab"),
                 QStringLiteral("阅览室")); // values in use stay
    }

    // --- classification ---

    void classWindowFollowsTheTree()
    {
        // Adds two levels below the shipped class T, giving the chain T, TP, TP3.
        addClass(QStringLiteral("T"), QStringLiteral("TP"), QStringLiteral("自动化技术、计算机技术"));
        addClass(QStringLiteral("TP"), QStringLiteral("TP3"), QStringLiteral("计算技术、计算机技术"));
        BookCateForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("书刊类别设置"));
        QCOMPARE(form.TreeCate->topLevelItemCount(), 1);
        QTreeWidgetItem* root = form.TreeCate->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("全部类别"));
        QVERIFY(root->isExpanded());
        // The shipped data has 22 top-level classes under the synthetic root.
        QCOMPARE(root->childCount(), 22);
        QTreeWidgetItem* t = childItem(root, QStringLiteral("T"));
        QCOMPARE(t->childCount(), 1); // one level ahead: T shows it can be expanded
        QTreeWidgetItem* tp = childItem(t, QStringLiteral("TP"));
        // TP's own children are not loaded until its parent T is expanded.
        QCOMPARE(tp->childCount(), 0);
        t->setExpanded(true);
        // Expanding T loads the level below each of T's children, so TP now holds TP3. Node text
        // is the code and name joined by a space.
        QCOMPARE(tp->childCount(), 1);
        QCOMPARE(tp->child(0)->text(0), QStringLiteral("TP3 计算技术、计算机技术"));

        form.TreeCate->setCurrentItem(tp);
        // Selecting a class node shows just that class's row, and the root node shows none.
        QCOMPARE(form.GetDataSet()->recordCount(), 1);
        QCOMPARE(form.GetDataSet()->text(QStringLiteral("BookCateCode")), QStringLiteral("TP"));
        form.TreeCate->setCurrentItem(root);
        QCOMPARE(form.GetDataSet()->recordCount(), 0);
        QCOMPARE(visibleHeaders(form.grid()->view()), (QStringList{"书刊类别编码", "书刊类别名称"}));
    }

    void addingSubclasses()
    {
        EditorDriver driver;
        BookCateForm form;
        // The current tree node becomes the parent of the class being added.
        QTreeWidgetItem* t = childItem(form.TreeCate->topLevelItem(0), QStringLiteral("T"));
        form.TreeCate->setCurrentItem(t);
        driver.script = [](RecordEditForm* editor) {
            QCOMPARE(editor->windowTitle(), QStringLiteral("书刊类别修改"));
            EditorDriver::type(editor, QStringLiteral("BookCateCode"), QStringLiteral("tp"));
            // The code field upper-cases input, so the lower-case input is stored as TP.
            QCOMPARE(EditorDriver::text(editor, QStringLiteral("BookCateCode")), QStringLiteral("TP"));
            EditorDriver::type(editor, QStringLiteral("BookCateName"),
                               QStringLiteral("自动化技术、计算机技术"));
            editor->BtnSave->click();
        };
        form.BookCateAdd->trigger();
        QVERIFY(!driver.leftOpen);
        // The new row's parent id equals T's id.
        QCOMPARE(count("SELECT BookCateParentID FROM BookCate_tab WHERE BookCateCode = 'TP'"), classId("T"));
        QCOMPARE(t->childCount(), 1);
        QCOMPARE(t->child(0)->text(0), QStringLiteral("TP 自动化技术、计算机技术"));
        // The inserted node's classId matches the stored BookCateID, so later lookups by id find
        // it.
        QCOMPARE(*NavigationTreeWidget::nodeOf(t->child(0))->classId, classId("TP"));

        // The same code again, typed in lower case: refused, the editor stays on the code.
        form.TreeCate->setCurrentItem(t);
        driver.script = [this](RecordEditForm* editor) {
            EditorDriver::type(editor, QStringLiteral("BookCateCode"), QStringLiteral("tp"));
            EditorDriver::type(editor, QStringLiteral("BookCateName"), QStringLiteral("重复"));
            editor->BtnSave->click();
            QVERIFY(editor->isVisible());
            QCOMPARE(m_prompts->lastText(), QStringLiteral("您输入的书刊类别编码已存在。"));
            QCOMPARE(editor->focusWidget(), editor->fieldWidget(QStringLiteral("BookCateCode")));
        };
        form.BookCateAdd->trigger();
        QVERIFY(driver.leftOpen);
        // The refused duplicate neither adds a row nor adds a tree node.
        QCOMPARE(count("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateCode = 'TP'"), 1);
        QCOMPARE(t->childCount(), 1);
        QVERIFY(!form.GetDataSet()->isEditing());

        // An empty code is refused as well.
        driver.script = [this](RecordEditForm* editor) {
            EditorDriver::type(editor, QStringLiteral("BookCateName"), QStringLiteral("无编码"));
            editor->BtnSave->click();
            QCOMPARE(m_prompts->lastText(), QStringLiteral("书刊类别编码不能为空。"));
        };
        form.BookCateAdd->trigger();
        QVERIFY(driver.leftOpen);
    }

    void addingNeedsAParentNode()
    {
        EditorDriver driver;
        BookCateForm form;
        // With no current node there is no parent, so the form refuses before opening an editor.
        form.TreeCate->setCurrentItem(nullptr);
        form.BookCateAdd->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("在添加之前请先选择父类别。"));
        QVERIFY(driver.opened.isEmpty());
    }

    void addingATopLevelClassUnderTheRoot()
    {
        EditorDriver driver;
        BookCateForm form;
        QTreeWidgetItem* root = form.TreeCate->topLevelItem(0);
        form.TreeCate->setCurrentItem(root);
        driver.script = [](RecordEditForm* editor) {
            EditorDriver::type(editor, QStringLiteral("BookCateCode"), QStringLiteral("Y"));
            EditorDriver::type(editor, QStringLiteral("BookCateName"), QStringLiteral("其他"));
            editor->BtnSave->click();
        };
        form.BookCateAdd->trigger();
        // A class added under the root is stored with parent id 0.
        QCOMPARE(count("SELECT BookCateParentID FROM BookCate_tab WHERE BookCateCode = 'Y'"), 0);
        // The root grows from 22 to 23 children as soon as the save completes, without a rebuild.
        QCOMPARE(root->childCount(), 23);
    }

    void deletingClasses()
    {
        addClass(QStringLiteral("T"), QStringLiteral("TP"), QStringLiteral("自动化技术、计算机技术"));
        BookCateForm form;
        QTreeWidgetItem* t = childItem(form.TreeCate->topLevelItem(0), QStringLiteral("T"));
        form.TreeCate->setCurrentItem(t);
        // T still has TP as a child, so deletion is refused outright.
        form.BookCateDel->trigger();
        QCOMPARE(m_prompts->lastText(),
                 QStringLiteral("该类别已有子类不能删除，如要删除此类别请先删除其所有子类别。"));
        QCOMPARE(m_prompts->shown.size(), 1); // no question asked
        QVERIFY(classId("T") > 0);

        form.TreeCate->setCurrentItem(t->child(0));
        // Declining the question leaves both the row and the node in place.
        m_prompts->confirmAnswers.enqueue(false);
        form.BookCateDel->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("确定要删除选中的记录吗？ "));
        QCOMPARE(t->childCount(), 1);
        // Here the test expects the delete to go through with no answer queued, removing both the
        // row and the node.
        form.TreeCate->setCurrentItem(t->child(0));
        form.BookCateDel->trigger();
        QCOMPARE(classId("TP"), 0);
        QCOMPARE(t->childCount(), 0);
    }

    void modifyingAClassRenamesItsNode()
    {
        addClass(QStringLiteral("T"), QStringLiteral("TP"), QStringLiteral("自动化技术"));
        EditorDriver driver;
        BookCateForm form;
        QTreeWidgetItem* tp =
            childItem(childItem(form.TreeCate->topLevelItem(0), QStringLiteral("T")), QStringLiteral("TP"));
        form.TreeCate->setCurrentItem(tp);
        driver.script = [](RecordEditForm* editor) {
            EditorDriver::type(editor, QStringLiteral("BookCateName"),
                               QStringLiteral("自动化技术、计算机技术"));
            // Alt+Return from the name field saves, like Ctrl+Return elsewhere.
            QTest::keyClick(editor->fieldWidget(QStringLiteral("BookCateName")), Qt::Key_Return,
                            Qt::AltModifier);
        };
        form.BookCateMod->trigger();
        // The node's label is rebuilt from the saved code and new name.
        QCOMPARE(tp->text(0), QStringLiteral("TP 自动化技术、计算机技术"));
        QCOMPARE(QueryValue("SELECT BookCateName FROM BookCate_tab WHERE BookCateCode = 'TP'"),
                 QStringLiteral("自动化技术、计算机技术"));
    }

    void navigationTreeForTheLists()
    {
        // Builds a five-level chain T, TP, TP3, TP31, TP311 so the test can reach a deep node by
        // expanding step by step.
        addClass(QStringLiteral("T"), QStringLiteral("TP"), QStringLiteral("自动化技术、计算机技术"));
        addClass(QStringLiteral("TP"), QStringLiteral("TP3"), QStringLiteral("计算技术、计算机技术"));
        addClass(QStringLiteral("TP3"), QStringLiteral("TP31"), QStringLiteral("计算机软件"));
        addClass(QStringLiteral("TP31"), QStringLiteral("TP311"), QStringLiteral("程序设计、软件工程"));
        NavigationTreeWidget tree;
        tree.build();
        // The tree has two top-level branches: classes first, collection types second.
        QCOMPARE(tree.topLevelItemCount(), 2);
        QTreeWidgetItem* types = tree.topLevelItem(1);
        QCOMPARE(types->text(0), QStringLiteral("馆藏类型"));
        QVERIFY(types->isExpanded());
        tree.setCurrentItem(types->child(0));
        // A type node filters on BookType by equality.
        QCOMPARE(tree.currentCondition(), QStringLiteral("BookType = '图书'"));
        tree.setCurrentItem(tree.topLevelItem(0));
        // The class root yields an empty condition, meaning no filter.
        QCOMPARE(tree.currentCondition(), QString());

        QTreeWidgetItem* item = childItem(tree.topLevelItem(0), QStringLiteral("T"));
        // Each level must be expanded before its child can be found, because children load only on
        // expansion.
        for (const char* code : {"TP", "TP3", "TP31", "TP311"}) {
            item->setExpanded(true);
            item = childItem(item, QLatin1String(code));
            QVERIFY2(item, code);
        }
        tree.setCurrentItem(item);
        // A class node filters by prefix, so TP311 matches itself and any subclass code. The LIKE
        // operator and escape clause come from the connection's dialect.
        QCOMPARE(tree.currentCondition(),
                 QStringLiteral("CateCode %1 'TP311%'").arg(c().dialect().likeOperator()) +
                     c().dialect().likeEscape());
        // findClassItem resolves a class id to its node once that node has been loaded.
        QCOMPARE(tree.findClassItem(classId("TP3"))->text(0), QStringLiteral("TP3 计算技术、计算机技术"));
    }

    // --- publishers ---

    void publishersList()
    {
        PublishersForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("出版单位设置"));
        // The shipped data has 32 publishers.
        QCOMPARE(form.recordCountText(), QStringLiteral("共有记录：32 条"));
        // The list query is unfiltered; WHERE 1=1 gives later filters a clause to extend.
        QCOMPARE(form.GetDataSet()->sqlText(), QStringLiteral("SELECT * FROM Publishers_tab\nWHERE 1=1"));
        QStringList entries;
        // Separators are recorded as "-" so the whole menu layout compares as one list.
        for (QAction* a : form.MnuManageTools->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(entries, (QStringList{"从 Excel 导入出版单位...", "从 Access 导入出版单位...",
                                       "从其它数据源导入出版单位...", "-", "生成出版单位名称输入码..."}));
        // The imports wait for the import module; the generator is there.
        for (QAction* a : {form.ImportFromExcel, form.ImportFromAccess, form.ImportFromOther})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(form.GenInputCode->isEnabled());
        QCOMPARE(actionTag(form.ImportFromExcel), int(TagOperate));
        QCOMPARE(actionTag(form.GenInputCode), int(TagNone));
        QCOMPARE(actionTag(form.ActionExport), int(TagPrint));
    }

    void toolsComeWithTheirModules()
    {
        int runs = 0;
        // setToolHandler is static, so registering before constructing the form is what enables
        // the import action.
        PublishersForm::setToolHandler(PublishersForm::Tool::ImportExcel, [&runs](QWidget*) {
            ++runs;
            mainConnection().execute(
                QStringLiteral("INSERT INTO Publishers_tab (PublisherName) VALUES ('导入出版社')"));
        });
        PublishersForm form;
        QVERIFY(form.ImportFromExcel->isEnabled());
        QVERIFY(!form.ImportFromAccess->isEnabled());
        form.ImportFromExcel->trigger();
        QCOMPARE(runs, 1);
        // After the tool runs, the list is reloaded: 32 shipped rows plus the imported one give
        // 33.
        QCOMPARE(form.GetDataSet()->recordCount(), 33); // the list shows what came in
        // The static handler would outlive this test, so it is reset to keep import disabled for
        // later tests.
        PublishersForm::setToolHandler(PublishersForm::Tool::ImportExcel, nullptr);
    }

    // The input code generator fills the codes of the whole table after confirmation.
    void generatingInputCodes_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }
    void generatingInputCodes()
    {
        QFETCH(bool, confirmed);
        // Records the caption the generator asks with and returns the scripted answer instead of
        // showing a dialog.
        struct Host final : GeneratorHost
        {
            bool answer = true;
            QString caption;
            bool confirm(const QString& c, const QString&, bool&) override
            {
                caption = c;
                return answer;
            }
        } host;
        host.answer = confirmed;
        // Shipped publishers come with their codes; start from empty ones.
        mainConnection().execute(QStringLiteral("UPDATE Publishers_tab SET PublisherInputCode = ''"));
        // setGeneratorHost returns the previous host, which is restored right after the run so
        // other tests use it again.
        GeneratorHost* previous = setGeneratorHost(&host);
        PublishersForm form;
        QVERIFY(form.GenInputCode->isEnabled());
        form.GenInputCode->trigger();
        setGeneratorHost(previous);
        // The confirmation is asked in both rows, before anything is written.
        QVERIFY(!host.caption.isEmpty());
        QCOMPARE(
            QueryValue("SELECT PublisherInputCode FROM Publishers_tab WHERE PublisherName = '人民出版社'"),
            confirmed ? QStringLiteral("RMCBS") : QString());
        // The dataset is reloaded after a confirmed run, so a generated code can be located in the
        // list.
        QCOMPARE(form.GetDataSet()->locate(QStringLiteral("PublisherInputCode"), QStringLiteral("SWYSG")),
                 confirmed);
    }

    void publisherEditor()
    {
        EditorDriver driver;
        PublishersForm form;
        driver.script = [this](RecordEditForm* editor) {
            // Publishers use their own editor subclass, which exposes the name and input-code
            // fields.
            auto* pe = qobject_cast<PublisherEditForm*>(editor);
            QVERIFY(pe);
            QCOMPARE(editor->windowTitle(), QStringLiteral("出版单位修改"));
            // Typing the name fills the input code automatically.
            EditorDriver::type(editor, QStringLiteral("PublisherName"), QStringLiteral("清华大学出版社"));
            QCOMPARE(pe->EditInputCode->text(), QStringLiteral("QHDXCBS"));
            // The name duplicates a shipped publisher, so the save is refused and focus returns to
            // the name.
            editor->BtnSave->click();
            QCOMPARE(m_prompts->lastText(), QStringLiteral("您输入的出版单位名称已存在。"));
            QVERIFY(editor->isVisible());
            QCOMPARE(editor->focusWidget(), pe->EditName);

            EditorDriver::type(editor, QStringLiteral("PublisherName"), QStringLiteral("湖南少年儿童出版社"));
            QCOMPARE(pe->EditInputCode->text(), QStringLiteral("HNSNETCBS"));
            EditorDriver::type(editor, QStringLiteral("PublisherISBN"), QStringLiteral("7-5358"));
            // With ChkAddNew checked, a successful save keeps the editor open on a new insert row.
            editor->ChkAddNew->setChecked(true);
            editor->BtnSave->click();
            // Saved, and a fresh row is waiting with the focus on the name.
            QVERIFY(editor->isVisible());
            QCOMPARE(editor->dataset()->state(), Dataset::State::Insert);
            QCOMPARE(pe->EditName->text(), QString());
            QCOMPARE(editor->focusWidget(), pe->EditName);
            // Text typed into the fresh row is never saved; the count below shows only one
            // publisher added, 32 plus 1.
            EditorDriver::type(editor, QStringLiteral("PublisherName"), QStringLiteral("未保存出版社"));
        };
        form.PublishersAdd->trigger();
        QCOMPARE(count("SELECT COUNT(*) FROM Publishers_tab"), 33);
        QCOMPARE(QueryValue("SELECT PublisherInputCode FROM Publishers_tab WHERE PublisherISBN = '7-5358'"),
                 QStringLiteral("HNSNETCBS"));
        QVERIFY(!form.GetDataSet()->isEditing());
        QCOMPARE(form.GetDataSet()->recordCount(), 33);
    }

    // Opening an existing publisher leaves a hand-made input code alone.
    void openingKeepsTheStoredInputCode()
    {
        c().execute(QStringLiteral("UPDATE Publishers_tab SET PublisherInputCode = 'SWYSG' "
                                   "WHERE PublisherName = '商务印书馆'"));
        EditorDriver driver;
        PublishersForm form;
        selectRow(form, QStringLiteral("PublisherName"), QStringLiteral("商务印书馆"));
        driver.script = [](RecordEditForm* editor) {
            auto* pe = qobject_cast<PublisherEditForm*>(editor);
            // Opening an existing record shows the stored code rather than regenerating it from
            // the name.
            QCOMPARE(pe->EditInputCode->text(), QStringLiteral("SWYSG"));
            editor->BtnSave->click();
        };
        form.PublishersMod->trigger();
        QCOMPARE(
            QueryValue("SELECT PublisherInputCode FROM Publishers_tab WHERE PublisherName = '商务印书馆'"),
            QStringLiteral("SWYSG"));
    }

    void deletingAPublisher()
    {
        PublishersForm form;
        selectRow(form, QStringLiteral("PublisherName"), QStringLiteral("中华书局"));
        // No answer is queued; the test expects the delete to proceed after showing the question.
        form.PublishersDel->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("确定要删除该出版单位信息吗？"));
        QCOMPARE(m_prompts->lastCaption(), QStringLiteral("询问"));
        QCOMPARE(count("SELECT COUNT(*) FROM Publishers_tab WHERE PublisherName = '中华书局'"), 0);
    }

    // --- combos and registration ---

    void bookRoomCombo_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QStringList>("items");
        // An empty user room lists every room after an all-rooms entry; a set room restricts the
        // list to that single room.
        QTest::newRow("every room") << "" << QStringList{"<全部>", "一室", "二室", "阅览室"};
        QTest::newRow("user's room") << "二室" << QStringList{"二室"};
    }
    void bookRoomCombo()
    {
        QFETCH(QString, room);
        QFETCH(QStringList, items);
        currentUser().BookRoom = room;
        QComboBox combo;
        // This prior item must be gone after filling, which shows the combo is cleared first.
        combo.addItem(QStringLiteral("old"));
        FillBookRoomCombo(&combo);
        QStringList got;
        for (int i = 0; i < combo.count(); ++i)
            got << combo.itemText(i);
        QCOMPARE(got, items);
        // The first entry ends up selected in both cases.
        QCOMPARE(combo.currentIndex(), 0);
    }

    void dictionaryCombosOnAPage()
    {
        QWidget page;
        auto* type = new QComboBox(&page);
        // setBoundField names the field a combo is tied to; BookType is a dictionary-backed field
        // and gets five entries.
        setBoundField(type, QStringLiteral("BookType"));
        type->setEditable(true);
        type->setEditText(QStringLiteral("期刊"));
        auto* name = new QComboBox(&page);
        setBoundField(name, QStringLiteral("BookName"));
        QWidget* panel = new QWidget(&page);
        auto* nested = new QComboBox(panel);
        setBoundField(nested, QStringLiteral("BookLanguage"));
        FillDictionaryCombos(&page);
        QCOMPARE(type->count(), 5);
        // Filling an editable combo keeps the text already typed.
        QCOMPARE(type->currentText(), QStringLiteral("期刊"));
        // BookName has no dictionary behind it, so its combo stays empty.
        QCOMPARE(name->count(), 0);
        QCOMPARE(nested->count(), 0); // not placed directly on the page
        // Filling a single combo works regardless of where it sits in the widget tree.
        FillDictionaryCombo(nested);
        QCOMPARE(nested->itemText(0), QStringLiteral("中文"));
    }

    void windowsAreRegistered_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        // Each row maps a function-window key to the class name and caption of the window it
        // creates.
        QTest::newRow("publishers") << 12 << "TPublishersForm"
                                    << "出版单位设置";
        QTest::newRow("classification") << 13 << "TBookCateForm"
                                        << "书刊类别设置";
        QTest::newRow("dictionary") << 51 << "TDataDictForm"
                                    << "数据字典维护";
    }
    void windowsAreRegistered()
    {
        QFETCH(int, key);
        QFETCH(QString, className);
        QFETCH(QString, caption);
        // Registration runs in every data row, once per row.
        registerRefdataWindows();
        const FunctionWindow* w = FunctionWindows::byKey(key);
        QVERIFY(w);
        QCOMPARE(w->className, className);
        // create returns a new dialog owned here, so it is deleted at the end of the row.
        std::unique_ptr<QDialog> dialog(w->create(nullptr, QString()));
        QCOMPARE(dialog->windowTitle(), caption);
    }
};

QTEST_MAIN(TestRefdataUi)
#include "tst_refdata_ui.moc"
