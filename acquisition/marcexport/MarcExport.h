#pragma once

#include "acquisition/marcexport/TitleMarcRecord.h"

#include <QStringList>
#include <functional>

class QIODevice;

namespace dedizo {

class Connection;

struct MarcExportRequest
{
    MarcOutputFormat format = MarcOutputFormat::Iso2709;
    MarcFlavour flavour = MarcFlavour::Cnmarc;
    // A condition on Books_tab's columns (the books list's query); empty for every title.
    QString condition;
    // When given: only the titles of these copies, each with only these copies.
    QStringList barcodes;
    // When given: only these titles (the rows of a list), with all their copies.
    QList<qint64> titleKeys;
};

// The file format a file name asks for: ".xml" MARCXML, ".txt" line form,
// any other ISO 2709; ".mrc" (the usual MARC 21 name) MARC 21, others CNMARC.
MarcExportRequest marcExportRequestForFile(const QString& fileName);

struct MarcExportOutcome
{
    qint64 records = 0;
    qint64 copies = 0;
    QStringList warnings; // records left out, barcodes not found
};

// Writes the titles a request names with their copies as MARC records, in
// key order, reading a page of titles at a time (any number of titles in
// bounded memory). `progress` gets the records written so far and may stop
// the export by returning false. Throws DatabaseError.
MarcExportOutcome exportMarc(Connection& connection, const MarcExportRequest& request, QIODevice& out,
                             const std::function<bool(qint64)>& progress = {});

} // namespace dedizo
