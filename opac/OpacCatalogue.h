#pragma once

#include "opac/OpacSearch.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace dedizo {

class Connection;
class TitleSearchIndex;

// One title in a list of the web catalogue, with its copies counted.
struct TitleSummary
{
    int bookId = 0;
    QString name;
    QString author;
    QString publisher;
    QString publishDate;
    QString isbn;
    QString classCode;
    QString bookType;
    int copies = 0;
    int onShelf = 0; // copies "可借"
};

struct SearchResult
{
    int total = 0;
    int page = 1;
    int pageCount = 0;
    QList<TitleSummary> titles;
};

// One copy on a title's page: where it stands and whether it can be borrowed.
struct CopyView
{
    QString barcode;
    QString callNumber;
    QString room;
    QString shelf;
    QString volume;
    QString state; // as stored: 可借, 借出, 遗失, ...
    QDate due;     // of the open loan, when lent
};

struct TitleDetails
{
    TitleSummary summary;
    QString className;
    QString publishPlace;
    QString series;
    QString keywords;
    QString edition;
    QString language;
    QString form;
    QString price;
    QString intro;
    QList<CopyView> copies;
    QList<TitleSummary> byAuthor;  // more by the same author
    QList<TitleSummary> sameClass; // others of the same class number
};

// The values the filters of the search page offer.
struct FilterChoices
{
    QStringList bookTypes;
    QStringList rooms;
};

// What the web catalogue reads: searches, a title's page and the lists of the start page.
// Every statement is short and reads only the rows it shows (pages of a search, a title's
// copies up to kMaxCopies); the reader's text only as bound values.
class OpacCatalogue
{
public:
    static constexpr int kMaxCopies = 300;
    static constexpr int kRelated = 8;
    static constexpr int kNewDays = 30;
    static constexpr int kPopularDays = 90;

    // With `index` the words are looked up there (and the copies' and standard numbers'
    // indexes), without it the database is searched through.
    OpacCatalogue(Connection& connection, const TitleSearchIndex* index = nullptr);

    SearchResult search(const OpacQuery& query);
    // The same search in the database alone.
    SearchResult searchInDatabase(const OpacQuery& query);
    std::optional<TitleDetails> title(int bookId);
    // Registered in the kNewDays days up to `today`, newest first.
    QList<TitleSummary> newArrivals(const QDate& today, int count);
    // Most lent in the kPopularDays days up to `today`.
    QList<TitleSummary> popular(const QDate& today, int count);
    FilterChoices choices();
    // The library's name (使用单位), empty when none is set.
    QString libraryName();

private:
    QList<TitleSummary> summaries(const QString& where, const QVariantList& values, const QString& orderBy,
                                  int offset, int limit);
    QList<TitleSummary> byKeys(const QList<int>& keys);
    // Titles found for a word through the database's indexes: ISBN, barcode, call number.
    std::vector<int> indexedLookups(const QString& word);
    // Those of `keys` (ascending) that pass the query's filters.
    std::vector<int> filtered(const std::vector<int>& keys, const OpacQuery& query);

    Connection& m_conn;
    const TitleSearchIndex* m_index;
};

} // namespace dedizo
