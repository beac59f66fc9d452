#pragma once

#include "core/ui/FatherForm.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace dedizo {

class NavigationTreeWidget;

// "书刊信息维护" (function key 11): every title with its copy counts, the
// navigation tree, the quick search and the entries to the book editor, the
// copies list, the generators, imports and maintenance tools.
class BooksForm : public FatherForm
{
    Q_OBJECT
public:
    explicit BooksForm(QWidget* parent = nullptr);

    NavigationTreeWidget* TreeNav = nullptr;
    QComboBox* CboSearchField = nullptr;
    QLineEdit* EditSearch = nullptr;
    QPushButton* BtnSearch = nullptr;

    QAction* BooksAdd = nullptr;
    QAction* BooksMod = nullptr;
    QAction* BooksDel = nullptr;
    QAction* ActionFind = nullptr;
    QMenu* MnuFind = nullptr;
    QAction* ShowLentBooks = nullptr;
    QAction* FindDuplicates = nullptr;
    QAction* ActionCopyList = nullptr;
    QAction* ActionTools = nullptr;
    QMenu* MnuManageTools = nullptr;
    QAction* ImportFromExcel = nullptr;
    QAction* ImportFromAccess = nullptr;
    QAction* ImportFromOther = nullptr;
    QAction* ImportFromMarc = nullptr;
    QAction* ExportMarc = nullptr;
    QAction* MergeBooks = nullptr;
    QAction* GenInputCode = nullptr;
    QAction* GenCateName = nullptr;
    QAction* GenPublishPlace = nullptr;
    QAction* BookPosSetup = nullptr;
    QAction* GenCopies = nullptr;    // Ctrl+F2
    QAction* GenBookCodes = nullptr; // Ctrl+F5

    enum class Tool
    {
        ImportExcel,
        ImportAccess,
        ImportOther,
        ImportMarc
    };
    // The imports behind the tools' entries, installed by the import module;
    // an entry without one stays disabled.
    static void setToolHandler(Tool tool, std::function<void(QWidget*)> handler);

public Q_SLOTS:
    void addBook();
    void modifyBook();
    void quickSearch();
    void findDuplicateBooks();
    void mergeBooks();
    void openCopyList();
    // The titles of the list as it stands (its query) out as MARC records.
    void exportMarcRecords();

protected:
    bool CanDeleteRecord(int key) override;
    void DoDeleteRecord(int key) override;
    void showEvent(QShowEvent* event) override;

private:
    // The book editor over the title `key` (invalid: a new title).
    void runEditor(const QVariant& key);

    bool m_treeBuilt = false;
};

} // namespace dedizo
