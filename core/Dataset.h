#pragma once

#include "core/DatasetPlanner.h"
#include "core/FieldCatalogue.h"
#include "core/RowStore.h"
#include "schema/ColumnCatalog.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

namespace dedizo {

class Connection;
class PageCursor;
class RowWriter;

// What every window calls a dataset or query: SQL text kept as lines, opened
// through a connection, rows read on demand in pages, a current row, and the
// states browse / insert / edit with post and cancel. Writes go to the base
// table of the select (a view's base table), never to computed columns.
// Record rules: after-insert defaults and before-post checks; a check that
// fails throws AbortSilently and the row stays in its state.
//
// Paging: the list is ordered by its ORDER BY columns followed by the key, so
// the order is total and pages are stable on every database kind. A page next
// to rows already read is found by a seek condition on the values of the
// neighbouring row (keyset paging), so every page costs the same wherever it
// is; a jump far away seeks from the nearest rows held (or from either end of
// the list) and skips only the rows between. Only a bounded window of rows is
// held (`setCacheLimit`): rows far from the current position are dropped and
// read again when needed. Rows are held packed (`PackedRow`), converted on access.
//
// The pieces: `DatasetPlanner` writes the statements, `RowStore` holds the
// rows, `FieldCatalogue` describes the fields and converts their values,
// `RowWriter` writes rows back; the dataset keeps the cursor, the state and
// the signals.
class Dataset : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Inactive,
        Browse,
        Insert,
        Edit
    };
    using Rule = std::function<void(Dataset&)>;

    // Works on `connection`, or on the main connection when none is given.
    explicit Dataset(Connection* connection = nullptr, QObject* parent = nullptr);
    ~Dataset() override;

    Connection& connection() const;

    // --- SQL text ---
    QStringList& sql() { return m_sql; }
    const QStringList& sql() const { return m_sql; }
    void setSql(const QString& text);
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }

    // --- opening ---
    void open();  // throws DatabaseError
    void close(); // discards unsaved changes
    // Closes and opens again, keeping the current row by key where possible.
    void refresh();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Insert || m_state == State::Edit; }
    void setPageSize(int rows) { m_pageSize = std::max(1, rows); }
    int pageSize() const { return m_pageSize; }
    // Most rows held in memory; rows far from the current one are dropped beyond it.
    void setCacheLimit(int rows) { m_cacheLimit = std::max(rows, 1); }
    // Whether pages are read by seek conditions (the order names result columns
    // and the key is among them); otherwise by position.
    bool isKeysetPaged() const { return m_plan.isKeyset(); }
    // Read every row at open, with the one statement as written and no count:
    // for results bounded by their nature (a ranking has at most one row per
    // title or reader) whose statement costs far more than its rows, so that
    // counting and paging would each pay for it again. Nothing is dropped.
    void setReadWhole(bool whole) { m_readWhole = whole; }
    bool readsWhole() const { return m_readWhole; }

    // --- update target ---
    // Set automatically from the first "FROM <table or view>" of the text; a
    // window may name it, or clear it for a read-only dataset.
    void setUpdateTable(const QString& table, const QString& keyColumn);
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly || m_updateTable.isEmpty(); }
    const QString& updateTable() const { return m_updateTable; }
    const QString& keyColumn() const { return m_keyColumn; }

    // --- fields ---
    int fieldCount() const { return m_fields.count(); }
    const DatasetField& field(int index) const { return m_fields.at(index); }
    int fieldIndex(const QString& name) const; // any letter case; -1 when unknown
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    QString displayLabel(const QString& name) const;
    // The field's name for conditions and sort orders (DatasetField::sqlName);
    // a name that is no field comes back unchanged.
    QString sqlName(const QString& name) const;
    void setFieldLabel(const QString& name, const QString& label);

    // --- rows ---
    // Rows matching the select (a COUNT run at open, corrected when reading
    // reaches the end), with local changes.
    int recordCount() const;
    // Rows held in memory now.
    int fetchedCount() const;
    // Bytes of the rows held (their packed values and bookkeeping).
    qint64 cachedBytes() const;
    // Whether rows after the first run of rows held remain unread.
    bool canFetchMore() const;
    void fetchMore(); // one page after the first run of rows held
    // Reads every row and keeps them all (small lists that are walked as a whole).
    void fetchAll();
    int currentRow() const { return m_current; }
    bool setCurrentRow(int row); // reads as needed; false when out of range

    // Reads the whole list once, forward, in its order, with one statement and
    // without holding it: `row` receives each row's values (as value() gives
    // them) and returns false to stop. Rows added or changed locally and not
    // yet in the database are given as held; rows deleted locally are left out.
    // With `columns`, only those columns are read (the others stay null).
    void forEachRow(const std::function<bool(const QVector<QVariant>& values)>& row,
                    const QList<int>& columns = {});
    // The same rows as the texts the list shows (DatasetModel::displayText),
    // `cells` holding the chosen columns in the order given (every column
    // when none are given); built straight from the database client's result
    // wherever the rows are read rather than held.
    void forEachRowText(const std::function<bool(const QVariantList& cells)>& row,
                        const QList<int>& columns = {});
    bool isEmpty() const { return recordCount() == 0; }
    void first() { setCurrentRow(0); }
    bool next() { return setCurrentRow(m_current + 1); }

    QVariant value(const QString& name) const; // current row
    QVariant value(int row, int column) const; // a fetched row
    QVariant oldValue(const QString& name) const;
    QString text(const QString& name) const { return value(name).toString(); }
    void setValue(const QString& name, const QVariant& value); // in insert or edit state
    QVariant currentKey() const;
    // Moves to the first row whose field equals the value (text compared
    // without regard to case); fetches further pages as needed.
    bool locate(const QString& name, const QVariant& value);

    // --- editing ---
    void append(); // new row at the end, runs the after-insert rules
    void edit();
    // For a save inside a transaction, called before the transaction starts:
    // when another program changed the columns being saved since they were
    // read, asks whether to overwrite (the save then goes ahead) or to reload
    // the row (AbortSilently, the stored row shown). A save outside a
    // transaction asks by itself; inside one it can only refuse.
    void confirmNoConcurrentChange();
    void post();   // runs the before-post rules, writes (or queues in batch mode)
    void cancel(); // leaves insert/edit, restoring the row
    void remove(); // deletes the current row (or queues it in batch mode)

    void addAfterInsertRule(Rule rule) { m_afterInsert.append(std::move(rule)); }
    void addBeforePostRule(Rule rule) { m_beforePost.append(std::move(rule)); }

    // The field a failed rule asks the window to focus.
    void requestFocus(const QString& fieldName);
    const QString& focusField() const { return m_focusField; }

    // --- batch mode: changes held until applyUpdates() ---
    void setBatchMode(bool on) { m_batch = on; }
    bool batchMode() const { return m_batch; }
    bool hasPendingUpdates() const;
    // Writes the held changes (run it inside the caller's transaction).
    void applyUpdates();
    void cancelUpdates();

    // --- local filter to a set of keys (printing selected rows) ---
    void setKeyFilter(const QList<QVariant>& keys);
    void clearKeyFilter();

    // --- whole-state copy: a save of several statements that fails and is
    //     rolled back puts its datasets back as they were before it began ---
    struct Snapshot;
    std::shared_ptr<const Snapshot> snapshot() const;
    void restore(const Snapshot& snapshot);

    // Reads the row with this key again when it is held and not being edited
    // (another dataset saved it); false when it is not held or not stored.
    bool reloadKey(const QVariant& key);

Q_SIGNALS:
    void opened();
    void closed();
    void rowsFetched(int first, int last);
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);
    void stateChanged(dedizo::Dataset::State state);
    // recordCount() was corrected while reading (rows added or removed by
    // others since the open); delivered queued, never from inside a read.
    void countChanged(int count);
    void focusRequested(const QString& fieldName);
    // A row was written by post (not in batch mode); `key` is its key.
    void posted(const QVariant& key);

private:
    using Row = DatasetRow;

    void detectUpdateTable();
    void resetRows();
    void openWhole();
    // Browse state on the first row, and the signals of an open.
    void showOpened();
    void readFields(const QSqlRecord& record);
    QString selectWithoutOrder() const { return DatasetPlanner::selectWithoutOrder(m_sql); }
    // The keys the database returns that reads leave out: rows held locally
    // (added and written, or deleted and brought back) and deletes not yet written.
    QString excludedKeysCondition() const;
    // The statement of a walk over the whole list, and reading it (a cursor
    // on a server): `readChunk` reads the rows of each query, returning how
    // many it read or -1 having stopped.
    QString walkStatement(QVariantList& binds) const;
    void walkStatementRows(const QString& statement, const QVariantList& binds,
                           const std::function<int(QSqlQuery&)>& readChunk);
    QVector<Row> readRows(const Row* anchor, bool reverse, int skip, int limit);
    Row readRow(const QSqlQuery& q) const;
    QVariant cell(const Row& row, int column) const { return m_fields.cell(row, column); }
    QVariant originalCell(const Row& row, int column) const { return m_fields.originalCell(row, column); }
    RowWriter writer();

    Row* loadRow(int pos); // reads the page around pos when not held
    void loadPage(int pos);
    // The page lo..lo+limit-1 read on in order from the page cursor (a
    // server kind, outside a transaction); false where it cannot be.
    bool readFromPageCursor(int lo, int limit, QVector<Row>& rows);
    void forgetPageCursor();
    void evict();
    void setServerCount(int count);
    bool locateKey(const QVariant& key);

    Row& currentRowData();
    const Row* visibleRowData(int visibleRow) const;
    void setState(State s);
    void checkValues(const Row& row); // throws FieldValueError
    void writeRow(Row& row);
    // Another program may have changed the columns `changed` of the row
    // since it was read: when it did, says what changed and asks. Returns
    // when there is no such change or the user chose to overwrite (the row
    // then stands on the stored values, with the user's changes on top);
    // throws AbortSilently when the row is gone or the user chose to reload.
    void askAboutConcurrentChange(Row& row, const QList<int>& changed);

    Connection* m_connection = nullptr;
    QStringList m_sql;
    State m_state = State::Inactive;
    FieldCatalogue m_fields;
    RowStore m_rows;
    DatasetPlanner m_plan;
    int m_pageSize = 200;
    int m_cacheLimit = 10000;
    bool m_keepAll = false;
    bool m_readWhole = false;
    int m_focus = 0;                          // position last asked for; eviction keeps the rows near it
    int m_streak = 0;                         // pages read on from a run of rows held, one after another
    std::unique_ptr<PageCursor> m_pageCursor; // a walk on past a few pages in order
    int m_current = -1;
    Row m_editBackup;
    QString m_updateTable;
    QString m_keyColumn;
    bool m_updateTableFixed = false;
    bool m_readOnly = false;
    bool m_batch = false;
    QList<QVariant> m_pendingDeletes;
    QVector<Row> m_deletedRows;
    QList<Rule> m_afterInsert;
    QList<Rule> m_beforePost;
    QString m_focusField;
};

} // namespace dedizo
