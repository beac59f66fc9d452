#pragma once

#include <QList>
#include <QString>

namespace dedizo {

class SqlDialect;

// One entry of the desk's search-column choosers.
struct SearchColumn
{
    QString caption;
    QString column;
    bool equal = false; // equal match; otherwise "contains"
};

// "书刊条码", "书刊名称", "输入码", "ISBN/ISSN".
const QList<SearchColumn>& bookSearchColumns();
// "证卡编码", "读者姓名", "输入码", "读者编码", "身份证".
const QList<SearchColumn>& readerSearchColumns();

// The condition for a typed or scanned value: column = 'value' for an equal
// match, column LIKE '%value%' otherwise (letter case ignored); empty for an
// empty input (every row). The value is always quoted.
QString searchCondition(const SearchColumn& column, const QString& input, const SqlDialect& dialect);

} // namespace dedizo
