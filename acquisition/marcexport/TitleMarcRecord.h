#pragma once

#include "acquisition/marc/MarcWriter.h"

#include <QVariantMap>

namespace dedizo {

enum class MarcFlavour
{
    Cnmarc, // holdings in 905
    Marc21, // holdings in 852
};

// One copy of a title as the holdings field carries it.
struct HoldingCopy
{
    QString barcode;
    QString room;
    QString callNumber;
    QString volume;
    QVariant price; // NULL when none
};

// The columns of Books_tab that titleMarcRecord reads (the key first).
const QStringList& titleMarcColumns();

// The MARC record of a title (a Books_tab row by column name) with its
// copies: the fields our MARC import maps (standard number and price,
// title and responsibility, edition, publication, physical description and
// accompanying material, series, language, summary, subjects, class
// number), a control number from the title's key, and one holdings field
// per copy (barcode, room, call number, volume, price).
MarcOutRecord titleMarcRecord(const QVariantMap& title, const QList<HoldingCopy>& copies,
                              MarcFlavour flavour);

// "CNY23.5": an amount as catalogues write prices; empty for none.
QString marcPriceText(const QVariant& amount);

} // namespace dedizo
