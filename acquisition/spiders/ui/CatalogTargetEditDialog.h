#pragma once

#include "acquisition/spiders/Z3950Spider.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace dedizo {

// "Z39.50/SRU 服务器": one target of the catalogue browser, typed or changed.
// Save refuses what cannot be stored (checkCatalogTarget) with its reason.
class CatalogTargetEditDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CatalogTargetEditDialog(const CatalogTarget& target, QWidget* parent = nullptr);

    CatalogTarget target() const;
    void save();

    QLineEdit* EditName = nullptr;
    QLineEdit* EditAddress = nullptr;
    QComboBox* CboSyntax = nullptr;
    QComboBox* CboCharset = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPassword = nullptr;
    QSpinBox* SpinTimeout = nullptr;
    QCheckBox* ChkEnabled = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnCancel = nullptr;
};

} // namespace dedizo
