/*
 * Streams the MARC records of a file one at a time. `open` reads the first megabyte. When those
 * bytes look like ISO 2709, later records are handed to an Iso2709Reader piece by piece; otherwise
 * the whole file is read and parsed at once with readMarcData. For ISO 2709, m_carry holds bytes
 * already read but not yet handed on, and m_carryFrom holds their file offset. `readNext` asks the
 * inner reader for a record and, when it has none, tops m_carry up and passes it the next piece.
 * `open` must succeed before `readNext` or `takeIssues` are called.
 */
#include "acquisition/marc/MarcFileReader.h"

namespace dedizo {

MarcFileReader::MarcFileReader(MarcFormat format, MarcEncoding encoding)
    : m_format(format), m_encoding(encoding)
{
}

MarcFileReader::~MarcFileReader() = default;

bool MarcFileReader::open(const QString& path, QString& error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, m_file.errorString());
        return false;
    }
    m_carry = m_file.read(kPieceBytes);
    if (m_file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, m_file.errorString());
        return false;
    }
    if (looksLikeIso2709(m_carry)) {
        // Built with no bytes: the bytes already read in m_carry reach it only through nextPiece
        // on the first readNext.
        m_iso = std::make_unique<Iso2709Reader>(QByteArray(), m_encoding, m_format);
        m_iso->setSalvage(m_salvage);
        return true;
    }
    // Line form: records are short and such files small; read whole.
    m_carry += m_file.readAll();
    if (m_file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, m_file.errorString());
        return false;
    }
    m_lines = readMarcData(m_carry, m_format, m_encoding);
    // Kept apart so takeIssues can release them as the records they concern are returned.
    m_lineIssues = m_lines.issues;
    m_carry.clear();
    return true;
}

// Hands the reader the bytes up to the last record terminator read so far (reading on until
// there is one, or the end); false when nothing is left.
bool MarcFileReader::nextPiece()
{
    for (;;) {
        // 0x1D is the ISO 2709 record terminator; cutting just after the last one keeps a partial
        // record for the next piece. E.g. 1,048,576 carried bytes whose last terminator is at
        // index 1,000,000 hand over 1,000,001 bytes and keep 48,575.
        const qsizetype cut = m_carry.lastIndexOf('\x1D');
        if (cut >= 0 || m_file.atEnd()) {
            const qsizetype size = cut >= 0 ? cut + 1 : m_carry.size();
            if (size == 0)
                return false;
            // The piece's file offset lets the reader report issue offsets as file offsets.
            m_iso->continueWith(m_carry.first(size), m_carryFrom);
            m_carry.remove(0, size);
            m_carryFrom += size;
            return true;
        }
        const QByteArray more = m_file.read(kPieceBytes);
        if (m_file.error() != QFileDevice::NoError) {
            m_error = QStringLiteral("cannot read %1: %2").arg(m_file.fileName(), m_file.errorString());
            return false;
        }
        m_carry += more;
    }
}

bool MarcFileReader::readNext(Marc& record)
{
    if (!m_iso) {
        if (m_nextLine >= m_lines.records.size())
            return false;
        record = m_lines.records[m_nextLine++];
        return true;
    }
    while (!m_iso->readNext(record)) {
        if (!m_error.isEmpty())
            return false;
        // More is read only while less than a piece is carried, so a full carry is handed on
        // without growing.
        if (m_carry.size() < kPieceBytes && !m_file.atEnd()) {
            const QByteArray more = m_file.read(kPieceBytes);
            if (m_file.error() != QFileDevice::NoError) {
                m_error = QStringLiteral("cannot read %1: %2").arg(m_file.fileName(), m_file.errorString());
                return false;
            }
            m_carry += more;
        }
        // False here means the data is used up, or a read failed and m_error is set.
        if (!nextPiece())
            return false;
    }
    return true;
}

QList<MarcReadIssue> MarcFileReader::takeIssues()
{
    if (!m_iso) {
        // Line form: each record's issues once it has been read (all at the end).
        QList<MarcReadIssue> out;
        // An issue is released once its record number is at most the count of records returned;
        // after the last record, everything left is released.
        while (!m_lineIssues.isEmpty() &&
               (m_lineIssues.front().record <= m_nextLine || m_nextLine >= m_lines.records.size()))
            out.append(m_lineIssues.takeFirst());
        return out;
    }
    return m_iso->takeIssues();
}

} // namespace dedizo
