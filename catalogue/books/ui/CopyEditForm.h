#pragma once

#include "core/ui/RecordEditor.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace dedizo {

class Dataset;

// "修改复本信息": changes the current copy of the book editor's copies
// (pending until the book is saved). The states offered depend on whether
// the copy is lent.
class CopyEditForm : public RecordEditor
{
    Q_OBJECT
public:
    explicit CopyEditForm(Dataset* copies, QWidget* parent = nullptr);

    QLineEdit* EditBarCode = nullptr;
    QLineEdit* EditBookCode = nullptr;
    QComboBox* CboBookRoom = nullptr;
    QComboBox* CboBookPos = nullptr;
    QLineEdit* EditVolumeInfo = nullptr;
    QLineEdit* EditPrice = nullptr;
    QComboBox* CboState = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnCancel = nullptr;

public Q_SLOTS:
    void save() override;

protected:
    void done(int result) override;

private:
    Dataset* m_copies;
    QStringList m_otherBarcodes;
    QList<QPair<QString, QString>> m_loaded; // field, text at opening
    QString fieldText(const QString& field) const;
};

} // namespace dedizo
