#pragma once

#include "acquisition/marc/Iso2709Reader.h"
#include "acquisition/marc/Marc.h"
#include "acquisition/marc/MarcFile.h"

#include <QFile>
#include <QList>
#include <QString>
#include <memory>

namespace dedizo {

// Reads the MARC records of a file one at a time, as readMarcFile reads them all. An ISO 2709
// file is read in pieces of about a megabyte cut after record terminators, so the memory it
// takes does not grow with the file; a file in line form is read whole.
class MarcFileReader
{
public:
    static constexpr qsizetype kPieceBytes = 1 << 20;

    explicit MarcFileReader(MarcFormat format = mfUnknown, MarcEncoding encoding = MarcEncoding::Auto);
    ~MarcFileReader();
    MarcFileReader(const MarcFileReader&) = delete;
    MarcFileReader& operator=(const MarcFileReader&) = delete;

    // See Iso2709Reader::setSalvage; before open().
    void setSalvage(bool salvage) { m_salvage = salvage; }
    // False with an error text when the file cannot be read.
    bool open(const QString& path, QString& error);
    // The next record; false at the end of the file, or when reading failed (error()).
    bool readNext(Marc& record);
    // Records skipped and damage in records read, since the last call, in file order.
    QList<MarcReadIssue> takeIssues();
    // The number of the record read last (1 for the first in the file, skipped ones counted).
    int recordNumber() const { return m_iso ? m_iso->recordNumber() : int(m_nextLine); }
    // Issue offsets are bytes (ISO 2709) or line numbers (line form).
    bool isIso2709() const { return m_iso != nullptr; }
    // Empty unless reading the file failed part way.
    const QString& error() const { return m_error; }

private:
    bool nextPiece();

    MarcFormat m_format;
    MarcEncoding m_encoding;
    bool m_salvage = false;
    QFile m_file;
    QString m_error;
    std::unique_ptr<Iso2709Reader> m_iso;
    QByteArray m_carry;        // read, after the last record terminator of the last piece
    qsizetype m_carryFrom = 0; // its offset in the file
    MarcFileContents m_lines;  // a file in line form
    qsizetype m_nextLine = 0;
    QList<MarcReadIssue> m_lineIssues;
};

} // namespace dedizo
