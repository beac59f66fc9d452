#pragma once

#include "import/XlsCellStream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace dedizo {

struct ImportTable;
class XlsNumberFormats;

// An Excel 97-2003 (BIFF8) workbook read through freexl, in a child process: the cells
// come back as an XlsCellStream, so a damaged workbook on which freexl overruns its
// buffers or crashes harms only the child.
class XlsBook
{
public:
    XlsBook();
    ~XlsBook();
    XlsBook(const XlsBook&) = delete;
    XlsBook& operator=(const XlsBook&) = delete;

    bool open(const QString& fileName, QString* error);
    // Takes the cells a child wrote for the file (XlsCellStream::writeWorkbook); the
    // file itself is read only for its number formats.
    bool openStream(const QByteArray& stream, const QString& fileName, QString* error);
    QStringList sheetNames() const { return m_sheets; }
    // The rows that hold a value, with their sheet row numbers; each row up to its last value.
    bool readSheet(const QString& name, ImportTable* table, QString* error);

private:
    QByteArray m_stream;
    XlsCellStream::Workbook m_book;
    QStringList m_sheets;
    QString m_fileName;
    std::unique_ptr<XlsNumberFormats> m_formats;
    bool m_formatsRead = false;
};

} // namespace dedizo
