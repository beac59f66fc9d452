#pragma once

#include "import/ImportTarget.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>

namespace dedizo {

// The import window's working set: the source rows as text, each with its
// import state, messages and import flag, and the field assigned to each
// source column. Three fixed columns come first ("序号", "状态", "是否导入");
// the header shows each data column's field (bold) or "<不导入>", with the
// source column name under it where the source has names.
//
// Rows are plain string lists, so 100,000 rows cost little more than their text; a row
// holds its values up to its last one read or typed (never padded to the columns: one
// very wide source row leaves the others as they are), cellText reads the rest as empty.
class ImportGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        ColNumber = 0,
        ColState = 1,
        ColImport = 2,
        FixedColumns = 3
    };

    struct Row
    {
        QStringList values; // up to the last value: may be shorter than the columns
        QString messages;   // one per line, after a failed import
        ImportRecordState state = ImportRecordState::Normal;
        bool import = true;
        // Cells the source could not read (column → why); a cell edited is read.
        QHash<int, QString> faults;
    };

    explicit ImportGridModel(QObject* parent = nullptr);

    // Empties the grid: `columnCount` data columns with the source's names
    // (shown under the fields when `showSourceNames`) and one empty row.
    void resetColumns(const QStringList& sourceNames, bool showSourceNames);
    // Loads source rows, in pieces between beginLoading and endLoading: each
    // value trimmed, an all-blank source row overwritten by the next one, a
    // trailing empty row dropped unless it is the only one. With
    // `untickHeader` a non-empty first row is not imported (a sheet's titles).
    void beginLoading();
    // `faults` (row index → column → why, ImportTable::cellFaults) mark rows
    // "错误" with their messages from the start.
    void appendSourceRows(QList<QStringList>& rows, qsizetype from, qsizetype to,
                          const QHash<int, QHash<int, QString>>& faults = {});
    void endLoading(bool untickHeader);
    void loadRows(QList<QStringList>&& rows, bool untickHeader);
    // Drops everything (the source was closed).
    void clear();

    int dataColumnCount() const { return int(m_sourceNames.size()); }
    int dataRowCount() const { return int(m_rows.size()); }
    const Row& row(int r) const { return m_rows[r]; }
    QString cellText(int r, int dataColumn) const;
    void setCellText(int r, int dataColumn, const QString& text);
    bool rowIsEmpty(int r) const;
    // No data: no rows, or a single empty row.
    bool hasNoData() const { return m_rows.isEmpty() || (m_rows.size() == 1 && rowIsEmpty(0)); }

    void appendEmptyRow();
    void insertEmptyRow(int at);
    // Removes a row; the only row is emptied instead.
    void removeDataRow(int r);
    void toggleImport(int r);
    void setImport(int r, bool import);
    void setState(int r, ImportRecordState state, const QString& messages);
    // The state cell's text on one line: the state, or the row's messages.
    QString stateLine(int r) const;

    // The field of a data column ("" = <不导入>) and its display name.
    QString columnField(int dataColumn) const { return m_fields.value(dataColumn); }
    void setColumnField(int dataColumn, const QString& field, const QString& label);
    // One entry per data column: the assigned field or "".
    QStringList fieldOfColumns() const { return m_fields; }
    QStringList sourceNames() const { return m_sourceNames; }
    bool showsSourceNames() const { return m_showSourceNames; }

    // The widest text of each data column seen while loading, for the view.
    QList<int> columnWidths() const { return m_widths; }
    void setTextMeasure(std::function<int(const QString&)> measure) { m_measure = std::move(measure); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString notImportedText() { return QStringLiteral("<不导入>"); }

private:
    void measure(int dataColumn, const QString& text);
    void emitRowChanged(int r);

    QList<Row> m_rows;
    QStringList m_sourceNames;
    QStringList m_fields;
    QStringList m_labels;
    QList<int> m_widths;
    bool m_showSourceNames = false;
    std::function<int(const QString&)> m_measure;
};

} // namespace dedizo
