#pragma once

#include <QPair>
#include <QVariant>
#include <QWidget>

class QLabel;
class QTableView;
class QHBoxLayout;

namespace dedizo {

class Dataset;
class DatasetModel;

// A data grid over one dataset in server mode: the database sorts, filters
// and totals; the grid only shows the rows the dataset fetches.
//  - header click sorts by a column, Shift+click adds a further sort column;
//    the sort becomes the dataset's ORDER BY and the dataset is reopened;
//  - right click on a header offers the column's distinct values (one short
//    query) as a check list; the chosen values become the user condition;
//  - footer totals are one SUM query over every row matching the conditions;
//    over a long list it runs after the first rows are shown (on a server
//    on a connection of its own), and the totals appear when it returns;
//  - hidden fields give hidden columns that cannot be shown or filtered.
class DataGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DataGrid(Dataset* dataset, QWidget* parent = nullptr);
    ~DataGrid() override;

    QTableView* view() const { return m_view; }
    DatasetModel* model() const { return m_model; }
    Dataset* dataset() const { return m_dataset; }

    // Column sorting: field names with their order, first is the main sort.
    using SortColumn = QPair<QString, Qt::SortOrder>;
    void setSortColumns(const QList<SortColumn>& columns);
    // The ORDER BY list for the sort columns ("A, B DESC").
    static QString orderByList(const QList<SortColumn>& columns);
    // The sort columns as the dataset's SQL names them.
    QList<SortColumn> sqlSortColumns() const;

    // Column filters: a field keeps the rows whose value is one of `values`.
    struct FilterValue
    {
        QVariant value;
        QString text; // as shown: "是"/"否", "男"/"女", dates "yyyy/MM/dd"
    };
    QList<FilterValue> distinctValues(const QString& field) const;
    void setColumnFilter(const QString& field, const QVariantList& values); // empty list removes it
    QString filterExpression() const;
    // Removes every column filter without reopening (the window sets its own condition next).
    void clearFilter();

    // Footer totals (sums) under the named columns, shown with `format` ("%.2f" style, or empty).
    void addFooter(const QStringList& fields, const QString& format = QString());
    void calculateSummary();
    // The total under `field`; invalid while the totals of a long list are
    // still being read (footerChanged() tells when they arrive).
    QVariant footerValue(const QString& field) const { return m_footerValues.value(field.toLower()); }
    // Lists of at least `rows` rows read their totals in the background,
    // shorter ones at once (default 10,000).
    void setBackgroundFooterFrom(int rows) { m_backgroundFooterFrom = rows; }
    // The totals of a list known to be long are read from the moment it is
    // (re)opened, beside its count and first rows instead of after them
    // (on a server; the file database reads them after the first rows).
    void setFooterReadAhead(bool on) { m_footerAhead = on; }
    // Starts reading the totals of the dataset as its statement now stands,
    // when set to read ahead; the window calls it just before opening.
    void readFooterAhead();

    // Rows chosen by the user (view rows, ascending).
    QList<int> selectedRows() const;
    // Several rows may be selected; with check boxes each row header shows
    // a box that toggles its row, and the corner selects all.
    void setMultiSelect(bool on, bool withCheckBoxes = false);

    // Shows or hides a column by field name (the column chooser).
    void setColumnVisible(const QString& field, bool visible);
    void showColumnChooser();

    // Hides the hidden fields' columns; call after the dataset's fields change.
    void applyFieldVisibility();

Q_SIGNALS:
    void activatedRow(int row); // double click or Enter
    void footerChanged();       // the totals were read again

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void headerClicked(int section);
    void headerMenu(const QPoint& pos);
    void reopenWithSql();
    void updateFooter();
    void showFooter();
    // The SUM statement of the footer over the dataset's rows; empty when closed.
    QString summaryStatement(bool beforeOpening = false) const;
    // Reads the totals later: on a server on a connection of its own, on the
    // file database on the list's connection once the first rows are shown;
    // false where they must be read at once (a transaction is open).
    bool startBackgroundSummary(const QString& sql);
    void waitForBackgroundSummary();
    QString literalFor(const QString& field, const QVariant& value) const;

    Dataset* m_dataset;
    DatasetModel* m_model;
    QTableView* m_view;
    QWidget* m_footer;
    QHBoxLayout* m_footerLayout;
    QList<SortColumn> m_sort;
    QList<QPair<QString, QVariantList>> m_filters;
    QStringList m_footerFields;
    QString m_footerFormat;
    QHash<QString, QVariant> m_footerValues;
    QHash<QString, QLabel*> m_footerLabels;
    int m_backgroundFooterFrom = 10000;
    quint64 m_footerRequest = 0; // the totals asked for last
    bool m_footerAhead = false;
    QString m_aheadSql; // the totals being read since before the opening
    bool m_fieldsApplied = false;
};

} // namespace dedizo
