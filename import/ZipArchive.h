#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

namespace dedizo {

// Reading and writing zip files (an .xlsx is one) through minizip, the zip library the
// spreadsheet writer (libxlsxwriter) uses too. Both must use the same one: QuaZip carries its
// own copy of minizip's functions under the same names, and with both loaded one of them calls
// the other's and crashes.
// An entry of an open zip file, decompressed as it is read.
class ZipEntry : public QIODevice
{
public:
    ZipEntry(void* zip, qint64 size);
    ~ZipEntry() override;
    bool isSequential() const override { return true; }
    // As far as the entry's header tells; a damaged entry ends early or fails when read.
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + m_left; }
    bool atEnd() const override { return bytesAvailable() == 0; }
    void close() override;
    // Closes the entry (its checksum is compared here): false when it was damaged.
    bool finish();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void* m_zip; // unzFile
    qint64 m_left;
    bool m_damaged = false;
};

class ZipReader
{
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool open(const QString& fileName);
    bool isOpen() const { return m_zip != nullptr; }
    void close();
    // The whole entry named `name` (letter case ignored); false when there is none or it is damaged.
    bool read(const QString& name, QByteArray* data);
    // The entry as a sequential device, read as it is decompressed; null when there is none. The
    // device must be gone before another entry is opened or the reader closes.
    std::unique_ptr<ZipEntry> openEntry(const QString& name);

private:
    void* m_zip = nullptr; // unzFile
};

class ZipWriter
{
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool open(const QString& fileName);
    bool add(const QString& name, const QByteArray& data);
    bool close();

private:
    void* m_zip = nullptr; // zipFile
};

} // namespace dedizo
