#pragma once

#include "import/ZipArchive.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace dedizo {

struct ImportTable;

// An Office Open XML workbook read from its zip package: sheet list from the
// workbook part and its relations, shared strings, the number formats of the
// cell styles (to tell dates from numbers), and one worksheet at a time.
class XlsxBook
{
public:
    XlsxBook();
    ~XlsxBook();

    bool open(const QString& fileName, QString* error);
    QStringList sheetNames() const;
    // The rows of a sheet that hold a value, in sheet order, with their sheet
    // row numbers; cells as text, each row up to its last value. Memory follows
    // the cells present, whatever the sheet's dimensions say. A formula cell
    // without a stored result is a cell fault.
    bool readSheet(const QString& name, ImportTable* table, QString* error);

private:
    enum class CellKind
    {
        Number,
        Date,
        DateTime,
        Time
    };
    bool readPart(const QString& path, QByteArray* data);
    bool readRelations(const QString& path, QHash<QString, QString>* targets, QHash<QString, QString>* types);
    void readSharedStrings(const QByteArray& xml);
    void readStyles(const QByteArray& xml);
    QString numberText(const QString& value, int style) const;

    std::unique_ptr<ZipReader> m_zip;
    struct Sheet
    {
        QString name;
        QString path;
    };
    QList<Sheet> m_sheets;
    QStringList m_sharedStrings;
    QList<CellKind> m_styleKinds;
    // Per cell style: the digits a whole number is padded to with zeros
    // (format "000000": 3 reads "000003"), 0 for none.
    QList<int> m_styleZeroPad;
    bool m_date1904 = false;
};

} // namespace dedizo
