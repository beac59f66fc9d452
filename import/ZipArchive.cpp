/*
 * Wraps minizip for reading and writing zip packages. ZipReader finds an entry by name and hands
 * it out as a ZipEntry, a read-only sequential device that decompresses on each read and counts
 * down the size the entry's header gave. Closing the entry reports whether minizip found it
 * damaged. ZipWriter creates a new archive and adds each entry, deflated, in one call. Every entry
 * device reads through its reader's one handle, so only one entry can be read at a time.
 */
#include "import/ZipArchive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <QFile>

#include <algorithm>

namespace dedizo {

ZipEntry::ZipEntry(void* zip, qint64 size) : m_zip(zip), m_left(size)
{
}

ZipEntry::~ZipEntry()
{
    close();
}

void ZipEntry::close()
{
    // Closing the current file is where minizip checks the checksum, so a mismatch marks the entry
    // damaged even when every read succeeded.
    if (isOpen() && unzCloseCurrentFile(m_zip) != UNZ_OK)
        m_damaged = true;
    QIODevice::close();
}

bool ZipEntry::finish()
{
    close();
    return !m_damaged;
}

qint64 ZipEntry::readData(char* data, qint64 maxSize)
{
    // Each read is capped at 1 MiB so the count fits the int and unsigned that minizip takes.
    const int chunk = int(std::min<qint64>(maxSize, 1 << 20));
    const int n = unzReadCurrentFile(m_zip, data, unsigned(chunk));
    if (n < 0) {
        m_damaged = true;
        m_left = 0;
        setErrorString(QStringLiteral("zip entry damaged (%1)").arg(n));
        return -1;
    }
    // Zero from minizip means the data ended, so nothing is left even if the header promised more;
    // otherwise the count only shrinks and never goes below zero.
    m_left = n == 0 ? 0 : std::max<qint64>(0, m_left - n);
    return n;
}

ZipReader::ZipReader() = default;

ZipReader::~ZipReader()
{
    close();
}

bool ZipReader::open(const QString& fileName)
{
    // Any archive already open is closed first, so a reader holds at most one handle.
    close();
    m_zip = unzOpen64(QFile::encodeName(fileName).constData());
    return m_zip != nullptr;
}

void ZipReader::close()
{
    if (m_zip)
        unzClose(m_zip);
    m_zip = nullptr;
}

std::unique_ptr<ZipEntry> ZipReader::openEntry(const QString& name)
{
    // 2: letter case ignored, as Excel and LibreOffice do with the parts of a workbook.
    unz_file_info64 info{};
    if (!m_zip || unzLocateFile(m_zip, name.toUtf8().constData(), 2) != UNZ_OK ||
        unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(m_zip) != UNZ_OK)
        return nullptr;
    auto device = std::make_unique<ZipEntry>(m_zip, qint64(info.uncompressed_size));
    device->open(QIODevice::ReadOnly);
    return device;
}

bool ZipReader::read(const QString& name, QByteArray* data)
{
    const std::unique_ptr<ZipEntry> entry = openEntry(name);
    if (!entry)
        return false;
    *data = entry->readAll();
    // readAll stops at the end or on an error, and finish then decides: a corrupt entry gives
    // false even though data holds what was read.
    return entry->finish();
}

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter()
{
    close();
}

bool ZipWriter::open(const QString& fileName)
{
    close();
    // APPEND_STATUS_CREATE starts a new archive at that path.
    m_zip = zipOpen64(QFile::encodeName(fileName).constData(), APPEND_STATUS_CREATE);
    return m_zip != nullptr;
}

bool ZipWriter::add(const QString& name, const QByteArray& data)
{
    if (!m_zip)
        return false;
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(m_zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, data.size() > 0xffffffffLL) != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(m_zip, data.constData(), unsigned(data.size())) == ZIP_OK;
    return zipCloseFileInZip(m_zip) == ZIP_OK && written;
}

bool ZipWriter::close()
{
    if (!m_zip)
        return true;
    const bool closed = zipClose(m_zip, nullptr) == ZIP_OK;
    m_zip = nullptr;
    return closed;
}

} // namespace dedizo
