#pragma once

#include "circulation/notices/NoticeDocument.h"
#include "circulation/notices/NoticeLoans.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPrinter;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QToolBar;

namespace dedizo {

class Connection;

// "催还通知" (function key 33): overdue notices and due-date reminders, one
// page per class for the class teacher or one letter per reader, in the
// library's own wording. The conditions and the wording are on the left;
// the preview and the list of books on the right. Printing and the PDF and
// .xlsx files ask afterwards whether the notices went out: only then is each
// loan's count of notices raised. The logic lives in circulation/notices.
class NoticeForm : public QDialog
{
    Q_OBJECT
public:
    using PrintDialogRunner = std::function<bool(QPrinter& printer, QWidget* parent)>;
    // The system's print dialog, replaced by tests.
    static void setPrintDialogRunner(PrintDialogRunner runner);
    // The day notices are made on (today), replaced by tests and screenshots.
    static void setToday(std::function<QDate()> today);

    explicit NoticeForm(QWidget* parent = nullptr, Connection* connection = nullptr);
    ~NoticeForm() override;

    NoticeChoice choice() const;
    NoticeLayout layout() const;
    const QList<NoticeReader>& readers() const { return m_readers; }
    // Reads the loans of the conditions and shows the preview; false (with a
    // message) when the wording cannot be filled.
    bool query();
    QString previewHtml() const;
    // Reads the rooms, classes and reader categories to choose from again (nothing ticked).
    void reloadChoices();

    QToolBar* ToolBar = nullptr;
    QAction* ActionQuery = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionPdf = nullptr;
    QAction* ActionXlsx = nullptr;
    QAction* ActionRecord = nullptr;
    QAction* ActionSaveText = nullptr;
    QAction* ActionDefaultText = nullptr;
    QAction* ActionExit = nullptr;
    QRadioButton* RbOverdue = nullptr;
    QRadioButton* RbReminder = nullptr;
    QSpinBox* SpinDays = nullptr;
    QLabel* LblDays = nullptr;
    QComboBox* CboRoom = nullptr;
    QListWidget* ListClasses = nullptr;
    QListWidget* ListCategories = nullptr;
    QRadioButton* RbByClass = nullptr;
    QRadioButton* RbByReader = nullptr;
    QDateEdit* DateToday = nullptr;
    QPlainTextEdit* EditText = nullptr;
    QLabel* LblHelp = nullptr;
    QLabel* LblSummary = nullptr;
    QTabWidget* Tabs = nullptr;
    QTextBrowser* Preview = nullptr;
    QTableView* GridBooks = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildActions();
    QWidget* buildConditions();
    void kindOrLayoutChanged();
    QString textKey() const;
    // The wording in the editor parsed; a message and false when it cannot be filled.
    bool wording(NoticeTemplate* text);
    NoticeDocument document(const NoticeTemplate& text) const;
    bool readyToSend();
    void printNotices();
    void writePdf();
    void writeXlsx();
    void askAndRecord();
    void recordSent();
    void saveText();
    void defaultText();

    Connection& m_conn;
    QList<NoticeReader> m_readers;
    NoticeChoice m_queried;
    NoticeLayout m_queriedLayout = NoticeLayout::ByClass;
    QHash<QString, QString> m_texts; // the editor's text of each kind and layout
    QString m_shownKey;
    NoticeRowsModel* m_rows = nullptr;
};

} // namespace dedizo
