#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace dedizo {

struct ImportTable;
class XlsNumberFormats;

// An Excel 97-2003 (BIFF8) workbook read through freexl.
class XlsBook
{
public:
    XlsBook();
    ~XlsBook();
    XlsBook(const XlsBook&) = delete;
    XlsBook& operator=(const XlsBook&) = delete;

    bool open(const QString& fileName, QString* error);
    QStringList sheetNames() const { return m_sheets; }
    // The rows that hold a value, with their sheet row numbers; each row up to its last value.
    bool readSheet(const QString& name, ImportTable* table, QString* error);

private:
    const void* m_handle = nullptr;
    QStringList m_sheets;
    QString m_fileName;
    std::unique_ptr<XlsNumberFormats> m_formats;
    bool m_formatsRead = false;
};

} // namespace dedizo
