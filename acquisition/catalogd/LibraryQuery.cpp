/*
 * Translates Z39.50 RPN and CQL queries into a parameterized SQL condition over columns such as
 * BookName and Author. Both walks recurse over the parsed tree, mapping each leaf through an index
 * lookup into libraryTermCondition and joining branches with combine; a refused leaf carries a
 * diagnostic number and detail instead of SQL, and combine passes the first refusal upward so the
 * whole query is refused. Values come back beside the SQL in placeholder order, left before right,
 * for positional binding.
 */
#include "acquisition/catalogd/LibraryQuery.h"

#include "core/SqlDialect.h"
#include "core/SqlDialects.h"
#include "core/StandardNumberKey.h"

#include <yaz/cql.h>
#include <yaz/proto.h>

namespace dedizo {

namespace {

// Bib-1 diagnostics.
constexpr int kUnsupportedUse = 114;
constexpr int kUnsupportedOperator = 110;
constexpr int kMalformedQuery = 108;
constexpr int kUnsupportedSearch = 3;
constexpr int kTooComplex = 111; // too many boolean operators
constexpr int kMalformedTerm = 125;
// Deeper queries are refused before the walk below could use up the stack.
constexpr int kMostDepth = 64;
// Longer CQL texts are refused before they are parsed.
constexpr qsizetype kMostCqlLength = 4096;

// A refusal has empty SQL and no values; combine and negated test only the nonzero diagnostic.
LibraryCondition refused(int diagnostic, const QString& detail)
{
    return {QString(), {}, diagnostic, detail};
}

QString likePattern(const QString& term)
{
    // Trimmed text has each '*' turned into the any-run wildcard and is wrapped in '%' for a
    // contains match, e.g. "data*base" becomes "%data%base%".
    QString escaped = term.trimmed();
    // A wildcard typed by the searcher stays a character of the text.
    escaped.replace(QLatin1Char('%'), QLatin1String("_")).replace(QLatin1Char('*'), QLatin1String("%"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString likeBound(const SqlDialect& d, const QString& column)
{
    // The pattern is bound to the placeholder rather than spliced into the SQL; the dialect
    // supplies the operator and its escape clause.
    return QStringLiteral("%1 %2 ?%3").arg(column, d.likeOperator(), d.likeEscape());
}

LibraryCondition combine(const LibraryCondition& a, const LibraryCondition& b, const QString& op)
{
    // The left refusal is reported before the right; otherwise both sides are parenthesized
    // together and their values concatenated in placeholder order.
    if (a.diagnostic)
        return a;
    if (b.diagnostic)
        return b;
    return {QStringLiteral("(%1 %2 %3)").arg(a.sql, op, b.sql), a.values + b.values, 0, {}};
}

// The condition's negation; a refused condition stays as it is (no SQL).
LibraryCondition negated(const LibraryCondition& c)
{
    if (c.diagnostic)
        return c;
    return {QStringLiteral("NOT ") + c.sql, c.values, 0, {}};
}

QString termText(const Z_Term* term)
{
    // A general term is a byte buffer with an explicit length, not a terminated string; any other
    // term kind gives empty text, which libraryTermCondition refuses.
    if (term->which == Z_Term_general)
        return QString::fromUtf8(reinterpret_cast<const char*>(term->u.general->buf),
                                 int(term->u.general->len));
    if (term->which == Z_Term_characterString)
        return QString::fromUtf8(term->u.characterString);
    return {};
}

LibraryCondition operandCondition(const SqlDialect& d, const Z_Operand* operand)
{
    if (operand->which != Z_Operand_APT)
        return refused(kUnsupportedSearch, QStringLiteral("result set reference"));
    const Z_AttributesPlusTerm* apt = operand->u.attributesPlusTerm;
    int use = 0;
    // The last numeric type-1 (use) attribute wins; without one, use stays 0, which maps to the
    // any index.
    if (apt->attributes)
        for (int i = 0; i < apt->attributes->num_attributes; ++i) {
            const Z_AttributeElement* e = apt->attributes->attributes[i];
            if (*e->attributeType == 1 && e->which == Z_AttributeValue_numeric)
                use = int(*e->value.numeric);
        }
    const LibraryIndex index = indexOfUseAttribute(use);
    if (index == LibraryIndex::Unknown)
        return refused(kUnsupportedUse, QString::number(use));
    return libraryTermCondition(d, index, termText(apt->term));
}

LibraryCondition structureCondition(const SqlDialect& d, const Z_RPNStructure* s, int depth = 0)
{
    // Leaves are handled before the depth check, so 64 nested operators are allowed; both children
    // are built before the operator is read, so an unsupported operator is refused even when a
    // child was refused too.
    if (s->which == Z_RPNStructure_simple)
        return operandCondition(d, s->u.simple);
    if (depth >= kMostDepth)
        return refused(kTooComplex, QString::number(kMostDepth));
    const Z_Complex* c = s->u.complex;
    const LibraryCondition left = structureCondition(d, c->s1, depth + 1);
    const LibraryCondition right = structureCondition(d, c->s2, depth + 1);
    switch (c->roperator->which) {
    case Z_Operator_and:
        return combine(left, right, QStringLiteral("AND"));
    case Z_Operator_or:
        return combine(left, right, QStringLiteral("OR"));
    case Z_Operator_and_not:
        return combine(left, negated(right), QStringLiteral("AND"));
    default:
        return refused(kUnsupportedOperator, QStringLiteral("prox"));
    }
}

LibraryCondition cqlCondition(const SqlDialect& d, const cql_node* n, int depth = 0)
{
    if (n->which == CQL_NODE_ST) {
        const LibraryIndex index = indexOfCqlName(QString::fromUtf8(n->u.st.index));
        if (index == LibraryIndex::Unknown)
            return refused(16, QString::fromUtf8(n->u.st.index)); // SRU: unsupported index
        return libraryTermCondition(d, index, QString::fromUtf8(n->u.st.term));
    }
    // Any node other than a clause or a boolean, such as a sort node, is refused as malformed.
    if (n->which != CQL_NODE_BOOL)
        return refused(kMalformedQuery, QStringLiteral("sort"));
    // Boolean names compare case-insensitively, so "AND" and "and" match alike, and NOT becomes
    // AND NOT on the right side.
    const QString op = QString::fromUtf8(n->u.boolean.value).toLower();
    if (depth >= kMostDepth)
        return refused(kTooComplex, QString::number(kMostDepth));
    const LibraryCondition left = cqlCondition(d, n->u.boolean.left, depth + 1);
    const LibraryCondition right = cqlCondition(d, n->u.boolean.right, depth + 1);
    if (op == QLatin1String("and"))
        return combine(left, right, QStringLiteral("AND"));
    if (op == QLatin1String("or"))
        return combine(left, right, QStringLiteral("OR"));
    if (op == QLatin1String("not"))
        return combine(left, negated(right), QStringLiteral("AND"));
    return refused(kUnsupportedOperator, op);
}

} // namespace

LibraryIndex indexOfUseAttribute(int use)
{
    // Use 7 and 8 both map to the standard-number index; 0, the value when no use attribute was
    // given, maps to any.
    switch (use) {
    case 7:
    case 8:
        return LibraryIndex::Isbn;
    case 4:
        return LibraryIndex::Title;
    case 1003:
    case 1004:
        return LibraryIndex::Author;
    case 21:
        return LibraryIndex::Subject;
    case 0:
    case 1016:
    case 1035:
        return LibraryIndex::Any;
    default:
        return LibraryIndex::Unknown;
    }
}

LibraryIndex indexOfCqlName(const QString& name)
{
    // Known context-set prefixes are stripped in list order, e.g. "DC.Title" gives "title" and
    // "dc.bath.title" also gives "title".
    QString n = name.toLower();
    for (const char* prefix : {"dc.", "bath.", "cql.", "rec."})
        if (n.startsWith(QLatin1String(prefix)))
            n = n.mid(int(qstrlen(prefix)));
    if (n == QLatin1String("isbn") || n == QLatin1String("issn") || n == QLatin1String("identifier"))
        return LibraryIndex::Isbn;
    if (n == QLatin1String("title"))
        return LibraryIndex::Title;
    if (n == QLatin1String("author") || n == QLatin1String("creator") || n == QLatin1String("name"))
        return LibraryIndex::Author;
    if (n == QLatin1String("subject"))
        return LibraryIndex::Subject;
    if (n == QLatin1String("any") || n == QLatin1String("serverchoice") || n == QLatin1String("anywhere") ||
        n == QLatin1String("keyword") || n == QLatin1String("anywhere"))
        return LibraryIndex::Any;
    return LibraryIndex::Unknown;
}

LibraryCondition libraryTermCondition(const SqlDialect& d, LibraryIndex index, const QString& term)
{
    const QString text = term.trimmed();
    if (text.isEmpty())
        return refused(kMalformedQuery, QStringLiteral("empty term"));
    const QString pattern = likePattern(text);
    switch (index) {
    case LibraryIndex::Isbn: {
        // A term of hyphens and spaces has no key: it would find every title without a number.
        const QString key = standardNumberKey(text);
        if (key.isEmpty())
            return refused(kMalformedTerm, text);
        // The stored column goes through the dialect's standardNumberKeySql expression and is
        // compared for equality with the term's key, not with a LIKE pattern.
        return {standardNumberKeySql(d.kind(), QStringLiteral("ISBNISSN")) + QStringLiteral(" = ?"),
                {key},
                0,
                {}};
    }
    case LibraryIndex::Title:
        return {likeBound(d, QStringLiteral("BookName")), {pattern}, 0, {}};
    case LibraryIndex::Author:
        return {likeBound(d, QStringLiteral("Author")), {pattern}, 0, {}};
    case LibraryIndex::Subject:
        return {likeBound(d, QStringLiteral("Keywords")), {pattern}, 0, {}};
    case LibraryIndex::Any:
        // The any index ORs four columns and binds the same pattern four times, once per
        // placeholder.
        return {QStringLiteral("(%1 OR %2 OR %3 OR %4)")
                    .arg(likeBound(d, QStringLiteral("BookName")), likeBound(d, QStringLiteral("Author")),
                         likeBound(d, QStringLiteral("Keywords")), likeBound(d, QStringLiteral("ISBNISSN"))),
                {pattern, pattern, pattern, pattern},
                0,
                {}};
    case LibraryIndex::Unknown:
        break;
    }
    return refused(kUnsupportedUse, text);
}

LibraryCondition libraryRpnCondition(const SqlDialect& dialect, const Z_RPNQuery* query)
{
    // A null query or one without a structure is refused before any walk.
    if (!query || !query->RPNStructure)
        return refused(kMalformedQuery, {});
    return structureCondition(dialect, query->RPNStructure);
}

LibraryCondition libraryCqlCondition(const SqlDialect& dialect, const QString& cql)
{
    if (cql.size() > kMostCqlLength)
        return refused(kTooComplex, QString::number(kMostCqlLength));
    // The result tree is walked before the parser is destroyed, and the parser is destroyed on
    // both the success and the refusal path.
    CQL_parser parser = cql_parser_create();
    LibraryCondition out;
    // A failed parse and a parse with no result tree both give the whole query text as the detail.
    if (cql_parser_string(parser, cql.toUtf8().constData()) != 0 || !cql_parser_result(parser))
        out = refused(10, cql); // SRU: query syntax error
    else
        out = cqlCondition(dialect, cql_parser_result(parser));
    cql_parser_destroy(parser);
    return out;
}

} // namespace dedizo
