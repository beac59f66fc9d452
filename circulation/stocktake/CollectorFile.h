#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace dedizo {

// One line of a handheld data collector's file: a barcode or a shelf label,
// with the moment it was read when the collector wrote one.
struct CollectorLine
{
    int lineNumber = 0;
    QString code;
    QDateTime at; // invalid when the line has no time
};

// The lines of a collector's text or CSV file: one code a line, optionally
// with a date and time in other fields (separated by comma, tab or
// semicolon; "2024-05-01 10:22:33", "2024/05/01", "10:22:33",
// "20240501102233"). UTF-8, else GB18030. Empty lines are left out.
QList<CollectorLine> parseCollectorText(const QByteArray& bytes);
// The same from a file; false with a message when it cannot be read.
bool readCollectorFile(const QString& path, QList<CollectorLine>* lines, QString* error);

} // namespace dedizo
