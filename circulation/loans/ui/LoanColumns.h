#pragma once

#include <QStringList>

namespace dedizo {

class DataGrid;

// The loan lists (desk, loan records, overdue list) show their columns in
// the order of the loan field list: 借出日期, 借出时间, 应还日期, 逾期天数,
// ISBN/ISSN, 书刊名称, … whatever order the select gives them. Kept on
// every reopen of the grid's dataset.
const QStringList& loanColumnOrder();
void keepLoanColumnOrder(DataGrid* grid);

} // namespace dedizo
