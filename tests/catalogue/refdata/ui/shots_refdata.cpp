// Grabs the dictionary, classification and publishers windows (with their
// editors and the drop-down picker) to PNG files for a look by eye.
#include "catalogue/refdata/ui/BookCateForm.h"
#include "catalogue/refdata/ui/DataDictForm.h"
#include "catalogue/refdata/ui/DropDownForm.h"
#include "catalogue/refdata/ui/NavigationTreeWidget.h"
#include "catalogue/refdata/ui/PublishersForm.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/UserInfo.h"
#include "core/ui/DataGrid.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowShot.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <cstdio>

using namespace dedizo;

// Returns whether the shot was written, so main can fold every result into its exit code.
static bool save(QWidget* w, const QString& path)
{
    return test::saveWindowShot(w, path);
}

// Searches only the direct children of item, by the payload of each child's navigation node, and
// returns nullptr when no child carries code.
static QTreeWidgetItem* childItem(QTreeWidgetItem* item, const QString& code)
{
    for (int i = 0; i < item->childCount(); ++i)
        if (NavigationTreeWidget::nodeOf(item->child(i))->payload == code)
            return item->child(i);
    return nullptr;
}

// Shots go to the directory given as the first argument, or to a fixed temporary path. The exit
// code is 1 when any shot failed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/shots-refdata");
    QDir().mkpath(dir);
    bool ok = true;

    // Set before TestDatabase is built, so anything reading it while the database is created sees
    // sqlite.
    qputenv("DEDIZO_TEST_DB", "sqlite");
    test::TestDatabase db;
    currentUser().UserCode = QStringLiteral("Admin");
    Connection& c = db.connection();
    // Finds the parent by its BookCateCode and inserts the child under it. A parent must therefore
    // be added before its children, as TP comes before TP1 and TP3 before TP31.
    auto addClass = [&c](const QString& parent, const QString& code, const QString& name) {
        const int parentId =
            c.scalar(
                 QStringLiteral("SELECT BookCateID FROM BookCate_tab WHERE BookCateCode = '%1'").arg(parent))
                .toInt();
        c.execute(QStringLiteral("INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) "
                                 "VALUES (?, ?, ?)"),
                  {parentId, code, name});
    };
    addClass(QStringLiteral("T"), QStringLiteral("TB"), QStringLiteral("一般工业技术"));
    addClass(QStringLiteral("T"), QStringLiteral("TN"), QStringLiteral("无线电电子学、电信技术"));
    addClass(QStringLiteral("T"), QStringLiteral("TP"), QStringLiteral("自动化技术、计算机技术"));
    addClass(QStringLiteral("TP"), QStringLiteral("TP1"), QStringLiteral("自动化基础理论"));
    addClass(QStringLiteral("TP"), QStringLiteral("TP2"), QStringLiteral("自动化技术及设备"));
    addClass(QStringLiteral("TP"), QStringLiteral("TP3"), QStringLiteral("计算技术、计算机技术"));
    addClass(QStringLiteral("TP3"), QStringLiteral("TP31"), QStringLiteral("计算机软件"));
    addClass(QStringLiteral("TP31"), QStringLiteral("TP311"), QStringLiteral("程序设计、软件工程"));
    addClass(QStringLiteral("TP"), QStringLiteral("TP18"), QStringLiteral("人工智能理论"));
    addClass(QStringLiteral("I"), QStringLiteral("I2"), QStringLiteral("中国文学"));

    DataDictForm dict;
    // Picks category 9 and selects row 3, so the shot shows a chosen item.
    dict.selectCategory(9);
    dict.grid()->view()->selectRow(3);
    ok &= save(&dict, dir + QStringLiteral("/datadict.png"));

    // The dataset is put in edit for the editor shot and cancelled afterwards, so nothing is
    // saved.
    dict.GetDataSet()->edit();
    ItemEditForm item(dict.GetDataSet());
    ok &= save(&item, dir + QStringLiteral("/itemedit.png"));
    dict.GetDataSet()->cancel();
    dict.reject();

    BookCateForm cate;
    // Walks root, T, TP and TP3, the path built by addClass, expanding each level so the chosen
    // node is visible.
    QTreeWidgetItem* root = cate.TreeCate->topLevelItem(0);
    QTreeWidgetItem* t = childItem(root, QStringLiteral("T"));
    t->setExpanded(true);
    QTreeWidgetItem* tp = childItem(t, QStringLiteral("TP"));
    tp->setExpanded(true);
    cate.TreeCate->setCurrentItem(childItem(tp, QStringLiteral("TP3")));
    cate.resize(860, 700);
    ok &= save(&cate, dir + QStringLiteral("/bookcate.png"));
    cate.GetDataSet()->edit();
    BookCateEditForm cateEdit(cate.GetDataSet());
    ok &= save(&cateEdit, dir + QStringLiteral("/bookcateedit.png"));
    cate.GetDataSet()->cancel();
    cate.reject();

    // Gives one publisher an input code so that column shows a value in the shot.
    c.execute(QStringLiteral(
        "UPDATE Publishers_tab SET PublisherInputCode = 'RMCBS' WHERE PublisherISBN = '7-01'"));
    PublishersForm pubs;
    pubs.grid()->view()->selectRow(4);
    ok &= save(&pubs, dir + QStringLiteral("/publishers.png"));
    // An appended record gives the editor a blank new row; the typed name is only for the picture,
    // and the append is cancelled.
    pubs.GetDataSet()->append();
    PublisherEditForm pubEdit(pubs.GetDataSet());
    pubEdit.show();
    pubEdit.EditName->setText(QStringLiteral("湖南少年儿童出版社"));
    ok &= save(&pubEdit, dir + QStringLiteral("/publisheredit.png"));
    pubs.GetDataSet()->cancel();

    // The picker gets its own query over three publisher columns instead of the form's dataset.
    Dataset query;
    OpenQuery(query,
              QStringLiteral("SELECT PublisherName, PublisherISBN, PublisherPlace FROM Publishers_tab"));
    DropDownForm picker(&query);
    ok &= save(&picker, dir + QStringLiteral("/dropdown.png"));
    pubs.reject();
    return ok ? 0 : 1;
}
