#pragma once

#include "acquisition/spiders/Z3950Spider.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QTableWidget;

namespace dedizo {

// "Z39.50/SRU 服务器设置", the catalogue browser's target list: add, change,
// remove, test a connection, add back the shipped presets. The list is
// handed back on OK; the caller stores it.
class CatalogTargetsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CatalogTargetsDialog(QList<CatalogTarget> targets, QWidget* parent = nullptr);

    const QList<CatalogTarget>& targets() const { return m_targets; }

    void addTarget();
    void editTarget();
    void removeTarget();
    void testTarget();
    void addPresets();

    QTableWidget* Grid = nullptr;
    QPushButton* BtnAdd = nullptr;
    QPushButton* BtnEdit = nullptr;
    QPushButton* BtnRemove = nullptr;
    QPushButton* BtnTest = nullptr;
    QPushButton* BtnPresets = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void fill(int current);
    int currentRow() const;

    QList<CatalogTarget> m_targets;
};

} // namespace dedizo
