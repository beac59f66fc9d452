/*
 * Qt Test case for the readers list window, the reader tree, deleting readers and the card store.
 * init and cleanup start and end the fixture around each slot, so every test begins on a fresh
 * database with the administrator logged in. Tests seed rows through the fixture, then drive
 * ReadersForm, CardStoreForm, BuildReaderTree, SaveReader or CardStore directly. They check the
 * widgets and the row counts left in the database. Prompt texts and answers go through the
 * fixture's scripted prompts, whose queued answers decide each confirmation.
 */
#include "admin/ui/RightsTags.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/UserInfo.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FunctionWindows.h"
#include "readers/records/CardStore.h"
#include "readers/records/ReaderRecords.h"
#include "readers/records/ui/CardStoreForm.h"
#include "readers/records/ui/ReadersForm.h"
#include "tests/readers/records/ReaderFixture.h"
#include "tests/support/TableDatasets.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

using namespace dedizo;

class TestReaderRecords : public QObject
{
    Q_OBJECT

    test::ReaderFixture f;

    // Keeps the children's order, so comparing against a QStringList checks both the texts and
    // their order.
    static QStringList childTexts(const ReaderTreeNode& node)
    {
        QStringList texts;
        for (const ReaderTreeNode& c : node.children)
            texts << c.text;
        return texts;
    }
    // Returns a pointer into root.children, which stays valid only while that root is unchanged.
    // It returns nullptr when no child has the text, and the room-user check relies on that.
    static const ReaderTreeNode* group(const ReaderTreeNode& root, const QString& text)
    {
        for (const ReaderTreeNode& c : root.children)
            if (c.text == text)
                return &c;
        return nullptr;
    }
    // Builds a multi-row selection by locating each ID in the dataset and selecting the grid row
    // at the dataset's current row. This relies on grid rows following dataset rows. A failed
    // locate makes QVERIFY return from this helper only.
    static void selectReaders(ReadersForm& form, const QList<int>& ids)
    {
        QTableView* view = form.grid()->view();
        view->clearSelection();
        for (int id : ids) {
            // Moves the dataset cursor, so after the loop the current row is the last ID selected.
            QVERIFY(form.GetDataSet()->locate(QStringLiteral("ReaderID"), id));
            view->selectionModel()->select(view->model()->index(form.GetDataSet()->currentRow(), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

private Q_SLOTS:
    // Each slot gets a fresh database and session.
    void init() { f.start(); }
    void cleanup() { f.end(); }

    // The tree: categories, units, departments and rooms, each child with its condition.
    void tree()
    {
        const int students = f.addCategory(QStringLiteral("学生"));
        // An item of category 1 whose name holds an apostrophe; the department group must list it
        // and quote it in its condition.
        f.c().execute(QStringLiteral(
            "INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (9, 'O''Neil 部', 1)"));
        // Built while BookRoom is still unset, so the room group is present.
        ReaderTreeNode root = BuildReaderTree();
        QCOMPARE(root.text, QStringLiteral("全部读者"));
        // The root and the four group nodes carry empty conditions, so choosing them shows every
        // reader.
        QVERIFY(root.condition.isEmpty());
        QCOMPARE(childTexts(root), QStringList({QStringLiteral("读者类别"), QStringLiteral("工作单位"),
                                                QStringLiteral("所在部门"), QStringLiteral("所在书室")}));
        for (const ReaderTreeNode& g : root.children)
            QVERIFY(g.condition.isEmpty());
        const ReaderTreeNode* cates = group(root, QStringLiteral("读者类别"));
        QCOMPARE(childTexts(*cates), QStringList({QStringLiteral("普通读者"), QStringLiteral("学生")}));
        // Category conditions are by ID. If students got ID 2, the last child's condition is
        // "ReaderCateID = 2".
        QCOMPARE(cates->children.last().condition, QStringLiteral("ReaderCateID = %1").arg(students));
        const ReaderTreeNode* depts = group(root, QStringLiteral("所在部门"));
        QVERIFY(childTexts(*depts).contains(QStringLiteral("O'Neil 部")));
        bool quoted = false;
        // Any department child may carry the condition; the apostrophe must appear doubled, as in
        // an SQL string literal.
        for (const ReaderTreeNode& d : depts->children)
            quoted |= d.condition == QStringLiteral("DeptName = 'O''Neil 部'");
        QVERIFY(quoted);
        const ReaderTreeNode* rooms = group(root, QStringLiteral("所在书室"));
        QVERIFY(!rooms->children.isEmpty());
        // Room nodes filter on HomePhone, the column addReader fills with the room.
        QVERIFY(rooms->children.first().condition.startsWith(QStringLiteral("HomePhone = '")));

        // A room user: no room group, units and departments of the room's readers only.
        f.addReader({QStringLiteral("甲"),
                     {},
                     {},
                     QStringLiteral("一班"),
                     QStringLiteral("一室"),
                     0,
                     {},
                     QStringLiteral("一中")});
        // A second reader in another room, unit and department, which the room user's tree must
        // leave out.
        f.addReader({QStringLiteral("乙"),
                     {},
                     {},
                     QStringLiteral("二班"),
                     QStringLiteral("二室"),
                     0,
                     {},
                     QStringLiteral("二中")});
        // Changing BookRoom on the current user needs a rebuilt tree to take effect.
        currentUser().BookRoom = QStringLiteral("一室");
        root = BuildReaderTree();
        QVERIFY(!group(root, QStringLiteral("所在书室")));
        // Only 一班 remains, because 二班 belongs to a reader of another room.
        QCOMPARE(childTexts(*group(root, QStringLiteral("所在部门"))), QStringList({QStringLiteral("一班")}));
        QCOMPARE(childTexts(*group(root, QStringLiteral("工作单位"))), QStringList({QStringLiteral("一中")}));
    }

    // The list: every action with its tag, the tools menu in order, the tree filtering the list.
    void listWindow()
    {
        // With the shipped category first, this second category is the second child of the
        // category group.
        const int second = f.addCategory(QStringLiteral("教师"));
        f.addReader({QStringLiteral("甲"), QStringLiteral("R1"), {}, {}, {}, 0, {}, {}});
        f.addReader({QStringLiteral("乙"), QStringLiteral("R2"), {}, {}, {}, second, {}, {}});
        ReadersForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("读者信息维护"));
        // The unfiltered query. Tree conditions narrow it, which the record count text then shows.
        QCOMPARE(form.GetDataSet()->sqlText(),
                 QStringLiteral("SELECT * FROM Readers_view\nWHERE 1=1\nORDER BY ReaderID"));
        QCOMPARE(form.recordCountText(), QStringLiteral("共有记录：2 条"));
        // Actions tagged TagOperate are the ones applyRightsToWindow later disables or hides;
        // untagged ones keep working.
        for (QAction* a :
             {form.ReadersAdd, form.ReadersMod, form.ReadersDel, form.ReadersManage, form.ReadersImportExcel,
              form.ReadersImportAccess, form.ReadersImportOther, form.ReaderSync})
            QCOMPARE(actionTag(a), int(TagOperate));
        QCOMPARE(actionTag(form.ReaderCardPrinting), int(TagPrint));
        for (QAction* a : {form.ReadersGenInputCode, form.ReaderBatchEditor, form.CardStore})
            QCOMPARE(actionTag(a), int(TagNone));
        QStringList menu;
        for (QAction* a : form.MnuManage->actions())
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(menu, QStringList({QStringLiteral("从 Excel 导入读者信息..."),
                                    QStringLiteral("从 Access 导入读者信息..."),
                                    QStringLiteral("从其它数据源导入读者信息..."), QStringLiteral("-"),
                                    QStringLiteral("生成读者姓名输入码..."), QStringLiteral("-"),
                                    QStringLiteral("读者信息同步"), QStringLiteral("-"),
                                    QStringLiteral("读者信息批量修改")}));
        // Imports and card printing wait for their modules.
        for (QAction* a : {form.ReadersImportExcel, form.ReadersImportAccess, form.ReadersImportOther,
                           form.ReaderCardPrinting})
            QVERIFY(!a->isEnabled());
        QCOMPARE(form.CardStore->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));

        // Choosing a category shows its readers; the root shows all.
        QTreeWidgetItem* root = form.TVReaders->topLevelItem(0);
        // child(0) is the category group. child(1) in it is the added category, as in the tree
        // test's order.
        QTreeWidgetItem* teachers = root->child(0)->child(1);
        QCOMPARE(teachers->text(0), QStringLiteral("教师"));
        form.TVReaders->setCurrentItem(teachers);
        QCOMPARE(form.recordCountText(), QStringLiteral("共有记录：1 条"));
        QCOMPARE(form.GetDataSet()->text(QStringLiteral("ReaderName")), QStringLiteral("乙"));
        // The unit group's condition is empty, so the list goes back to both readers.
        form.TVReaders->setCurrentItem(root->child(1)); // a group: everybody
        QCOMPARE(form.recordCountText(), QStringLiteral("共有记录：2 条"));

        // Without the operate right the synchronisation cannot be started (nothing opens).
        applyRightsToWindow(&form, false, true);
        QVERIFY(!form.ReaderSync->isEnabled());
        QVERIFY(!form.ReadersAdd->isVisible());
        QVERIFY(form.ReaderBatchEditor->isEnabled());
        // QAction::trigger does nothing on a disabled action, so no window opens and the test
        // would block if one did.
        form.ReaderSync->trigger();
    }

    // A room user sees and creates only the room's readers.
    void roomUser()
    {
        // One reader in the user's room, one in another room and one with no room, so the filter
        // must let only the first through.
        f.addReader({QStringLiteral("甲"), {}, {}, {}, QStringLiteral("一室"), 0, {}, {}});
        f.addReader({QStringLiteral("乙"), {}, {}, {}, QStringLiteral("二室"), 0, {}, {}});
        f.addReader({QStringLiteral("丙"), {}, {}, {}, {}, 0, {}, {}});
        currentUser().BookRoom = QStringLiteral("一室");
        ReadersForm form;
        QCOMPARE(form.recordCountText(), QStringLiteral("共有记录：1 条"));
        // Three groups remain because the room group is left out for a room user.
        QCOMPARE(form.TVReaders->topLevelItem(0)->childCount(), 3);
        Dataset* readers = form.GetDataSet();
        // append presets HomePhone to the user's room and Sex to true, before any value is typed.
        readers->append();
        QCOMPARE(readers->text(QStringLiteral("HomePhone")), QStringLiteral("一室"));
        QCOMPARE(readers->value(QStringLiteral("Sex")).toBool(), true);
        readers->setValue(QStringLiteral("ReaderName"), QStringLiteral("丁"));
        readers->setValue(QStringLiteral("ReaderCateID"), f.defaultCategory());
        // The saved row keeps the room taken from the user.
        SaveReader(*readers, nullptr);
        QCOMPARE(f.readerText(f.lastId(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID")),
                              QStringLiteral("HomePhone")),
                 QStringLiteral("一室"));
    }

    // Three readers, one with an open loan: two go with their photographs and loan history.
    void deleteReaders()
    {
        const int a = f.addReader({QStringLiteral("甲"), {}, {}, {}, {}, 0, {}, {}});
        const int b = f.addReader({QStringLiteral("乙"), {}, {}, {}, {}, 0, {}, {}});
        const int c = f.addReader({QStringLiteral("丙"), {}, {}, {}, {}, 0, {}, {}});
        const int keep = f.addReader({QStringLiteral("丁"), {}, {}, {}, {}, 0, {}, {}});
        for (int id : {a, b, c, keep})
            f.addPhoto(id);
        f.addLoan(a, true);
        // b has one loan still out and one returned; only the open loan blocks its deletion.
        f.addLoan(b, false); // still out
        f.addLoan(b, true);
        f.addLoan(c, true);
        f.addLoan(keep, true);

        ReadersForm form;
        // Selects a, b and c and leaves keep unselected.
        selectReaders(form, {a, b, c});
        // Cleared so that shown.first() is the deletion's own confirmation.
        f.prompts->clear();
        form.ReadersDel->trigger();
        QCOMPARE(f.prompts->shown.first().text, QStringLiteral("即将删除 3 条记录，确定吗？"));
        // The blocked count is reported after the other deletions went through.
        QCOMPARE(f.prompts->lastText(), QStringLiteral("1 条记录因存在未归还借阅记录而无法删除。"));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 2);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ReaderID = %1").arg(b)), 1);
        // Deleted readers lose their photographs and their whole loan history, returned loans
        // included.
        for (int gone : {a, c}) {
            QCOMPARE(f.photoRows(gone), 0);
            QCOMPARE(
                f.count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ReaderID = %1").arg(gone)),
                0);
        }
        // b is skipped entirely, so its photograph and both loans stay.
        QCOMPARE(f.photoRows(b), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ReaderID = %1").arg(b)), 2);
        QCOMPARE(f.photoRows(keep), 1);
        // The list is refreshed after the deletion and shows keep and b.
        QCOMPARE(form.recordCountText(), QStringLiteral("共有记录：2 条"));

        // Nothing selected.
        form.grid()->view()->clearSelection();
        f.prompts->clear();
        form.ReadersDel->trigger();
        QCOMPARE(f.prompts->lastText(), QStringLiteral("未选中任何记录。"));
    }

    // Enabled card store: an empty number and an unknown number are refused; a stored one saves.
    void cardStoreRules()
    {
        // The shared ReadersQuery dataset outlives this test, so it is cancelled and closed at the
        // end.
        Dataset& readers = test::tables().ReadersQuery;
        readers.setSql(QStringLiteral("SELECT * FROM Readers_view"));
        readers.open();
        // Leaves the dataset in Insert state. CardID is set only when given, so an empty card
        // stays unset.
        auto newReader = [&](const QString& card) {
            readers.append();
            readers.setValue(QStringLiteral("ReaderName"), QStringLiteral("读者"));
            readers.setValue(QStringLiteral("ReaderCateID"), f.defaultCategory());
            if (!card.isEmpty())
                readers.setValue(QStringLiteral("CardID"), card);
        };
        // Enabling sets the data module flag and creates the CardStore table.
        CardStore::enable();
        QVERIFY(DataModule::instance().cardStoreEnabled());
        QVERIFY(f.c().tableExists(QStringLiteral("CardStore")));

        newReader(QString());
        // SaveReader prompts and then throws AbortSilently. The row stays in Insert with focus on
        // CardID, so the user can correct it.
        QVERIFY_THROWS_EXCEPTION(AbortSilently, SaveReader(readers, nullptr));
        QCOMPARE(f.prompts->lastText(), QStringLiteral("证卡编码不能为空。"));
        QCOMPARE(readers.focusField(), QStringLiteral("CardID"));
        QCOMPARE(readers.state(), Dataset::State::Insert);
        readers.setValue(QStringLiteral("CardID"), QStringLiteral("C001"));
        // C001 is not in the store yet, so it is refused as invalid.
        QVERIFY_THROWS_EXCEPTION(AbortSilently, SaveReader(readers, nullptr));
        QCOMPARE(f.prompts->lastText(), QStringLiteral("无效的证卡编码。"));
        CardStore::add(QStringLiteral("C001"));
        // Once C001 is in the store the same pending row saves and the dataset returns to Browse.
        SaveReader(readers, nullptr);
        QCOMPARE(readers.state(), Dataset::State::Browse);

        // Disabled: the numbers go, any number saves; enabled again: empty store, nothing saves.
        CardStore::disable();
        QVERIFY(!DataModule::instance().cardStoreEnabled());
        QVERIFY(!f.c().tableExists(QStringLiteral("CardStore")));
        newReader(QStringLiteral("C002"));
        SaveReader(readers, nullptr);
        // Re-enabling starts from an empty store, so no number is valid until one is added.
        CardStore::enable();
        newReader(QStringLiteral("C001X"));
        QVERIFY_THROWS_EXCEPTION(AbortSilently, SaveReader(readers, nullptr));
        QCOMPARE(f.prompts->lastText(), QStringLiteral("无效的证卡编码。"));
        // Drops the pending insert and closes the dataset before the next test.
        readers.cancel();
        readers.close();
    }

    // The card store window: controls follow the flag; paste stops at the first bad number.
    void cardStoreWindow()
    {
        CardStoreForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("卡库管理"));
        QVERIFY(form.BtnEnable->isEnabled());
        // While the store is disabled only BtnEnable works, and BtnClear is hidden.
        for (QWidget* w : {static_cast<QWidget*>(form.BtnDisable), static_cast<QWidget*>(form.BtnPaste),
                           static_cast<QWidget*>(form.GridCards)})
            QVERIFY(!w->isEnabled());
        QVERIFY(form.BtnClear->isHidden());

        // The first confirmation is answered no. The second click finds no queued answer and goes
        // ahead.
        f.prompts->confirmAnswers.enqueue(false);
        form.BtnEnable->click();
        QCOMPARE(f.prompts->lastText(), QStringLiteral("要启用卡库管理吗？"));
        QVERIFY(!CardStore::isEnabled());
        form.BtnEnable->click();
        QVERIFY(CardStore::isEnabled());
        QVERIFY(form.BtnPaste->isEnabled());
        QVERIFY(!form.BtnEnable->isEnabled());
        QCOMPARE(form.dataset()->displayLabel(QStringLiteral("CardID")), QStringLiteral("卡号"));

        // Trace: A001 and A002 are added, the blank line is skipped and "  A003  " is trimmed and
        // added. The repeated A001 raises an error and stops the paste, so A004 is never read and
        // the count is 3.
        QApplication::clipboard()->setText(QStringLiteral("A001\r\nA002\n\n  A003  \nA001\nA004\n"));
        form.BtnPaste->click();
        QCOMPARE(f.prompts->shown.last().icon, Prompts::Icon::Error);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM CardStore")), 3);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM CardStore WHERE CardID = 'A003'")), 1);
        QCOMPARE(form.dataset()->recordCount(), 3);
        // B001 is added, and the 21-character line breaks the 20-character limit and stops the
        // paste. B002 is not added, so the count goes from 3 to 4.
        QApplication::clipboard()->setText(QStringLiteral("B001\n123456789012345678901\nB002"));
        form.BtnPaste->click();
        QVERIFY(f.prompts->lastText().contains(QStringLiteral("超过 20 个字符")));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM CardStore")), 4);

        // BtnClear is hidden, so clearStore is called directly; its confirmation is accepted
        // because no answer is queued.
        form.clearStore();
        QCOMPARE(f.prompts->lastText(), QStringLiteral("要清空卡库吗？"));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM CardStore")), 0);

        // The queued input answer supplies the card number BtnAdd asks for.
        f.prompts->inputAnswers.enqueue(QStringLiteral("Z9"));
        form.BtnAdd->click();
        QCOMPARE(form.dataset()->recordCount(), 1);

        // Disabling empties the card table and puts the controls back into their disabled-store
        // state.
        form.BtnDisable->click();
        QCOMPARE(f.prompts->lastText(), QStringLiteral("禁用卡库管理将清空卡号表，确定吗？"));
        QVERIFY(!CardStore::isEnabled());
        QVERIFY(form.BtnEnable->isEnabled());
        QVERIFY(!form.GridCards->isEnabled());
    }
};

QTEST_MAIN(TestReaderRecords)
#include "tst_readerrecords.moc"
