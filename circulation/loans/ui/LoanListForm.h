#pragma once

#include "circulation/loans/LoanRecords.h"
#include "core/ui/FatherForm.h"

class QComboBox;
class QDateEdit;
class QPushButton;

namespace dedizo {

class DateRangeChooser;

// "借阅记录查询" (function key 32): the loan records, opening on the day's
// loans, returns and renewals, with the book-room chooser and the batch return.
class LoanListForm : public FatherForm
{
    Q_OBJECT
public:
    explicit LoanListForm(QWidget* parent = nullptr);

    // The chosen room as the list's fixed condition; reopens the list.
    void bookRoomChanged();
    // "归还(&H)": returns the selected rows, each in its own transaction.
    void returnSelected();

    QAction* LoanListReturn = nullptr;
    QComboBox* CboBookRoom = nullptr;
};

// "逾期记录查询" (function key 41): the open loans by due date.
class ExceedForm : public LoanListForm
{
    Q_OBJECT
public:
    explicit ExceedForm(QWidget* parent = nullptr);

    void rangeChanged();
    void search();

    QComboBox* CboRange = nullptr; // 今天, 三日内, 本周, 自定义
    QDateEdit* EditFrom = nullptr;
    QDateEdit* EditTo = nullptr;
    QComboBox* CboCategory = nullptr; // 全部, 到期, 超期
    QPushButton* BtnSearch = nullptr;

private:
    DateRangeChooser* m_range = nullptr;
};

} // namespace dedizo
