#pragma once

#include <QList>
#include <QString>

namespace dedizo {

// One row of the batch editor's department table.
struct DepartmentRow
{
    bool Selected = false;
    QString DeptName;    // as stored in Readers_tab.DeptName
    QString DeptNameNew; // the new name typed by the user
};

// The departments of the DeptName pick list (the dictionary's, or for a user
// with a book room those of the room's readers), from the last value of the
// list to the first, none selected.
QList<DepartmentRow> LoadDepartments();

// " WHERE DeptName = '<name>'", and for a user with a book room
// " AND HomePhone = '<room>'".
QString DepartmentCondition(const QString& deptName);

struct ReaderBatchEdit
{
    bool renameDepartments = false; // "修改部门名称（修改为以上表格中的新部门名称）"
    bool clearCodes = false;        // "清空读者编码\证卡编码（现编码将会保存在备注）"
    bool changeCategory = false;    // "修改读者类别为"
    int readerCateId = 0;           // the chosen category; 0 = none chosen

    bool anyChosen() const { return renameDepartments || clearCodes || changeCategory; }
};

// Runs the batch edit over the selected departments in one transaction on
// the main connection (all or nothing; a failure rolls back and is
// rethrown). Returns the number of readers in the selected departments,
// counted before the changes.
int RunReaderBatchEdit(const QList<DepartmentRow>& departments, const ReaderBatchEdit& edit);

} // namespace dedizo
