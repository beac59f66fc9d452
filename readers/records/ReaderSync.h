#pragma once

#include <QString>

class QSqlDatabase;

namespace dedizo {

class ProgressService;

// How to reach the source database of the reader synchronisation, as one
// line of "Key=Value" pairs separated by ";" (stored scrambled in Config.ini
// [ReaderSync] DBSrcConnString):
//   Driver=QSQLITE;Database=/path/to/source.db
//   Driver=QPSQL;Server=host;Port=5432;Database=name;User=user;Password=secret
// Any other text is an ODBC connection string handed to the ODBC driver as
// it is (e.g. "DRIVER={FreeTDS};SERVER=...;DATABASE=...;UID=...;PWD=...").
struct SyncSource
{
    QString driver; // "QSQLITE", "QPSQL" or "QODBC"
    QString server;
    int port = 0;
    QString database; // file path for QSQLITE
    QString user;
    QString password;
    QString odbc; // the whole ODBC string for QODBC

    static SyncSource parse(const QString& description);
    QString toString() const;
    bool isEmpty() const { return driver.isEmpty(); }
    // Sets a connection of this source's driver up to reach it: database or
    // ODBC string, server, port and login, a 10 s connect time-out on the
    // server, and a file database opened read-only, so a missing file is
    // never created empty.
    void configure(QSqlDatabase& db) const;
};

// What a synchronisation did.
struct ReaderSyncResult
{
    int readers = 0;    // readers copied
    int categories = 0; // categories in the source
};

// Replaces every reader of the library database by the rows of the source's
// "ReaderSync_view" (keeping their ReaderID; RegDate the workstation's date and
// Operator "<user>[同步]" unless the source gives them; no record rules run)
// and brings ReaderCate_tab into line with "ReaderCateSync_view" (names
// updated, missing categories added with their ids, categories not in the
// source deleted). Loans and photographs stay, and so do the readers' web catalogue
// passwords (ReaderPwd) of readers with the same card (and the same ReaderID when the source
// gives it), unless the source gives ReaderPwd itself.
//
// All or nothing: the whole run is one transaction on the main connection,
// so a failure at any row leaves the readers and categories as they were.
// Throws DatabaseError (the source cannot be opened or read, a view column
// that Readers_tab does not have, a statement fails).
ReaderSyncResult SyncReaders(const SyncSource& source, ProgressService& progress);

} // namespace dedizo
