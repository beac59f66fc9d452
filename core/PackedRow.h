#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVector>
#include <string>

namespace dedizo {

// A row of values in one compact byte array: per column a tag byte and its
// payload (integers as variable-length numbers, text as UTF-8, dates as day
// numbers). A list row of the copies list takes a few hundred bytes this way
// instead of a QVariant per column. Values come back with the type they went
// in with (int/qlonglong, double, bool, QString, QDate, QDateTime, QTime,
// QByteArray); other types go in as their text.
namespace PackedRow {

QByteArray pack(const QVector<QVariant>& values);

// Packs a row value by value, for readers that have the values in the database
// client's own form: the bytes are those pack() makes of the same values.
class Builder
{
public:
    explicit Builder(qsizetype reserve = 64) { m_out.reserve(std::size_t(reserve)); }
    void null();
    void integer(qint64 v);  // read back as int
    void longLong(qint64 v); // read back as qlonglong
    void real(double v);
    void boolean(bool v);
    void text(const char* utf8, qsizetype size);
    void bytes(const char* data, qsizetype size);
    void date(qint64 julianDay);
    void value(const QVariant& v);
    QByteArray take();

private:
    std::string m_out; // appends inline, unlike QByteArray's
};

QVariant value(const QByteArray& packed, int column); // null beyond the packed columns
QVector<QVariant> unpack(const QByteArray& packed, int columns);
// Unpacks into `out` only the columns `wanted` marks (out[i] for wanted[i]);
// the other columns are stepped over and their places in `out` left as they are.
void unpackWanted(const QByteArray& packed, const QVector<bool>& wanted, QVector<QVariant>& out);

} // namespace PackedRow

} // namespace dedizo
