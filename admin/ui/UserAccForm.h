#pragma once

#include <QDialog>
#include <memory>

class QAbstractItemModel;
class QLabel;
class QSortFilterProxyModel;
class QTableView;
class QTreeWidget;

namespace dedizo {

class CheckColumnsProxy;
class Dataset;
class DatasetModel;

// TUserAccForm ("用户授权"): the rights of the current user of `users` (the
// users window's dataset), over a rights dataset of its own; the three rights are check boxes written cell by
// cell. A user without rights rows gets one per function first (open
// false, operate and print true). Rights take effect at the next login.
class UserAccForm : public QDialog
{
    Q_OBJECT
public:
    explicit UserAccForm(const Dataset* users, QWidget* parent = nullptr);
    ~UserAccForm() override;

    // 0 = all functions, 1..5 = the group (FunCate).
    void selectGroup(int funCate);
    // The view's model (rows as shown, columns of the rights dataset).
    QAbstractItemModel* gridModel() const;
    const Dataset& rights() const { return *m_funs; }

    QLabel* LblStatus = nullptr;
    QTreeWidget* TreeGroups = nullptr;
    QTableView* Grid = nullptr;

    // Closing posts a pending edit.
    void done(int result) override;

private:
    std::unique_ptr<Dataset> m_funs;
    DatasetModel* m_model = nullptr;
    CheckColumnsProxy* m_checks = nullptr;
    QSortFilterProxyModel* m_filter = nullptr;
};

} // namespace dedizo
