#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace dedizo {

// "书刊架位设置": rows of barcode ranges with the shelf position to give
// their copies; "更新(&U)" runs one update per row and shows how many copies
// each changed.
class BookPosSetupForm : public QDialog
{
    Q_OBJECT
public:
    explicit BookPosSetupForm(QWidget* parent = nullptr);

    QTableWidget* GridRanges = nullptr;
    QLabel* LblSum = nullptr;
    QPushButton* BtnUpdate = nullptr;
    QPushButton* BtnAddRow = nullptr;
    QPushButton* BtnClose = nullptr;

public Q_SLOTS:
    void update();
    void addRow();
};

} // namespace dedizo
