/*
 * Exports titles and their copies as MARC records, one page of titles at a time. exportMarc picks
 * the titles from a barcode list (resolved by titlesOfBarcodes), from given keys, or from every
 * title matching an optional condition; each page then reads the title columns, reads the copies
 * in that page's key range, builds a record per title with titleMarcRecord and hands it to a
 * MarcWriter finished once at the end. List modes walk a sorted key list; condition mode pages
 * with BookID > last.
 */
#include "acquisition/marcexport/MarcExport.h"

#include "core/Connection.h"
#include "schema/ColumnCatalog.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <limits>

namespace dedizo {

namespace {

constexpr int kTitlesPerPage = 1000;
// Barcodes are looked up in batches of this size, one IN list of placeholders per statement.
constexpr int kBarcodesPerStatement = 500;

QString marks(qsizetype n)
{
    // One "?" per value, e.g. 3 gives "?,?,?", for binding an IN list.
    return QStringList(n, QStringLiteral("?")).join(QLatin1Char(','));
}

// The titles of the listed copies' barcodes, and which copies to keep.
QList<qint64> titlesOfBarcodes(Connection& c, const QStringList& barcodes, QSet<QString>* wanted,
                               MarcExportOutcome& outcome)
{
    QSet<qint64> titles;
    QSet<QString> found;
    for (qsizetype at = 0; at < barcodes.size(); at += kBarcodesPerStatement) {
        const QStringList part = barcodes.mid(at, kBarcodesPerStatement);
        QSqlQuery q =
            c.select(QStringLiteral("SELECT BookID, BookBarCode FROM Copies_tab WHERE BookBarCode IN (%1)")
                         .arg(marks(part.size())),
                     QVariantList(part.begin(), part.end()));
        while (q.next()) {
            titles.insert(q.value(0).toLongLong());
            // Barcodes are compared case-folded, so "ab1" in the list finds a copy stored as
            // "AB1".
            found.insert(q.value(1).toString().toCaseFolded());
        }
    }
    for (const QString& b : barcodes) {
        // Every listed barcode goes into wanted, found or not; one that no copy has only yields a
        // warning.
        wanted->insert(b.toCaseFolded());
        if (!found.contains(b.toCaseFolded()))
            outcome.warnings << QStringLiteral("条码 %1 不存在").arg(b);
    }
    QList<qint64> out(titles.begin(), titles.end());
    // Sorted so the paging loop reads titles in ascending key order.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

MarcExportRequest marcExportRequestForFile(const QString& fileName)
{
    MarcExportRequest request;
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".xml")))
        request.format = MarcOutputFormat::MarcXml;
    else if (name.endsWith(QLatin1String(".txt")))
        request.format = MarcOutputFormat::Lines;
    // Format and flavour are chosen separately: "x.mrc" keeps the ISO 2709 default and switches to
    // MARC 21, while "x.xml" gives MARCXML with CNMARC.
    if (name.endsWith(QLatin1String(".mrc")))
        request.flavour = MarcFlavour::Marc21;
    return request;
}

MarcExportOutcome exportMarc(Connection& c, const MarcExportRequest& request, QIODevice& out,
                             const std::function<bool(qint64)>& progress)
{
    MarcExportOutcome outcome;
    MarcWriter writer(out, request.format);
    const SqlDialect& d = c.dialect();
    QSet<QString> wantedCopies;
    QList<qint64> listed;
    const bool byBarcode = !request.barcodes.isEmpty();
    // A barcode list also works as a title list; in both list modes the condition is not applied.
    const bool listedTitles = byBarcode || !request.titleKeys.isEmpty();
    if (byBarcode) {
        listed = titlesOfBarcodes(c, request.barcodes, &wantedCopies, outcome);
    } else if (!request.titleKeys.isEmpty()) {
        listed = request.titleKeys;
        std::sort(listed.begin(), listed.end());
    }
    const QString condition = request.condition.trimmed().isEmpty()
                                  ? QString()
                                  : QStringLiteral(" AND (%1)").arg(request.condition);
    // Only the columns the records are made of: a title's row holds many more.
    QStringList selected;
    for (const QString& column : titleMarcColumns())
        selected << d.quoteName(column);
    const QString columns = selected.join(QStringLiteral(", "));
    qint64 last = std::numeric_limits<qint32>::min(); // below every key
    qsizetype listedAt = 0;
    for (;;) {
        QList<QVariantMap> titles;
        QSqlQuery q;
        if (listedTitles) {
            // Takes the next keys from the sorted list; an empty page means the list is used up.
            const QList<qint64> page = listed.mid(listedAt, kTitlesPerPage);
            listedAt += page.size();
            if (page.isEmpty())
                break;
            QVariantList keys(page.begin(), page.end());
            q = c.select(QStringLiteral("SELECT %1 FROM Books_tab WHERE BookID IN (%2) ORDER BY BookID")
                             .arg(columns, marks(keys.size())),
                         keys);
        } else {
            q = c.select(d.selectTop(kTitlesPerPage,
                                     QStringLiteral("%1 FROM Books_tab WHERE BookID > ?%2 ORDER BY BookID")
                                         .arg(columns, condition)),
                         QVariantList{last});
        }
        QStringList names; // the catalogue's spelling, once per page
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            names << ColumnCatalog::canonicalName(rec.fieldName(i));
        while (q.next()) {
            QVariantMap row;
            for (int i = 0; i < names.size(); ++i)
                row.insert(names.at(i), q.value(i));
            titles << row;
        }
        q.finish();
        if (titles.isEmpty())
            break;
        const qint64 first = titles.first().value(QStringLiteral("BookID")).toLongLong();
        // last is also the lower bound of the next condition-mode page.
        last = titles.last().value(QStringLiteral("BookID")).toLongLong();
        QHash<qint64, QList<HoldingCopy>> copies;
        // A page's copies come in one query over the key range from first to last; copies of
        // titles in that range but not on the page are fetched too and simply never looked up.
        QSqlQuery cq =
            c.select(QStringLiteral("SELECT BookID, BookBarCode, BookRoom, BookCode, VolumeInfo, Price FROM "
                                    "Copies_tab WHERE BookID BETWEEN ? AND ? ORDER BY BookID, CopyID"),
                     QVariantList{first, last});
        while (cq.next()) {
            const QString barcode = cq.value(1).toString();
            // In barcode mode a title keeps only the copies whose barcodes were listed.
            if (byBarcode && !wantedCopies.contains(barcode.toCaseFolded()))
                continue;
            copies[cq.value(0).toLongLong()] << HoldingCopy{
                barcode, cq.value(2).toString(), cq.value(3).toString(), cq.value(4).toString(), cq.value(5)};
        }
        cq.finish();
        for (const QVariantMap& t : std::as_const(titles)) {
            const QList<HoldingCopy> held = copies.value(t.value(QStringLiteral("BookID")).toLongLong());
            QString why;
            // A record the writer refuses is skipped with a warning naming its key, title and the
            // writer's reason, and counts toward neither records nor copies.
            if (!writer.write(titleMarcRecord(t, held, request.flavour), &why)) {
                outcome.warnings << QStringLiteral("书刊序号 %1《%2》未导出：%3")
                                        .arg(t.value(QStringLiteral("BookID")).toString(),
                                             t.value(QStringLiteral("BookName")).toString(), why);
                continue;
            }
            ++outcome.records;
            outcome.copies += held.size();
        }
        // Progress is reported after each page; returning false stops before the next page, and
        // the writer is still finished.
        if (progress && !progress(outcome.records))
            break;
        // A short page means the condition query has no more rows; list modes end instead on an
        // empty page.
        if (!listedTitles && titles.size() < kTitlesPerPage)
            break;
    }
    writer.finish();
    return outcome;
}

} // namespace dedizo
