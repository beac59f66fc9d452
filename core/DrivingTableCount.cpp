#include "core/DrivingTableCount.h"

#include "schema/ColumnCatalog.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

namespace dedizo {

namespace {

struct Token
{
    enum Kind
    {
        Word,
        QuotedName, // "name": only ever read as a result column's alias
        Number,
        String,
        Punct
    };
    Kind kind;
    QString text;
    qsizetype begin; // offset in the statement
};

using Tokens = QList<Token>;

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The statement as tokens; nothing for what the analysis does not read
// (comments, names in brackets or backticks, ';', ':', a literal left open).
std::optional<Tokens> tokenize(const QString& s)
{
    static const QString punct = QStringLiteral("(),.=<>+-*/%|!?");
    Tokens out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        Token::Kind kind;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            kind = c == QLatin1Char('\'') ? Token::String : Token::QuotedName;
            for (++i;; ++i) {
                if (i >= n)
                    return std::nullopt;
                if (s.at(i) == c) {
                    if (i + 1 < n && s.at(i + 1) == c) {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
        } else if (isWordStart(c)) {
            kind = Token::Word;
            while (i < n && isWordChar(s.at(i)))
                ++i;
        } else if (c.isDigit()) {
            kind = Token::Number;
            while (i < n && (isWordChar(s.at(i)) || s.at(i) == QLatin1Char('.')))
                ++i;
        } else if (punct.contains(c)) {
            if ((c == QLatin1Char('-') && next == QLatin1Char('-')) ||
                (c == QLatin1Char('/') && next == QLatin1Char('*')))
                return std::nullopt;
            kind = Token::Punct;
            ++i;
        } else {
            return std::nullopt;
        }
        out.append(Token{kind, s.mid(begin, i - begin), begin});
    }
    return out;
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isWord(const Token& t, const char* word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token& t, char c)
{
    return t.kind == Token::Punct && t.text.at(0) == QLatin1Char(c);
}

// Words that give a statement its shape: never part of a condition read here.
bool isStructural(const Token& t)
{
    static const QSet<QString> words{
        QStringLiteral("SELECT"),    QStringLiteral("FROM"),      QStringLiteral("WHERE"),
        QStringLiteral("GROUP"),     QStringLiteral("HAVING"),    QStringLiteral("UNION"),
        QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),    QStringLiteral("LIMIT"),
        QStringLiteral("OFFSET"),    QStringLiteral("ORDER"),     QStringLiteral("JOIN"),
        QStringLiteral("ON"),        QStringLiteral("WINDOW"),    QStringLiteral("OVER"),
        QStringLiteral("FILTER"),    QStringLiteral("RETURNING"), QStringLiteral("VALUES"),
        QStringLiteral("FETCH"),     QStringLiteral("TOP"),       QStringLiteral("INTO"),
        QStringLiteral("LATERAL"),   QStringLiteral("NATURAL"),   QStringLiteral("USING"),
        QStringLiteral("CROSS"),     QStringLiteral("INNER"),     QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),     QStringLiteral("FULL"),      QStringLiteral("OUTER"),
        QStringLiteral("WITH"),      QStringLiteral("RECURSIVE"), QStringLiteral("ALL"),
    };
    return t.kind == Token::Word && words.contains(t.text.toUpper());
}

// Words of a condition that name nothing.
bool isOperatorWord(const Token& t)
{
    static const QSet<QString> words{
        QStringLiteral("AND"),     QStringLiteral("OR"),       QStringLiteral("NOT"),
        QStringLiteral("IN"),      QStringLiteral("IS"),       QStringLiteral("NULL"),
        QStringLiteral("BETWEEN"), QStringLiteral("LIKE"),     QStringLiteral("ILIKE"),
        QStringLiteral("GLOB"),    QStringLiteral("ESCAPE"),   QStringLiteral("EXISTS"),
        QStringLiteral("TRUE"),    QStringLiteral("FALSE"),    QStringLiteral("CASE"),
        QStringLiteral("WHEN"),    QStringLiteral("THEN"),     QStringLiteral("ELSE"),
        QStringLiteral("END"),     QStringLiteral("DISTINCT"),
    };
    return t.kind == Token::Word && words.contains(t.text.toUpper());
}

// Functions that give one value per row (no aggregate, no window): a result
// column computed by them leaves the number of rows alone.
bool isRowFunction(const Token& t)
{
    static const QSet<QString> words{
        QStringLiteral("CAST"),      QStringLiteral("COALESCE"), QStringLiteral("IFNULL"),
        QStringLiteral("ISNULL"),    QStringLiteral("NULLIF"),   QStringLiteral("JULIANDAY"),
        QStringLiteral("DATE"),      QStringLiteral("DATETIME"), QStringLiteral("STRFTIME"),
        QStringLiteral("DATEDIFF"),  QStringLiteral("GETDATE"),  QStringLiteral("LOWER"),
        QStringLiteral("UPPER"),     QStringLiteral("TRIM"),     QStringLiteral("SUBSTR"),
        QStringLiteral("SUBSTRING"), QStringLiteral("LENGTH"),   QStringLiteral("ABS"),
        QStringLiteral("ROUND"),     QStringLiteral("REPLACE"),  QStringLiteral("CONCAT"),
    };
    return t.kind == Token::Word && words.contains(t.text.toUpper());
}

// The ')' that closes the '(' at `open`, or -1.
qsizetype closing(const Tokens& t, qsizetype open, qsizetype end)
{
    int depth = 0;
    for (qsizetype i = open; i < end; ++i) {
        if (isPunct(t[i], '('))
            ++depth;
        else if (isPunct(t[i], ')') && --depth == 0)
            return i;
    }
    return -1;
}

// The first `word` outside parentheses in [begin, end), or -1.
qsizetype findTop(const Tokens& t, qsizetype begin, qsizetype end, const char* word)
{
    int depth = 0;
    for (qsizetype i = begin; i < end; ++i) {
        if (isPunct(t[i], '('))
            ++depth;
        else if (isPunct(t[i], ')'))
            --depth;
        else if (depth == 0 && isWord(t[i], word))
            return i;
    }
    return -1;
}

// Whether a name (qualifier empty when unqualified) is one the condition may
// use: one that means the same column in the full statement and in the count.
using Resolver = std::function<bool(const QString& qualifier, const QString& name)>;

bool checkSubquery(const Tokens& t, qsizetype begin, qsizetype end, const RowSourceFacts& facts);

// Whether every name in the condition [begin, end) is accepted by `resolve`,
// and it holds nothing but operators, literals, functions and subqueries on
// one table of their own.
bool checkCondition(const Tokens& t, qsizetype begin, qsizetype end, const Resolver& resolve,
                    const RowSourceFacts& facts)
{
    for (qsizetype i = begin; i < end; ++i) {
        const Token& k = t[i];
        switch (k.kind) {
        case Token::String:
        case Token::Number:
            continue;
        case Token::QuotedName:
            return false;
        case Token::Punct:
            if (isPunct(k, '(') && i + 1 < end && isWord(t[i + 1], "SELECT")) {
                const qsizetype close = closing(t, i, end);
                if (close < 0 || !checkSubquery(t, i + 1, close, facts))
                    return false;
                i = close;
                continue;
            }
            if (isPunct(k, '.') || isPunct(k, '?'))
                return false;
            continue;
        case Token::Word:
            break;
        }
        if (isOperatorWord(k))
            continue;
        if (isStructural(k))
            return false;
        if (isWord(k, "AS") || isWord(k, "COLLATE")) {
            // CAST(x AS type), x COLLATE name: the word after names no column.
            if (i + 1 >= end || t[i + 1].kind != Token::Word)
                return false;
            ++i;
            continue;
        }
        if (i + 1 < end && isPunct(t[i + 1], '('))
            continue; // a function's name; its arguments are read as they come
        if (i + 2 < end && isPunct(t[i + 1], '.') && t[i + 2].kind == Token::Word) {
            if (!resolve(k.text, t[i + 2].text))
                return false;
            i += 2;
            continue;
        }
        if (!resolve(QString(), k.text))
            return false;
    }
    return true;
}

// "SELECT ... FROM table [WHERE ...]" inside a condition, every name one of
// the table's columns: it means the same wherever it stands.
bool checkSubquery(const Tokens& t, qsizetype begin, qsizetype end, const RowSourceFacts& facts)
{
    const qsizetype from = findTop(t, begin, end, "FROM");
    if (from < 0)
        return false;
    const qsizetype where = findTop(t, from, end, "WHERE");
    const qsizetype fromEnd = where < 0 ? end : where;
    if (fromEnd != from + 2 || t[from + 1].kind != Token::Word || isStructural(t[from + 1]))
        return false;
    const QString table = t[from + 1].text;
    const Resolver own = [&](const QString& qualifier, const QString& name) {
        return (qualifier.isEmpty() || same(qualifier, table)) && facts.hasColumn(table, name);
    };
    return checkCondition(t, begin + 1, from, own, facts) &&
           (where < 0 || (where + 1 < end && checkCondition(t, where + 1, end, own, facts)));
}

struct Sources
{
    QString driving;
    QStringList joined;

    bool isSource(const QString& name) const
    {
        return same(name, driving) || joined.contains(name, Qt::CaseInsensitive);
    }
};

// "((A LEFT JOIN B ON A.x = B.key) LEFT JOIN C ON ...)": the driving table
// and the tables joined to it, each by a LEFT JOIN on its unique key, so that
// every row of the driving table gives exactly one row. Parentheses may only
// open before the driving table (groups on the left, which change nothing).
std::optional<Sources> parseJoins(const Tokens& t, qsizetype begin, qsizetype end,
                                  const RowSourceFacts& facts)
{
    qsizetype i = begin;
    int open = 0;
    while (i < end && isPunct(t[i], '(')) {
        ++open;
        ++i;
    }
    if (i >= end || t[i].kind != Token::Word || isStructural(t[i]))
        return std::nullopt;
    Sources s{t[i].text, {}};
    ++i;
    const auto columnAt = [&](qsizetype k) {
        return t[k].kind == Token::Word && isPunct(t[k + 1], '.') && t[k + 2].kind == Token::Word;
    };
    while (i < end) {
        if (isPunct(t[i], ')')) {
            if (open-- == 0)
                return std::nullopt;
            ++i;
            continue;
        }
        if (!isWord(t[i], "LEFT"))
            return std::nullopt;
        if (++i < end && isWord(t[i], "OUTER"))
            ++i;
        if (i + 10 > end || !isWord(t[i], "JOIN") || t[i + 1].kind != Token::Word || !isWord(t[i + 2], "ON"))
            return std::nullopt;
        const QString table = t[i + 1].text;
        const QString key = facts.uniqueKey(table);
        if (key.isEmpty() || s.isSource(table) || isStructural(t[i + 1]))
            return std::nullopt;
        // ON a.x = b.y, one side the joined table's key, the other a column before it.
        i += 3;
        if (!columnAt(i) || !isPunct(t[i + 3], '=') || !columnAt(i + 4))
            return std::nullopt;
        const auto isKey = [&](qsizetype k) { return same(t[k].text, table) && same(t[k + 2].text, key); };
        const auto isBefore = [&](qsizetype k) { return s.isSource(t[k].text); };
        if (!((isKey(i) && isBefore(i + 4)) || (isKey(i + 4) && isBefore(i))))
            return std::nullopt;
        i += 7;
        s.joined << table;
    }
    if (open != 0)
        return std::nullopt;
    return s;
}

// The result columns [begin, end) of a statement over `sources`, by the name
// each goes by: true for a driving-table column passed on under its own name.
// Nothing when a column could change the number of rows (DISTINCT, an
// aggregate, a subquery) or, with `namesNeeded`, its names cannot be told ("*").
std::optional<QHash<QString, bool>> parseResultColumns(const Tokens& t, qsizetype begin, qsizetype end,
                                                       const Sources& sources, const RowSourceFacts& facts,
                                                       bool namesNeeded)
{
    if (begin >= end || isWord(t[begin], "DISTINCT") || isStructural(t[begin]))
        return std::nullopt;
    QHash<QString, bool> out;
    const auto add = [&out](const QString& name, bool driving) {
        const QString k = name.toLower();
        out.insert(k, !out.contains(k) && driving); // a name given twice is no column's
    };
    const auto onlyInDriving = [&](const QString& column) {
        if (!facts.hasColumn(sources.driving, column))
            return false;
        for (const QString& j : sources.joined)
            if (facts.hasColumn(j, column))
                return false;
        return true;
    };
    qsizetype s = begin;
    while (s < end) {
        qsizetype f = s;
        for (int depth = 0; f < end && (depth > 0 || !isPunct(t[f], ',')); ++f) {
            if (isPunct(t[f], '('))
                ++depth;
            else if (isPunct(t[f], ')'))
                --depth;
        }
        if (f == s)
            return std::nullopt;
        // [AS] alias
        QString alias;
        qsizetype exprEnd = f;
        if (f - s >= 3 && isWord(t[f - 2], "AS") &&
            (t[f - 1].kind == Token::Word || t[f - 1].kind == Token::QuotedName)) {
            alias = t[f - 1].text;
            exprEnd = f - 2;
        }
        const qsizetype n = exprEnd - s;
        const bool all = (n == 1 && isPunct(t[s], '*')) || (n == 3 && t[s].kind == Token::Word &&
                                                            isPunct(t[s + 1], '.') && isPunct(t[s + 2], '*'));
        if (all && (namesNeeded || !alias.isEmpty()))
            return std::nullopt;
        if (all) {
            // every column of one source or of all: one row each still
        } else if (n == 1 && t[s].kind == Token::Word && !isStructural(t[s]) && !isOperatorWord(t[s])) {
            const QString column = t[s].text;
            add(alias.isEmpty() ? column : alias,
                onlyInDriving(column) && (alias.isEmpty() || same(alias, column)));
        } else if (n == 3 && t[s].kind == Token::Word && isPunct(t[s + 1], '.') &&
                   t[s + 2].kind == Token::Word) {
            const QString column = t[s + 2].text;
            const bool driving = same(t[s].text, sources.driving) && facts.hasColumn(sources.driving, column);
            add(alias.isEmpty() ? column : alias, driving && (alias.isEmpty() || same(alias, column)));
        } else {
            // An expression: one value per row, whatever it names.
            for (qsizetype i = s; i < exprEnd; ++i) {
                if (t[i].kind == Token::QuotedName || isStructural(t[i]))
                    return std::nullopt;
                if (t[i].kind == Token::Word && i + 1 < exprEnd && isPunct(t[i + 1], '(') &&
                    !isRowFunction(t[i]) && !isOperatorWord(t[i]))
                    return std::nullopt;
            }
            if (!alias.isEmpty())
                add(alias, false);
        }
        s = f + 1;
        if (f < end && s == end)
            return std::nullopt; // a trailing comma
    }
    return out;
}

} // namespace

const RowSourceFacts& catalogueFacts()
{
    static const RowSourceFacts facts{
        [](const QString& name) -> QString {
            const TableDef* t = ColumnCatalog::table(name);
            if (!t)
                return {};
            if (!t->isView)
                return t->keyColumn();
            // The edited views hold one row per row of their table (a LEFT
            // JOIN of the reader's category on its key at most).
            const TableDef* base = ColumnCatalog::table(ColumnCatalog::baseTableOf(t->name));
            if (!base || base == t || !t->column(base->keyColumn()))
                return {};
            return base->keyColumn();
        },
        [](const QString& table, const QString& column) {
            const TableDef* t = ColumnCatalog::table(table);
            return t && t->column(column);
        },
    };
    return facts;
}

QString drivingTableCount(const QString& select, const RowSourceFacts& facts)
{
    const std::optional<Tokens> tokens = tokenize(select);
    if (!tokens)
        return {};
    const Tokens& t = *tokens;
    const qsizetype end = t.size();
    if (end < 4 || !isWord(t[0], "SELECT"))
        return {};
    const qsizetype from = findTop(t, 0, end, "FROM");
    if (from < 0)
        return {};
    const qsizetype where = findTop(t, from, end, "WHERE");
    const qsizetype fromEnd = where < 0 ? end : where;
    if (where + 1 == end)
        return {};

    std::optional<Sources> sources;
    Resolver resolve;
    QHash<QString, bool> passedOn;
    if (from == 2 && isPunct(t[1], '*') && from + 2 < fromEnd && isPunct(t[from + 1], '(') &&
        isWord(t[from + 2], "SELECT")) {
        // SELECT * FROM ( SELECT columns FROM joins ) [AS] X WHERE ...: the
        // condition names the derived table's columns.
        const qsizetype close = closing(t, from + 1, fromEnd);
        if (close < 0)
            return {};
        qsizetype k = close + 1;
        if (k < fromEnd && isWord(t[k], "AS"))
            ++k;
        if (k + 1 != fromEnd || t[k].kind != Token::Word || isStructural(t[k]))
            return {};
        const qsizetype innerFrom = findTop(t, from + 3, close, "FROM");
        if (innerFrom < 0)
            return {};
        sources = parseJoins(t, innerFrom + 1, close, facts);
        if (!sources)
            return {};
        const auto columns = parseResultColumns(t, from + 3, innerFrom, *sources, facts, true);
        if (!columns)
            return {};
        passedOn = *columns;
        resolve = [&passedOn](const QString& qualifier, const QString& name) {
            return qualifier.isEmpty() && passedOn.value(name.toLower(), false);
        };
    } else {
        // SELECT columns FROM joins WHERE ...: the condition names the tables' columns.
        sources = parseJoins(t, from + 1, fromEnd, facts);
        if (!sources)
            return {};
        if (!parseResultColumns(t, 1, from, *sources, facts, false))
            return {};
        const Sources& src = *sources;
        resolve = [&src, &facts](const QString& qualifier, const QString& name) {
            if (!qualifier.isEmpty())
                return same(qualifier, src.driving) && facts.hasColumn(src.driving, name);
            if (!facts.hasColumn(src.driving, name))
                return false;
            for (const QString& j : src.joined)
                if (facts.hasColumn(j, name))
                    return false; // the full statement could not tell them apart
            return true;
        };
    }
    if (where >= 0 && !checkCondition(t, where + 1, end, resolve, facts))
        return {};
    QString count = QStringLiteral("SELECT COUNT(*) FROM ") + sources->driving;
    if (where >= 0)
        count += QStringLiteral("\nWHERE ") + select.mid(t[where + 1].begin);
    return count;
}

} // namespace dedizo
