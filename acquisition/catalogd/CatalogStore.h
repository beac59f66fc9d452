#pragma once

#include "acquisition/marc/Iso2709Reader.h"
#include "acquisition/marc/Marc.h"
#include "acquisition/marc/Resource.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <vector>

namespace dedizo {

class MarcRecord;

// The records an online catalogue service answers from: each kept as the compact JSON the
// client reads, found by standard number or by the beginning of its title.
class CatalogStore
{
public:
    // The most records one search returns.
    static constexpr qsizetype kMaxHits = 200;

    // Adds the records of a MARC file (ISO 2709 or line form, CNMARC/UNIMARC); false with
    // an error text when the file cannot be read. Records the parser refuses are skipped
    // and counted in `skipped`; `issues` receives the reader's warnings and skipped records.
    bool loadFile(const QString& path, QString& error, qsizetype* skipped = nullptr,
                  QList<MarcReadIssue>* issues = nullptr);
    // Adds one record taken apart by the MARC parser (lenient); false for a record of
    // unknown format.
    bool add(const Marc& marc);
    void add(const MarcRecord& record);

    qsizetype size() const { return qsizetype(m_records.size()); }

    // Positions of the records whose standard number matches (ISBN-10 and ISBN-13 of one
    // book match each other; hyphens and qualifiers do not count), or whose title begins
    // with the text (letter case and blanks ignored), in loading order, at most kMaxHits.
    QList<qsizetype> search(SearchField field, const QString& value) const;
    // The JSON array of the records at the positions.
    QByteArray answer(const QList<qsizetype>& positions) const;
    // The record as the client reads it.
    const QByteArray& wire(qsizetype position) const { return m_records[size_t(position)].wire; }

    // Counts a download of the record with this standard number (or, without a number,
    // this title): its position, -1 when no record matches.
    qsizetype countDownload(const QString& standardNumber, const QString& title);
    qint64 downloads(qsizetype position) const { return m_records[size_t(position)].downloads; }

    // The key records are found by for a standard number / a title.
    static QString numberKey(const QString& raw);
    static QString titleKey(const QString& title);

private:
    struct Record
    {
        QByteArray wire;
        QString titleKey;
        qint64 downloads = 0;
    };
    void sortTitles() const;

    std::vector<Record> m_records;
    QMultiHash<QString, quint32> m_numbers;
    mutable std::vector<quint32> m_titleOrder; // positions sorted by title key
    mutable bool m_titlesSorted = true;
};

// The service's numeric resource type for a parsed record: books up to 50, serials 51-70,
// newspapers 71-80, electronic 81-100, audio 101-110, video 111-120, anything else above.
int ResourceTypeCode(const MarcRecord& record);

} // namespace dedizo
