/*
 * Orders call numbers as they stand on a shelf and finds the copies out of that order.
 * compareCallNumbers compares the class parts as case-insensitive text and hands the book parts to
 * compareNatural; outOfOrderPositions uses it as the order of a longest non-decreasing
 * subsequence.
 */
#include "circulation/stocktake/ShelfOrder.h"

#include <algorithm>
#include <vector>

namespace dedizo {

namespace {

// Digit runs by their value, everything else character by character.
int compareNatural(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Both sides at a digit: whole runs compare by value with leading zeros stripped, so "9"
        // sorts before "12" by length and "A03" equals "A3".
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            QStringView da = a.mid(i, ie - i), db = b.mid(j, je - j);
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one side runs out first with all else equal, the shorter one sorts first.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

int compareCallNumbers(const QString& a, const QString& b)
{
    // Views, not copies: a report sorts hundreds of thousands of lines by it.
    const QStringView va(a), vb(b);
    const qsizetype sa = va.indexOf(QLatin1Char('/')), sb = vb.indexOf(QLatin1Char('/'));
    const QStringView classA = (sa < 0 ? va : va.left(sa)).trimmed();
    const QStringView classB = (sb < 0 ? vb : vb.left(sb)).trimmed();
    if (const int c = classA.compare(classB, Qt::CaseInsensitive); c != 0)
        return c < 0 ? -1 : 1;
    // A side without a slash has an empty book part, which sorts before any non-empty book part of
    // the same class.
    return compareNatural(sa < 0 ? QStringView() : va.mid(sa + 1).trimmed(),
                          sb < 0 ? QStringView() : vb.mid(sb + 1).trimmed());
}

QList<int> outOfOrderPositions(const QStringList& callNumbers)
{
    std::vector<int> judged; // positions with a call number
    for (int i = 0; i < callNumbers.size(); ++i)
        if (!callNumbers[i].trimmed().isEmpty())
            judged.push_back(i);
    // Patience sorting: tails[k] is the position ending the best subsequence
    // of length k + 1 found so far (the smallest last call number).
    std::vector<int> tails;
    std::vector<int> previous(callNumbers.size(), -1);
    for (int pos : judged) {
        // upper_bound places an equal call number after its equals, so equal call numbers extend a
        // subsequence instead of replacing one.
        const auto at = std::upper_bound(tails.begin(), tails.end(), pos, [&](int p, int tail) {
            return compareCallNumbers(callNumbers[p], callNumbers[tail]) < 0;
        });
        if (at != tails.begin())
            previous[pos] = *(at - 1);
        if (at == tails.end())
            tails.push_back(pos);
        else
            *at = pos;
    }
    std::vector<bool> inOrder(callNumbers.size(), false);
    // Walks back from the last tail through previous. Example: A/1, A/3, A/2, A/4 at positions 0
    // to 3 end with tails 0, 2, 3, the chain is 3, 2, 0, and only position 1 is out of order.
    for (int p = tails.empty() ? -1 : tails.back(); p >= 0; p = previous[p])
        inOrder[p] = true;
    QList<int> out;
    for (int pos : judged)
        if (!inOrder[pos])
            out << pos;
    return out;
}

} // namespace dedizo
