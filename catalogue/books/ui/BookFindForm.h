#pragma once

#include <QDialog>

class QLabel;

namespace dedizo {

class Dataset;
class DataGrid;

// "书刊重复检查": the titles that a duplicate check found. Double click or
// Enter on a row closes it with OK (that title is then edited); Escape closes
// it without a choice.
class BookFindForm : public QDialog
{
    Q_OBJECT
public:
    explicit BookFindForm(Dataset* found, QWidget* parent = nullptr);

    DataGrid* grid() const { return m_grid; }
    QLabel* LblStatus = nullptr;

    // Places the window 180 × 145 (at 96 dpi) right of and below `editor`'s corner.
    void placeOver(QWidget* editor);

private:
    Dataset* m_found;
    DataGrid* m_grid;
};

} // namespace dedizo
