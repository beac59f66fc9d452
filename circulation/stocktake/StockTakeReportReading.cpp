// Reading a session's report: one statement for the expected copies, one
// for the scans, each row read at the client library's cost (DirectRows)
// and only the columns its category needs unpacked. A session of 300,000
// copies is read in well under its three seconds; the figures are in
// bench_stocktake.
#include "circulation/stocktake/StockTakeReport.h"

#include "circulation/stocktake/ShelfOrder.h"
#include "circulation/stocktake/StockTakeSessions.h"
#include "core/Connection.h"
#include "core/DirectRows.h"
#include "core/PackedRow.h"

#include <QHash>
#include <QMap>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

namespace dedizo {

namespace {

// Indexes into report.categories; the order must match StockTakeReport::categoryNames, which fills
// that list.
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

const QString kOnLoanState = QStringLiteral("借出");

// Gives an empty room a visible label in the room and shelf totals.
QString orEmptyMark(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("（未填）") : s;
}

// Adds `t` to the group `name` of `groups`.
void addTo(QMap<QString, StockTakeTotal>& groups, const QString& name, const StockTakeTotal& t)
{
    // operator[] creates the group with zero counts on first use, so summing needs no prior check.
    StockTakeTotal& g = groups[name];
    g.group = name;
    g.expected += t.expected;
    g.seen += t.seen;
    g.missing += t.missing;
    g.onLoan += t.onLoan;
}

// The copies expected on one shelf (room and position as stored): their
// counts, and the lines of those missing or on loan.
struct ShelfTally
{
    QString room;
    QString position;
    StockTakeTotal counts;
    QList<StockTakeLine> missing;
    QList<StockTakeLine> onLoan;
};

// The tallies of the shelves met so far, found by room and position.
class ShelfTallies
{
public:
    // Returns the tally for this exact, case-sensitive room and position, appending one at first
    // sight; the hash holds vector indexes, so a returned reference stays valid only until a call
    // that adds a new shelf.
    ShelfTally& at(const QString& room, const QString& position)
    {
        const auto key = std::make_pair(room, position);
        auto it = m_index.constFind(key);
        if (it == m_index.cend()) {
            it = m_index.insert(key, int(m_list.size()));
            m_list.push_back(ShelfTally{room, position, {}, {}, {}});
        }
        return m_list[std::size_t(*it)];
    }
    std::vector<ShelfTally>& list() { return m_list; }

private:
    QHash<std::pair<QString, QString>, int> m_index;
    std::vector<ShelfTally> m_list;
};

// The totals by class: the first letter of the class number (upper case),
// counted by its first UTF-16 unit.
class ClassTallies
{
public:
    // Keys on the first UTF-16 unit of the trimmed class number as stored, with key 0 for an empty
    // number; upper and lower case are merged only in list().
    StockTakeTotal& at(const QString& classNumber)
    {
        const QStringView c = QStringView(classNumber).trimmed();
        return m_counts[c.isEmpty() ? char16_t(0) : c.front().unicode()];
    }
    QList<StockTakeTotal> list() const
    {
        QMap<QString, StockTakeTotal> groups;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
            // Key 0 becomes the no-class group; other keys are upper-cased, so tallies for 'k' and
            // 'K' sum into group K, and the QMap orders groups by name.
            const QString name =
                it.key() == 0 ? QStringLiteral("（无分类号）") : QString(QChar(it.key())).toUpper();
            addTo(groups, name, it.value());
        }
        return groups.values();
    }

private:
    QHash<char16_t, StockTakeTotal> m_counts;
};

QVector<bool> columnsWanted(int columns, std::initializer_list<int> wanted)
{
    // One flag per column for PackedRow::unpackWanted; each wanted index must be below columns.
    QVector<bool> out(columns, false);
    for (int c : wanted)
        out[c] = true;
    return out;
}

// The lines of each shelf in the order the books stand: the shelves by
// room and position (ignoring case), within them by call number, then
// barcode. Shelves whose names differ in case only are one shelf here.
void appendInShelfOrder(std::vector<ShelfTally>& shelves, QList<StockTakeLine> ShelfTally::*lines,
                        QList<StockTakeLine>& out)
{
    // Indexes are sorted instead of the tallies, so shelves are grouped without moving them.
    std::vector<int> order(shelves.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const auto compareShelves = [&](int a, int b) {
        const ShelfTally& x = shelves[std::size_t(a)];
        const ShelfTally& y = shelves[std::size_t(b)];
        if (const int c = x.room.compare(y.room, Qt::CaseInsensitive); c != 0)
            return c;
        return x.position.compare(y.position, Qt::CaseInsensitive);
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return compareShelves(a, b) < 0; });
    const auto byCallNumber = [](const StockTakeLine& a, const StockTakeLine& b) {
        if (const int c = compareCallNumbers(a.callNumber, b.callNumber); c != 0)
            return c < 0;
        return a.barcode.compare(b.barcode, Qt::CaseInsensitive) < 0;
    };
    // Walks runs of shelves equal ignoring case, moves each run's lines to the end of out and
    // sorts only that appended slice; 'A'/'1' and 'a'/'1' thus share one sorted run. The tallies'
    // lists are left empty afterwards.
    for (std::size_t i = 0; i < order.size();) {
        const qsizetype from = out.size();
        std::size_t j = i;
        for (; j < order.size() && compareShelves(order[i], order[j]) == 0; ++j)
            out.append(std::move(shelves[std::size_t(order[j])].*lines));
        std::sort(out.begin() + from, out.end(), byCallNumber);
        i = j;
    }
}

void readItems(Connection& c, StockTakeReport& r)
{
    const StockTakeInfo& info = r.session;
    // The scans and the returns since the start joined once each (hashed by
    // the server), not looked up row by row; the lines are ordered here.
    QVariantList values{info.id};
    // Placeholders in order: the scan subquery's TakeID, those of the returned-since condition,
    // then the outer TakeID.
    values << StockTakeSessions::returnedSinceValues(c, info) << info.id;
    // Copies_tab is LEFT JOINed, so an item whose copy no longer exists still yields a row with
    // null copy columns, later noted as deleted.
    QSqlQuery q = c.select(
        QStringLiteral(
            "SELECT c.BookBarCode, b.BookName, c.BookCode, c.BookRoom, c.BookPos, %1, c.BookState, s.CopyID, "
            "r.CopyID, i.MarkedLost, c.CopyID FROM StockTakeItem_tab i "
            "LEFT JOIN Copies_tab c ON c.CopyID = i.CopyID LEFT JOIN Books_tab b ON b.BookID = c.BookID "
            "LEFT JOIN (SELECT DISTINCT CopyID FROM StockTakeScan_tab WHERE TakeID = ?) s ON s.CopyID = "
            "i.CopyID "
            "LEFT JOIN (SELECT DISTINCT CopyID FROM LoanList_tab l WHERE %2) r ON r.CopyID = i.CopyID "
            "WHERE i.TakeID = ?")
            .arg(StockTakeScope::classExpression()
                     .replace(QStringLiteral("Books_tab."), QStringLiteral("b."))
                     .replace(QStringLiteral("Copies_tab."), QStringLiteral("c.")),
                 StockTakeSessions::returnedSinceLoans()),
        values, !DirectRows::wantsScrollable(c.dialect().driverName()));
    // Column order must match the SELECT list; Seen, ReturnedSince and CopyExists are only tested
    // for null.
    enum Column
    {
        Barcode,
        Title,
        CallNumber,
        Room,
        Position,
        Class,
        State,
        Seen,
        ReturnedSince,
        MarkedLost,
        CopyExists,
        Columns
    };
    // Every row needs its place and class; a copy not seen its lines too.
    const QVector<bool> placed = columnsWanted(Columns, {Room, Position, Class, Seen});
    const QVector<bool> unseen =
        columnsWanted(Columns, {Barcode, Title, CallNumber, State, ReturnedSince, MarkedLost, CopyExists});
    QVector<QVariant> v(Columns);
    ShelfTallies shelves;
    ClassTallies classes;
    // Each row raises expected and then exactly one of seen, onLoan or missing, in the shelf,
    // class and whole-session totals alike, so expected equals seen plus onLoan plus missing in
    // each group.
    DirectRows::read(q, Columns, [&](QByteArray&& packed) {
        PackedRow::unpackWanted(packed, placed, v);
        ShelfTally& shelf = shelves.at(v[Room].toString(), v[Position].toString());
        StockTakeTotal* groups[] = {&shelf.counts, &classes.at(v[Class].toString()), &r.all};
        for (StockTakeTotal* t : groups)
            ++t->expected;
        // A non-null s.CopyID means the copy was scanned in this session; such a row needs no
        // further columns.
        if (!v[Seen].isNull()) {
            for (StockTakeTotal* t : groups)
                ++t->seen;
            return true;
        }
        PackedRow::unpackWanted(packed, unseen, v);
        StockTakeLine line{v[Barcode].toString(),    v[Title].toString(),
                           v[CallNumber].toString(), shelf.room,
                           shelf.position,           {}};
        const bool lent = v[State].toString() == kOnLoanState;
        // A copy on loan now, or returned since the start and not scanned, counts as on loan
        // rather than missing; only the returned one gets a note.
        if (lent || !v[ReturnedSince].isNull()) {
            if (!lent)
                line.note = QStringLiteral("盘点开始后归还，未扫描");
            for (StockTakeTotal* t : groups)
                ++t->onLoan;
            shelf.onLoan << std::move(line);
            return true;
        }
        // A deleted copy takes precedence over the lost mark; a copy in neither case is missing
        // without a note.
        if (v[CopyExists].isNull())
            line.note = QStringLiteral("复本已删除");
        else if (v[MarkedLost].toInt() != 0)
            line.note = QStringLiteral("已标记遗失");
        for (StockTakeTotal* t : groups)
            ++t->missing;
        shelf.missing << std::move(line);
        return true;
    });
    // Room totals merge all positions of a room; both maps order their groups by label.
    QMap<QString, StockTakeTotal> rooms, shelfTotals;
    for (const ShelfTally& s : shelves.list()) {
        addTo(rooms, orEmptyMark(s.room), s.counts);
        addTo(shelfTotals, Shelf{orEmptyMark(s.room), s.position}.text(), s.counts);
    }
    r.byRoom = rooms.values();
    r.byShelf = shelfTotals.values();
    r.byClass = classes.list();
    // r.categories must already hold every category, which readStockTakeReport ensures before
    // calling this.
    appendInShelfOrder(shelves.list(), &ShelfTally::missing, r.categories[Missing].lines);
    appendInShelfOrder(shelves.list(), &ShelfTally::onLoan, r.categories[OnLoan].lines);
}

// The copies scanned on one shelf in scan order: call numbers for the
// shelf order, the rows kept packed until one is out of order.
struct ScannedShelf
{
    // Parallel lists: callNumbers[i] belongs to rows[i].
    QStringList callNumbers;
    QList<QByteArray> rows;
};

void readScans(Connection& c, StockTakeReport& r)
{
    // ORDER BY ScanID replays the scans in stored order, which the out-of-order check relies on.
    QSqlQuery q = c.select(
        QStringLiteral("SELECT s.BarCode, b.BookName, c.BookCode, c.BookRoom, c.BookPos, s.ScanResult, "
                       "s.StateAtScan, s.ShelfRoom, s.ShelfPos, s.Action FROM StockTakeScan_tab s LEFT JOIN "
                       "Copies_tab c ON c.CopyID = s.CopyID LEFT JOIN Books_tab b ON b.BookID = c.BookID "
                       "WHERE s.TakeID = ? ORDER BY s.ScanID"),
        QVariantList{r.session.id}, !DirectRows::wantsScrollable(c.dialect().driverName()));
    enum Column
    {
        Barcode,
        Title,
        CallNumber,
        Room,
        Position,
        Result,
        StateAtScan,
        ShelfRoom,
        ShelfPos,
        Action,
        Columns
    };
    // Three column sets: verdict and shelf for every row, the call number for an on-shelf copy,
    // and the line fields only for a row that gets listed.
    const QVector<bool> judged = columnsWanted(Columns, {Result, ShelfRoom, ShelfPos});
    const QVector<bool> callNumber = columnsWanted(Columns, {CallNumber});
    const QVector<bool> rest =
        columnsWanted(Columns, {Barcode, Title, CallNumber, Room, Position, StateAtScan, Action});
    QVector<QVariant> v(Columns);
    // Only this unpacks Action and StateAtScan into the shared v, so it must run before withAction
    // or a StateAtScan read in the same row.
    const auto lineOf = [&](const QByteArray& packed) {
        PackedRow::unpackWanted(packed, rest, v);
        return StockTakeLine{v[Barcode].toString(), v[Title].toString(),    v[CallNumber].toString(),
                             v[Room].toString(),    v[Position].toString(), {}};
    };
    // Each distinct label is mapped to a verdict once, not once per row.
    QHash<QString, ScanVerdict> verdicts; // by stored label
    QMap<QString, ScannedShelf> shelves;  // by the shelf's text
    DirectRows::read(q, Columns, [&](QByteArray&& packed) {
        ++r.scanned;
        PackedRow::unpackWanted(packed, judged, v);
        const QString label = v[Result].toString();
        auto known = verdicts.constFind(label);
        if (known == verdicts.cend())
            known = verdicts.insert(label, verdictOfLabel(label));
        // The shelf label scanned before the copy, as stored with the scan; it may be empty.
        const Shelf found{v[ShelfRoom].toString(), v[ShelfPos].toString()};
        const auto foundAt = [&] {
            return found.isSet() ? QStringLiteral("在 %1 扫到").arg(found.text()) : QString();
        };
        const auto withAction = [&](QString note) {
            const QString action = v[Action].toString();
            if (!action.isEmpty())
                note += (note.isEmpty() ? QString() : QStringLiteral("；")) + action;
            return note;
        };
        // OnShelf and OnLoan copies are kept per shelf for the order check, OnLoan ones also
        // listed as on loan yet on the shelf; other listed verdicts get their line at once, and
        // verdicts not named here add no line.
        switch (*known) {
        case ScanVerdict::OnShelf: {
            PackedRow::unpackWanted(packed, callNumber, v);
            ScannedShelf& shelf = shelves[found.text()];
            shelf.callNumbers << v[CallNumber].toString();
            // The row stays packed; its line is unpacked later only if it turns out out of order.
            shelf.rows << std::move(packed);
            break;
        }
        case ScanVerdict::OnLoan: {
            StockTakeLine line = lineOf(packed);
            line.note = withAction({});
            r.categories[OnLoanOnShelf].lines << line;
            ScannedShelf& shelf = shelves[found.text()];
            shelf.callNumbers << line.callNumber;
            shelf.rows << std::move(packed);
            break;
        }
        case ScanVerdict::WrongPlace:
        case ScanVerdict::Unknown: {
            StockTakeLine line = lineOf(packed);
            line.note = foundAt();
            // Wrong place and unknown share the note telling where the copy was scanned.
            r.categories[*known == ScanVerdict::Unknown ? Unknown : WrongPlace].lines << line;
            break;
        }
        case ScanVerdict::LostFound: {
            StockTakeLine line = lineOf(packed);
            line.note = withAction(QStringLiteral("状态：") + v[StateAtScan].toString());
            r.categories[FoundLost].lines << line;
            break;
        }
        case ScanVerdict::OutOfScope:
            r.categories[OutOfScope].lines << lineOf(packed);
            break;
        default:
            break;
        }
        return true;
    });
    // outOfOrderPositions gives indexes into the scan-ordered list, so pos 2 is the third copy
    // scanned on that shelf and is noted as 第 3 本.
    for (auto it = shelves.cbegin(); it != shelves.cend(); ++it)
        for (int pos : outOfOrderPositions(it->callNumbers)) {
            StockTakeLine line = lineOf(it->rows.at(pos));
            line.note = QStringLiteral("%1 第 %2 本")
                            .arg(it.key().isEmpty() ? QStringLiteral("（未扫书架标签）") : it.key())
                            .arg(pos + 1);
            r.categories[OutOfOrder].lines << line;
        }
}

} // namespace

// All categories are created first, in name order, because readItems and readScans index them by
// the Category enum.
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

} // namespace dedizo
