#pragma once

#include <QComboBox>

class QStandardItemModel;

namespace dedizo {

// The reader category chooser: shows the category name; its drop-down is a
// table of the visible columns of ReaderCate_tab (the name and the four loan
// rules). The value is the ReaderCateID (0 = none).
class ReaderCateCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit ReaderCateCombo(QWidget* parent = nullptr);

    // Reads the categories (name and the four loan rules) afresh.
    void reload();
    int categoryId() const;
    // Selects the category (none for 0 or an unknown id).
    void setCategoryId(int id);

    void showPopup() override;

private:
    QStandardItemModel* m_model;
};

} // namespace dedizo
