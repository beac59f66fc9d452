/*
 * Splits a reader's search text into bounded, de-duplicated words and turns them and the filters
 * into a parameterised condition over titles. Each word becomes an OR group of LIKE tests on title
 * fields and copies, plus an ISBN key test or an input-code test when the word has that shape. The
 * groups and the filters are joined with AND. The SQL holds only question marks, and values are
 * appended in exactly the order their placeholders appear, so the two must always change together.
 */
#include "opac/OpacSearch.h"

#include "core/SqlDialect.h"
#include "core/SqlDialects.h"
#include "core/StandardNumberKey.h"

#include <QRegularExpression>
#include <functional>

namespace dedizo {

QStringList OpacQuery::words() const
{
    // Blanks include the full-width space U+3000 as well as ASCII whitespace, so Chinese input
    // separates words too.
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    // The text is cut before splitting, so a very long text costs only bounded work.
    const QString bounded = text.left(kMaxTextLength);
    QStringList out;
    for (const QString& w : bounded.split(blanks, Qt::SkipEmptyParts)) {
        if (out.size() >= kMaxWords)
            break;
        // Duplicates are compared without case, so for "abc ABC" only the first is kept.
        if (!out.contains(w, Qt::CaseInsensitive))
            out << w;
    }
    return out;
}

namespace {

// Drops hyphens and spaces and upper-cases the rest, so a hyphenated ISBN compares as bare digits
// and a lower-case x check digit becomes X.
QString compact(const QString& word)
{
    QString out;
    for (const QChar ch : word)
        if (ch != QLatin1Char('-') && ch != QLatin1Char(' '))
            out += ch.toUpper();
    return out;
}

// LIKE's wildcards in a reader's word are ordinary characters to the reader; they are kept
// out of the pattern (a word of nothing else finds nothing by LIKE).
QString likeText(const QString& word)
{
    // For example, "50%" becomes "50", and "%_" becomes empty.
    QString out = word;
    out.remove(QLatin1Char('%'));
    out.remove(QLatin1Char('_'));
    return out;
}

} // namespace

bool isIsbnWord(const QString& word)
{
    // Either nine digits then a digit or X, or thirteen digits beginning 978 or 979; the check
    // digit is not verified.
    static const QRegularExpression isbn(QStringLiteral("^(\\d{9}[\\dX]|97[89]\\d{10})$"));
    return isbn.match(compact(word)).hasMatch();
}

bool isInputCodeWord(const QString& word)
{
    // A letter followed by at least one letter or digit: "ab1" matches, "a" and "1ab" do not.
    static const QRegularExpression code(QStringLiteral("^[A-Za-z][A-Za-z0-9]+$"));
    return code.match(word).hasMatch();
}

BoundCondition SearchCondition(const OpacQuery& query, const SqlDialect& d)
{
    BoundCondition out;
    QStringList parts;
    // The shared " <like-operator> ?<escape>" fragment; each use adds one placeholder and so needs
    // one value.
    const QString like = QLatin1Char(' ') + d.likeOperator() + QStringLiteral(" ?") + d.likeEscape();
    for (const QString& word : query.words()) {
        QStringList any;
        // An ISBN word is compared by its normalised key against the key computed from the stored
        // ISBNISSN column, so hyphenated and plain forms find each other.
        if (isIsbnWord(word)) {
            any << standardNumberKeySql(d.kind(), QStringLiteral("ISBNISSN")) + QStringLiteral(" = ?");
            out.values << standardNumberKey(word);
        }
        const QString text = likeText(word);
        // A word made only of LIKE wildcards skips every LIKE test.
        if (!text.isEmpty()) {
            const QString contains = QLatin1Char('%') + text + QLatin1Char('%');
            for (const char* column : {"BookName", "Author", "Publisher", "Keywords", "SeriesName"}) {
                any << QLatin1String(column) + like;
                out.values << contains;
            }
            any << QStringLiteral("CateCode") + like;
            out.values << QString(text + QLatin1Char('%'));
            any << QStringLiteral(
                       "BookID IN (SELECT BookID FROM Copies_tab WHERE BookBarCode = ? OR BookCode") +
                       like + QLatin1Char(')');
            // Two values for two placeholders: the raw word must equal a barcode exactly, and the
            // stripped text prefixes a call number.
            out.values << word << QString(text + QLatin1Char('%'));
        }
        if (isInputCodeWord(word)) {
            any << QStringLiteral("BookInputCode") + like;
            out.values << QString(QLatin1Char('%') + word.toUpper() + QLatin1Char('%'));
        }
        // With no alternative left, the group is made false, so the whole AND finds nothing rather
        // than producing an empty "()".
        if (any.isEmpty())
            any << QStringLiteral("1 = 0");
        parts << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // Filters follow all word groups, which keeps value order matching placeholder order.
    if (!query.bookType.isEmpty()) {
        parts << QStringLiteral("BookType = ?");
        out.values << query.bookType;
    }
    if (!query.classCode.isEmpty()) {
        parts << QStringLiteral("CateCode") + like;
        out.values << QString(likeText(query.classCode) + QLatin1Char('%'));
    }
    if (!query.year.isEmpty()) {
        parts << QStringLiteral("PublishDate") + like;
        out.values << QString(likeText(query.year) + QLatin1Char('%'));
    }
    if (!query.room.isEmpty()) {
        parts << QStringLiteral("BookID IN (SELECT BookID FROM Copies_tab WHERE BookRoom = ?)");
        out.values << query.room;
    }
    // With no words and no filters the SQL is empty.
    out.sql = parts.join(QStringLiteral(" AND "));
    return out;
}

} // namespace dedizo
