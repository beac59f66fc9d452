#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

namespace dedizo {

class MigrationSource;

// The older Windows edition kept its data in a Jet/Access file under the
// name this program uses (DedIzo.DB, or DedIzo.MDB). At start such a file is
// found, named and offered for conversion through the migration; the
// original stays beside the new database as DedIzo-Jet-YYYYMMDD.DB.
class OldDatabaseConversion
{
public:
    using SourceOpener = std::function<std::unique_ptr<MigrationSource>(const QString& file)>;

    // `databaseFile`: the file database the configuration names. `open`
    // reads the old file (the Jet reader unless a test gives its own).
    explicit OldDatabaseConversion(QString databaseFile, SourceOpener open = {});

    // The Jet file found in the database's place; empty when there is none.
    QString found() const;
    // Where the original is kept on `day` ("DedIzo-Jet-20250301.DB", with a
    // number added when that name is taken).
    QString keptName(const QDate& day) const;

    // Says what was found and asks; converts when the answer is yes. True
    // when the program can go on: nothing was found, or it was converted.
    // False when the user declined or the conversion failed (said already).
    bool offer(const QDate& today);

private:
    QString m_database;
    SourceOpener m_open;
};

} // namespace dedizo
