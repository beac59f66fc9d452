/*
 * A form for the publishers list. Add, modify and delete open a PublisherEditForm over the form's
 * dataset, and a drop-down tools button offers import tools and input-code generation. Import
 * handlers are registered per Tool through setToolHandler and looked up when a form is built. A
 * tool without a handler is disabled; one with a handler runs with the form as parent and then
 * refreshes the list with locate. The edit form refills the input-code field from the name as the
 * user types it.
 */
#include "catalogue/refdata/ui/PublishersForm.h"

#include "catalogue/generators/InputCodeGenerators.h"
#include "catalogue/inputcode/InputCode.h"
#include "catalogue/refdata/DataDictionary.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"
#include "core/ui/ActionTags.h"
#include "core/ui/ToolHandlers.h"

#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace dedizo {

void PublishersForm::setToolHandler(Tool tool, std::function<void(QWidget*)> handler)
{
    // Handlers are read in the constructor, so a handler must be set before a form is built to
    // appear on that form.
    ToolHandlers<Tool, std::function<void(QWidget*)>>::set(tool, std::move(handler));
}

PublishersForm::PublishersForm(QWidget* parent) : FatherForm(newDataset(setUpPublishers), parent)
{
    setWindowTitle(QStringLiteral("出版单位设置"));
    resize(900, 560);

    PublishersAdd = new QAction(QStringLiteral("新增(&A)"), this);
    PublishersMod = new QAction(QStringLiteral("修改(&M)"), this);
    PublishersDel = new QAction(QStringLiteral("删除(&D)"), this);
    for (QAction* a : {PublishersAdd, PublishersMod, PublishersDel}) {
        setActionTag(a, TagOperate);
        addToolAction(a);
    }
    setEditAction(PublishersMod);
    connect(PublishersAdd, &QAction::triggered, this, &PublishersForm::addPublisher);
    connect(PublishersMod, &QAction::triggered, this, &PublishersForm::modifyPublisher);
    connect(PublishersDel, &QAction::triggered, this, &PublishersForm::deletePublisher);

    MnuManageTools = new QMenu(this);
    ImportFromExcel = MnuManageTools->addAction(QStringLiteral("从 Excel 导入出版单位..."));
    ImportFromAccess = MnuManageTools->addAction(QStringLiteral("从 Access 导入出版单位..."));
    ImportFromOther = MnuManageTools->addAction(QStringLiteral("从其它数据源导入出版单位..."));
    MnuManageTools->addSeparator();
    GenInputCode = MnuManageTools->addAction(QStringLiteral("生成出版单位名称输入码..."));
    const QList<QPair<QAction*, Tool>> imports{{ImportFromExcel, Tool::ImportExcel},
                                               {ImportFromAccess, Tool::ImportAccess},
                                               {ImportFromOther, Tool::ImportOther}};
    for (const auto& [action, tool] : imports) {
        setActionTag(action, TagOperate);
        const auto handler = ToolHandlers<Tool, std::function<void(QWidget*)>>::get(tool);
        // A tool with no registered handler is shown but disabled.
        action->setEnabled(bool(handler));
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] {
                handler(this);
                // After an import the list is refreshed, keeping the current record located.
                ActionRefreshWithLocate->trigger();
            });
    }
    // The generator asks for confirmation and reopens the list itself.
    connect(GenInputCode, &QAction::triggered, this,
            [] { BatchGenerator::Show<PublisherInputCodeGenerator>(); });
    // The drop-down button does nothing by itself; its menu offers the tools.
    ActionTools = new QAction(QStringLiteral("管理工具"), this);
    ActionTools->setMenu(MnuManageTools);
    addToolAction(ActionTools);
    // InstantPopup makes a click on the button open the menu at once.
    if (auto* button = qobject_cast<QToolButton*>(TBarMain->widgetForAction(ActionTools)))
        button->setPopupMode(QToolButton::InstantPopup);

    GetDataSet()->setSql(PublishersSelect());
    // Showing all records is what first loads the list.
    ActionShowAll->trigger();
}

void PublishersForm::runEditor()
{
    Dataset* publishers = GetDataSet();
    RecordEditForm::open(
        QStringLiteral("TPublisherEditForm"), QStringLiteral("出版单位修改"),
        [publishers](QWidget* p) { return new PublisherEditForm(publishers, p); }, this);
    // Cancelling the editor leaves the row in insert or edit state; it is cancelled so no unsaved
    // append stays.
    if (publishers->isEditing())
        publishers->cancel();
}

void PublishersForm::addPublisher()
{
    GetDataSet()->append();
    runEditor();
}

void PublishersForm::modifyPublisher()
{
    Dataset* publishers = GetDataSet();
    if (!publishers->isOpen() || publishers->isEmpty())
        return;
    publishers->edit();
    runEditor();
}

void PublishersForm::deletePublisher()
{
    Dataset* publishers = GetDataSet();
    if (!publishers->isOpen() || publishers->isEmpty())
        return;
    if (Confirm(Caption::question(), QStringLiteral("确定要删除该出版单位信息吗？")))
        publishers->remove();
}

PublisherEditForm::PublisherEditForm(Dataset* publishers, QWidget* parent)
    : RecordEditForm(publishers, QStringLiteral("出版单位修改"), parent)
{
    EditName = addTextEdit(QStringLiteral("PublisherName"), 100);
    EditInputCode = addTextEdit(QStringLiteral("PublisherInputCode"), 100);
    addTextEdit(QStringLiteral("PublisherISBN"), 20);
    QComboBox* place = addComboBox(QStringLiteral("PublisherPlace"), 50);
    QStringList places;
    // Place names from the dictionary fill the combo, which stays editable for other text.
    DictionaryValues(QStringLiteral("PublishPlace"), places);
    place->addItems(places);
    addAddNewCheck();
    connect(EditName, &QLineEdit::textChanged, this, [this](const QString& name) {
        // The code is not regenerated while loadFields fills the name or before the editor is
        // shown, so an existing record keeps its stored code. Once the user edits the name, any
        // manually typed input code is overwritten.
        if (isVisible() && !isLoading() && dataset()->isEditing())
            EditInputCode->setText(InputCode(name));
    });
}

} // namespace dedizo
