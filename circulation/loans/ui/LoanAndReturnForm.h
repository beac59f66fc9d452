#pragma once

#include "circulation/loans/LoanService.h"
#include "circulation/loans/ui/DeskSlips.h"
#include "core/Dataset.h"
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
// window lays out, looks up and forwards. It works on datasets of its own
// (copies, readers, pictures, loans), so no other window's list moves.
//
// Keys: the focus starts in the book input, where anything may be scanned:
// a reader's card found in neither list as a copy is taken as that reader
// (and a copy's barcode in the reader input as that copy). Tab goes between
// the two inputs only; F8 and F4 reach them from anywhere; Esc closes only
// pick lists and boxes, never the desk. F10 prints the loan slip of the last
// reader (or, with automatic slips set, the next reader's scan does); F12
// shows the loan history of the reader on screen.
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
    DeskSlips& slips() { return m_slips; }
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
    QAction* PrintSlip = nullptr;       // F10
    QAction* SaveSlipPdf = nullptr;     // the day's confirmation as PDF
    QAction* ShowLoanHistory = nullptr; // F12
    QAction* ToolsSlipPrinter = nullptr;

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
    QLabel* PanScanStatus = nullptr; // "未找到…" after a lookup that found nothing
    QAction* FocusBookInput = nullptr;
    QAction* FocusReaderInput = nullptr;
    QAction* ToolsDeskBeep = nullptr;
    QPushButton* BtnSave = nullptr;
    QTimer* CardReaderTimer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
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
    // Runs business `type`; the refusal's warning has been shown when not ok().
    LoanResult runBusiness(BusinessType type);

    enum class Lookup
    {
        Taken,    // the dataset stands on the row taken
        NotTaken, // several rows, none taken from the pick list
        NotFound
    };
    // Opens `rows` with `sql`: one row is taken at once, several go to the
    // pick list under `input` (unless `pick` is false).
    Lookup lookUp(QLineEdit* input, Dataset& rows, const QString& sql, bool pick = true);
    void takeCopy(QLineEdit* input);
    void takeReader(QLineEdit* input);
    // The short "not found" status, a beep, and the input's text selected so the next scan replaces it.
    void notFound(QLineEdit* input, const QString& status);
    void warn(const QString& message);
    // The list's SQL: the reader's open loans; what the user's own
    // conditions ("显示全部", "查询") show stays within the operator's room
    // (and this reader's loans).
    QString loanListSql() const;
    // The reader when the operator's room restriction lets them be found, else no reader.
    void ShowReaderInRoom(int readerId);
    bool readerInRoom(int readerId);
    void sizeLoanColumns();

    Dataset m_copies;
    Dataset m_readers;
    Dataset m_pictures;
    LoanService m_service;
    DeskSlips m_slips{m_service};
    BusinessType m_businessType = btLoan;
    int m_book = 0;
    int m_bookId = 0;
    int m_reader = 0;
    bool m_hasPhoto = false;
};

} // namespace dedizo
