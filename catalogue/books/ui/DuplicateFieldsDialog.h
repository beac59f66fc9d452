#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace dedizo {

class Dataset;

// "重复记录": the user ticks the fields that must agree for two records to
// count as duplicates. Only candidates that the dataset has are offered, in
// the candidates' order, each ticked when it is among the chosen ones.
class DuplicateFieldsDialog : public QDialog
{
    Q_OBJECT
public:
    DuplicateFieldsDialog(const Dataset* dataset, const QStringList& candidates, const QStringList& chosen,
                          QWidget* parent = nullptr);

    QListWidget* LstFields = nullptr;
    // The ticked fields in list order.
    QStringList checkedFields() const;

    // True on "确定(&O)" (also with nothing ticked), `chosen` then replaced;
    // false on cancel, `chosen` unchanged.
    static bool Execute(const Dataset* dataset, const QStringList& candidates, QStringList& chosen,
                        QWidget* parent = nullptr);
};

} // namespace dedizo
