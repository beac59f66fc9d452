#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVector>

namespace dedizo {

// A row of values in one compact byte array: per column a tag byte and its
// payload (integers as variable-length numbers, text as UTF-8, dates as day
// numbers). A list row of the copies list takes a few hundred bytes this way
// instead of a QVariant per column. Values come back with the type they went
// in with (int/qlonglong, double, bool, QString, QDate, QDateTime, QTime,
// QByteArray); other types go in as their text.
namespace PackedRow {

QByteArray pack(const QVector<QVariant>& values);
QVariant value(const QByteArray& packed, int column); // null beyond the packed columns
QVector<QVariant> unpack(const QByteArray& packed, int columns);

} // namespace PackedRow

} // namespace dedizo
