#include "admin/ui/BackupWindows.h"

#include "admin/ui/AdvManForm.h"
#include "admin/ui/BackupDBForm.h"
#include "core/ui/FunctionWindows.h"

namespace dedizo {

void registerBackupWindows()
{
    // The advanced management window first: it is what key 55 opens.
    FunctionWindows::add(
        {55, QStringLiteral("TAdvManForm"), QStringLiteral("高级管理工具"),
         [](QWidget* parent, const QString&) -> QDialog* { return new AdvManForm(parent); }});
    FunctionWindows::add(
        {55, QStringLiteral("TBackupDBForm"), QStringLiteral("数据库备份与恢复"),
         [](QWidget* parent, const QString&) -> QDialog* { return new BackupDBForm(parent); }});
}

} // namespace dedizo
