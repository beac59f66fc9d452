#pragma once

#include "core/ui/FatherForm.h"

class QLineEdit;
class QPushButton;

namespace dedizo {

class NavigationTreeWidget;

// "书刊复本列表": every copy with its title, a navigation tree, a barcode
// range search, deletion of copies without an outstanding loan, and the
// printing entries (disabled until printing is installed).
class BookCopyListForm : public FatherForm
{
    Q_OBJECT
public:
    // With `bookId`, the copies of that title first (the books list's "复本列表").
    explicit BookCopyListForm(QWidget* parent = nullptr, const QString& bookId = QString());

    NavigationTreeWidget* TreeNav = nullptr;
    QLineEdit* EditBarCodeBegin = nullptr;
    QLineEdit* EditBarCodeEnd = nullptr;
    QPushButton* BtnQuery = nullptr;
    QAction* CopiesDel = nullptr;
    QAction* PrintBarCode = nullptr;
    QAction* PrintBookLabel = nullptr;

    // The printing behind the two entries: kind 0 barcodes, 1 spine labels.
    static void setPrintHandler(std::function<void(QWidget*, int kind)> handler);

public Q_SLOTS:
    void queryRange();

protected:
    bool CanDeleteRecord(int key) override;
    void DoDeleteRecord(int key) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_treeBuilt = false;
    QAction* m_printSeparator = nullptr;
};

} // namespace dedizo
