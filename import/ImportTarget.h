#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace dedizo {

class Dataset;
enum class ColumnType;

// A spreadsheet cell's text as a value of a column's type, read as a person
// types it (whole numbers, money with its currency, 是/否, dates with "/",
// "-" or "."); false with the message when it is none.
bool ImportTextToValue(ColumnType type, const QString& text, QVariant* value, QString* error);

// What became of one import row.
enum class ImportRecordState
{
    Normal,    // not imported yet
    Success,   // written
    Duplicate, // already in the database, nothing written
    Error,     // refused, nothing written
};

// "正常", "成功", "重复", "错误".
QString ImportRecordStateText(ImportRecordState state);

// One assigned source column of a row: its text (trimmed by the caller, see
// MakeImportPairs) and the target field it goes to.
struct ImportPair
{
    QString text;
    QString field;
};
using ImportPairs = QList<ImportPair>;

// The pairs of one source row: for each assigned column (column index ->
// field name, -1 / empty for unassigned) the row's text with leading and
// trailing blanks removed. Columns beyond the row give empty text.
ImportPairs MakeImportPairs(const QStringList& row, const QStringList& fieldOfColumn);

// Whether a source row holds nothing but blanks (such rows are skipped).
bool ImportRowIsBlank(const QStringList& row);
// The faults of a row's cells (column → why, see ImportTable::cellFaults) in
// the columns that are imported, in column order; empty when none.
QStringList ImportRowFaults(const QHash<int, QString>& faults, const QStringList& fieldOfColumn);

// One field a target offers, in the order the target offers them.
struct ImportField
{
    QString name;  // column name ("BookName", "BookBarCode")
    QString label; // display name ("书刊名称")
    QString table; // the table it is written to ("Books_tab", "Copies_tab", …); a change of
                   // table between neighbours is where the field menu puts a separator
};

enum class ImportTargetKind
{
    Books,
    Readers,
    Publishers,
};

// Where import rows go: books with their copies, readers, publishers. A target
// lives as long as its window (or CLI run) and keeps the field assignment and
// the duplicate-check choice across runs. Rows are written through datasets
// of the target's own (no window shows them) that carry the data module's
// record rules, so imported rows get the defaults and checks of typed ones.
//
// Rows go through ImportRun, which wraps each row in a savepoint inside a
// transaction that it commits in batches; a row imported on its own is a
// transaction of its own.
class ImportTarget
{
public:
    virtual ~ImportTarget();

    // "书刊信息", "读者信息", "出版单位".
    virtual QString GetName() const = 0;
    ImportTargetKind kind() const { return m_kind; }

    // The fields offered for import, in order (book fields before copy fields).
    // Read when the target is created: the current user's book room and the
    // card store flag decide some of them.
    const QList<ImportField>& allFields() const { return m_allFields; }
    QStringList allFieldNames() const;
    // Display name of an offered field (the field name when it is not offered).
    QString fieldLabel(const QString& field) const;
    // The fields a run cannot do without.
    const QStringList& requiredFields() const { return m_requiredFields; }

    // The fields the user assigned to source columns (set before Prepare).
    void setImportFields(const QStringList& fields) { m_importFields = fields; }

    // The fields chosen for the duplicate test; empty = no duplicate test.
    void setDuplicateCheckFields(const QStringList& fields) { m_duplicateCheckFields = fields; }
    QStringList& duplicateCheckFieldsRef() { return m_duplicateCheckFields; }
    // The candidates for the duplicate-field dialog: the assigned fields that
    // belong to the main dataset (for books the book fields, not copy fields).
    QStringList duplicateCandidateFields() const;
    // The target's main dataset (the one the duplicate-field dialog shows),
    // open so that its fields are known (a closed one is opened on no rows).
    virtual Dataset& mainDataset() const = 0;
    // The table the duplicate test counts in ("Books_tab", "Readers_view", "Publishers_tab").
    QString tableName() const { return m_tableName; }

    // Checks before a run: empty when the run may start, otherwise the
    // message that stops it ("请指定要导入的列。", "请指定%s列。", …).
    virtual QString Prepare();

    // Imports one row. Runs call it through ImportRun::importRow (a savepoint
    // per row in batched transactions); called on its own, outside any
    // transaction, it runs the row in a transaction of its own.
    ImportRecordState ImportRecord(const ImportPairs& pairs);
    // The messages of the last row.
    const QStringList& lastImportMsgs() const { return m_lastImportMsgs; }
    void addImportMsg(const QString& text) { m_lastImportMsgs << text; }
    void setImportMsgs(const QStringList& messages) { m_lastImportMsgs = messages; }
    // The condition of the last duplicate test.
    const QString& duplicateWhereSQL() const { return m_duplicateWhereSQL; }

    // Called by ImportRun around a run and after each commit: the target
    // opens its datasets on empty results to append to, and closes them
    // when the run ends.
    virtual void runStarted();
    virtual void batchCommitted();
    virtual void runFinished();

    // A target of the kind (the data module must be connected).
    static std::unique_ptr<ImportTarget> Create(ImportTargetKind kind);
    // "books" / "readers" / "publishers" (the CLI's names); false when unknown.
    static bool kindFromName(const QString& name, ImportTargetKind* kind);

protected:
    explicit ImportTarget(ImportTargetKind kind);

    // Validation before anything is read or written: the required fields.
    // The target's uniqueness tests run with the main record's duplicate
    // test (writeInto), before anything is written.
    virtual ImportRecordState ValidateRecord(const ImportPairs& pairs);
    // Writes a valid row.
    virtual ImportRecordState writeRecord(const ImportPairs& pairs) = 0;
    // A field the target handles itself; true when handled, with *ok false on failure.
    virtual bool SetFieldValue(Dataset& dataset, const QString& field, const QString& text, bool* ok);

    // Writes the pairs that belong to `dataset` into a new record of it. For
    // the main dataset first the uniqueness tests (a value found: Duplicate
    // with its message, whatever else the row holds), then the duplicate
    // test, all read in one request.
    ImportRecordState writeInto(Dataset& dataset, const ImportPairs& pairs, bool mainDataset);
    // Sets the pairs' values into the appended record; false (with the
    // messages) for a value the field cannot take.
    bool fillRecord(Dataset& dataset, const ImportPairs& pairs, bool mainDataset);
    // Last touches to a record that passed its tests, before it is saved: the
    // main record's empty input code is made from its name.
    virtual void completeRecord(Dataset& dataset, bool mainDataset);
    // A SELECT of one value read with the duplicate test (empty: none), for
    // what the row needs of the record it duplicates; `where` is the test's condition.
    virtual QString duplicateRecordKeySQL(const QString& where) const;
    // Whether the last Duplicate came from the duplicate test (the record is
    // there already) rather than from a uniqueness test; and then what
    // duplicateRecordKeySQL read (invalid without rows).
    bool recordWasDuplicate() const { return m_recordDuplicate; }
    const QVariant& duplicateRecordKey() const { return m_duplicateRecordKey; }

    // The dataset column of an offered field ("Copies_tab.RegDate" -> "RegDate")
    // and the table it belongs to; empty when the field is not offered.
    QString columnOf(const QString& field, QString* table = nullptr) const;
    struct UniqueTest
    {
        QString field;
        QString table;
    };

    ImportTargetKind m_kind;
    QString m_tableName;
    QList<ImportField> m_allFields;
    QStringList m_requiredFields;
    QStringList m_importFields;
    QStringList m_duplicateCheckFields;
    QList<UniqueTest> m_uniqueTests;
    // The name an empty input code is made from, and the input code's field.
    QString m_inputCodeOf;
    QString m_inputCodeField;
    QString m_duplicateWhereSQL;
    bool m_recordDuplicate = false;
    QVariant m_duplicateRecordKey;
    QStringList m_lastImportMsgs;
};

} // namespace dedizo
