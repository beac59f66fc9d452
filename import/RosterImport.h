#pragma once

#include "import/ImportTarget.h"
#include "import/RosterLines.h"

#include <QStringList>

namespace dedizo {

class Connection;
struct ImportTable;

// A school's roster laid over the readers: each row is matched to a reader
// by the chosen key; the preview says which pupils are new, which readers
// change (field by field, old → new) and which readers of the roster's
// classes it no longer names; applying inserts the new pupils and updates
// the changed readers in one transaction, with input codes made from the
// names. An empty cell changes nothing. Refused rows (unknown category, a key
// twice in the roster or on several readers, a card or code of another
// reader, a value the column cannot take) are listed with their messages and
// not written; readers missing from the roster are only listed.
class RosterImport
{
public:
    explicit RosterImport(Connection& connection);

    // The reader fields a roster column may go to, in the readers' order.
    static QList<ImportField> fields();

    void setKey(RosterKey key) { m_key = key; }
    RosterKey key() const { return m_key; }
    // Column index → field name ("" for a column not taken), as the import's assignment.
    void setFieldOfColumn(const QStringList& fieldOfColumn) { m_fieldOfColumn = fieldOfColumn; }
    // The first row holds the column titles.
    void setSkipFirstRow(bool skip) { m_skipFirstRow = skip; }
    // The classes (所在部门) whose readers should all be on the roster; empty:
    // the classes the roster's rows name.
    void setClasses(const QStringList& classes) { m_classes = classes; }

    // Why the assignment cannot run ("请指定读者编码列。"); empty when it can.
    QString check() const;

    // What applying would do; writes nothing.
    RosterOutcome preview(const ImportTable& table);
    // Writes the new and changed readers in one transaction (all or none;
    // a database error is thrown with nothing written). The outcome is
    // worked out again inside the transaction.
    RosterOutcome apply(const ImportTable& table);

private:
    struct Row;
    struct Reader;
    RosterOutcome build(const ImportTable& table, QList<Row>* rows);
    QList<Row> readRows(const ImportTable& table) const;
    void matchReaders(QList<Row>& rows);
    void checkUniqueFields(QList<Row>& rows);
    QList<RosterLine> missingReaders(const QList<Row>& rows);
    void write(const QList<Row>& rows);

    Connection& m_conn;
    RosterKey m_key = RosterKey::ReaderCode;
    QStringList m_fieldOfColumn;
    QStringList m_classes;
    bool m_skipFirstRow = false;
};

} // namespace dedizo
