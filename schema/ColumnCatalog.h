#pragma once

#include <QList>
#include <QString>

namespace dedizo {

enum class ColumnType
{
    Key,
    Int,
    Small,
    Bool,
    DateTime,
    Text,
    Money,
    Memo,
    Blob
};

// One column of the library database with its display label. Labels are the
// captions of grids and the field names in validation messages.
struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0; // characters, for Text
    QString label;
    bool hidden = false;
    QString defaultValue; // SQL default, empty for none
    bool notNull = false;
    // "Table(Column)" the value must name a row of; empty for none.
    QString references;
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
    // Indexes for the lookups the program makes: each entry a comma-separated column list.
    QStringList indexes;
    bool isView = false;
    // Columns the quick search matches anywhere in the text ("LIKE '%x%'"):
    // they get a trigram index (see searchTableName).
    QStringList searchColumns;
    // Unique indexes (comma-separated column lists): a second row with the
    // same values is refused, or on SQL Server ignored (see SchemaDdl).
    QStringList uniqueIndexes;
    // The layout version that added the table; a backup of an older layout
    // lacks it until the upgrade after the restore.
    int sinceVersion = 1;

    const ColumnDef* column(const QString& columnName) const;
    QString keyColumn() const;
};

// All tables and the two editable views, with their columns in display order.
class ColumnCatalog
{
public:
    static const QList<TableDef>& tables();
    // The two views that are edited through the program (Books_view, Readers_view).
    static const QList<TableDef>& views();
    static const TableDef* table(const QString& name); // tables or views, any case
    // Column of a named table or view; nullptr when unknown.
    static const ColumnDef* column(const QString& table, const QString& column);
    // Column by name alone (first table that has it, in catalogue order);
    // for result sets of joins. Accepts "Table.Column" too.
    static const ColumnDef* anyColumn(const QString& column);
    // The column name as the catalogue spells it ("bookname" -> "BookName").
    static QString canonicalName(const QString& column);
    // For a view the program edits, the base table it writes to; else the name itself.
    static QString baseTableOf(const QString& tableOrView);
    // On the file database, the trigram index of a table's search columns is
    // a full-text table of this name whose rowid is the table's key; on
    // PostgreSQL it is a trigram index on each column.
    static QString searchTableName(const QString& table);
    // The table (not view) that has a trigram index on `column`; empty if none.
    static QString searchTableOf(const QString& column);

    // Name of the check constraint that limits a text column's length on the
    // kinds whose column type does not ("len__Readers_tab__ReaderName").
    static QString lengthConstraintName(const QString& table, const QString& column);
    // Name of the foreign key of a column ("FK_Copies_tab_BookID").
    static QString foreignKeyName(const QString& table, const QString& column);
    // The column whose length constraint a database message names, in any
    // letter case; nullptr when it names none. `table` receives the table.
    static const ColumnDef* columnOfLengthConstraint(const QString& message, QString* table = nullptr);
};

} // namespace dedizo
