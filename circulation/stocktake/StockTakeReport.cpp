/*
 * Formats a StockTakeReport as tab-separated text, CSV or indented JSON from shared helpers, so
 * the copy fields, total fields and the three total blocks (room, shelf, class) come out in the
 * same order in each. It also holds the fixed category names, the column captions and the session
 * title that the report model and window use.
 */
#include "circulation/stocktake/StockTakeReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dedizo {

namespace {

QString csvField(const QString& s)
{
    // Quotes only when a comma, double quote or newline is present, and doubles inner quotes, so
    // a"b becomes "a""b"; a lone carriage return is left unquoted.
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')))
        return s;
    return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Field order must match stockTakeLineCaptions, since text and CSV pair fields with captions by
// position.
QStringList lineFields(const StockTakeLine& l)
{
    return {l.barcode, l.title, l.callNumber, l.room, l.position, l.note};
}

// Same order as stockTakeTotalCaptions: group, expected, seen, missing, on loan.
QStringList totalFields(const StockTakeTotal& t)
{
    return {t.group, QString::number(t.expected), QString::number(t.seen), QString::number(t.missing),
            QString::number(t.onLoan)};
}

// Holds a pointer into the report, so the report must outlive any list built by totalBlocks.
struct TotalBlock
{
    const char* name;
    const QList<StockTakeTotal>* rows;
};

QList<TotalBlock> totalBlocks(const StockTakeReport& r)
{
    return {{"按书室合计", &r.byRoom}, {"按书架合计", &r.byShelf}, {"按分类合计", &r.byClass}};
}

QString countsLine(const StockTakeReport& r)
{
    return QStringLiteral("应盘 %1  已盘 %2  缺失 %3  借出 %4  扫描 %5")
        .arg(r.all.expected)
        .arg(r.all.seen)
        .arg(r.all.missing)
        .arg(r.all.onLoan)
        .arg(r.scanned);
}

} // namespace

const QStringList& StockTakeReport::categoryNames()
{
    // This order is the order of report.categories, and the report reader indexes that list by its
    // own Category enum, so the two orders must stay aligned.
    static const QStringList names{QStringLiteral("缺失"),         QStringLiteral("借出"),
                                   QStringLiteral("位置错误"),     QStringLiteral("排架乱序"),
                                   QStringLiteral("未知条码"),     QStringLiteral("找到的遗失/注销"),
                                   QStringLiteral("已借出但在架"), QStringLiteral("不在本次盘点范围")};
    return names;
}

const StockTakeCategory& StockTakeReport::category(const QString& name) const
{
    // A shared empty category is returned when no name matches, so callers get an empty line list
    // rather than a dangling reference.
    static const StockTakeCategory none;
    for (const StockTakeCategory& c : categories)
        if (c.name == name)
            return c;
    return none;
}

QStringList stockTakeLineCaptions()
{
    return {QStringLiteral("条码"),     QStringLiteral("书刊名称"), QStringLiteral("索书号"),
            QStringLiteral("所在书室"), QStringLiteral("书刊架位"), QStringLiteral("说明")};
}

QStringList stockTakeTotalCaptions()
{
    return {QStringLiteral("分组"), QStringLiteral("应盘"), QStringLiteral("已盘"), QStringLiteral("缺失"),
            QStringLiteral("借出")};
}

QString stockTakeTitle(const StockTakeInfo& info)
{
    return QStringLiteral("第 %1 号盘点“%2”（%3）").arg(info.id).arg(info.name, info.state);
}

QString stockTakeReportText(const StockTakeReport& r)
{
    QString out;
    out += stockTakeTitle(r.session) + QLatin1Char('\n');
    out += QStringLiteral("范围：") + r.session.scope.describe() + QLatin1Char('\n');
    out += countsLine(r) + QLatin1Char('\n');
    // An empty category still prints its heading, with a count of 0.
    for (const StockTakeCategory& c : r.categories) {
        out += QStringLiteral("\n%1（%2）\n").arg(c.name).arg(c.lines.size());
        for (const StockTakeLine& l : c.lines)
            out += lineFields(l).join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    // Each total block repeats the caption line before its rows.
    for (const TotalBlock& b : totalBlocks(r)) {
        out += QStringLiteral("\n%1\n").arg(QString::fromUtf8(b.name));
        out += stockTakeTotalCaptions().join(QLatin1Char('\t')) + QLatin1Char('\n');
        for (const StockTakeTotal& t : *b.rows)
            out += totalFields(t).join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

QString stockTakeReportCsv(const StockTakeReport& r)
{
    auto row = [](const QStringList& fields) -> QString {
        QStringList quoted;
        for (const QString& f : fields)
            quoted << csvField(f);
        return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
    };
    // One header row; the first column carries the category name, so lines of all categories share
    // one table.
    QString out = row(QStringList{QStringLiteral("类别")} + stockTakeLineCaptions());
    for (const StockTakeCategory& c : r.categories)
        for (const StockTakeLine& l : c.lines)
            out += row(QStringList{c.name} + lineFields(l));
    // A blank line and a second header separate the totals, whose first column names the block;
    // the last row is the overall sum under 合计.
    out += QLatin1Char('\n') + row(QStringList{QStringLiteral("合计")} + stockTakeTotalCaptions());
    for (const TotalBlock& b : totalBlocks(r))
        for (const StockTakeTotal& t : *b.rows)
            out += row(QStringList{QString::fromUtf8(b.name)} + totalFields(t));
    out += row(QStringList{QStringLiteral("合计")} + totalFields(r.all));
    return out;
}

QString stockTakeReportJson(const StockTakeReport& r)
{
    auto total = [](const StockTakeTotal& t) {
        return QJsonObject{{QStringLiteral("group"), t.group},
                           {QStringLiteral("expected"), t.expected},
                           {QStringLiteral("seen"), t.seen},
                           {QStringLiteral("missing"), t.missing},
                           {QStringLiteral("onLoan"), t.onLoan}};
    };
    auto totals = [&](const QList<StockTakeTotal>& list) {
        QJsonArray a;
        for (const StockTakeTotal& t : list)
            a << total(t);
        return a;
    };
    QJsonArray categories;
    for (const StockTakeCategory& c : r.categories) {
        QJsonArray copies;
        for (const StockTakeLine& l : c.lines)
            copies << QJsonObject{
                {QStringLiteral("barcode"), l.barcode},       {QStringLiteral("title"), l.title},
                {QStringLiteral("callNumber"), l.callNumber}, {QStringLiteral("room"), l.room},
                {QStringLiteral("shelf"), l.position},        {QStringLiteral("note"), l.note}};
        categories << QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("copies"), copies}};
    }
    // The scope is written as its describe() text, not as separate fields.
    const QJsonObject session{{QStringLiteral("id"), r.session.id},
                              {QStringLiteral("name"), r.session.name},
                              {QStringLiteral("state"), r.session.state},
                              {QStringLiteral("scope"), r.session.scope.describe()}};
    const QJsonObject doc{
        {QStringLiteral("session"), session},          {QStringLiteral("scanned"), r.scanned},
        {QStringLiteral("counts"), total(r.all)},      {QStringLiteral("categories"), categories},
        {QStringLiteral("byRoom"), totals(r.byRoom)},  {QStringLiteral("byShelf"), totals(r.byShelf)},
        {QStringLiteral("byClass"), totals(r.byClass)}};
    // Keys inside each object come out in QJsonObject's sorted order, not the order written here.
    return QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented));
}

} // namespace dedizo
