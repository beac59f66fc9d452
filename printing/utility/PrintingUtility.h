#pragma once

#include "printing/LabelRenderer.h"
#include "printing/LabelTemplate.h"
#include "printing/PrintSeries.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace dedizo {
class Dataset;
}

namespace dedizo::printing {

// The three things the printing window prints.
enum class PrintingUtility
{
    BookBarCode, // copies' barcode labels
    BookLabel,   // spine labels and label cards
    ReaderCard   // reader cards
};

// Where the printed records come from ("数据来源").
enum class PrintingDataSource
{
    CurrentRec,   // the grid's current row when the window opened
    CurrentQuery, // every row of the grid's dataset
    Selected,     // the rows selected in the grid
    Text,         // one record per line of a text
    Custom        // a generated series
};

enum class CustomPanel
{
    BarcodeSeries,
    LabelSeries
};

struct UtilityInfo
{
    QString caption;          // the window caption
    QString datasetName;      // "Books" or "Readers"
    QString pictureCategory;  // the picture store's category
    QString pictureKeyColumn; // the record column naming the picture's JoinID
    QString field;            // the single field of text and custom records
    CustomPanel customPanel;
};
const UtilityInfo& utilityInfo(PrintingUtility utility);

// "当前记录", "当前查询的全部记录", ...
QString dataSourceCaption(PrintingDataSource source);
// The radio caption with its count ("%s (%d)") for the three record sources.
QString dataSourceCaption(PrintingDataSource source, int count);
bool isRecordSource(PrintingDataSource source);

// The default source when the window is opened over a list with `selected`
// rows selected: the selected rows when two or more, else every row (copies)
// or the current row (readers).
PrintingDataSource defaultDataSource(PrintingUtility utility, int selected);

struct PrintingTemplate
{
    QString fileName; // "BookBarCode": BookBarCode.ptf shipped, BookBarCode.ptfc the user's design
    QString caption;
    PrintingUtility utility;
    bool isCustomDataSource;
};
// The seven templates, in their fixed order.
const QList<PrintingTemplate>& printingTemplates();
const PrintingTemplate* findPrintingTemplate(const QString& fileName);
// The templates offered for a utility and source: the custom-data-source ones
// for text and custom sources, the others for record sources, in table order.
QList<PrintingTemplate> templatesFor(PrintingUtility utility, PrintingDataSource source);

// Template files in a reports folder (ending in "/").
QString defaultTemplateFile(const QString& reportsDir, const PrintingTemplate& t);
QString customTemplateFile(const QString& reportsDir, const PrintingTemplate& t);
// The user's ".ptfc" when it exists, else the shipped ".ptf".
QString templateFileForUse(const QString& reportsDir, const PrintingTemplate& t);
bool canDesign(const QString& reportsDir, const PrintingTemplate& t);
bool canRestoreDefault(const QString& reportsDir, const PrintingTemplate& t);
// Before designing: copies the ".ptf" to the ".ptfc" unless the ".ptfc"
// exists. Returns the ".ptfc" path, or empty with error.
QString prepareDesign(const QString& reportsDir, const PrintingTemplate& t, QString* error = nullptr);
// Deletes the ".ptfc" so the shipped design is used again.
bool restoreDefault(const QString& reportsDir, const PrintingTemplate& t, QString* error = nullptr);

// Text and custom records: one record per value holding the utility's field.
QList<PrintRecord> generatedRecords(PrintingUtility utility, const QStringList& values);

// Record-source records: the dataset's rows under its column names. When the
// rows do not carry the utility's field (readers have ReaderCode), it is added
// from the row's barcode column so one layout serves records and series.
PrintRecord datasetRecord(const Dataset& dataset, const QVector<QVariant>& values, PrintingUtility utility);
// Every row of the dataset, read forward once. With `fields`, only those
// columns are read and kept (a long list then costs little memory).
QList<PrintRecord> allDatasetRecords(Dataset& dataset, PrintingUtility utility,
                                     const QStringList& fields = {});
// The record fields a template prints: item fields and the fields its
// expressions name, with the utility's field and picture key column.
QStringList fieldsUsed(const LabelTemplate& t, PrintingUtility utility);
// The fetched rows `rows` of the dataset.
QList<PrintRecord> datasetRecords(const Dataset& dataset, const QList<int>& rows, PrintingUtility utility);

// The render context of a run: the library's name for CorpName and, for
// templates that are not custom-data-source ones, the picture of each record
// read from the picture store (the record's category and key column).
RenderContext printingContext(PrintingUtility utility, bool withPictures, const QString& corpName);

// The library's name from the system parameters of the main connection.
QString libraryName();

} // namespace dedizo::printing
