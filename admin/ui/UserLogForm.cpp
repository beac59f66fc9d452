/*
 * Sets up a read-only list of the operation log over a dataset of its own. It rearranges the
 * inherited tool bar and then opens the log query with no extra condition.
 */
#include "admin/ui/UserLogForm.h"

#include "core/Dataset.h"
#include "core/RecordDatasets.h"
#include "core/SQLBuilder.h"

#include <QAction>
#include <QToolBar>

namespace dedizo {

UserLogForm::UserLogForm(QWidget* parent) : FatherForm(newDataset(setUpUserLog), parent)
{
    setWindowTitle(QStringLiteral("操作日志管理"));
    setObjectName(QStringLiteral("UserLogForm"));
    // The tool bar of this list: 查询(&F), 自定义列, 打印(&P), 导出(&E), 关闭(&C).
    for (QAction* a : {ActionRefresh, ActionShowAll})
        TBarMain->removeAction(a);
    // Removing these actions and adding them back moves them to the end of the tool bar in this
    // order.
    for (QAction* a : {ActionShowDBFilter, ActionCustomColumns, ActionPrint, ActionExport, SystemExit})
        TBarMain->removeAction(a);
    for (QAction* a : {ActionShowDBFilter, ActionCustomColumns, ActionPrint, ActionExport, SystemExit})
        TBarMain->addAction(a);

    Dataset& log = *GetDataSet();
    log.close();
    // Read-only is set while the dataset is closed, before the query is assigned and opened.
    log.setReadOnly(true);
    log.sql() = SQLBuilder::SQL(QStringLiteral("SELECT * FROM UserLog_tab"), QStringLiteral("1=1"))
                    .split(QLatin1Char('\n'));
    ApplyWhere(QString());
}

UserLogForm::~UserLogForm()
{
    GetDataSet()->close();
}

} // namespace dedizo
