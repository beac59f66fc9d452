/*
 * Reads what the web catalogue shows: searches, a title with its copies and related titles, new
 * arrivals, popular titles, the filter choices and the library's name. Searches take one of two
 * paths. With a TitleSearchIndex and words, search() builds ascending BookID lists per word,
 * intersects them, filters them and pages them in memory. Otherwise searchInDatabase pages a SQL
 * condition with a window count. Both paths end in byKeys. byKeys loads TitleSummary rows through
 * summaries() and returns them in the order of the keys it was given.
 */
#include "opac/OpacCatalogue.h"

#include "catalogue/refdata/DataDictionary.h"
#include "core/Connection.h"
#include "core/SqlDialect.h"
#include "core/SqlDialects.h"
#include "core/StandardNumberKey.h"
#include "opac/TitleSearchIndex.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace dedizo {

namespace {

// The order of these columns is fixed. summaryOf reads positions 0 to 9, and title() continues at
// 10, so inserting a column here shifts those indexes. CopyTotal counts every copy of the title;
// OnShelf counts only copies whose BookState is 可借.
const QString kSummaryColumns = QStringLiteral(
    "BookID, BookName, Author, Publisher, PublishDate, ISBNISSN, CateCode, BookType, "
    "(SELECT COUNT(*) FROM Copies_tab c WHERE c.BookID = Books_tab.BookID) AS CopyTotal, "
    "(SELECT COUNT(*) FROM Copies_tab c WHERE c.BookID = Books_tab.BookID AND c.BookState = '可借') AS "
    "OnShelf");

TitleSummary summaryOf(const QSqlQuery& q)
{
    TitleSummary t;
    t.bookId = q.value(0).toInt();
    t.name = q.value(1).toString();
    t.author = q.value(2).toString();
    t.publisher = q.value(3).toString();
    t.publishDate = q.value(4).toString();
    t.isbn = q.value(5).toString();
    t.classCode = q.value(6).toString();
    t.bookType = q.value(7).toString();
    t.copies = q.value(8).toInt();
    t.onShelf = q.value(9).toInt();
    return t;
}

// A null price gives an empty string, which the title page skips as a blank row. Any other value
// gets two decimals, for example 25.5 becomes "25.50".
QString moneyText(const QVariant& v)
{
    if (v.isNull())
        return {};
    return QString::number(v.toDouble(), 'f', 2);
}

} // namespace

OpacCatalogue::OpacCatalogue(Connection& connection, const TitleSearchIndex* index)
    : m_conn(connection), m_index(index)
{
}

QList<TitleSummary> OpacCatalogue::summaries(const QString& where, const QVariantList& values,
                                             const QString& orderBy, int offset, int limit)
{
    QString sql = QStringLiteral("SELECT ") + kSummaryColumns + QStringLiteral(" FROM Books_tab");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // orderBy cannot be empty. Every caller in this file passes one, and the paged statement needs
    // a defined order.
    sql += QStringLiteral(" ORDER BY ") + orderBy;
    QSqlQuery q = m_conn.select(m_conn.dialect().pagedSelect(sql, true, offset, limit), values);
    QList<TitleSummary> out;
    while (q.next())
        out << summaryOf(q);
    q.finish();
    return out;
}

SearchResult OpacCatalogue::searchInDatabase(const OpacQuery& query)
{
    SearchResult result;
    // An empty query returns the defaults: total 0, page 1, pageCount 0.
    if (query.isEmpty())
        return result;
    const BoundCondition where = SearchCondition(query, m_conn.dialect());
    const QString condition = where.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.sql;
    // The page's keys and the count of every match in one pass over the titles.
    const int wanted = std::clamp(query.page, 1, OpacQuery::kMaxPage);
    QList<int> keys;
    QSqlQuery q =
        m_conn.select(m_conn.dialect().pagedSelect(
                          QStringLiteral("SELECT BookID, COUNT(*) OVER () AS Matches FROM Books_tab") +
                              condition + QStringLiteral(" ORDER BY BookID DESC"),
                          true, (wanted - 1) * OpacQuery::kPageSize, OpacQuery::kPageSize),
                      where.values);
    while (q.next()) {
        keys << q.value(0).toInt();
        result.total = q.value(1).toInt();
    }
    q.finish();
    result.page = wanted;
    // On page 1 an empty result already means no matches. Only a later page triggers the separate
    // count, because the window count has no row to ride on.
    if (keys.isEmpty() && wanted > 1) {
        // Past the last page: the count alone, then the last page.
        QSqlQuery count =
            m_conn.select(QStringLiteral("SELECT COUNT(*) FROM Books_tab") + condition, where.values);
        result.total = count.next() ? count.value(0).toInt() : 0;
        count.finish();
        // Ceiling division. With 20 per page, 45 matches give (45 + 19) / 20 = 3 pages.
        result.pageCount = (result.total + OpacQuery::kPageSize - 1) / OpacQuery::kPageSize;
        if (result.total == 0)
            return result;
        OpacQuery last = query;
        last.page = result.pageCount;
        // The repeat asks for the last page the count found. That page lies within the counted
        // matches, so it holds rows and does not come back here.
        return searchInDatabase(last);
    }
    result.pageCount = (result.total + OpacQuery::kPageSize - 1) / OpacQuery::kPageSize;
    result.titles = byKeys(keys);
    return result;
}

namespace {

// Returns sorted, de-duplicated keys. The set_union and set_intersection calls below need both
// inputs in ascending order.
std::vector<int> keysOf(QSqlQuery& q)
{
    std::vector<int> out;
    while (q.next())
        out.push_back(q.value(0).toInt());
    q.finish();
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool hasDigit(const QString& word)
{
    return std::any_of(word.begin(), word.end(), [](QChar ch) { return ch.isDigit(); });
}

} // namespace

std::vector<int> OpacCatalogue::indexedLookups(const QString& word)
{
    const SqlDialect& d = m_conn.dialect();
    std::vector<int> out;
    // The column and the word go through matching standard-number key functions, one in SQL and
    // one in C++, so equal numbers meet on the same key.
    if (isIsbnWord(word)) {
        QSqlQuery q = m_conn.select(QStringLiteral("SELECT BookID FROM Books_tab WHERE %1 = ?")
                                        .arg(standardNumberKeySql(d.kind(), QStringLiteral("ISBNISSN"))),
                                    QVariantList{standardNumberKey(word)});
        out = keysOf(q);
    }
    // Barcodes and call numbers hold digits; other words are no copy's.
    if (hasDigit(word)) {
        // Stripping % and _ keeps the word from adding LIKE wildcards, so only the appended %
        // matches further characters. The barcode is matched exactly. The call number is matched
        // by prefix, so "TP31" finds call numbers that start with TP31.
        QString prefix = word;
        prefix.remove(QLatin1Char('%'));
        prefix.remove(QLatin1Char('_'));
        QSqlQuery q = m_conn.select(
            QStringLiteral(
                "SELECT BookID FROM Copies_tab WHERE BookBarCode = ? UNION SELECT BookID FROM Copies_tab "
                "WHERE %1 %2 ?%3")
                .arg(d.searchedText(QStringLiteral("BookCode")), d.likeOperator(), d.likeEscape()),
            QVariantList{word, QString(prefix + QLatin1Char('%'))});
        std::vector<int> copies = keysOf(q);
        std::vector<int> both;
        // The union of two ascending, unique lists is again ascending and unique, which filtered()
        // and search() rely on.
        std::set_union(out.begin(), out.end(), copies.begin(), copies.end(), std::back_inserter(both));
        out.swap(both);
    }
    return out;
}

std::vector<int> OpacCatalogue::filtered(const std::vector<int>& keys, const OpacQuery& query)
{
    OpacQuery filters = query;
    filters.text.clear();
    // Clearing the text leaves the condition of the filters alone. The keys already carry the text
    // match.
    const BoundCondition where = SearchCondition(filters, m_conn.dialect());
    // A short list of keys is tested by the database; a long one against the filters' titles.
    constexpr size_t kListedKeys = 5000;
    QString sql = QStringLiteral("SELECT BookID FROM Books_tab WHERE ") + where.sql;
    if (keys.size() <= kListedKeys) {
        QStringList ids;
        for (int id : keys)
            ids << QString::number(id);
        sql += QStringLiteral(" AND BookID IN (%1)").arg(ids.join(QLatin1Char(',')));
    }
    QSqlQuery q = m_conn.select(sql, where.values);
    const std::vector<int> passing = keysOf(q);
    std::vector<int> out;
    std::set_intersection(keys.begin(), keys.end(), passing.begin(), passing.end(), std::back_inserter(out));
    return out;
}

SearchResult OpacCatalogue::search(const OpacQuery& query)
{
    const QStringList words = query.words();
    // With no index, or with only filters and no words, the database path is taken.
    if (!m_index || words.isEmpty())
        return searchInDatabase(query);
    std::vector<int> keys;
    for (qsizetype w = 0; w < words.size(); ++w) {
        // For each word, the index matches and the indexed lookups are united. The words are then
        // intersected, so a title must match every word, each through any route. The set
        // algorithms need every list in ascending order.
        const std::vector<int> inTexts = m_index->matching(words[w]);
        const std::vector<int> byIndexes = indexedLookups(words[w]);
        std::vector<int> found;
        std::set_union(inTexts.begin(), inTexts.end(), byIndexes.begin(), byIndexes.end(),
                       std::back_inserter(found));
        if (w == 0) {
            keys.swap(found);
        } else {
            std::vector<int> both;
            std::set_intersection(keys.begin(), keys.end(), found.begin(), found.end(),
                                  std::back_inserter(both));
            keys.swap(both);
        }
        // Once no title matches every word so far, further words cannot add any.
        if (keys.empty())
            break;
    }
    if (query.hasFilters() && !keys.empty())
        keys = filtered(keys, query);
    SearchResult result;
    result.total = int(keys.size());
    result.pageCount = (result.total + OpacQuery::kPageSize - 1) / OpacQuery::kPageSize;
    // The page is clamped to the range 1 to min(pageCount, kMaxPage). With no matches pageCount is
    // 0, and max(1, 0) keeps the page at 1.
    result.page = std::clamp(query.page, 1, std::max(1, std::min(result.pageCount, OpacQuery::kMaxPage)));
    // Newest first: from the end of the ascending keys.
    QList<int> page;
    // The keys ascend, so pages are taken from the end. With 45 keys and 20 per page, page 1 takes
    // indexes 44 down to 25. Page 3 starts at 44 − 40 = 4 and stops at index 0.
    const qsizetype first = qsizetype(keys.size()) - 1 - qsizetype(result.page - 1) * OpacQuery::kPageSize;
    for (qsizetype i = first; i >= 0 && i > first - OpacQuery::kPageSize; --i)
        page << keys[size_t(i)];
    // byKeys keeps this descending order, so the newest title comes first.
    result.titles = byKeys(page);
    return result;
}

std::optional<TitleDetails> OpacCatalogue::title(int bookId)
{
    QSqlQuery q = m_conn.select(
        QStringLiteral("SELECT ") + kSummaryColumns +
            QStringLiteral(", CateName, PublishPlace, SeriesName, Keywords, EditionTime, BookLanguage, "
                           "BookFaceInfo, BookPrice, ContentIntro FROM Books_tab WHERE BookID = ?"),
        QVariantList{bookId});
    // An unknown BookID gives nullopt.
    if (!q.next())
        return std::nullopt;
    TitleDetails t;
    t.summary = summaryOf(q);
    // Positions 10 to 18 are the extra columns, in the order they are listed after
    // kSummaryColumns.
    t.className = q.value(10).toString();
    t.publishPlace = q.value(11).toString();
    t.series = q.value(12).toString();
    t.keywords = q.value(13).toString();
    t.edition = q.value(14).toString();
    t.language = q.value(15).toString();
    t.form = q.value(16).toString();
    t.price = moneyText(q.value(17));
    t.intro = q.value(18).toString();
    q.finish();

    QSqlQuery copies = m_conn.select(
        m_conn.dialect().pagedSelect(
            QStringLiteral("SELECT BookBarCode, BookCode, BookRoom, BookPos, VolumeInfo, BookState, "
                           "(SELECT MIN(ShouldReturnDate) FROM LoanList_tab l WHERE l.CopyID = "
                           "Copies_tab.CopyID AND l.IsReturn = 0) AS Due FROM Copies_tab WHERE BookID = ? "
                           "ORDER BY BookBarCode, CopyID"),
            true, 0, kMaxCopies),
        QVariantList{bookId});
    while (copies.next()) {
        CopyView c;
        c.barcode = copies.value(0).toString();
        c.callNumber = copies.value(1).toString();
        c.room = copies.value(2).toString();
        c.shelf = copies.value(3).toString();
        c.volume = copies.value(4).toString();
        c.state = copies.value(5).toString();
        c.due = copies.value(6).toDate();
        t.copies << c;
    }
    copies.finish();
    // Each related list is skipped when its field is empty, so a title without an author does not
    // list every other title without one. BookID <> ? leaves out the title itself.
    if (!t.summary.author.isEmpty())
        t.byAuthor = summaries(QStringLiteral("Author = ? AND BookID <> ?"), {t.summary.author, bookId},
                               QStringLiteral("BookID DESC"), 0, kRelated);
    if (!t.summary.classCode.isEmpty())
        t.sameClass = summaries(QStringLiteral("CateCode = ? AND BookID <> ?"), {t.summary.classCode, bookId},
                                QStringLiteral("BookID DESC"), 0, kRelated);
    return t;
}

QList<TitleSummary> OpacCatalogue::newArrivals(const QDate& today, int count)
{
    // Both ends are inclusive: from today minus kNewDays through today, so with 30 days that
    // covers 31 calendar dates.
    return summaries(
        QStringLiteral("RegDate >= ? AND RegDate <= ?"),
        {m_conn.dialect().dateValue(today.addDays(-kNewDays)), m_conn.dialect().dateValue(today)},
        QStringLiteral("RegDate DESC, BookID DESC"), 0, count);
}

QList<TitleSummary> OpacCatalogue::byKeys(const QList<int>& keys)
{
    if (keys.isEmpty())
        return {};
    QStringList ids;
    for (int id : keys)
        ids << QString::number(id);
    // Each BookID is at most one row, so the number of keys is a large enough limit. The rows come
    // back in BookID order and are then rearranged into the caller's order through the hash. A key
    // with no row is dropped.
    const QList<TitleSummary> rows =
        summaries(QStringLiteral("BookID IN (%1)").arg(ids.join(QLatin1Char(','))), {},
                  QStringLiteral("BookID"), 0, int(keys.size()));
    QHash<int, TitleSummary> byId;
    for (const TitleSummary& t : rows)
        byId.insert(t.bookId, t);
    QList<TitleSummary> out;
    for (int id : keys)
        if (byId.contains(id))
            out << byId.value(id);
    return out;
}

QList<TitleSummary> OpacCatalogue::popular(const QDate& today, int count)
{
    // The loans of the period counted per title from the (LoanDate, BookID, CopyID) index.
    QSqlQuery q = m_conn.select(
        m_conn.dialect().pagedSelect(
            QStringLiteral("SELECT BookID, COUNT(*) AS Loans FROM LoanList_tab WHERE LoanDate >= ? AND "
                           "LoanDate <= ? GROUP BY BookID ORDER BY COUNT(*) DESC, BookID"),
            true, 0, count),
        {m_conn.dialect().dateValue(today.addDays(-kPopularDays)), m_conn.dialect().dateValue(today)});
    QList<int> keys;
    while (q.next())
        keys << q.value(0).toInt();
    q.finish();
    return byKeys(keys);
}

FilterChoices OpacCatalogue::choices()
{
    FilterChoices out;
    // Both from the dictionary of the library (a handful of rows), not from the holdings.
    QSqlQuery types =
        m_conn.select(QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = ? ORDER BY "
                                     "ItemCode, ItemID"),
                      QVariantList{DictionaryCategoryIndex(QStringLiteral("BookType"))});
    while (types.next())
        out.bookTypes << types.value(0).toString();
    types.finish();
    QSqlQuery rooms =
        m_conn.select(QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = ? ORDER BY "
                                     "ItemCode, ItemID"),
                      QVariantList{DictionaryCategoryIndex(QStringLiteral("BookRoom"))});
    while (rooms.next())
        out.rooms << rooms.value(0).toString();
    rooms.finish();
    return out;
}

QString OpacCatalogue::libraryName()
{
    QSqlQuery q = m_conn.select(QStringLiteral("SELECT CorpName FROM Par_tab ORDER BY ParID"));
    // The first Par_tab row by ParID is used, trimmed. With no rows the result is empty, and
    // siteTitle then uses its plain title.
    const QString name = q.next() ? q.value(0).toString().trimmed() : QString();
    q.finish();
    return name;
}

} // namespace dedizo
