/*
 * Builds a dataset's field list from the database's result columns and the column catalogue, and
 * converts values between the database's form and the dataset's. read() settles each column's
 * type, label and writability; nameJoinedColumns() then decides how the select's own text names
 * each field. Both fill m_fields, which indexOf() and the lookups read. Label overrides are kept
 * in m_labelOverrides, apart from m_fields, so they outlast every read(). A row keeps its raw
 * values packed until beginChange() unpacks them into values, after which cell() reads that edited
 * copy.
 */
#include "core/FieldCatalogue.h"

#include "core/PackedRow.h"
#include "core/SqlDialect.h"

#include <QRegularExpression>

namespace dedizo {

void FieldCatalogue::read(const QVector<ResultColumn>& columns, const QString& sqlText,
                          const QString& updateTable, const QString& keyColumn)
{
    m_fields.clear();
    // Null when updateTable is not in the catalogue, and then no field can be writable.
    const TableDef* updateDef = ColumnCatalog::table(updateTable);
    const QList<const TableDef*> sources = sourceTables(sqlText);
    for (const ResultColumn& column : columns) {
        DatasetField f;
        f.name = ColumnCatalog::canonicalName(column.name);
        const ColumnDef* def = nullptr;
        // A qualified name such as "Copies_tab.BookID" skips the source tables and is looked up by
        // anyColumn alone.
        if (!f.name.contains(QLatin1Char('.'))) {
            // The label of the table the column is read from: the first
            // table or view of the select (joins included) that has it.
            for (const TableDef* t : sources)
                if ((def = t->column(f.name)))
                    break;
            // The update table is tried only after the select's own sources, so a column the
            // select reads from another table gets that table's label.
            if (!def && updateDef)
                def = updateDef->column(f.name);
        }
        if (!def)
            def = ColumnCatalog::anyColumn(f.name);
        if (def) {
            f.type = def->type;
            f.label = def->label;
            // A catalogue column without a label is hidden as well.
            f.hidden = def->hidden || def->label.isEmpty();
        } else {
            // For a column the catalogue does not know, the name serves as the label and the type
            // follows the database's metatype: a LongLong column becomes Int, a Double becomes
            // Money, and anything else becomes Text.
            f.label = f.name;
            const int t = column.metaType;
            f.type = (t == QMetaType::Int || t == QMetaType::LongLong) ? ColumnType::Int
                     : t == QMetaType::Double                          ? ColumnType::Money
                                                                       : ColumnType::Text;
        }
        // Overrides are keyed in lower case, as setLabel() stores them, so a label set for
        // "bookname" also applies to "BookName".
        const auto override = m_labelOverrides.constFind(f.name.toLower());
        if (override != m_labelOverrides.constEnd()) {
            f.label = *override;
            f.hidden = f.label.isEmpty();
        }
        // The key column is never writable, and neither is a qualified name, even one that names
        // the update table.
        f.writable = updateDef && !f.name.contains(QLatin1Char('.')) && updateDef->column(f.name) &&
                     f.name.compare(keyColumn, Qt::CaseInsensitive) != 0;
        // Only writable text fields get a size; every other field keeps 0.
        if (f.writable && updateDef->column(f.name)->type == ColumnType::Text)
            f.size = updateDef->column(f.name)->size;
        m_fields.append(f);
    }
    // Runs last because it needs every field to count repeated names, and it may clear writable on
    // a repeated name that does not come from the update table.
    nameJoinedColumns(sqlText, updateTable);
}

QList<const TableDef*> FieldCatalogue::sourceTables(const QString& sqlText)
{
    // Takes the first name after FROM or JOIN, past any opening parentheses, so "FROM
    // ((LoanList_tab LEFT JOIN" yields LoanList_tab. Names outside the catalogue are dropped, and
    // a table met twice is kept once.
    static const QRegularExpression source(
        QStringLiteral("\\b(?:FROM|JOIN)\\s+\\(*\\s*([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<const TableDef*> tables;
    for (auto it = source.globalMatch(sqlText); it.hasNext();)
        if (const TableDef* t = ColumnCatalog::table(it.next().captured(1)); t && !tables.contains(t))
            tables << t;
    return tables;
}

void FieldCatalogue::nameJoinedColumns(const QString& text, const QString& updateTable)
{
    // "SELECT A.*, B.*, ..." brings the columns of A, then of B: the k-th
    // field of a name that comes more than once belongs to the k-th of those
    // tables that has such a column, and is named qualified by it. Aliases
    // such as "Copies_tab.RegDate" name the qualified column themselves.
    const qsizetype from = text.indexOf(QLatin1String(" FROM "));
    static const QRegularExpression star(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\.\\*"));
    QStringList starTables;
    for (auto it = star.globalMatch(from < 0 ? text : text.left(from)); it.hasNext();)
        starTables << it.next().captured(1);
    // total counts each lower-cased name over all fields; seen counts how many fields of that name
    // have been passed so far.
    QHash<QString, int> seen, total;
    for (const DatasetField& f : std::as_const(m_fields))
        ++total[f.name.toLower()];
    for (DatasetField& f : m_fields) {
        const int dot = int(f.name.indexOf(QLatin1Char('.')));
        if (dot > 0) {
            // A qualified name is kept as sqlName only when the catalogue has that table's column;
            // otherwise it stays empty and sqlName() falls back to the name.
            f.sqlName = ColumnCatalog::column(f.name.left(dot), f.name.mid(dot + 1)) ? f.name : QString();
            continue;
        }
        const QString key = f.name.toLower();
        // A name met once needs no qualifier.
        if (total.value(key) < 2) {
            f.sqlName = f.name;
            continue;
        }
        // Example: in "SELECT Books_tab.*, Copies_tab.*" with RegDate in both tables, the first
        // RegDate field has occurrence 0 and becomes "Books_tab.RegDate", and the second has
        // occurrence 1 and becomes "Copies_tab.RegDate". A star table without the column is
        // skipped and not counted.
        const int occurrence = seen[key]++;
        int found = 0;
        f.sqlName.clear();
        for (const QString& t : std::as_const(starTables)) {
            if (!ColumnCatalog::column(t, f.name))
                continue;
            if (found++ == occurrence) {
                f.sqlName = t + QLatin1Char('.') + f.name;
                break;
            }
        }
        // Only the update table's own column of that name is written.
        if (f.sqlName.isEmpty() || ColumnCatalog::baseTableOf(f.sqlName.section(QLatin1Char('.'), 0, 0))
                                           .compare(updateTable, Qt::CaseInsensitive) != 0)
            f.writable = false;
    }
}

// Linear search in which the first match wins, so a repeated name finds its first field.
int FieldCatalogue::indexOf(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString FieldCatalogue::displayLabel(const QString& name) const
{
    const int i = indexOf(name);
    if (i >= 0 && !m_fields[i].label.isEmpty())
        return m_fields[i].label;
    // An unknown field, or one without a label, is shown by its name.
    return name;
}

QString FieldCatalogue::messageLabel(int index) const
{
    const DatasetField& f = m_fields[index];
    return f.label.isEmpty() ? f.name : f.label;
}

QString FieldCatalogue::sqlName(const QString& name) const
{
    const int i = indexOf(name);
    // An empty sqlName falls back to the name as given.
    return i >= 0 && !m_fields[i].sqlName.isEmpty() ? m_fields[i].sqlName : name;
}

void FieldCatalogue::setLabel(const QString& name, const QString& label)
{
    // The override is stored before the field lookup, so it also applies to a field that appears
    // only in a later read().
    m_labelOverrides.insert(name.toLower(), label);
    const int i = indexOf(name);
    if (i >= 0) {
        m_fields[i].label = label;
        m_fields[i].hidden = label.isEmpty();
    }
}

QDate FieldCatalogue::parseDate(const QVariant& raw)
{
    if (raw.metaType().id() == QMetaType::QDate)
        return raw.toDate();
    if (raw.metaType().id() == QMetaType::QDateTime)
        return raw.toDateTime().date();
    const QString s = raw.toString().trimmed();
    // The stored form "yyyy-MM-dd..." without the format parser (lists read many dates).
    if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
        const auto digits = [&s](int from, int n) {
            int v = 0;
            for (int i = from; i < from + n; ++i) {
                // A non-digit returns -1, which makes the QDate invalid, so the text falls through
                // to the regular expression below.
                const int d = s[i].unicode() - '0';
                if (d < 0 || d > 9)
                    return -1;
                v = v * 10 + d;
            }
            return v;
        };
        const QDate fast(digits(0, 4), digits(5, 2), digits(8, 2));
        // An impossible date such as month 13 is invalid here too, and the regular expression then
        // yields the same invalid date.
        if (fast.isValid())
            return fast;
    }
    static const QRegularExpression datePart(
        QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:[ T].*)?$"));
    const auto m = datePart.match(s);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

bool FieldCatalogue::sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() != b.isNull())
        return false;
    // The text comparison lets values of different types match, such as the int 5 and the text
    // "5".
    return a.isNull() || a == b || a.toString() == b.toString();
}

QVariant FieldCatalogue::fromDatabase(int column, const QVariant& raw) const
{
    // A null or invalid raw value becomes a null QVariant whatever the field's type.
    if (raw.isNull() || !raw.isValid())
        return QVariant();
    switch (m_fields[column].type) {
    case ColumnType::Bool:
        if (raw.metaType().id() == QMetaType::Bool)
            return raw;
        // Any non-zero number, or the text "true" in any letter case, is true: "1" and "TRUE" give
        // true, while "yes" gives false.
        return raw.toInt() != 0 || raw.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    case ColumnType::DateTime: {
        const QDate d = parseDate(raw);
        // A date that does not parse becomes null, not an invalid date.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case ColumnType::Key:
    case ColumnType::Int:
    case ColumnType::Small:
        return raw.toInt();
    case ColumnType::Money:
        return raw.toDouble();
    default:
        return raw;
    }
}

QVariant FieldCatalogue::toDatabase(int column, const QVariant& value, const SqlDialect& d) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (m_fields[column].type) {
    case ColumnType::Bool:
        // Booleans are stored as 1 or 0.
        return value.toBool() ? 1 : 0;
    case ColumnType::DateTime: {
        const QDate date = parseDate(value);
        // The date is written in the dialect's form, and an unparseable value is written as null.
        return date.isValid() ? d.dateValue(date) : QVariant();
    }
    case ColumnType::Text:
        if (value.toString().isEmpty())
            return QString(QLatin1String(""));
        return value.toString();
    default:
        return value;
    }
}

QVariant FieldCatalogue::originalCell(const DatasetRow& row, int column) const
{
    // Always reads the packed raw values, so edits in row.values are ignored here.
    return fromDatabase(column, PackedRow::value(row.packed, column));
}

void FieldCatalogue::beginChange(DatasetRow& row) const
{
    // Runs once per row, so a row already unpacked keeps its edits.
    if (!row.values.isEmpty())
        return;
    row.values.resize(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        row.values[i] = originalCell(row, i);
}

void FieldCatalogue::setRaw(DatasetRow& row, const QVector<QVariant>& raw)
{
    row.packed = PackedRow::pack(raw);
    // Clearing values marks the row as unedited, so cell() reads the packed values again.
    row.values.clear();
}

} // namespace dedizo
