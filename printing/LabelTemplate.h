#pragma once

#include <QList>
#include <QString>

namespace dedizo::printing {

// A further grid of the same label on a sheet (glabels sheets with labels in
// two arrangements): its first label's corner and the pitch between labels.
struct SheetLayout
{
    int columns = 1, rows = 1;
    double x0 = 0, y0 = 0; // top-left corner of its first label
    double dx = 0, dy = 0; // from one label's corner to the next one's
    int count() const { return columns * rows; }
};

// Label-sheet geometry in millimetres. A roll printer is a sheet of one
// column and one row whose page is the label.
struct SheetGeometry
{
    double pageWidth = 210, pageHeight = 297;
    double marginLeft = 0, marginTop = 0;
    double labelWidth = 70, labelHeight = 37;
    int columns = 3, rows = 8;
    double gapX = 0, gapY = 0;
    QList<SheetLayout> moreLayouts{}; // their cells follow the main grid's

    int labelsPerPage() const
    {
        int n = columns * rows;
        for (const SheetLayout& l : moreLayouts)
            n += l.count();
        return n;
    }
    // Top-left corner of cell index (0-based, row by row, grid after grid) on its page.
    double cellX(int cell) const
    {
        if (cell < columns * rows)
            return marginLeft + (cell % columns) * (labelWidth + gapX);
        const SheetLayout* l = layoutOf(cell);
        return l ? l->x0 + (cell % l->columns) * l->dx : marginLeft;
    }
    double cellY(int cell) const
    {
        if (cell < columns * rows)
            return marginTop + (cell / columns) * (labelHeight + gapY);
        const SheetLayout* l = layoutOf(cell);
        return l ? l->y0 + (cell / l->columns) * l->dy : marginTop;
    }

private:
    // The further grid holding cell; cell becomes its index within that grid.
    const SheetLayout* layoutOf(int& cell) const
    {
        cell -= columns * rows;
        for (const SheetLayout& l : moreLayouts) {
            if (cell < l.count())
                return &l;
            cell -= l.count();
        }
        return nullptr;
    }
};

enum class ItemType
{
    Text,
    Barcode,
    Line,
    Rect,
    Picture // the record's picture (reader photograph, book cover), kept in proportion
};
enum class Symbology
{
    Code128,
    Code39,
    Ean13,
    Qr
};

// One item on a label; positions and sizes in millimetres from the label's
// top-left corner (a line runs from x,y to x2,y2).
struct LabelItem
{
    ItemType type = ItemType::Text;
    double x = 0, y = 0, w = 0, h = 0, x2 = 0, y2 = 0;
    QString field;       // record field whose value is printed (picture: "PicContent")
    QString expression;  // text: used instead of field when set
    double fontSize = 9; // points
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft;
    bool wrap = false;
    Symbology symbology = Symbology::Code128;
    bool showText = true;  // barcode: human-readable text under the bars
    double penWidth = 0.2; // line/rectangle, mm
};

inline const QString kPictureField = QStringLiteral("PicContent");

struct LabelTemplate
{
    static constexpr int kVersion = 1;
    QString name;
    SheetGeometry sheet;
    QList<LabelItem> items;
};

// Reads a template from its JSON text; on failure returns false and sets error.
bool parseLabelTemplate(const QByteArray& json, LabelTemplate& out, QString* error);
bool loadLabelTemplate(const QString& path, LabelTemplate& out, QString* error);
QByteArray labelTemplateToJson(const LabelTemplate& t);

} // namespace dedizo::printing
