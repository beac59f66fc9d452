/*
 * Holds the tables and helpers shared by the printing window and the command line. These are the
 * per-utility facts, the seven templates, and the template files of a reports folder: the shipped
 * .ptf and the user's .ptfc, which takes over while it exists. Rows of datasets, text values and
 * series values all become PrintRecord maps from field name to value. fieldsUsed finds the columns
 * a template needs, and printingContext supplies the library's name and a per-record picture
 * loader for rendering.
 */
#include "printing/utility/PrintingUtility.h"

#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/ParManager.h"
#include "readers/pictures/PicManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace dedizo::printing {

const UtilityInfo& utilityInfo(PrintingUtility utility)
{
    // Rows are indexed by the enum's integer value, so their order must follow PrintingUtility:
    // BookBarCode, BookLabel, ReaderCard.
    static const UtilityInfo infos[] = {
        {QStringLiteral("书刊条码打印"), QStringLiteral("Books"), QStringLiteral("Book"),
         QStringLiteral("Copies_tab.BookID"), QStringLiteral("BookBarCode"), CustomPanel::BarcodeSeries},
        {QStringLiteral("书刊书标打印"), QStringLiteral("Books"), QStringLiteral("Book"),
         QStringLiteral("Copies_tab.BookID"), QStringLiteral("BookCode"), CustomPanel::LabelSeries},
        {QStringLiteral("读者证卡打印"), QStringLiteral("Readers"), QStringLiteral("Reader"),
         QStringLiteral("ReaderID"), QStringLiteral("ReaderBarCode"), CustomPanel::BarcodeSeries},
    };
    return infos[int(utility)];
}

QString dataSourceCaption(PrintingDataSource source)
{
    switch (source) {
    case PrintingDataSource::CurrentRec:
        return QStringLiteral("当前记录");
    case PrintingDataSource::CurrentQuery:
        return QStringLiteral("当前查询的全部记录");
    case PrintingDataSource::Selected:
        return QStringLiteral("选中的记录");
    case PrintingDataSource::Text:
        return QStringLiteral("文本");
    case PrintingDataSource::Custom:
        return QStringLiteral("自定义");
    }
    // Reached only for a value outside the enum.
    return {};
}

QString dataSourceCaption(PrintingDataSource source, int count)
{
    if (!isRecordSource(source))
        return dataSourceCaption(source);
    // For example, CurrentQuery with 25 gives "当前查询的全部记录 (25)". Text and Custom ignore the count.
    return QStringLiteral("%1 (%2)").arg(dataSourceCaption(source)).arg(count);
}

bool isRecordSource(PrintingDataSource source)
{
    return source == PrintingDataSource::CurrentRec || source == PrintingDataSource::CurrentQuery ||
           source == PrintingDataSource::Selected;
}

PrintingDataSource defaultDataSource(PrintingUtility utility, int selected)
{
    // Three selected rows give Selected for any utility. One selected row gives CurrentRec for
    // readers and CurrentQuery for books.
    if (selected >= 2)
        return PrintingDataSource::Selected;
    return utility == PrintingUtility::ReaderCard ? PrintingDataSource::CurrentRec
                                                  : PrintingDataSource::CurrentQuery;
}

const QList<PrintingTemplate>& printingTemplates()
{
    // Table order is the order templatesFor returns. Each row has a base file name, a caption, a
    // utility and a CDS flag.
    static const QList<PrintingTemplate> templates{
        {QStringLiteral("BookBarCode"), QStringLiteral("条码"), PrintingUtility::BookBarCode, false},
        {QStringLiteral("BookBarCodeCDS"), QStringLiteral("条码"), PrintingUtility::BookBarCode, true},
        {QStringLiteral("BookLabel"), QStringLiteral("索书号"), PrintingUtility::BookLabel, false},
        {QStringLiteral("BookLabelCard"), QStringLiteral("书标卡片"), PrintingUtility::BookLabel, false},
        {QStringLiteral("BookLabelCDS"), QStringLiteral("索书号"), PrintingUtility::BookLabel, true},
        {QStringLiteral("ReaderCard"), QStringLiteral("借书证"), PrintingUtility::ReaderCard, false},
        {QStringLiteral("ReaderBarCodeCDS"), QStringLiteral("条码"), PrintingUtility::ReaderCard, true},
    };
    // The list is static, so pointers from findPrintingTemplate stay valid for the life of the
    // program.
    return templates;
}

const PrintingTemplate* findPrintingTemplate(const QString& fileName)
{
    // The first entry whose name matches, ignoring case, is returned.
    for (const PrintingTemplate& t : printingTemplates())
        if (t.fileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QList<PrintingTemplate> templatesFor(PrintingUtility utility, PrintingDataSource source)
{
    // Text and Custom select the CDS templates. For example, BookLabel with Selected gives
    // BookLabel and BookLabelCard.
    const bool custom = !isRecordSource(source);
    QList<PrintingTemplate> out;
    for (const PrintingTemplate& t : printingTemplates())
        if (t.utility == utility && t.isCustomDataSource == custom)
            out << t;
    return out;
}

QString defaultTemplateFile(const QString& reportsDir, const PrintingTemplate& t)
{
    // No separator is added, so reportsDir must end with one.
    return reportsDir + t.fileName + QStringLiteral(".ptf");
}

QString customTemplateFile(const QString& reportsDir, const PrintingTemplate& t)
{
    return reportsDir + t.fileName + QStringLiteral(".ptfc");
}

QString templateFileForUse(const QString& reportsDir, const PrintingTemplate& t)
{
    const QString custom = customTemplateFile(reportsDir, t);
    // Existence is checked at each call, so a design saved or removed since the last call takes
    // effect at once.
    return QFileInfo::exists(custom) ? custom : defaultTemplateFile(reportsDir, t);
}

bool canDesign(const QString& reportsDir, const PrintingTemplate& t)
{
    // False only when neither the user's file nor the shipped file exists.
    return QFileInfo::exists(templateFileForUse(reportsDir, t));
}

bool canRestoreDefault(const QString& reportsDir, const PrintingTemplate& t)
{
    return QFileInfo::exists(customTemplateFile(reportsDir, t));
}

QString prepareDesign(const QString& reportsDir, const PrintingTemplate& t, QString* error)
{
    const QString custom = customTemplateFile(reportsDir, t);
    // An existing user copy is reused, not overwritten, so earlier edits are kept.
    if (QFileInfo::exists(custom))
        return custom;
    const QString shipped = defaultTemplateFile(reportsDir, t);
    // Copying also fails when the shipped file is missing.
    if (!QFile::copy(shipped, custom)) {
        if (error)
            *error = QStringLiteral("无法创建模板文件 %1。").arg(QDir::toNativeSeparators(custom));
        return {};
    }
    // A shipped file may be read-only; the user's copy must be writable.
    QFile::setPermissions(custom,
                          QFile::permissions(custom) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    return custom;
}

bool restoreDefault(const QString& reportsDir, const PrintingTemplate& t, QString* error)
{
    const QString custom = customTemplateFile(reportsDir, t);
    // A template already at its default counts as restored.
    if (!QFileInfo::exists(custom))
        return true;
    if (QFile::remove(custom))
        return true;
    if (error)
        *error = QStringLiteral("无法删除模板文件 %1。").arg(QDir::toNativeSeparators(custom));
    return false;
}

QList<PrintRecord> generatedRecords(PrintingUtility utility, const QStringList& values)
{
    const QString field = utilityInfo(utility).field;
    QList<PrintRecord> out;
    out.reserve(values.size());
    for (const QString& v : values)
        out << PrintRecord{{field, v}};
    return out;
}

PrintRecord datasetRecord(const Dataset& dataset, const QVector<QVariant>& values, PrintingUtility utility)
{
    PrintRecord r;
    // Taking the smaller count keeps the loop inside both the dataset's columns and the values
    // vector.
    const int n = std::min(dataset.fieldCount(), int(values.size()));
    for (int i = 0; i < n; ++i)
        r.insert(dataset.field(i).name, values[i]);
    const QString field = utilityInfo(utility).field;
    // Only reader cards get a fallback: ReaderBarCode takes the row's ReaderCode. For books a
    // missing field stays absent.
    if (!r.contains(field) && utility == PrintingUtility::ReaderCard)
        r.insert(field, r.value(QStringLiteral("ReaderCode")));
    return r;
}

QList<PrintRecord> allDatasetRecords(Dataset& dataset, PrintingUtility utility, const QStringList& fields)
{
    QList<PrintRecord> out;
    // A closed dataset yields an empty list.
    if (!dataset.isOpen())
        return out;
    QList<int> columns;
    // Unknown names (fieldIndex below 0) are skipped, and each column is listed once.
    for (const QString& f : fields)
        if (const int i = dataset.fieldIndex(f); i >= 0 && !columns.contains(i))
            columns << i;
    // ReaderCode is read so the fallback below has a value to copy.
    if (!fields.isEmpty() && utility == PrintingUtility::ReaderCard)
        if (const int i = dataset.fieldIndex(QStringLiteral("ReaderCode")); i >= 0 && !columns.contains(i))
            columns << i;
    // Without a field list, each whole row goes through datasetRecord.
    const bool some = !fields.isEmpty();
    if (some && columns.isEmpty())
        columns << 0; // a template of fixed texts still prints one label per row
    dataset.forEachRow(
        [&](const QVector<QVariant>& values) {
            if (!some) {
                out << datasetRecord(dataset, values, utility);
                return true;
            }
            PrintRecord r;
            for (int c : std::as_const(columns))
                r.insert(dataset.field(c).name, values.value(c));
            if (utility == PrintingUtility::ReaderCard && !r.contains(utilityInfo(utility).field))
                r.insert(utilityInfo(utility).field, r.value(QStringLiteral("ReaderCode")));
            out << r;
            return true;
        },
        columns);
    return out;
}

QStringList fieldsUsed(const LabelTemplate& t, PrintingUtility utility)
{
    // Quoted literals are removed first, so words inside quotes are not taken as fields. For
    // example, `Title + 'No.' + [Call Number]` yields Title and Call Number.
    static const QRegularExpression literal(QStringLiteral("'[^']*'"));
    // Group 1 takes bracketed names, which may contain spaces. Group 2 takes bare identifiers,
    // including dotted ones such as Copies_tab.BookID. Numbers do not match, because they cannot
    // start an identifier.
    static const QRegularExpression name(QStringLiteral(R"(\[([^\]]+)\]|([A-Za-z_][A-Za-z0-9_.]*))"));
    const UtilityInfo& info = utilityInfo(utility);
    // The utility's field and picture key column are always read, even when no item names them.
    QStringList out{info.field, info.pictureKeyColumn};
    auto add = [&out](const QString& f) {
        // Duplicates are detected ignoring case, and the first spelling is kept.
        if (!f.isEmpty() && !out.contains(f, Qt::CaseInsensitive))
            out << f;
    };
    for (const LabelItem& it : t.items) {
        // A picture item's field is not added as a record column.
        if (it.type != ItemType::Picture)
            add(it.field);
        QString expr = it.expression;
        expr.remove(literal);
        for (auto m = name.globalMatch(expr); m.hasNext();) {
            const auto hit = m.next();
            if (!hit.captured(1).isEmpty()) {
                add(hit.captured(1).trimmed());
                continue;
            }
            const QString word = hit.captured(2);
            // CorpName comes from the render context, not the record. These two words are skipped.
            if (word.compare(QLatin1String("CorpName"), Qt::CaseInsensitive) != 0 &&
                word.compare(QLatin1String("GetBookCodePart"), Qt::CaseInsensitive) != 0)
                add(word);
        }
    }
    return out;
}

QList<PrintRecord> datasetRecords(const Dataset& dataset, const QList<int>& rows, PrintingUtility utility)
{
    QList<PrintRecord> out;
    if (!dataset.isOpen())
        return out;
    const int columns = dataset.fieldCount();
    for (int row : rows) {
        // Rows outside the fetched range are skipped silently, so the result can be shorter than
        // rows.
        if (row < 0 || row >= dataset.fetchedCount())
            continue;
        // Every column is read, unlike in allDatasetRecords with a field list.
        QVector<QVariant> values(columns);
        for (int c = 0; c < columns; ++c)
            values[c] = dataset.value(row, c);
        out << datasetRecord(dataset, values, utility);
    }
    return out;
}

RenderContext printingContext(PrintingUtility utility, bool withPictures, const QString& corpName)
{
    RenderContext ctx;
    ctx.corpName = corpName;
    // Without pictures, ctx.picture stays unset.
    if (withPictures) {
        // The info is copied into the lambda, which may run long after this call.
        const UtilityInfo info = utilityInfo(utility);
        ctx.picture = [info](const PrintRecord& record) {
            // The picture store is read for each record as it is printed.
            QVariant key = record.value(info.pictureKeyColumn);
            // Records use bare column names, so "Copies_tab.BookID" falls back to "BookID".
            if (!key.isValid() && info.pictureKeyColumn.contains(u'.'))
                key = record.value(info.pictureKeyColumn.section(u'.', 1));
            bool ok = false;
            const int id = key.toInt(&ok);
            // A non-numeric or non-positive key, or no connected database, gives an empty image.
            if (!ok || id <= 0 || !DataModule::hasInstance() || !DataModule::instance().isConnected())
                return QImage();
            return PicManager::storedPicture(info.pictureCategory, id);
        };
    }
    return ctx;
}

QString libraryName()
{
    // Without a connection the name is empty, and the command-line tool warns about that.
    if (!DataModule::hasInstance() || !DataModule::instance().isConnected())
        return {};
    ParManager par(mainConnection());
    return par.CorpName();
}

} // namespace dedizo::printing
