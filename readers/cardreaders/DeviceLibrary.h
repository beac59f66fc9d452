#pragma once

#include <QByteArray>
#include <QFunctionPointer>
#include <QString>
#include <QStringList>

class QLibrary;

namespace dedizo {

// A card device maker's shared library, loaded the first time a read needs it
// (never at start-up, so a workstation without the library starts normally).
// The name comes from Config.ini; a bare name is looked for in the program's
// folder first, then where the system looks for libraries. A library that
// failed to load is tried again on the next read.
class DeviceLibrary
{
public:
    // `section`/`key` of Config.ini hold the name, `defaultName` applies without one.
    DeviceLibrary(QString section, QString key, QString defaultName);
    ~DeviceLibrary();
    DeviceLibrary(const DeviceLibrary&) = delete;
    DeviceLibrary& operator=(const DeviceLibrary&) = delete;

    // Loads the configured library (again when the configured name changed).
    // False with errorText() when it cannot be loaded or lacks one of `symbols`.
    bool load(const QStringList& symbols);
    QFunctionPointer resolve(const char* symbol) const;
    template <typename Fn> Fn get(const char* symbol) const { return reinterpret_cast<Fn>(resolve(symbol)); }

    // The name configured now.
    QString configuredName() const;
    const QString& errorText() const { return m_error; }

private:
    QString m_section, m_key, m_defaultName;
    QString m_loadedName;
    QLibrary* m_library = nullptr;
    QString m_error;
};

// Text from a device library's character buffer in `encoding` ("GBK", the
// code page of the Chinese device libraries, or "UTF-8"), up to the first NUL.
QString deviceText(const QByteArray& buffer, const QString& encoding);

} // namespace dedizo
