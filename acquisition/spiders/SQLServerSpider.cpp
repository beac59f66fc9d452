/*
 * Answers catalogue searches from the BookInfo table. Search opens its connection on first use and
 * keeps it, builds the SQL with searchStatement, and turns each row into a Resource whose url is
 * its row number. DBSpider::GetItem hands that key back, so the caller picks the hit from the
 * search result. A failure shows an error and leaves the result empty rather than throwing.
 */
#include "acquisition/spiders/SQLServerSpider.h"

#include "acquisition/marc/Marc.h"
#include "core/DatabaseError.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/SqlDialect.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace dedizo {

namespace {

// The forms a catalogue database may hold one standard number in: the
// normalised number (an ISBN-10 becomes its ISBN-13) and, for an ISBN-13
// beginning 978, its ISBN-10, which older catalogues keep. The IsbnNo index
// answers either.
QStringList standardNumberForms(const QString& value)
{
    const QString normal = normalizeStandardNumber(value);
    QStringList forms{normal};
    // Example: 9787111213826 gives the digits 711121382, which weighted 10 down to 2 sum to 151.
    // 151 % 11 is 8, so the check is 3 and the second form is 7111213823. A remainder of 1 gives
    // the check "X", and a remainder of 0 gives 0.
    if (normal.size() == 13 && isDigits(normal) && normal.startsWith(QLatin1String("978"))) {
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += (10 - i) * (normal.at(3 + i).unicode() - '0');
        const int check = (11 - sum % 11) % 11;
        forms << normal.mid(3, 9) + (check == 10 ? QStringLiteral("X") : QString::number(check));
    }
    return forms;
}

QString joined(const QStringList& parts, const QString& separator)
{
    // Trimming drops the spaces left by empty trailing parts, so {"Title", "", ""} gives "Title".
    return parts.join(separator).trimmed();
}

} // namespace

SQLServerSpider::SQLServerSpider(const ConnectParams& catalogue) : m_params(catalogue)
{
    setName(QStringLiteral("服务器 D"));
}

SQLServerSpider::~SQLServerSpider() = default;

QString SQLServerSpider::searchStatement(const SqlDialect& dialect, int field, const QString& value)
{
    // A blank value gets a statement that matches no rows, so the query still runs and the result
    // stays empty.
    if (value.trimmed().isEmpty())
        return QStringLiteral("SELECT * FROM BookInfo WHERE 1=0");
    if (field == sfTitle)
        return dialect.selectTop(50, QStringLiteral("* FROM BookInfo WHERE ") +
                                         dialect.like(QStringLiteral("Title"), value + QLatin1Char('%')));
    // Every field other than the title, the any-word field included, is looked up as a standard
    // number in IsbnNo.
    const QStringList forms = standardNumberForms(value);
    if (forms.size() == 1)
        return QStringLiteral("SELECT * FROM BookInfo WHERE IsbnNo = ") + QuoteSQL(forms.first());
    QStringList quoted;
    for (const QString& f : forms)
        quoted << QuoteSQL(f);
    return QStringLiteral("SELECT * FROM BookInfo WHERE IsbnNo IN (%1)")
        .arg(quoted.join(QStringLiteral(", ")));
}

Currency SQLServerSpider::priceOf(const QString& text)
{
    QString s = text;
    // Only the first "CNY" (in any case) and the first U+FFE5 yen sign are removed before the
    // amount is read.
    const qsizetype cny = s.indexOf(QStringLiteral("CNY"), 0, Qt::CaseInsensitive);
    if (cny >= 0)
        s.remove(cny, 3);
    const qsizetype yuan = s.indexOf(QChar(0xFFE5));
    if (yuan >= 0)
        s.remove(yuan, 1);
    return Currency::fromText(s.trimmed()).value_or(Currency());
}

void SQLServerSpider::Search(int field, const QString& value, Resources& result)
{
    result.clear();
    QSqlQuery query;
    try {
        if (!m_conn) {
            m_conn = std::make_unique<Connection>(m_params, QStringLiteral("BookDBServerConn-") +
                                                                QUuid::createUuid().toString(QUuid::Id128));
            QString error;
            if (!m_conn->open(&error))
                throw DatabaseError(error);
        }
        // query is declared outside the try, so its rows stay readable after the try block.
        query = m_conn->select(searchStatement(m_conn->dialect(), field, value));
    } catch (const std::exception&) {
        // Any exception while opening or selecting drops the connection, so the next search opens
        // a new one.
        m_conn.reset();
        ShowError(QStringLiteral("连接服务器失败。"));
        return;
    }
    const QSqlRecord rec = query.record();
    auto col = [&](const char* name) {
        // QSqlRecord looks names up case-insensitively, so "FjTitle" finds the Fjtitle column; a
        // column the table lacks yields an empty string.
        const int at = rec.indexOf(QLatin1String(name));
        return at >= 0 ? query.value(at).toString() : QString();
    };
    int row = 0;
    while (query.next()) {
        Resource r;
        r.standardNumber = col("IsbnNo");
        r.title =
            joined({col("Title"), col("OtherTitle"), col("FjTitle"), col("FcTitle")}, QStringLiteral(" "));
        r.resourceType = QStringLiteral("图书");
        r.responsibility = col("Author");
        r.classNumber = col("ClassCode");
        r.publisher = col("Publisher");
        r.publicationPlace = col("Pubplace");
        r.publicationDate = col("Pubdate");
        r.series = col("SeriesName");
        r.summary = col("Abstract");
        r.language = col("Language");
        r.subjects = col("Keywords");
        r.physical = joined({col("Page"), col("Size")}, QStringLiteral(" "));
        r.edition = col("BindingMode");
        r.price = priceOf(col("Price"));
        // The key is the row's 0-based position in this result, and only the caller's copy of the
        // hits can resolve it.
        r.url = QString::number(row++);
        result.append(r);
    }
}

} // namespace dedizo
