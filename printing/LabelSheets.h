#pragma once

#include "printing/LabelTemplate.h"

#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace dedizo::printing {

// A label stock the user can pick in the designer: a brand and part number
// (Avery L7160), what it is, and where its labels sit on the page.
struct SheetChoice
{
    QString brand;
    QString part;
    QString description;
    SheetGeometry sheet;
    int layoutCount = 1; // grids on the sheet (the second and later in sheet.moreLayouts)
    bool roll = false;   // one label per page (thermal and continuous rolls)

    QString title() const; // "Avery L7160  63.5×38.1 mm，21 张/页"
};

// Our own stocks: common Chinese A4 sheets and thermal rolls.
QList<SheetChoice> builtinSheets();

// glabels' template folders that exist on this machine (glabels-data).
QStringList glabelsTemplateDirs();

// A glabels length ("181.4", "63.5mm", "0.75in", "2cm", "6pc"; no unit means
// points) in millimetres; ok is false for text that is no length.
double glabelsLengthMm(const QString& text, bool* ok = nullptr);

// paper-sizes.xml: paper id -> size in millimetres.
QHash<QString, QSizeF> parseGlabelsPaperSizes(const QByteArray& xml);

// One glabels template file. Templates given as "equiv" of another are
// resolved against `known` and the file's own templates, in file order.
// Shapes other than rectangles (round, ellipse, CD) are taken by their
// bounding box; a second and further layouts become sheet.moreLayouts. Returns false with error when the XML
// is unreadable.
bool parseGlabelsTemplates(const QByteArray& xml, const QHash<QString, QSizeF>& paperSizes,
                           QList<SheetChoice>& out, QString* error = nullptr);

// Every template file of a glabels template folder (paper sizes from its
// paper-sizes.xml), sorted by brand and part.
bool readGlabelsTemplates(const QString& dir, QList<SheetChoice>& out, QString* error = nullptr);

// Our stocks followed by glabels' when installed; read once per run.
const QList<SheetChoice>& availableSheets();

} // namespace dedizo::printing
