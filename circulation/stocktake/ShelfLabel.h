#pragma once

#include <QString>
#include <optional>

namespace dedizo {

// A shelf of a book room, as a shelf label names it.
struct Shelf
{
    QString room;
    QString position; // empty: the whole room

    bool isSet() const { return !room.isEmpty(); }
    // "第一书室/A03", or the room alone.
    QString text() const;
    bool operator==(const Shelf& other) const;
};

// Shelf labels: a prefix (Config.ini "StockTake"/"ShelfPrefix", default
// "SHELF:") followed by the room and, after the last "/", the position:
// "SHELF:第一书室/A03". The labels are printed with the label templates from
// the same text.
namespace ShelfLabel {

QString defaultPrefix();
// The prefix set in Config.ini, else the default.
QString prefix();
void setPrefix(const QString& prefix);

// The shelf a scanned text names, when it carries `prefix` (any letter case).
std::optional<Shelf> parse(const QString& scanned, const QString& prefix);
// The text of the label of `shelf`.
QString text(const Shelf& shelf, const QString& prefix);

} // namespace ShelfLabel

} // namespace dedizo
