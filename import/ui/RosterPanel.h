#pragma once

#include "import/RosterLines.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace dedizo {

struct ImportTable;

// The import window's roster mode for readers: the key a roster row is
// matched by, the classes whose readers should all be on it, the preview
// (new, changed with old → new, missing, refused) and the application in one
// transaction (RosterImport). The rows and the field of each column come
// from the window's grid through `rows` and `fields`.
class RosterPanel : public QWidget
{
    Q_OBJECT
public:
    RosterPanel(std::function<ImportTable()> rows, std::function<QStringList()> fields,
                QWidget* parent = nullptr);

    QComboBox* CboKey = nullptr;
    QLineEdit* EditClasses = nullptr;
    QPushButton* BtnPreview = nullptr;
    QPushButton* BtnApply = nullptr;
    QPlainTextEdit* MemoLines = nullptr;

    // The last preview or application.
    const RosterOutcome& outcome() const { return m_outcome; }

    void preview();
    // Asks first; after a refused or failed run nothing is written.
    void apply();

signals:
    // Readers were inserted or updated.
    void applied();
    // A preview or application was shown (the window marks its rows).
    void outcomeShown(const dedizo::RosterOutcome& outcome);

private:
    bool run(bool write);
    void showOutcome(const RosterOutcome& outcome);

    std::function<ImportTable()> m_rows;
    std::function<QStringList()> m_fields;
    RosterOutcome m_outcome;
};

} // namespace dedizo
