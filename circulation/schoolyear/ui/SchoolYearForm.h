#pragma once

#include "circulation/schoolyear/Leavers.h"
#include "circulation/schoolyear/PromotionPlan.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QTableWidget;
class QToolBar;

namespace dedizo {

class Connection;

// "学年升级" (function key 24): the promotion plan proposed from the class
// names, each line's new class editable in the table (type over it, or F2),
// the preview with the pupils per line, applying it in one transaction and
// undoing the latest; for the graduating classes the list of open loans for
// the class teachers and the clearance slips, and deleting the leavers
// without loans; the cards of the pupils moving up may get a new expiry
// date with the promotion. The logic lives in PromotionPlan, Promotion and Leavers.
class SchoolYearForm : public QDialog
{
    Q_OBJECT
public:
    explicit SchoolYearForm(QWidget* parent = nullptr, Connection* connection = nullptr);

    const PromotionPlan& plan() const { return m_plan; }
    // Whether the plan shown has been previewed unchanged since (applying needs it).
    bool isPreviewed() const { return m_previewed; }

    QToolBar* ToolBar = nullptr;
    QAction* ActionPropose = nullptr;
    QAction* ActionImport = nullptr;
    QAction* ActionPreview = nullptr;
    QAction* ActionApply = nullptr;
    QAction* ActionUndo = nullptr;
    QAction* ActionLoans = nullptr;
    QAction* ActionSlips = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionExit = nullptr;
    QComboBox* CboGraduateTo = nullptr;
    // Ticked: the cards of the pupils moving up get this expiry date with the promotion.
    QCheckBox* ChkExpiry = nullptr;
    QDateEdit* EditExpiry = nullptr;
    QTableWidget* GridPlan = nullptr;
    QListWidget* ListPreview = nullptr;
    QLabel* LblLast = nullptr;
    QLabel* LblHint = nullptr;

    // Column of the new class in GridPlan.
    static constexpr int kToColumn = 1;

public Q_SLOTS:
    void propose();
    void preview();
    void apply();
    void undo();

private:
    void buildActions();
    void loadCategories();
    void showPlan();
    void lineEdited(int row, int column);
    void showLatest();
    void importPlan();
    LeaverSelection leavers();
    void writeLoans();
    void writeSlips();
    void deleteCleared();
    int graduateCategory();
    void enableActions();

    Connection& m_conn;
    PromotionPlan m_plan;
    bool m_previewed = false;
    bool m_applied = false;
    bool m_filling = false;
};

} // namespace dedizo
