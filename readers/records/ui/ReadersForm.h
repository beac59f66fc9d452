#pragma once

#include "core/ui/FatherForm.h"
#include "readers/records/ReaderRecords.h"

#include <functional>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace dedizo {

class PictureBox;

// "读者信息维护" (function key 21): the readers of the user's room in server
// mode, with the tree of categories, work units, departments and rooms on
// the left. Ctrl+Shift+F8 opens the card store.
class ReadersForm : public FatherForm
{
    Q_OBJECT
public:
    explicit ReadersForm(QWidget* parent = nullptr);

    QTreeWidget* TVReaders = nullptr;
    // The current reader's photograph under the tree.
    PictureBox* ImgPhoto = nullptr;

    QAction* ReadersAdd = nullptr;
    QAction* ReadersMod = nullptr;
    QAction* ReadersDel = nullptr;
    QAction* ReadersManage = nullptr;
    QMenu* MnuManage = nullptr;
    QAction* ReadersImportExcel = nullptr;
    QAction* ReadersImportAccess = nullptr;
    QAction* ReadersImportOther = nullptr;
    QAction* ReadersGenInputCode = nullptr;
    QAction* ReaderSync = nullptr;
    QAction* ReaderBatchEditor = nullptr;
    QAction* ReaderCardPrinting = nullptr;
    QAction* CardStore = nullptr;

    // The imports and the card printing behind their entries, installed by
    // their modules; an entry without one stays disabled.
    enum class Tool
    {
        ImportExcel,
        ImportAccess,
        ImportOther,
        CardPrinting
    };
    static void setToolHandler(Tool tool, std::function<void(FatherForm*)> handler);

    // Rebuilds the tree from the categories and pick lists.
    void buildTree();

protected:
    bool CanDeleteRecord(int key) override;
    void DoDeleteRecord(int key) override;

private:
    void addReader();
    void modifyReader();
    void deleteReaders();
    void runEditor();
    void nodeSelected(QTreeWidgetItem* item);
    void reopenReaders();
    void showPhoto();
};

} // namespace dedizo
