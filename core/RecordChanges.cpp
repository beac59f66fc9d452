/*
 * Broadcasts saves between datasets through one process-wide signal hub. announceSavedRecords
 * turns a dataset's posted signal into recordSaved. followRecordChanges makes another dataset
 * reload the named row, or refresh when the whole table was rewritten. Tables are matched by the
 * follower's update table, compared case-insensitively, and a follower that is closed or being
 * edited does nothing.
 */
#include "core/RecordChanges.h"

#include "core/DatabaseError.h"
#include "core/Dataset.h"

#include <QTimer>

namespace dedizo {

namespace {

bool sameTable(const Dataset& shown, const QString& table)
{
    // An empty table name matches nothing, and an editing dataset is skipped so a reload cannot
    // replace a pending edit.
    return shown.isOpen() && !shown.isEditing() && !table.isEmpty() &&
           shown.updateTable().compare(table, Qt::CaseInsensitive) == 0;
}

} // namespace

RecordChanges& RecordChanges::instance()
{
    static RecordChanges changes;
    return changes;
}

void RecordChanges::recordSaved(const QString& table, const QVariant& key, const Dataset* source)
{
    Q_EMIT recordChanged(table, key, source);
}

void RecordChanges::tableRewritten(const QString& table)
{
    Q_EMIT tableChanged(table);
}

void announceSavedRecords(Dataset& dataset, QObject* owner)
{
    // The connection ends with owner when one is given, otherwise with the dataset itself.
    QObject::connect(&dataset, &Dataset::posted, owner ? owner : &dataset, [&dataset](const QVariant& key) {
        recordChanges().recordSaved(dataset.updateTable(), key, &dataset);
    });
}

void followRecordChanges(Dataset& shown)
{
    QObject::connect(&recordChanges(), &RecordChanges::recordChanged, &shown,
                     [&shown](const QString& table, const QVariant& key, const Dataset* source) {
                         // The source already holds the row it saved, and an invalid key cannot be
                         // looked up.
                         if (source == &shown || !key.isValid())
                             return;
                         // After this event: a row saved inside a transaction is read
                         // once the transaction has ended, committed or undone.
                         QTimer::singleShot(0, &shown, [&shown, table, key] {
                             // Checked again inside the deferred call, because the dataset may
                             // have started editing or closed in the meantime.
                             if (!sameTable(shown, table))
                                 return;
                             try {
                                 shown.reloadKey(key);
                             } catch (const DatabaseError&) {
                                 // the row is read again at the next refresh
                             }
                         });
                     });
    QObject::connect(&recordChanges(), &RecordChanges::tableChanged, &shown, [&shown](const QString& table) {
        // Unlike a single row, a rewritten table is refreshed at once, without waiting for the
        // event to end.
        if (sameTable(shown, table))
            shown.refresh();
    });
}

} // namespace dedizo
