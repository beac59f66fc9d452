#include "circulation/stocktake/StockTakeReport.h"

#include "circulation/stocktake/ShelfOrder.h"
#include "circulation/stocktake/StockTakeSessions.h"
#include "core/Connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSqlQuery>
#include <algorithm>

namespace dedizo {

namespace {

enum Category
{
    Missing,
    OnLoan,
    WrongPlace,
    OutOfOrder,
    Unknown,
    FoundLost,
    OnLoanOnShelf,
    OutOfScope,
};

struct Totals
{
    QMap<QString, StockTakeTotal> groups;
    StockTakeTotal& at(const QString& group)
    {
        StockTakeTotal& t = groups[group];
        t.group = group;
        return t;
    }
    QList<StockTakeTotal> list() const { return groups.values(); }
};

QString classGroup(const QString& classNumber)
{
    const QString c = classNumber.trimmed();
    return c.isEmpty() ? QStringLiteral("（无分类号）") : c.left(1).toUpper();
}

QString orEmptyMark(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("（未填）") : s;
}

// Room, shelf, call number (as the books stand), then barcode.
bool shelfOrder(const StockTakeLine& a, const StockTakeLine& b)
{
    if (const int c = a.room.compare(b.room, Qt::CaseInsensitive); c != 0)
        return c < 0;
    if (const int c = a.position.compare(b.position, Qt::CaseInsensitive); c != 0)
        return c < 0;
    if (const int c = compareCallNumbers(a.callNumber, b.callNumber); c != 0)
        return c < 0;
    return a.barcode.compare(b.barcode, Qt::CaseInsensitive) < 0;
}

void readItems(Connection& c, StockTakeReport& r)
{
    const StockTakeInfo& info = r.session;
    // The scans and the returns since the start joined once each (hashed by
    // the server), not looked up row by row; the lines are ordered here.
    QVariantList values{info.id};
    values << StockTakeSessions::returnedSinceValues(c, info) << info.id;
    QSqlQuery q = c.select(
        QStringLiteral(
            "SELECT i.CopyID, c.BookBarCode, b.BookName, c.BookCode, c.BookRoom, c.BookPos, %1, "
            "c.BookState, s.Seen, r.CopyID, i.MarkedLost, c.CopyID FROM StockTakeItem_tab i "
            "LEFT JOIN Copies_tab c ON c.CopyID = i.CopyID LEFT JOIN Books_tab b ON b.BookID = c.BookID "
            "LEFT JOIN (SELECT CopyID, MIN(ScanResult) AS Seen FROM StockTakeScan_tab WHERE TakeID = ? "
            "GROUP BY CopyID) s ON s.CopyID = i.CopyID "
            "LEFT JOIN (SELECT DISTINCT CopyID FROM LoanList_tab l WHERE %2) r ON r.CopyID = i.CopyID "
            "WHERE i.TakeID = ?")
            .arg(StockTakeScope::classExpression()
                     .replace(QStringLiteral("Books_tab."), QStringLiteral("b."))
                     .replace(QStringLiteral("Copies_tab."), QStringLiteral("c.")),
                 StockTakeSessions::returnedSinceLoans()),
        values);
    Totals rooms, shelves, classes;
    while (q.next()) {
        StockTakeLine line{q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                           q.value(4).toString(), q.value(5).toString(), {}};
        const QString state = q.value(7).toString();
        const bool seen = !q.value(8).isNull();
        const bool returnedSince = !q.value(9).isNull();
        StockTakeTotal* groups[] = {&rooms.at(orEmptyMark(line.room)),
                                    &shelves.at(Shelf{orEmptyMark(line.room), line.position}.text()),
                                    &classes.at(classGroup(q.value(6).toString())), &r.all};
        for (StockTakeTotal* t : groups)
            ++t->expected;
        if (seen) {
            for (StockTakeTotal* t : groups)
                ++t->seen;
            continue;
        }
        if (state == QStringLiteral("借出") || returnedSince) {
            if (state != QStringLiteral("借出"))
                line.note = QStringLiteral("盘点开始后归还，未扫描");
            for (StockTakeTotal* t : groups)
                ++t->onLoan;
            r.categories[OnLoan].lines << line;
            continue;
        }
        if (q.value(11).isNull())
            line.note = QStringLiteral("复本已删除");
        else if (q.value(10).toInt() != 0)
            line.note = QStringLiteral("已标记遗失");
        for (StockTakeTotal* t : groups)
            ++t->missing;
        r.categories[Missing].lines << line;
    }
    r.byRoom = rooms.list();
    r.byShelf = shelves.list();
    r.byClass = classes.list();
    for (Category k : {Missing, OnLoan})
        std::sort(r.categories[k].lines.begin(), r.categories[k].lines.end(), shelfOrder);
}

void readScans(Connection& c, StockTakeReport& r)
{
    QSqlQuery q = c.select(
        QStringLiteral("SELECT s.BarCode, b.BookName, c.BookCode, c.BookRoom, c.BookPos, s.ScanResult, "
                       "s.StateAtScan, s.ShelfRoom, s.ShelfPos, s.Action FROM StockTakeScan_tab s LEFT JOIN "
                       "Copies_tab c ON c.CopyID = s.CopyID LEFT JOIN Books_tab b ON b.BookID = c.BookID "
                       "WHERE s.TakeID = ? ORDER BY s.ScanID"),
        QVariantList{r.session.id});
    // The copies of each shelf in the order they were scanned.
    QMap<QString, QList<StockTakeLine>> shelves;
    while (q.next()) {
        ++r.scanned;
        StockTakeLine line{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString(), q.value(4).toString(), {}};
        const Shelf found{q.value(7).toString(), q.value(8).toString()};
        const QString action = q.value(9).toString();
        const auto withAction = [&](QString note) {
            if (!action.isEmpty())
                note += (note.isEmpty() ? QString() : QStringLiteral("；")) + action;
            return note;
        };
        switch (verdictOfLabel(q.value(5).toString())) {
        case ScanVerdict::WrongPlace:
            line.note = found.isSet() ? QStringLiteral("在 %1 扫到").arg(found.text()) : QString();
            r.categories[WrongPlace].lines << line;
            break;
        case ScanVerdict::Unknown:
            line.note = found.isSet() ? QStringLiteral("在 %1 扫到").arg(found.text()) : QString();
            r.categories[Unknown].lines << line;
            break;
        case ScanVerdict::LostFound:
            line.note = withAction(QStringLiteral("状态：") + q.value(6).toString());
            r.categories[FoundLost].lines << line;
            break;
        case ScanVerdict::OnLoan:
            line.note = withAction({});
            r.categories[OnLoanOnShelf].lines << line;
            shelves[found.text()] << line;
            break;
        case ScanVerdict::OutOfScope:
            r.categories[OutOfScope].lines << line;
            break;
        case ScanVerdict::OnShelf:
            shelves[found.text()] << line;
            break;
        default:
            break;
        }
    }
    for (auto it = shelves.cbegin(); it != shelves.cend(); ++it) {
        QStringList callNumbers;
        for (const StockTakeLine& l : it.value())
            callNumbers << l.callNumber;
        for (int pos : outOfOrderPositions(callNumbers)) {
            StockTakeLine line = it.value().at(pos);
            line.note = QStringLiteral("%1 第 %2 本")
                            .arg(it.key().isEmpty() ? QStringLiteral("（未扫书架标签）") : it.key())
                            .arg(pos + 1);
            r.categories[OutOfOrder].lines << line;
        }
    }
}

QString csvField(const QString& s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')))
        return s;
    return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QStringList lineFields(const StockTakeLine& l)
{
    return {l.barcode, l.title, l.callNumber, l.room, l.position, l.note};
}

QStringList totalFields(const StockTakeTotal& t)
{
    return {t.group, QString::number(t.expected), QString::number(t.seen), QString::number(t.missing),
            QString::number(t.onLoan)};
}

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
    static const QStringList names{QStringLiteral("缺失"),         QStringLiteral("借出"),
                                   QStringLiteral("位置错误"),     QStringLiteral("排架乱序"),
                                   QStringLiteral("未知条码"),     QStringLiteral("找到的遗失/注销"),
                                   QStringLiteral("已借出但在架"), QStringLiteral("不在本次盘点范围")};
    return names;
}

const StockTakeCategory& StockTakeReport::category(const QString& name) const
{
    static const StockTakeCategory none;
    for (const StockTakeCategory& c : categories)
        if (c.name == name)
            return c;
    return none;
}

StockTakeReport readStockTakeReport(Connection& connection, int id)
{
    StockTakeReport r;
    r.session = StockTakeSessions(connection, [] { return QDateTime::currentDateTime(); }).load(id);
    r.all.group = QStringLiteral("合计");
    for (const QString& name : StockTakeReport::categoryNames())
        r.categories << StockTakeCategory{name, {}};
    readItems(connection, r);
    readScans(connection, r);
    return r;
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
    for (const StockTakeCategory& c : r.categories) {
        out += QStringLiteral("\n%1（%2）\n").arg(c.name).arg(c.lines.size());
        for (const StockTakeLine& l : c.lines)
            out += lineFields(l).join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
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
    QString out = row(QStringList{QStringLiteral("类别")} + stockTakeLineCaptions());
    for (const StockTakeCategory& c : r.categories)
        for (const StockTakeLine& l : c.lines)
            out += row(QStringList{c.name} + lineFields(l));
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
    const QJsonObject session{{QStringLiteral("id"), r.session.id},
                              {QStringLiteral("name"), r.session.name},
                              {QStringLiteral("state"), r.session.state},
                              {QStringLiteral("scope"), r.session.scope.describe()}};
    const QJsonObject doc{
        {QStringLiteral("session"), session},          {QStringLiteral("scanned"), r.scanned},
        {QStringLiteral("counts"), total(r.all)},      {QStringLiteral("categories"), categories},
        {QStringLiteral("byRoom"), totals(r.byRoom)},  {QStringLiteral("byShelf"), totals(r.byShelf)},
        {QStringLiteral("byClass"), totals(r.byClass)}};
    return QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented));
}

} // namespace dedizo
