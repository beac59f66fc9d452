#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace dedizo {

class Dataset;
class DataGrid;

// "卡库管理": the card numbers that may be issued. The store is enabled while
// its table exists; "启用卡库" creates it, "禁用卡库" drops it with every
// number, "粘贴" adds the lines of the clipboard, and numbers can be added,
// changed and deleted one by one.
class CardStoreForm : public QDialog
{
    Q_OBJECT
public:
    explicit CardStoreForm(QWidget* parent = nullptr);
    ~CardStoreForm() override;

    Dataset* dataset() const { return m_cards; }

    QLabel* LblState = nullptr;
    DataGrid* GridCards = nullptr;
    QPushButton* BtnEnable = nullptr;
    QPushButton* BtnDisable = nullptr;
    QPushButton* BtnClear = nullptr; // present, not shown
    QPushButton* BtnPaste = nullptr;
    QPushButton* BtnAdd = nullptr;
    QPushButton* BtnModify = nullptr;
    QPushButton* BtnDelete = nullptr;

public Q_SLOTS:
    // Controls and query from the enabled flag.
    void setControls();
    void enableStore();
    void disableStore();
    void clearStore();
    void paste();
    void addCard();
    void modifyCard();
    void deleteCard();

private:
    void reopen();
    void showState();

    Dataset* m_cards;
};

} // namespace dedizo
