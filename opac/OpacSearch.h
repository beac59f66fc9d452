#pragma once

#include "core/DbKind.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace dedizo {

class SqlDialect;

// What a reader asks the web catalogue: the words of the one search box and the filters.
struct OpacQuery
{
    static constexpr int kMaxTextLength = 200; // longer text is cut
    static constexpr int kMaxWords = 8;        // further words are left out
    static constexpr int kPageSize = 20;
    static constexpr int kMaxPage = 500;

    QString text;
    QString bookType;  // 馆藏类型, exact
    QString room;      // 书室 of a copy, exact
    QString classCode; // 分类号, prefix
    QString year;      // 出版年, four digits
    int page = 1;

    bool isEmpty() const { return words().isEmpty() && !hasFilters(); }
    bool hasFilters() const
    {
        return !bookType.isEmpty() || !room.isEmpty() || !classCode.isEmpty() || !year.isEmpty();
    }
    // The words of the text, bounded in number and length.
    QStringList words() const;
};

// A condition over Books_tab with its bound values: the text of the reader reaches the
// database only as a bound value.
struct BoundCondition
{
    QString sql; // empty: every title
    QVariantList values;
};

// Whether a word is an ISBN in any form (10 or 13 digits, hyphens or spaces between).
bool isIsbnWord(const QString& word);
// Whether a word can be pinyin initials (letters, perhaps digits, at least two characters).
bool isInputCodeWord(const QString& word);

// The condition of a search: every word must be found in one of the title's fields (title,
// author, publisher, subject, series; its ISBN in any form; its class number or input code
// by their beginning or anywhere; a copy's barcode or call number), and every filter must
// hold. Titles stored without an input code are found by their initials through
// TitleSearchIndex, which computes them.
BoundCondition SearchCondition(const OpacQuery& query, const SqlDialect& dialect);

} // namespace dedizo
