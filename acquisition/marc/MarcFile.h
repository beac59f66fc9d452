#pragma once

#include "acquisition/marc/Iso2709Reader.h"
#include "acquisition/marc/Marc.h"
#include "acquisition/marc/MarcFormatDetect.h"

#include <QList>
#include <QString>

namespace dedizo {

struct MarcFileContents
{
    QList<Marc> records;
    QList<MarcReadIssue> issues; // records that were skipped and damage in those that were read
    bool iso2709 = false;        // issue offsets are bytes (ISO 2709) or line numbers (line form)
};

// Reads MARC records from bytes: ISO 2709 when they hold MARC terminators, else line form
// (one field per line as in Marc, records separated by blank lines). The character set is
// decided record by record and each field (line) decoded on its own, as MarcEncoding says.
// Each record's format is `format`, or detected from its leader and fields when that is
// mfUnknown.
MarcFileContents readMarcData(const QByteArray& data, MarcFormat format = mfUnknown,
                              MarcEncoding encoding = MarcEncoding::Auto);

// Reads a file as readMarcData does; false with an error text when it cannot be read.
bool readMarcFile(const QString& path, MarcFileContents& contents, QString& error,
                  MarcFormat format = mfUnknown, MarcEncoding encoding = MarcEncoding::Auto);

} // namespace dedizo
