#pragma once

#include "acquisition/marc/Resource.h"
#include "catalogue/books/BookEditSession.h"
#include "core/Dataset.h"

#include "core/ui/RecordEditor.h"

#include <QHash>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace dedizo {

class DataGrid;
class PicManager;
class PictureBox;

// "书刊信息录入" / "书刊信息修改": one title with its copies. The caller makes
// a books dataset for the editor and puts it into insert or edit state and cancels what is left when
// the editor returns. The behaviour lives in BookEditSession; this window
// lays out the fields, binds them to the title's columns and forwards.
class BooksEditForm : public RecordEditor
{
    Q_OBJECT
public:
    explicit BooksEditForm(Dataset* books, QWidget* parent = nullptr);
    ~BooksEditForm() override;

    BookEditSession& session() { return m_session; }
    QWidget* fieldWidget(const QString& field) const { return m_widgets.value(field.toLower()); }
    void loadFields();
    void writeFields();

    QTabWidget* PageControl = nullptr;
    QLineEdit* EditISBN = nullptr;
    QLabel* LblIsbnWarning = nullptr; // a wrong check digit, shown while typing
    QLineEdit* EditBookName = nullptr;
    QLineEdit* EditInputCode = nullptr;
    QLineEdit* EditCateCode = nullptr;
    QLineEdit* EditCateName = nullptr;
    QLineEdit* EditPublisher = nullptr;
    QToolButton* BtnISBNCheck = nullptr;
    QToolButton* BtnISBNFetch = nullptr;
    QToolButton* BtnNameCheck = nullptr;
    QToolButton* BtnNameFetch = nullptr;
    QPushButton* BtnFetch = nullptr; // "网络检索"
    DataGrid* GridCopies = nullptr;
    QLabel* LblTotal = nullptr;
    QLabel* LblLoan = nullptr;
    QLabel* LblRemain = nullptr;
    QLabel* LblLoanCaption = nullptr;
    QLabel* LblRemainCaption = nullptr;
    QCheckBox* ChkAutoFetch = nullptr;
    QCheckBox* ChkAutoCopyCreator = nullptr;
    QCheckBox* ChkAddNew = nullptr;
    QAction* ActionKelvGateSearch = nullptr;
    QAction* CopiesAdd = nullptr;
    QAction* CopiesMod = nullptr;
    QAction* CopiesFind = nullptr;
    QAction* CopiesDel = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnCancel = nullptr;
    QList<QPushButton*> PictureButtons; // load, paste, clear, preview
    PictureBox* ImgPicture = nullptr;
    PicManager* pictures() const { return m_pictures; }

    // The copy creator is the shared instance unless a test puts its own in.
    void setCopyCreator(std::function<int(Dataset* copies, const QString& classCode)> run)
    {
        m_copyCreator = std::move(run);
    }

public Q_SLOTS:
    void save() override;
    void PrepareEditor();
    void checkIsbn();
    void checkName();
    void FetchCatalogRecord(dedizo::SearchField field, const QString& text);
    void addCopies();
    void editCopy();
    void deleteCopies();

protected:
    // Saves from the first page only.
    void saveByKey() override;
    // The ISBN and the name are checked, the class and the publisher looked up.
    bool enterInField(QWidget* field) override;
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* bind(const QString& field, QWidget* widget);
    QLineEdit* lineEdit(const QString& field, int maxLength);
    QComboBox* dictionaryCombo(const QString& field, int maxLength);
    void buildFirstPage(QWidget* page);
    void buildSecondPage(QWidget* page);
    void applyAutoFetch();
    void updateCounters();
    void duplicateCheck(const QString& column, QLineEdit* edit, SearchField fetchField);
    void lookupClass(QLineEdit* from);
    void lookupPublisher();
    void findCopy();

    // The editor's own datasets: the title's copies, the duplicate check's
    // titles and the drop-downs of classes and publishers.
    Dataset m_copies;
    Dataset m_finder;
    Dataset m_classes;
    Dataset m_publishers;
    BookEditSession m_session;
    PicManager* m_pictures = nullptr;
    QHash<QString, QWidget*> m_widgets;
    QList<QWidget*> m_order;
    bool m_loading = false;
    bool m_activatedOnce = false;
    std::function<int(Dataset*, const QString&)> m_copyCreator;
};

} // namespace dedizo
