/*
 * Lays the rows of a read table over the readers and reports, for each row, whether it is new,
 * changed, unchanged or refused, and lists readers of the roster's classes that no row names.
 * build runs readRows, matchReaders and checkUniqueFields in that order. Each step adds messages
 * to a row's errors, and any row with an error ends as an Error line. A row carries its parsed
 * values, the text the preview shows for them, and the readers its key found. apply runs build
 * inside a transaction and hands the same rows to write, so the writes follow the checks made
 * against the database state inside that transaction.
 */
#include "import/RosterImport.h"

#include "catalogue/inputcode/InputCode.h"
#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/SqlDialect.h"
#include "core/UserInfo.h"
#include "import/ImportSource.h"
#include "schema/ColumnCatalog.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace dedizo {

namespace {

// Column names of the readers as the catalogue spells them; they are the keys of every values and
// shown hash here.
const QString kReaders = QStringLiteral("Readers_tab");
const QString kCategory = QStringLiteral("ReaderCateName");
const QString kCategoryId = QStringLiteral("ReaderCateID");
const QString kName = QStringLiteral("ReaderName");
const QString kDept = QStringLiteral("DeptName");
const QString kInputCode = QStringLiteral("ReaderInputCode");
const QString kCard = QStringLiteral("CardID");
// Bound values a statement carries at most (the file database allows 999).
constexpr qsizetype kChunk = 300;

// Keys and unique values are compared in this form, so " S001" and "s001" land on the same hash
// entry.
QString folded(const QString& text)
{
    return text.trimmed().toCaseFolded();
}

// The category's ID and name share one label because a row shows the category by name but stores
// it by ID; other columns take the view's catalogue label, falling back to the bare column name.
QString labelOf(const QString& column)
{
    if (column == kCategory || column == kCategoryId)
        return QStringLiteral("读者类别");
    const ColumnDef* c = ColumnCatalog::column(QStringLiteral("Readers_view"), column);
    return c && !c->label.isEmpty() ? c->label : column;
}

// Takes the value as a date if it is one; otherwise parses the first ten characters as an ISO
// date, so text holding an ISO date followed by a time still gives its date.
QDate dateOf(const QVariant& v)
{
    if (v.isNull())
        return {};
    const QDate d = v.toDate();
    return d.isValid() ? d : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// A stored value as the preview shows it.
QString shownValue(const QString& column, const QVariant& v)
{
    // matchReaders and write compare stored and roster values through this text, so two values
    // count as equal exactly when they are shown the same.
    const ColumnDef* c = ColumnCatalog::column(kReaders, column);
    if (v.isNull() || !v.isValid())
        return QStringLiteral("（空）");
    if (c && c->type == ColumnType::DateTime)
        return dateOf(v).toString(QStringLiteral("yyyy-MM-dd"));
    if (c && c->type == ColumnType::Bool)
        return (v.toString() == u"1" || v.toString().compare(u"true", Qt::CaseInsensitive) == 0)
                   ? QStringLiteral("男")
                   : QStringLiteral("女");
    const QString text = v.toString();
    return text.isEmpty() ? QStringLiteral("（空）") : text;
}

// For example n = 3 gives "?, ?, ?"; n = 0 gives an empty string.
QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Runs `sqlWithIn` ("… IN (%1) …") over `values` a chunk at a time.
template <typename Fn>
void selectIn(Connection& c, const QString& sqlWithIn, const QStringList& values, Fn&& eachRow)
{
    // 700 values run as three queries of 300, 300 and 100 bound values; with no values no query
    // runs. The statement must keep only %1 unfilled, which is why callers pass "%1" back in their
    // own arg calls.
    for (qsizetype at = 0; at < values.size(); at += kChunk) {
        const QStringList part = values.mid(at, kChunk);
        QVariantList bound;
        for (const QString& v : part)
            bound << v;
        QSqlQuery q = c.select(sqlWithIn.arg(placeholders(part.size())), bound);
        while (q.next())
            eachRow(q);
    }
}

} // namespace

// A reader read from the view: every column under its catalogue name, with id taken from ReaderID.
struct RosterImport::Reader
{
    int id = 0;
    QHash<QString, QVariant> values; // by the catalogue's column name
};

// One roster row being worked on. index is its position in the table; key is the key field's value
// as text, empty when the key cell was empty or refused. Any entry in errors makes the row an
// Error line. readers holds zero matches for a new pupil, one for an existing reader, and more for
// a key that is refused.
struct RosterImport::Row
{
    qsizetype index = 0;
    QString rowName;
    QString key;
    QHash<QString, QVariant> values; // column → value to write (the category as its key)
    QHash<QString, QString> shown;   // column → as shown (the category by its name)
    QStringList errors;
    QList<Reader> readers; // the readers with the row's key
    RosterLine line;
};

RosterImport::RosterImport(Connection& connection) : m_conn(connection)
{
}

// Leaves out the ID, the category ID, RegDate and Operator; write sets the last two itself.
// HomePhone is left out when HasBookRoom(), since write then fills it from the current user's book
// room. The category column is offered by name under the label 读者类别.
QList<ImportField> RosterImport::fields()
{
    static const QStringList left{QStringLiteral("ReaderID"), kCategoryId, QStringLiteral("RegDate"),
                                  QStringLiteral("Operator")};
    QList<ImportField> out;
    for (const ColumnDef& c : ColumnCatalog::table(QStringLiteral("Readers_view"))->columns) {
        if (left.contains(c.name) || (c.name == u"HomePhone" && HasBookRoom()))
            continue;
        out.append({c.name, c.name == kCategory ? QStringLiteral("读者类别") : c.label, kReaders});
    }
    return out;
}

// Reports only the first problem found. The key's field and the name must each be assigned to some
// column. Every assigned field must be one of fields() and assigned only once; empty entries are
// columns not taken.
QString RosterImport::check() const
{
    for (const QString& field : {rosterKeyField(m_key), kName})
        if (!m_fieldOfColumn.contains(field))
            return QStringLiteral("请指定%1列。").arg(labelOf(field));
    QStringList known;
    for (const ImportField& f : fields())
        known << f.name;
    for (const QString& field : m_fieldOfColumn) {
        if (!field.isEmpty() && !known.contains(field))
            return QStringLiteral("读者信息中没有“%1”这一项。").arg(field);
        if (!field.isEmpty() && m_fieldOfColumn.count(field) > 1)
            return QStringLiteral("“%1”指定给了多个列。").arg(labelOf(field));
    }
    return {};
}

QList<RosterImport::Row> RosterImport::readRows(const ImportTable& table) const
{
    // Category names are matched case-insensitively and trimmed; the stored spelling is kept for
    // display.
    QHash<QString, QPair<int, QString>> categories; // folded name → key, name
    QSqlQuery q = m_conn.select(QStringLiteral("SELECT ReaderCateID, ReaderCateName FROM ReaderCate_tab"));
    while (q.next())
        categories.insert(folded(q.value(1).toString()), {q.value(0).toInt(), q.value(1).toString()});
    q.finish();

    const QString keyField = rosterKeyField(m_key);
    QList<Row> rows;
    for (qsizetype i = m_skipFirstRow ? 1 : 0; i < table.rows.size(); ++i) {
        const QStringList faults = ImportRowFaults(table.faultsOfRow(i), m_fieldOfColumn);
        // A blank row is dropped only when it has no faults; a blank row with faults is still
        // reported.
        if (faults.isEmpty() && ImportRowIsBlank(table.rows.at(i)))
            continue;
        Row r;
        r.index = i;
        r.rowName = table.rowName(i);
        r.errors = faults;
        // If the key cell is refused (too long or not convertible), the key is left empty, and
        // this flag keeps the row from also being told that its key is empty.
        bool keyGiven = false; // a key refused for its value is no empty key
        for (const ImportPair& p : MakeImportPairs(table.rows.at(i), m_fieldOfColumn)) {
            // An empty cell puts nothing into values, so on a matched reader that column is
            // neither compared nor written.
            if (p.text.isEmpty())
                continue; // an empty cell changes nothing
            // A known category is stored under kCategoryId with the stored name shown. An unknown
            // one is refused, but its text still goes into shown, so matchReaders does not also
            // report a new reader as lacking a category.
            if (p.field == kCategory) {
                const auto found = categories.constFind(folded(p.text));
                if (found == categories.constEnd()) {
                    r.errors << QStringLiteral("无效的读者类别，系统中不存在。");
                    r.shown.insert(kCategory, p.text);
                } else {
                    r.values.insert(kCategoryId, found->first);
                    r.shown.insert(kCategory, found->second);
                }
                continue;
            }
            const ColumnDef* c = ColumnCatalog::column(kReaders, p.field);
            if (!c)
                continue;
            QVariant value;
            QString error;
            if (c->type == ColumnType::Text) {
                // Length is checked against the column size, e.g. a 25-character name in a size-20
                // column is refused, and the value is not kept.
                if (p.text.size() > c->size) {
                    r.errors << FieldValueError::tooLongMessage(c->label, c->size, int(p.text.size()));
                    keyGiven = keyGiven || p.field == keyField;
                    continue;
                }
                value = p.text;
            } else if (c->type == ColumnType::Bool && (p.text == u"男" || p.text == u"女")) {
                value = p.text == u"男" ? 1 : 0;
            } else if (ImportTextToValue(c->type, p.text, &value, &error)) {
                if (c->type == ColumnType::DateTime)
                    value = value.toDate().isValid() ? value.toDate() : value.toDateTime().date();
                else if (c->type == ColumnType::Bool)
                    value = value.toBool() ? 1 : 0;
            }
            if (!error.isEmpty()) {
                r.errors << QStringLiteral("%1：%2").arg(c->label, error);
                keyGiven = keyGiven || p.field == keyField;
                continue;
            }
            r.values.insert(p.field, value);
            // Text is shown exactly as typed; other types are shown in the stored form so they
            // compare equally with the reader's value.
            r.shown.insert(p.field, c->type == ColumnType::Text ? p.text : shownValue(p.field, value));
        }
        r.key = r.values.value(keyField).toString();
        if (r.key.isEmpty() && !keyGiven)
            r.errors << QStringLiteral("%1为空。").arg(labelOf(keyField));
        rows.append(r);
    }

    // A key twice in the roster: which row is right is not for the program to guess.
    QHash<QString, QList<qsizetype>> byKey;
    // Rows that already have errors still count here. Each row of a repeated key gets a message
    // naming all its rows, e.g. two rows shown as 第 3 行 and 第 7 行 both read "…出现 2 次（第 3 行、第 7
    // 行）".
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!rows.at(i).key.isEmpty())
            byKey[folded(rows.at(i).key)] << i;
    for (const QList<qsizetype>& same : std::as_const(byKey)) {
        if (same.size() < 2)
            continue;
        QStringList where;
        for (qsizetype i : same)
            where << rows.at(i).rowName;
        for (qsizetype i : same)
            rows[i].errors << QStringLiteral("%1“%2”在名册中出现 %3 次（%4）。")
                                  .arg(labelOf(keyField), rows.at(i).key)
                                  .arg(same.size())
                                  .arg(where.join(QStringLiteral("、")));
    }
    return rows;
}

void RosterImport::matchReaders(QList<Row>& rows)
{
    const QString keyField = rosterKeyField(m_key);
    // Each key is queried once per folded form, in the spelling of the first row that gave it.
    QStringList keys;
    QSet<QString> seen;
    for (const Row& r : std::as_const(rows))
        if (!r.key.isEmpty() && !seen.contains(folded(r.key))) {
            seen.insert(folded(r.key));
            keys << r.key;
        }
    QHash<QString, QList<Reader>> byKey;
    selectIn(
        m_conn,
        QStringLiteral("SELECT * FROM Readers_view WHERE %1 IN (%2)").arg(keyField, QStringLiteral("%1")),
        keys, [&](const QSqlQuery& q) {
            Reader reader;
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i)
                reader.values.insert(ColumnCatalog::canonicalName(rec.fieldName(i)), q.value(i));
            reader.id = reader.values.value(QStringLiteral("ReaderID")).toInt();
            // Readers are grouped by folded key, so a row reaches every reader whose key differs
            // from it only in case or spaces.
            byKey[folded(reader.values.value(keyField).toString())] << reader;
        });
    const bool cardStore = DataModule::instance().cardStoreEnabled();
    for (Row& r : rows) {
        r.readers = byKey.value(folded(r.key));
        // Several readers on one key is refused with no changes worked out, and the row is never
        // written.
        if (r.readers.size() > 1) {
            r.errors << QStringLiteral("%1“%2”对应 %3 位读者。")
                            .arg(labelOf(keyField), r.key)
                            .arg(r.readers.size());
            continue;
        }
        if (r.readers.isEmpty()) {
            if (!r.values.contains(kName))
                r.errors << QStringLiteral("新读者缺少读者姓名。");
            // A category given but unknown is already an error from readRows, so only a category
            // left out entirely is reported here.
            if (!r.values.contains(kCategoryId) && !r.shown.contains(kCategory))
                r.errors << QStringLiteral("新读者缺少读者类别。");
            // When the card store is on, a new reader needs a card, which checkUniqueFields then
            // looks up in CardStore.
            if (cardStore && !r.values.contains(kCard))
                r.errors << QStringLiteral("新读者缺少证卡编码。");
            continue;
        }
        // A matched reader is compared field by field. Only fields the row actually gave are
        // looked at, and the category is compared by ID but listed by name.
        const Reader& reader = r.readers.first();
        for (auto it = r.values.cbegin(); it != r.values.cend(); ++it) {
            if (it.key() == keyField)
                continue; // matched without regard to letter case, as the database compares
            if (it.key() == kCategoryId) {
                if (reader.values.value(kCategoryId).toInt() != it.value().toInt())
                    r.line.changes.append({labelOf(kCategory),
                                           shownValue(kCategory, reader.values.value(kCategory)),
                                           r.shown.value(kCategory)});
                continue;
            }
            const QString before = shownValue(it.key(), reader.values.value(it.key()));
            if (before != r.shown.value(it.key()))
                r.line.changes.append({labelOf(it.key()), before, r.shown.value(it.key())});
        }
    }
    // Changes in the readers' field order, whatever order the hash kept.
    QStringList order;
    // Changes are sorted by where their label falls in fields(); this gives each line a fixed
    // order even though the values hash visits its fields in no set order.
    for (const ImportField& f : fields())
        order << labelOf(f.name);
    for (Row& r : rows)
        std::sort(r.line.changes.begin(), r.line.changes.end(),
                  [&](const RosterChange& a, const RosterChange& b) {
                      return order.indexOf(a.label) < order.indexOf(b.label);
                  });
}

// A card or reader code that a row gives must stay one reader's: neither a
// second row nor another reader may have it.
void RosterImport::checkUniqueFields(QList<Row>& rows)
{
    const bool cardStore = DataModule::instance().cardStoreEnabled();
    // Only ReaderCode and CardID are checked; whichever of them is the key is skipped.
    for (const QString& field : {QStringLiteral("ReaderCode"), kCard}) {
        if (field == rosterKeyField(m_key))
            continue; // the key's own test is the match
        QHash<QString, QList<qsizetype>> byValue;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row& r = rows.at(i);
            // Rows that are already refused are left out, so they raise no duplicate or ownership
            // messages of their own.
            if (!r.errors.isEmpty() || !r.values.contains(field))
                continue;
            // A value equal, folded, to the one the matched reader already holds is no change and
            // cannot clash.
            if (r.readers.size() == 1 && folded(r.readers.first().values.value(field).toString()) ==
                                             folded(r.values.value(field).toString()))
                continue; // the reader keeps it
            byValue[folded(r.values.value(field).toString())] << i;
        }
        QStringList values;
        for (auto it = byValue.cbegin(); it != byValue.cend(); ++it) {
            // One value per group is queried, in the spelling of the group's first row; this runs
            // for single-row groups too.
            values << rows.at(it.value().first()).values.value(field).toString();
            if (it.value().size() < 2)
                continue;
            QStringList where;
            for (qsizetype i : it.value())
                where << rows.at(i).rowName;
            for (qsizetype i : it.value())
                rows[i].errors << QStringLiteral("%1“%2”在名册中出现 %3 次（%4）。")
                                      .arg(labelOf(field), rows.at(i).values.value(field).toString())
                                      .arg(it.value().size())
                                      .arg(where.join(QStringLiteral("、")));
        }
        selectIn(m_conn,
                 QStringLiteral("SELECT ReaderID, ReaderName, %1 FROM Readers_tab WHERE %1 IN (%2)")
                     .arg(field, QStringLiteral("%1")),
                 values, [&](const QSqlQuery& q) {
                     // The reader found is looked up by its folded value, and every row of that
                     // group that is not the same reader is refused with the other reader's name.
                     for (qsizetype i : byValue.value(folded(q.value(2).toString()))) {
                         Row& r = rows[i];
                         if (r.readers.size() == 1 && r.readers.first().id == q.value(0).toInt())
                             continue;
                         r.errors << QStringLiteral("%1“%2”已是读者“%3”的。")
                                         .arg(labelOf(field), r.values.value(field).toString(),
                                              q.value(1).toString());
                     }
                 });
        if (field != kCard || !cardStore)
            continue;
        // Each card a row gives (other than one its own reader keeps) must exist in CardStore; a
        // query that returns no row counts as zero.
        for (const QList<qsizetype>& same : std::as_const(byValue))
            for (qsizetype i : same)
                if (QSqlQuery q =
                        m_conn.select(QStringLiteral("SELECT COUNT(*) FROM CardStore WHERE CardID = ?"),
                                      {rows.at(i).values.value(kCard)});
                    !q.next() || q.value(0).toInt() == 0)
                    rows[i].errors << QStringLiteral("无效的证卡编码。");
    }
}

QList<RosterLine> RosterImport::missingReaders(const QList<Row>& rows)
{
    // With no classes set, the classes are the distinct DeptName values the rows show, in row
    // order; if none show one, no query runs and nothing is listed missing.
    QStringList classes = m_classes;
    if (classes.isEmpty())
        for (const Row& r : rows)
            if (r.shown.contains(kDept) && !classes.contains(r.shown.value(kDept)))
                classes << r.shown.value(kDept);
    // Every reader any row matched counts as named, including those of refused rows and of keys
    // shared by several readers, so none of them is listed as missing.
    QSet<int> named;
    for (const Row& r : rows)
        for (const Reader& reader : r.readers)
            named.insert(reader.id);
    const QString keyField = rosterKeyField(m_key);
    QList<RosterLine> missing;
    selectIn(
        m_conn,
        QStringLiteral("SELECT ReaderID, %1, ReaderName, DeptName FROM Readers_tab WHERE DeptName IN (%2)")
            .arg(keyField, QStringLiteral("%1")),
        classes, [&](const QSqlQuery& q) {
            if (named.contains(q.value(0).toInt()))
                return;
            RosterLine line;
            line.kind = RosterLine::Missing;
            line.readerId = q.value(0).toInt();
            line.key = q.value(1).toString();
            line.name = q.value(2).toString();
            line.dept = q.value(3).toString();
            missing << line;
        });
    // Missing readers are listed by class, then key, then ID.
    std::sort(missing.begin(), missing.end(), [](const RosterLine& a, const RosterLine& b) {
        return std::tie(a.dept, a.key, a.readerId) < std::tie(b.dept, b.key, b.readerId);
    });
    return missing;
}

RosterOutcome RosterImport::build(const ImportTable& table, QList<Row>* rowsOut)
{
    // The order matters: matchReaders needs the keys from readRows, and checkUniqueFields needs
    // each row's readers and skips rows already refused.
    QList<Row> rows = readRows(table);
    matchReaders(rows);
    checkUniqueFields(rows);
    RosterOutcome outcome;
    for (Row& r : rows) {
        RosterLine& line = r.line;
        line.row = r.rowName;
        line.source = int(r.index);
        line.key = r.key;
        const Reader* reader = r.readers.size() == 1 ? &r.readers.first() : nullptr;
        line.readerId = reader ? reader->id : 0;
        // A cell the row left empty falls back to the matched reader's stored name or class.
        line.name = r.shown.value(kName, reader ? reader->values.value(kName).toString() : QString());
        line.dept = r.shown.value(kDept, reader ? reader->values.value(kDept).toString() : QString());
        // A refused row drops its changes, so its line shows only its messages.
        if (!r.errors.isEmpty()) {
            line.kind = RosterLine::Error;
            line.changes.clear();
            line.messages = r.errors;
        } else if (!reader) {
            line.kind = RosterLine::New;
        } else {
            line.kind = line.changes.isEmpty() ? RosterLine::Unchanged : RosterLine::Changed;
        }
        outcome.lines << line;
    }
    outcome.lines << missingReaders(rows);
    if (rowsOut)
        *rowsOut = rows;
    return outcome;
}

RosterOutcome RosterImport::preview(const ImportTable& table)
{
    return build(table, nullptr);
}

RosterOutcome RosterImport::apply(const ImportTable& table)
{
    RosterOutcome outcome;
    // The outcome is worked out and written from the same rows inside the transaction; applied is
    // set only once inTransaction has returned.
    inTransaction(m_conn, [&] {
        QList<Row> rows;
        outcome = build(table, &rows);
        write(rows);
    });
    outcome.applied = true;
    return outcome;
}

void RosterImport::write(const QList<Row>& rows)
{
    const SqlDialect& d = m_conn.dialect();
    // RegDate uses the database server's date, not the local clock.
    const QDate today = m_conn.serverNow().date();
    const QString operatorCode = currentUser().UserCode;
    const bool room = HasBookRoom();
    // Dates are turned into the dialect's form before binding; every other value is bound as it
    // is.
    auto bound = [&](const QVariant& v) {
        return v.typeId() == QMetaType::QDate ? d.dateValue(v.toDate()) : v;
    };
    auto inputCode = [](const QString& name) { return InputCode(name).left(20); };
    // "Memo" is bracket-quoted where the database kind expects it.
    auto column = [&](const QString& name) { return name == u"Memo" ? d.quoteName(name) : name; };
    for (const Row& r : rows) {
        // Only New and Changed lines are written; Unchanged, Missing and Error lines leave the
        // database alone.
        if (r.line.kind == RosterLine::New) {
            QHash<QString, QVariant> values = r.values;
            if (!values.contains(kInputCode))
                values.insert(kInputCode, inputCode(values.value(kName).toString()));
            // A new reader with no Sex given is stored as 1, shown as 男.
            if (!values.contains(QStringLiteral("Sex")))
                values.insert(QStringLiteral("Sex"), 1);
            if (room && !values.contains(QStringLiteral("HomePhone")))
                values.insert(QStringLiteral("HomePhone"), currentUser().BookRoom);
            values.insert(QStringLiteral("RegDate"), today);
            values.insert(QStringLiteral("Operator"), operatorCode);
            // Sorting the columns gives the same statement text whatever order the hash kept;
            // names and values are filled in the same loop, so each placeholder gets its own
            // column's value.
            QStringList columns = values.keys();
            columns.sort();
            QStringList names;
            QVariantList list;
            for (const QString& c : columns) {
                names << column(c);
                list << bound(values.value(c));
            }
            m_conn.execute(QStringLiteral("INSERT INTO Readers_tab (%1) VALUES (%2)")
                               .arg(names.join(QStringLiteral(", ")), placeholders(names.size())),
                           list);
        } else if (r.line.kind == RosterLine::Changed) {
            // The difference is worked out again the same way matchReaders did, so only the fields
            // listed as changes are set; the key itself is never updated.
            const Reader& reader = r.readers.first();
            QHash<QString, QVariant> values;
            for (auto it = r.values.cbegin(); it != r.values.cend(); ++it) {
                if (it.key() == rosterKeyField(m_key))
                    continue;
                const bool same =
                    it.key() == kCategoryId
                        ? reader.values.value(kCategoryId).toInt() == it.value().toInt()
                        : shownValue(it.key(), reader.values.value(it.key())) == r.shown.value(it.key());
                if (!same)
                    values.insert(it.key(), it.value());
            }
            // A changed name gets a new input code unless the roster gave one itself.
            if (values.contains(kName) && !r.values.contains(kInputCode))
                values.insert(kInputCode, inputCode(values.value(kName).toString()));
            QStringList columns = values.keys();
            columns.sort();
            QStringList sets;
            QVariantList list;
            for (const QString& c : columns) {
                sets << column(c) + QStringLiteral(" = ?");
                list << bound(values.value(c));
            }
            // The reader's ID is bound last, for the WHERE placeholder after all the SET ones.
            list << reader.id;
            m_conn.execute(QStringLiteral("UPDATE Readers_tab SET %1 WHERE ReaderID = ?")
                               .arg(sets.join(QStringLiteral(", "))),
                           list);
        }
    }
}

} // namespace dedizo
