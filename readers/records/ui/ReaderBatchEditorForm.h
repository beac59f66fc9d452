#pragma once

#include "readers/records/ReaderBatchEdit.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace dedizo {

class ReaderCateCombo;

// "读者信息批量修改": department by department, rename departments, move their
// readers to another category or take away their codes and card numbers.
class ReaderBatchEditorForm : public QDialog
{
    Q_OBJECT
public:
    explicit ReaderBatchEditorForm(QWidget* parent = nullptr);

    QTableView* GridDepts = nullptr;
    QCheckBox* ChkRenameDept = nullptr;
    QCheckBox* ChkClearCodes = nullptr;
    QCheckBox* ChkChangeCate = nullptr;
    ReaderCateCombo* CboReaderCate = nullptr;
    QPushButton* BtnExecute = nullptr;

    // The department table as edited.
    QList<DepartmentRow> departments() const;
    // Refills the table from the pick list.
    void fillDepartments();

public Q_SLOTS:
    void execute();

private:
    QStandardItemModel* m_model;
};

} // namespace dedizo
