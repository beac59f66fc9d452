#pragma once

#include "circulation/loans/LoanService.h"
#include "core/ui/FatherForm.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace dedizo {

// "借书还书续借" (function key 31): the circulation desk. A reader and a copy
// are put on screen by scanning or typing; BtnSave performs the current
// business on the pair after a confirmation. The list is the open loans of
// the reader on screen. The rules and writes live in LoanService; this
// window lays out, looks up and forwards.
class LoanAndReturnForm : public FatherForm
{
    Q_OBJECT
public:
    enum BusinessType
    {
        btLoan,
        btReturn,
        btReloan
    };

    explicit LoanAndReturnForm(QWidget* parent = nullptr);
    ~LoanAndReturnForm() override;

    // The opening parameter of the main window's buttons: "Loan", "Return", "Reloan".
    void applyParameter(const QString& parameter);

    BusinessType businessType() const { return m_businessType; }
    int currentCopy() const { return m_book; }
    int currentReader() const { return m_reader; }
    LoanService& service() { return m_service; }
    QDateTime BusinessDate() const { return m_service.businessDate(); }

    void SwitchBusinessType(BusinessType type);
    void ShowCopy(int copyId);
    void ShowReader(int readerId);
    void ClearBook();
    void ClearReader();
    // Asks for a temporary business date (double click on the day).
    void changeBusinessDate();
    // Algorithm of the list's double click on the current row.
    void loanRowActivated();
    // One tick of the automatic card reading.
    void cardReaderTick();

    QAction* SetBusinessTypeLoan = nullptr;
    QAction* SetBusinessTypeReturn = nullptr;
    QAction* SetBusinessTypeReloan = nullptr;
    QAction* ActionLoan = nullptr;
    QAction* ActionReturn = nullptr;
    QAction* ActionReloan = nullptr;
    QAction* LoanClearScreen = nullptr;

    QLineEdit* EditBookInput = nullptr;
    QComboBox* CboBookFindCate = nullptr;
    QLineEdit* EditReaderInput = nullptr;
    QComboBox* CboReaderFindCate = nullptr;
    QToolButton* BtnFindBook = nullptr;
    QToolButton* BtnFindReader = nullptr;
    QToolButton* BtnReadIDCard = nullptr;
    QToolButton* BtnReadICCard = nullptr;
    QLineEdit* EditBookName = nullptr;
    QLineEdit* EditBookBarCode = nullptr;
    QLineEdit* EditISBNISSN = nullptr;
    QLineEdit* EditBookRoomPos = nullptr;
    QLineEdit* EditReaderName = nullptr;
    QLineEdit* EditCardID = nullptr;
    QLineEdit* EditReaderCate = nullptr;
    QLineEdit* EditIDCard = nullptr;
    QLabel* PanYearMonth = nullptr;
    QLabel* PanDay = nullptr;
    QLabel* PanWeek = nullptr;
    QLabel* LblBusiness = nullptr;
    QLabel* ImgReader = nullptr;
    QLabel* PanReaderPhoto = nullptr; // "(读者照片)" placeholder
    QLabel* PanCardReaderErrorMsg = nullptr;
    QPushButton* BtnSave = nullptr;
    QTimer* CardReaderTimer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    QWidget* buildBusinessPanel();
    void ShowCalendar();
    void RefreshReaderLoans();
    void FindBook();
    void FindReader(int button);
    void ReadIDCardIntoReaderInput();
    void ReadICCardIntoReaderInput();
    bool IsAutoRead(const QString& section) const;
    // False only when a rule refused the business (its warning was shown).
    bool BtnSaveClick();
    // Runs business `type`; false when a rule refused it (the warning was shown).
    bool runBusiness(BusinessType type);

    LoanService m_service;
    BusinessType m_businessType = btLoan;
    int m_book = 0;
    int m_bookId = 0;
    int m_reader = 0;
    bool m_hasPhoto = false;
};

} // namespace dedizo
