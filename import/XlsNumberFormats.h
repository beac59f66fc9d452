#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace dedizo {

// The zero padding of the number cells of an Excel 97-2003 workbook, which
// freexl does not give: the BIFF8 records FORMAT and XF of the workbook
// stream (read from the OLE2 file with libgsf), then the NUMBER, RK, MULRK
// and FORMULA cells of each worksheet whose format pads whole numbers with
// zeros ("000000"). Only those cells are kept.
class XlsNumberFormats
{
public:
    // False when the file or its workbook stream cannot be read (the cells
    // then read as freexl gives them).
    bool read(const QString& fileName);
    // The digits a whole number in the cell is padded to (0: none); `sheet`
    // counts the worksheets in file order, rows and columns from 0.
    int zeroPadding(int sheet, int row, int column) const;

private:
    void readSheet(const QByteArray& stream, qsizetype at, const QList<int>& padOfXf);

    QList<QHash<quint32, quint8>> m_sheets; // (row << 16 | column) -> digits
};

} // namespace dedizo
