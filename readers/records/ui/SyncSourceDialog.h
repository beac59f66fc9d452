#pragma once

#include "readers/records/ReaderSync.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace dedizo {

// "选择数据库": composes a connection description (a database file, a
// PostgreSQL server or an ODBC string) for the reader synchronisation and for
// imports from another database.
class SyncSourceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SyncSourceDialog(const SyncSource& source, QWidget* parent = nullptr);

    QComboBox* CboKind = nullptr;
    QLineEdit* EditServer = nullptr;
    QSpinBox* SpinPort = nullptr;
    QLineEdit* EditDatabase = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPassword = nullptr;

    SyncSource source() const;

    // Shows the dialog over `description`; true on OK with the composed text
    // in `description`.
    static bool Execute(QString& description, QWidget* parent = nullptr);
};

} // namespace dedizo
