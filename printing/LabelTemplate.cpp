/*
 * Reads and writes label templates as JSON tagged with a format name and version.
 * parseLabelTemplate checks the tag and version, then reads the sheet geometry and its further
 * grids with bounds checks, then each item. Type, alignment and symbology names map to enum values
 * through small name tables, which labelTemplateToJson walks the other way. The writer emits only
 * the fields each item type uses. loadLabelTemplate just reads the file and hands the bytes to the
 * parser.
 */
#include "printing/LabelTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dedizo::printing {

namespace {

// Written into every file and required on reading, so other JSON documents are refused.
const char* const kFormat = "dedizo-label-template";

// Pairs a JSON name with an enum value; each table serves both reading (lookup) and writing
// (nameOf).
struct Name
{
    const char* text;
    int value;
};
const Name kTypes[] = {{"text", int(ItemType::Text)},
                       {"barcode", int(ItemType::Barcode)},
                       {"line", int(ItemType::Line)},
                       {"rect", int(ItemType::Rect)},
                       {"picture", int(ItemType::Picture)}};
const Name kSymbologies[] = {{"code128", int(Symbology::Code128)},
                             {"code39", int(Symbology::Code39)},
                             {"ean13", int(Symbology::Ean13)},
                             {"qr", int(Symbology::Qr)}};
const Name kAligns[] = {
    {"left", int(Qt::AlignLeft)}, {"center", int(Qt::AlignHCenter)}, {"right", int(Qt::AlignRight)}};

// Exact, case-sensitive linear search; value is written only on a match.
template <size_t N> bool lookup(const Name (&names)[N], const QString& text, int& value)
{
    for (const Name& n : names)
        if (text == QLatin1String(n.text)) {
            value = n.value;
            return true;
        }
    return false;
}

// Returns an empty string for a value absent from the table.
template <size_t N> QString nameOf(const Name (&names)[N], int value)
{
    for (const Name& n : names)
        if (n.value == value)
            return QLatin1String(n.text);
    return {};
}

// Sets error when the caller passed one and returns false, so each check can end with return
// fail(...).
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Bounds of a grid: far beyond any label sheet, and low enough that the labels of a page
// (main grid and further grids) are counted in an int.
constexpr int kMostPerSide = 1000;
// With both at their bounds, a page holds at most 1000 × 1000 × (1 + 64) = 65,000,000 labels,
// below the int limit of 2,147,483,647.
constexpr int kMostLayouts = 64;

} // namespace

bool parseLabelTemplate(const QByteArray& json, LabelTemplate& out, QString* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(error, QStringLiteral("模板格式错误：%1").arg(pe.errorString()));
    const QJsonObject root = doc.object();
    if (root.value("format").toString() != QLatin1String(kFormat))
        return fail(error, QStringLiteral("不是标签模板文件。"));
    // A missing or non-numeric version reads as 0 and is refused, as is any version above
    // kVersion.
    const int version = root.value("version").toInt(0);
    if (version < 1 || version > LabelTemplate::kVersion)
        return fail(error, QStringLiteral("不支持的模板版本：%1").arg(version));

    LabelTemplate t;
    t.name = root.value("name").toString();
    const QJsonObject s = root.value("sheet").toObject();
    SheetGeometry& g = t.sheet;
    g.pageWidth = s.value("pageWidth").toDouble(g.pageWidth);
    g.pageHeight = s.value("pageHeight").toDouble(g.pageHeight);
    g.marginLeft = s.value("marginLeft").toDouble(g.marginLeft);
    g.marginTop = s.value("marginTop").toDouble(g.marginTop);
    g.labelWidth = s.value("labelWidth").toDouble(g.labelWidth);
    g.labelHeight = s.value("labelHeight").toDouble(g.labelHeight);
    g.columns = s.value("columns").toInt(g.columns);
    g.rows = s.value("rows").toInt(g.rows);
    g.gapX = s.value("gapX").toDouble(g.gapX);
    g.gapY = s.value("gapY").toDouble(g.gapY);
    // Columns and rows must be 1 to 1000, and label and page sizes positive; margins and gaps may
    // take any value.
    if (g.columns < 1 || g.rows < 1 || g.columns > kMostPerSide || g.rows > kMostPerSide ||
        g.labelWidth <= 0 || g.labelHeight <= 0 || g.pageWidth <= 0 || g.pageHeight <= 0)
        return fail(error, QStringLiteral("标签尺寸或行列数无效。"));
    const QJsonArray layouts = s.value("moreLayouts").toArray();
    // Each further grid's counts are checked, but its corner and pitch are taken as given.
    if (layouts.size() > kMostLayouts)
        return fail(error, QStringLiteral("标签尺寸或行列数无效。"));
    for (const QJsonValue& v : layouts) {
        const QJsonObject o = v.toObject();
        SheetLayout l;
        l.columns = o.value("columns").toInt(0);
        l.rows = o.value("rows").toInt(0);
        l.x0 = o.value("x0").toDouble();
        l.y0 = o.value("y0").toDouble();
        l.dx = o.value("dx").toDouble();
        l.dy = o.value("dy").toDouble();
        if (l.columns < 1 || l.rows < 1 || l.columns > kMostPerSide || l.rows > kMostPerSide)
            return fail(error, QStringLiteral("标签尺寸或行列数无效。"));
        g.moreLayouts << l;
    }

    const QJsonArray items = root.value("items").toArray();
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        LabelItem it;
        int value = 0;
        if (!lookup(kTypes, o.value("type").toString(), value))
            return fail(error, QStringLiteral("未知的项目类型：%1").arg(o.value("type").toString()));
        it.type = ItemType(value);
        it.x = o.value("x").toDouble();
        it.y = o.value("y").toDouble();
        it.w = o.value("w").toDouble();
        it.h = o.value("h").toDouble();
        // A line without x2/y2 ends at the far corner of its box: x 5 with w 20 gives x2 25.
        it.x2 = o.value("x2").toDouble(it.x + it.w);
        it.y2 = o.value("y2").toDouble(it.y + it.h);
        it.field = o.value("field").toString();
        // Matches the writer, which leaves out the default picture field.
        if (it.type == ItemType::Picture && it.field.isEmpty())
            it.field = kPictureField;
        it.expression = o.value("expression").toString();
        it.fontSize = o.value("fontSize").toDouble(it.fontSize);
        it.bold = o.value("bold").toBool(false);
        // Alignment is checked only when present; otherwise the item keeps AlignLeft.
        if (o.contains("align")) {
            if (!lookup(kAligns, o.value("align").toString(), value))
                return fail(error, QStringLiteral("未知的对齐方式：%1").arg(o.value("align").toString()));
            it.align = Qt::Alignment(value);
        }
        it.wrap = o.value("wrap").toBool(false);
        if (it.type == ItemType::Barcode) {
            // A barcode without symbology is Code 128, and an unknown name fails. Other item types
            // keep the default symbology whatever the file says.
            if (!lookup(kSymbologies, o.value("symbology").toString(QStringLiteral("code128")), value))
                return fail(error, QStringLiteral("未知的条码类型：%1").arg(o.value("symbology").toString()));
            it.symbology = Symbology(value);
        }
        it.showText = o.value("showText").toBool(true);
        it.penWidth = o.value("penWidth").toDouble(it.penWidth);
        t.items << it;
    }
    // out changes only here, so a failed parse leaves it untouched.
    out = t;
    return true;
}

bool loadLabelTemplate(const QString& path, LabelTemplate& out, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("无法打开模板文件 %1。").arg(path));
    return parseLabelTemplate(f.readAll(), out, error);
}

QByteArray labelTemplateToJson(const LabelTemplate& t)
{
    QJsonObject root{{"format", kFormat}, {"version", LabelTemplate::kVersion}, {"name", t.name}};
    const SheetGeometry& g = t.sheet;
    root["sheet"] = QJsonObject{{"pageWidth", g.pageWidth},
                                {"pageHeight", g.pageHeight},
                                {"marginLeft", g.marginLeft},
                                {"marginTop", g.marginTop},
                                {"labelWidth", g.labelWidth},
                                {"labelHeight", g.labelHeight},
                                {"columns", g.columns},
                                {"rows", g.rows},
                                {"gapX", g.gapX},
                                {"gapY", g.gapY}};
    if (!g.moreLayouts.isEmpty()) {
        QJsonArray layouts;
        for (const SheetLayout& l : g.moreLayouts)
            layouts << QJsonObject{{"columns", l.columns}, {"rows", l.rows}, {"x0", l.x0},
                                   {"y0", l.y0},           {"dx", l.dx},     {"dy", l.dy}};
        // The sheet object is copied out, extended and written back, because root["sheet"] yields
        // a value reference that cannot be changed in place as an object.
        QJsonObject sheet = root["sheet"].toObject();
        sheet["moreLayouts"] = layouts;
        root["sheet"] = sheet;
    }
    QJsonArray items;
    for (const LabelItem& it : t.items) {
        QJsonObject o{{"type", nameOf(kTypes, int(it.type))}, {"x", it.x}, {"y", it.y}};
        // Lines store their end point and other items their width and height; the reader derives
        // x2/y2 from x+w and y+h when they are absent.
        if (it.type == ItemType::Line) {
            o["x2"] = it.x2;
            o["y2"] = it.y2;
        } else {
            o["w"] = it.w;
            o["h"] = it.h;
        }
        if (it.type == ItemType::Picture && it.field != kPictureField)
            o["field"] = it.field;
        // Field, expression and font size are written only for text and barcodes; bold, alignment
        // and wrap only for text; symbology and showText only for barcodes; pen width only for
        // lines and rectangles.
        if (it.type == ItemType::Text || it.type == ItemType::Barcode) {
            if (!it.field.isEmpty())
                o["field"] = it.field;
            if (!it.expression.isEmpty())
                o["expression"] = it.expression;
            o["fontSize"] = it.fontSize;
        }
        if (it.type == ItemType::Text) {
            o["bold"] = it.bold;
            o["align"] = nameOf(kAligns, int(it.align));
            o["wrap"] = it.wrap;
        }
        if (it.type == ItemType::Barcode) {
            o["symbology"] = nameOf(kSymbologies, int(it.symbology));
            o["showText"] = it.showText;
        }
        if (it.type == ItemType::Line || it.type == ItemType::Rect)
            o["penWidth"] = it.penWidth;
        items << o;
    }
    root["items"] = items;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace dedizo::printing
