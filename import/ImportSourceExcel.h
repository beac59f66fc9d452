#pragma once

#include "import/ImportSource.h"

namespace dedizo {

class XlsxBook;
class XlsBook;

// Excel workbooks: .xlsx read straight from the zip package's XML, .xls
// (BIFF8) through freexl. Every sheet is a table; there is no header row.
// Numbers read as a person reads them, dates as "yyyy/MM/dd".
class ImportSourceExcel : public ImportSource
{
public:
    ImportSourceExcel();
    ~ImportSourceExcel() override;

    QList<ImportFileFormat> fileFormats() const override
    {
        return {ImportFileFormat::Excel2003, ImportFileFormat::Excel2007};
    }
    QStringList TableNames() const override;
    bool ReadTable(const QString& table, ImportTable* result) override;

protected:
    bool openFile(const QString& fileName) override;
    void closeFile() override;

private:
    std::unique_ptr<XlsxBook> m_xlsx;
    std::unique_ptr<XlsBook> m_xls;
};

// The text of a spreadsheet date serial (days since 1899-12-30, or since
// 1904-01-01 when date1904): "yyyy/MM/dd", with " hh:mm:ss" when withTime and
// the serial has a time of day; time-only as "hh:mm:ss".
QString SpreadsheetDateText(double serial, bool date1904, bool withDate, bool withTime);

} // namespace dedizo
