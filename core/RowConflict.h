#pragma once

#include <QList>
#include <QString>

namespace dedizo::RowConflict {

// A column another program changed while this one was editing the row.
struct Change
{
    QString label;
    QString read;   // as this program read it
    QString stored; // as it is stored now
    QString mine;   // what this program is saving
};

// Asks whether to overwrite: names each column with both values; without
// any column named (the row changed in columns this save compares in
// another form) it says so in general.
QString changedMessage(const QList<Change>& changes);

// The row is gone: the save cannot be made.
QString deletedMessage();

// Inside a transaction, where no question can wait: save again to be asked.
QString changedJustNowMessage();

} // namespace dedizo::RowConflict
