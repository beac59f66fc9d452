/*
 * Builds the list of label stocks offered in the designer: a fixed set of A4 sheets and thermal
 * rolls, followed by templates read from an installed glabels data folder. readGlabelsTemplates
 * first loads paper-sizes.xml into a map from paper id to millimetres. It then passes each
 * *-templates.xml file to parseGlabelsTemplates, which walks the XML into RawTemplate entries and
 * then resolves "equiv" copies against the stocks gathered so far. Every length in those files
 * goes through glabelsLengthMm. availableSheets runs the whole chain once and keeps the result.
 */
#include "printing/LabelSheets.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace dedizo::printing {

namespace {

// One template while its file is being read. complete turns true only when its first Layout gives
// positive counts, label size and page size, or when an equiv copy resolves; entries that stay
// incomplete are dropped.
struct RawTemplate
{
    SheetChoice choice;
    QString equiv; // part this one copies, same brand
    bool complete = false;
};

// Key for the equiv table, lower-cased so brand and part match regardless of case. The separator
// keeps brand "AB" with part "C" apart from brand "A" with part "BC".
QString key(const QString& brand, const QString& part)
{
    return brand.toLower() + QLatin1Char('\x1f') + part.toLower();
}

// Rounds to one decimal and prints without trailing zeros: 63.46 becomes 634.6, rounds to 635 and
// prints "63.5"; 70.0 prints "70".
QString mm(double v)
{
    return QString::number(std::round(v * 10) / 10, 'g', 6);
}

// A roll stock: the page is the label itself, with no margins or gaps and a one-by-one grid, so
// labelsPerPage() is 1.
SheetChoice roll(const QString& part, const QString& description, double w, double h)
{
    SheetChoice c;
    c.brand = QStringLiteral("热敏卷筒");
    c.part = part;
    c.description = description;
    c.roll = true;
    c.sheet = SheetGeometry{w, h, 0, 0, w, h, 1, 1, 0, 0};
    return c;
}

// An A4 page (210 × 297 mm) with the given left and top margins, label size, grid and gaps between
// labels.
SheetChoice a4(const QString& part, double ml, double mt, double w, double h, int cols, int rows, double gx,
               double gy)
{
    SheetChoice c;
    c.brand = QStringLiteral("A4 不干胶");
    c.part = part;
    c.description = QStringLiteral("A4 标签纸");
    c.sheet = SheetGeometry{210, 297, ml, mt, w, h, cols, rows, gx, gy};
    return c;
}

} // namespace

QString SheetChoice::title() const
{
    QString t = brand + QLatin1Char(' ') + part + QStringLiteral("  ") + mm(sheet.labelWidth) +
                QStringLiteral("×") + mm(sheet.labelHeight) + QStringLiteral(" mm");
    t += roll ? QStringLiteral("，卷筒") : QStringLiteral("，%1 张/页").arg(sheet.labelsPerPage());
    if (!description.isEmpty())
        t += QStringLiteral("  ") + description;
    return t;
}

// Every A4 grid here fits inside 210 × 297 mm; for 3×7 the width is 7.2 + 3 × 63.5 + 2 × 2.5 =
// 202.7 mm.
QList<SheetChoice> builtinSheets()
{
    return {
        a4(QStringLiteral("3×8"), 0, 0.5, 70, 37, 3, 8, 0, 0),
        a4(QStringLiteral("3×7"), 7.2, 15.1, 63.5, 38.1, 3, 7, 2.5, 0),
        a4(QStringLiteral("2×5"), 4.5, 13.5, 99, 54, 2, 5, 2, 0),
        a4(QStringLiteral("4×10"), 8.5, 21.5, 48.5, 25.4, 4, 10, 0, 0),
        a4(QStringLiteral("5×13"), 4.7, 10.7, 38.1, 21.2, 5, 13, 2.5, 0),
        a4(QStringLiteral("4×16 书标"), 11, 12.5, 45, 17, 4, 16, 2, 0.5),
        roll(QStringLiteral("40×30"), QStringLiteral("条码标签"), 40, 30),
        roll(QStringLiteral("50×30"), QStringLiteral("条码标签"), 50, 30),
        roll(QStringLiteral("60×40"), QStringLiteral("条码标签"), 60, 40),
        roll(QStringLiteral("29×90"), QStringLiteral("29 mm 宽"), 29, 90),
        roll(QStringLiteral("38×90"), QStringLiteral("38 mm 宽"), 38, 90),
        roll(QStringLiteral("62×29"), QStringLiteral("62 mm 连续纸，每段 29 mm"), 62, 29),
    };
}

QStringList glabelsTemplateDirs()
{
    QStringList dirs;
    // A folder counts only if it holds paper-sizes.xml, which readGlabelsTemplates needs; folders
    // are listed in the order tried.
    for (const char* d : {"/usr/share/libglabels-3.0/templates", "/usr/share/glabels-qt/templates",
                          "/usr/share/glabels/templates", "/usr/local/share/libglabels-3.0/templates"})
        if (QFileInfo::exists(QString::fromLatin1(d) + QStringLiteral("/paper-sizes.xml")))
            dirs << QString::fromLatin1(d);
    return dirs;
}

double glabelsLengthMm(const QString& text, bool* ok)
{
    // A signed decimal with at least one digit after any point, then an optional unit. Exponents,
    // a bare trailing point ("1.") and unknown units do not match. The pattern is static, so it is
    // compiled once.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([-+]?[0-9]*\.?[0-9]+)\s*(pt|mm|cm|in|pc)?\s*$)"));
    const auto m = re.match(text);
    if (ok)
        *ok = m.hasMatch();
    if (!m.hasMatch())
        return 0;
    const double v = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    if (unit == QLatin1String("mm"))
        return v;
    if (unit == QLatin1String("cm"))
        return v * 10;
    if (unit == QLatin1String("in"))
        return v * 25.4;
    // A pica is 12 points, so "6pc" is 72 pt, which is 25.4 mm.
    if (unit == QLatin1String("pc"))
        return v * 12 * 25.4 / 72;
    // "181.4" gives 181.4 × 25.4 / 72 ≈ 63.99 mm.
    return v * 25.4 / 72; // points
}

QHash<QString, QSizeF> parseGlabelsPaperSizes(const QByteArray& xml)
{
    QHash<QString, QSizeF> sizes;
    QXmlStreamReader r(xml);
    // A malformed document ends the loop early and returns the sizes read so far, with no error
    // reported. A repeated id keeps its last size.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Paper-size")) {
            const auto a = r.attributes();
            sizes.insert(a.value("id").toString(), QSizeF(glabelsLengthMm(a.value("width").toString()),
                                                          glabelsLengthMm(a.value("height").toString())));
        }
    }
    return sizes;
}

bool parseGlabelsTemplates(const QByteArray& xml, const QHash<QString, QSizeF>& paperSizes,
                           QList<SheetChoice>& out, QString* error)
{
    // raws holds the file's templates in order. cur points at the one whose Template element is
    // open, and haveLabel says whether its first label shape has been seen.
    QList<RawTemplate> raws;
    QXmlStreamReader r(xml);
    RawTemplate* cur = nullptr;
    bool haveLabel = false;
    while (!r.atEnd()) {
        r.readNext();
        // Closing a Template clears cur, so Label or Layout elements outside any Template are
        // ignored.
        if (r.isEndElement() && r.name() == QLatin1String("Template")) {
            cur = nullptr;
            continue;
        }
        if (!r.isStartElement())
            continue;
        const auto a = r.attributes();
        const QStringView name = r.name();
        if (name == QLatin1String("Template")) {
            raws.append(RawTemplate{});
            // cur is taken after the append because appending may move the list's elements;
            // nothing else is appended until the next Template.
            cur = &raws.last();
            haveLabel = false;
            cur->choice.brand = a.value("brand").toString();
            cur->choice.part = a.value("part").toString();
            cur->choice.description = a.value("_description").toString();
            cur->equiv = a.value("equiv").toString();
            const QString size = a.value("size").toString();
            QSizeF page = paperSizes.value(size);
            // Custom and roll stocks, and ids missing from paper-sizes.xml, carry their own width
            // and height on the element.
            if (size == QLatin1String("Other") || size == QLatin1String("roll") || page.isEmpty())
                page = QSizeF(glabelsLengthMm(a.value("width").toString()),
                              glabelsLengthMm(a.value("height").toString()));
            cur->choice.sheet.pageWidth = page.width();
            cur->choice.sheet.pageHeight = page.height();
        } else if (cur && name.startsWith(QLatin1String("Label-"))) {
            if (haveLabel) // a second shape on one sheet: keep the first
                continue;
            haveLabel = true;
            double w = glabelsLengthMm(a.value("width").toString());
            double h = glabelsLengthMm(a.value("height").toString());
            if (a.hasAttribute("radius")) // round and CD labels
                w = h = 2 * glabelsLengthMm(a.value("radius").toString());
            cur->choice.sheet.labelWidth = w;
            cur->choice.sheet.labelHeight = h;
            // Layouts are counted afresh for this label, so the next Layout becomes the main grid.
            cur->choice.layoutCount = 0;
        } else if (cur && name == QLatin1String("Layout") && haveLabel) {
            SheetGeometry& g = cur->choice.sheet;
            // Only the first Layout fills the main grid. Later ones keep their own corner and
            // pitch in moreLayouts, and are dropped when either count is zero or missing.
            if (++cur->choice.layoutCount > 1) {
                SheetLayout l;
                l.columns = a.value("nx").toInt();
                l.rows = a.value("ny").toInt();
                l.x0 = glabelsLengthMm(a.value("x0").toString());
                l.y0 = glabelsLengthMm(a.value("y0").toString());
                l.dx = glabelsLengthMm(a.value("dx").toString());
                l.dy = glabelsLengthMm(a.value("dy").toString());
                if (l.columns > 0 && l.rows > 0)
                    g.moreLayouts << l;
                continue;
            }
            g.columns = a.value("nx").toInt();
            g.rows = a.value("ny").toInt();
            g.marginLeft = glabelsLengthMm(a.value("x0").toString());
            g.marginTop = glabelsLengthMm(a.value("y0").toString());
            // glabels gives the pitch from one label's corner to the next, and the gap is pitch
            // minus label size: dx 66 mm with 63.5 mm labels gives 2.5 mm. A single column or row
            // has no pitch, so its gap is 0.
            g.gapX = g.columns > 1 ? glabelsLengthMm(a.value("dx").toString()) - g.labelWidth : 0;
            g.gapY = g.rows > 1 ? glabelsLengthMm(a.value("dy").toString()) - g.labelHeight : 0;
            cur->complete = g.columns > 0 && g.rows > 0 && g.labelWidth > 0 && g.labelHeight > 0 &&
                            g.pageWidth > 0 && g.pageHeight > 0;
        }
    }
    // On malformed XML nothing from this file is added to out.
    if (r.hasError()) {
        if (error)
            *error = QStringLiteral("标签模板文件格式错误（第 %1 行）：%2")
                         .arg(r.lineNumber())
                         .arg(r.errorString());
        return false;
    }

    // known starts with the stocks already in out and grows with each accepted template. An equiv
    // therefore resolves only to an earlier template, and only within its own brand.
    QHash<QString, SheetChoice> known;
    for (const SheetChoice& c : out)
        known.insert(key(c.brand, c.part), c);
    for (RawTemplate& t : raws) {
        if (!t.equiv.isEmpty()) {
            const auto it = known.constFind(key(t.choice.brand, t.equiv));
            if (it == known.constEnd())
                continue;
            // An equiv copy takes the whole geometry, page included, together with the layout
            // count; it keeps its own description when it has one.
            const SheetChoice base = *it;
            t.choice.sheet = base.sheet;
            t.choice.layoutCount = base.layoutCount;
            if (t.choice.description.isEmpty())
                t.choice.description = base.description;
            t.complete = true;
        }
        if (!t.complete)
            continue;
        // A stock with one label per page counts as a roll, whatever its page size. A repeated
        // brand and part replaces the earlier entry in known, but both stay in out.
        t.choice.roll = t.choice.sheet.labelsPerPage() == 1;
        known.insert(key(t.choice.brand, t.choice.part), t.choice);
        out << t.choice;
    }
    return true;
}

bool readGlabelsTemplates(const QString& dir, QList<SheetChoice>& out, QString* error)
{
    // Returns false only when paper-sizes.xml cannot be opened. Unreadable template files are
    // skipped; a file with bad XML sets error (the last such file wins), and the call still
    // returns true.
    QDir d(dir);
    QFile paper(d.filePath(QStringLiteral("paper-sizes.xml")));
    if (!paper.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("找不到 %1。").arg(paper.fileName());
        return false;
    }
    const QHash<QString, QSizeF> sizes = parseGlabelsPaperSizes(paper.readAll());
    QList<SheetChoice> all;
    // Files are read in name order, so an equiv can refer to a part defined in an earlier file.
    for (const QString& name : d.entryList({QStringLiteral("*-templates.xml")}, QDir::Files, QDir::Name)) {
        QFile f(d.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QString e;
        // Equiv lookups see only this folder's templates, because all starts empty rather than
        // holding out's stocks.
        if (!parseGlabelsTemplates(f.readAll(), sizes, all, &e) && error)
            *error = name + QStringLiteral("：") + e; // the other files still count
    }
    // Numeric mode compares digit runs by value, so part "9" sorts before "10". stable_sort keeps
    // file order for equal brand and part, and the sorted list goes after whatever out already
    // held.
    QCollator coll;
    coll.setNumericMode(true);
    std::stable_sort(all.begin(), all.end(), [&](const SheetChoice& a, const SheetChoice& b) {
        const int c = coll.compare(a.brand, b.brand);
        return c != 0 ? c < 0 : coll.compare(a.part, b.part) < 0;
    });
    out << all;
    return true;
}

const QList<SheetChoice>& availableSheets()
{
    // The list is built on the first call by a function-local static, and later calls return the
    // same list. Only the first glabels folder found is read, and its error is ignored.
    static const QList<SheetChoice> sheets = [] {
        QList<SheetChoice> s = builtinSheets();
        const QStringList dirs = glabelsTemplateDirs();
        if (!dirs.isEmpty())
            readGlabelsTemplates(dirs.first(), s);
        return s;
    }();
    return sheets;
}

} // namespace dedizo::printing
