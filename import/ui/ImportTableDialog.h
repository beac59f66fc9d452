#pragma once

#include <QDialog>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace dedizo {

// "选择数据表": a table of the source, or (for sources that run SQL) an SQL
// text whose result is imported.
class ImportTableDialog : public QDialog
{
    Q_OBJECT
public:
    ImportTableDialog(const QStringList& tables, const QString& sql, bool sqlAllowed,
                      QWidget* parent = nullptr);

    QRadioButton* RbTable = nullptr;
    QRadioButton* RbSQL = nullptr;
    QListWidget* LstTables = nullptr;
    QPlainTextEdit* MemoSQL = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    bool usesSql() const;
    QString tableName() const;
    QString sqlText() const;

public Q_SLOTS:
    void confirm();

private:
    void updateEnabled();
};

} // namespace dedizo
