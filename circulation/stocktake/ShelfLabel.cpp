/*
 * Keeps the shelf-label prefix in the configuration file and converts between scanned label text
 * and a Shelf, both ways using the prefix followed by room and optional position.
 */
#include "circulation/stocktake/ShelfLabel.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"

namespace dedizo {

QString Shelf::text() const
{
    return position.isEmpty() ? room : room + QLatin1Char('/') + position;
}

bool Shelf::operator==(const Shelf& other) const
{
    return room.compare(other.room, Qt::CaseInsensitive) == 0 &&
           position.compare(other.position, Qt::CaseInsensitive) == 0;
}

namespace ShelfLabel {

namespace {
const QString kSection = QStringLiteral("StockTake");
const QString kKey = QStringLiteral("ShelfPrefix");
} // namespace

QString defaultPrefix()
{
    return QStringLiteral("SHELF:");
}

QString prefix()
{
    const QString p = IniFile(AppPaths::configFile()).readString(kSection, kKey, defaultPrefix());
    // A prefix left blank in the configuration falls back to the default, so storing a blank one
    // through setPrefix restores the default.
    return p.trimmed().isEmpty() ? defaultPrefix() : p.trimmed();
}

void setPrefix(const QString& value)
{
    IniFile(AppPaths::configFile()).writeString(kSection, kKey, value.trimmed());
}

std::optional<Shelf> parse(const QString& scanned, const QString& prefix)
{
    const QString t = scanned.trimmed();
    // An empty prefix matches nothing rather than every scan.
    if (prefix.isEmpty() || !t.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = t.mid(prefix.size()).trimmed();
    // The last slash splits, so a room may hold slashes: "SHELF:A/B/C03" gives room "A/B" and
    // position "C03".
    const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
    Shelf shelf;
    shelf.room = (slash < 0 ? rest : rest.left(slash)).trimmed();
    shelf.position = slash < 0 ? QString() : rest.mid(slash + 1).trimmed();
    if (shelf.room.isEmpty())
        return std::nullopt;
    return shelf;
}

QString text(const Shelf& shelf, const QString& prefix)
{
    return prefix + shelf.text();
}

} // namespace ShelfLabel

} // namespace dedizo
