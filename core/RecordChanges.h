#pragma once

#include "core/Dataset.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace dedizo {

// What windows must agree on travels here, not through a shared cursor: a
// dataset that saved a row says so (the table's name and the row's key), a
// tool that rewrote a whole table says that; every list window over the
// table reads the row (or itself) again. One per program.
class RecordChanges : public QObject
{
    Q_OBJECT
public:
    static RecordChanges& instance();

    // A row of `table` (a base table, e.g. "Books_tab") was saved through `source`.
    void recordSaved(const QString& table, const QVariant& key, const Dataset* source = nullptr);
    // Many rows of `table` were written (a generator, an import).
    void tableRewritten(const QString& table);

Q_SIGNALS:
    void recordChanged(const QString& table, const QVariant& key, const Dataset* source);
    void tableChanged(const QString& table);
};

inline RecordChanges& recordChanges()
{
    return RecordChanges::instance();
}

// `dataset` tells the others of the rows it saves (while `owner` lives,
// when given: an editor over a dataset that is not its own).
void announceSavedRecords(Dataset& dataset, QObject* owner = nullptr);
// `shown` keeps up with the others: a row saved through another dataset is
// read again when `shown` holds it (after the event that saved it, when its
// transaction has ended), and a rewritten table is read again at once, on
// the same row. Nothing happens while `shown` is being edited.
void followRecordChanges(Dataset& shown);

} // namespace dedizo
