#pragma once

#include "core/DbKind.h"

#include <QString>
#include <QVariantList>

struct Z_RPNQuery;

namespace dedizo {

class SqlDialect;

// A search of the library's own titles as a condition on Books_tab: the
// SQL text with "?" marks and their values (terms never reach the text).
struct LibraryCondition
{
    QString sql;
    QVariantList values;
    int diagnostic = 0; // Bib-1 diagnostic when the query cannot be answered
    QString detail;     // what the diagnostic is about
};

// Which index a search names.
enum class LibraryIndex
{
    Isbn, // the ISBN/ISSN, compared by its standard number key
    Title,
    Author,
    Subject,
    Any,
    Unknown,
};

// Bib-1 use attributes: 7 ISBN, 8 ISSN, 4 title, 1003/1004 author, 21 subject, 1016/1035 any
// (none: any).
LibraryIndex indexOfUseAttribute(int use);
// CQL indexes: isbn, issn, title, author/creator, subject, any/serverChoice/cql.anywhere
// (with or without a "dc."/"bath."/"cql." prefix).
LibraryIndex indexOfCqlName(const QString& name);

// The condition of one index and term: equality for standard numbers, the
// text anywhere in the field otherwise.
LibraryCondition libraryTermCondition(const SqlDialect& dialect, LibraryIndex index, const QString& term);
// A Z39.50 type-1 query (and, or, and-not of attribute + term operands).
LibraryCondition libraryRpnCondition(const SqlDialect& dialect, const Z_RPNQuery* query);
// An SRU query in CQL.
LibraryCondition libraryCqlCondition(const SqlDialect& dialect, const QString& cql);

} // namespace dedizo
