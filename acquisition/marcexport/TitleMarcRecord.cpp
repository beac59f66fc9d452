/*
 * Builds one MARC record for a title row and its copies, in CNMARC or MARC 21 tagging.
 * titleMarcRecord sets a leader by title type, adds the key as field 001, lets cnmarcFields or
 * marc21Fields map the columns listed by titleMarcColumns onto data fields plus one holdings field
 * per copy, then orders the fields by tag. marcPriceText gives the price form used for both title
 * and copy prices.
 */
#include "acquisition/marcexport/TitleMarcRecord.h"

#include <QDateTime>

namespace dedizo {

namespace {

QString text(const QVariantMap& row, const char* column)
{
    // Missing columns and NULL values become empty strings; every value is trimmed.
    return row.value(QString::fromLatin1(column)).toString().trimmed();
}

bool isSerial(const QVariantMap& title)
{
    // Only a type of exactly "期刊" counts as a serial; it picks the serial leader and the ISSN tag
    // (011 or 022) in place of the ISBN one.
    return text(title, "BookType") == QStringLiteral("期刊");
}

// "F124/26" → class part and book number part.
QPair<QString, QString> callNumberParts(const QString& callNumber)
{
    // Splits at the first slash, so "F124/26/2" gives "F124" and "26/2"; with no slash the whole
    // number is the class part.
    const qsizetype slash = callNumber.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {callNumber, QString()};
    return {callNumber.left(slash), callNumber.mid(slash + 1)};
}

void cnmarcFields(MarcOutRecord& r, const QVariantMap& t, const QList<HoldingCopy>& copies)
{
    const QString price = marcPriceText(t.value(QStringLiteral("BookPrice")));
    r.add(isSerial(t) ? QStringLiteral("011") : QStringLiteral("010"), QStringLiteral("  "),
          {{u'a', text(t, "ISBNISSN")}, {u'd', price}});
    r.add(QStringLiteral("101"), QStringLiteral("0 "), {{u'a', text(t, "BookLanguage")}});
    r.add(QStringLiteral("200"), QStringLiteral("1 "),
          {{u'a', text(t, "BookName")}, {u'f', text(t, "Author")}});
    r.add(QStringLiteral("205"), QStringLiteral("  "), {{u'a', text(t, "EditionTime")}});
    r.add(QStringLiteral("210"), QStringLiteral("  "),
          {{u'a', text(t, "PublishPlace")}, {u'c', text(t, "Publisher")}, {u'd', text(t, "PublishDate")}});
    r.add(QStringLiteral("215"), QStringLiteral("  "),
          {{u'a', text(t, "BookFaceInfo")}, {u'e', text(t, "BookAddons")}});
    r.add(QStringLiteral("225"), QStringLiteral("2 "), {{u'a', text(t, "SeriesName")}});
    r.add(QStringLiteral("330"), QStringLiteral("  "), {{u'a', text(t, "ContentIntro")}});
    // One subject field per " -- "-separated heading; empty pieces from doubled or trailing
    // separators are skipped.
    for (const QString& subject : text(t, "Keywords").split(QStringLiteral(" -- "), Qt::SkipEmptyParts))
        r.add(QStringLiteral("606"), QStringLiteral("0 "), {{u'a', subject}});
    r.add(QStringLiteral("690"), QStringLiteral("  "),
          {{u'a', text(t, "CateCode")}, {u'v', QStringLiteral("5")}});
    // One 905 per copy, in the order the copies are given; $s keeps the whole call number beside
    // its split parts in $d and $e.
    for (const HoldingCopy& c : copies) {
        const auto [cls, number] = callNumberParts(c.callNumber);
        r.add(QStringLiteral("905"), QStringLiteral("  "),
              {{u'b', c.barcode},
               {u'c', c.room},
               {u'd', cls},
               {u'e', number},
               {u'f', c.volume},
               {u's', c.callNumber},
               {u'r', marcPriceText(c.price)}});
    }
}

void marc21Fields(MarcOutRecord& r, const QVariantMap& t, const QList<HoldingCopy>& copies)
{
    const QString price = marcPriceText(t.value(QStringLiteral("BookPrice")));
    r.add(isSerial(t) ? QStringLiteral("022") : QStringLiteral("020"), QStringLiteral("  "),
          {{u'a', text(t, "ISBNISSN")}, {u'c', price}});
    r.add(QStringLiteral("041"), QStringLiteral("0 "), {{u'a', text(t, "BookLanguage")}});
    r.add(QStringLiteral("084"), QStringLiteral("  "),
          {{u'a', text(t, "CateCode")}, {u'2', QStringLiteral("clc")}});
    r.add(QStringLiteral("245"), QStringLiteral("00"),
          {{u'a', text(t, "BookName")}, {u'c', text(t, "Author")}});
    r.add(QStringLiteral("250"), QStringLiteral("  "), {{u'a', text(t, "EditionTime")}});
    r.add(QStringLiteral("260"), QStringLiteral("  "),
          {{u'a', text(t, "PublishPlace")}, {u'b', text(t, "Publisher")}, {u'c', text(t, "PublishDate")}});
    r.add(QStringLiteral("300"), QStringLiteral("  "),
          {{u'a', text(t, "BookFaceInfo")}, {u'e', text(t, "BookAddons")}});
    r.add(QStringLiteral("490"), QStringLiteral("0 "), {{u'a', text(t, "SeriesName")}});
    r.add(QStringLiteral("520"), QStringLiteral("  "), {{u'a', text(t, "ContentIntro")}});
    for (const QString& subject : text(t, "Keywords").split(QStringLiteral(" -- "), Qt::SkipEmptyParts))
        r.add(QStringLiteral("650"), QStringLiteral(" 7"), {{u'a', subject}});
    // As in cnmarcFields, one holdings field per copy, here 852 with the barcode in $p and the
    // volume in $3.
    for (const HoldingCopy& c : copies) {
        const auto [cls, number] = callNumberParts(c.callNumber);
        r.add(QStringLiteral("852"), QStringLiteral("  "),
              {{u'b', c.room},
               {u'h', cls},
               {u'i', number},
               {u'p', c.barcode},
               {u'3', c.volume},
               {u'9', marcPriceText(c.price)}});
    }
}

} // namespace

QString marcPriceText(const QVariant& amount)
{
    // NULL, blank, unparseable, zero and negative amounts all give an empty string.
    if (amount.isNull() || amount.toString().trimmed().isEmpty())
        return {};
    bool ok = false;
    const double value = amount.toDouble(&ok);
    if (!ok || value <= 0)
        return {};
    // Rounded to four decimals, then trailing zeros dropped, keeping two decimals for a whole
    // amount: 23.5 gives "23.5000", then "23.5"; 12 gives "12.0000", "12.", then "12.00".
    QString number = QString::number(value, 'f', 4);
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    if (number.endsWith(QLatin1Char('.')))
        number += QLatin1Char('0') + QString(QLatin1Char('0'));
    return QStringLiteral("CNY") + number;
}

const QStringList& titleMarcColumns()
{
    // Built once; exportMarc selects exactly these columns, so a column read by the field builders
    // must be listed here or text() finds no value for it.
    static const QStringList columns{
        QStringLiteral("BookID"),       QStringLiteral("ISBNISSN"),    QStringLiteral("BookName"),
        QStringLiteral("Author"),       QStringLiteral("BookType"),    QStringLiteral("BookPrice"),
        QStringLiteral("BookLanguage"), QStringLiteral("EditionTime"), QStringLiteral("PublishPlace"),
        QStringLiteral("Publisher"),    QStringLiteral("PublishDate"), QStringLiteral("BookFaceInfo"),
        QStringLiteral("BookAddons"),   QStringLiteral("SeriesName"),  QStringLiteral("ContentIntro"),
        QStringLiteral("Keywords"),     QStringLiteral("CateCode")};
    return columns;
}

MarcOutRecord titleMarcRecord(const QVariantMap& title, const QList<HoldingCopy>& copies, MarcFlavour flavour)
{
    MarcOutRecord r;
    // The two leaders differ only at position 7, "s" for a serial and "m" otherwise.
    r.leader = isSerial(title) ? QStringLiteral("     nas a22     3  4500")
                               : QStringLiteral("     nam a22     3  4500");
    r.fields << MarcOutField{QStringLiteral("001"), text(title, "BookID")};
    if (flavour == MarcFlavour::Cnmarc)
        cnmarcFields(r, title, copies);
    else
        marc21Fields(r, title, copies);
    // A stable sort puts 001 first and groups fields by tag while keeping their added order within
    // a tag, so subjects and copies stay in sequence.
    std::stable_sort(r.fields.begin(), r.fields.end(),
                     [](const MarcOutField& a, const MarcOutField& b) { return a.tag < b.tag; });
    return r;
}

} // namespace dedizo
