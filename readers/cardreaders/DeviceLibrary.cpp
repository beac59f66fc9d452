/*
 * Loads a device maker's shared library by the name Config.ini gives, checks that it exports the
 * needed symbols, and turns the library's byte strings into QString. load decides whether the
 * current QLibrary can be reused; otherwise it tries candidate paths and keeps a library only when
 * every requested symbol resolves. resolve and get then serve its function pointers. deviceText
 * cuts a buffer at its first NUL and converts it with iconv, falling back to the local 8-bit
 * codec.
 */
#include "readers/cardreaders/DeviceLibrary.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"

#include <QFileInfo>
#include <QLibrary>
#include <iconv.h>

namespace dedizo {

DeviceLibrary::DeviceLibrary(QString section, QString key, QString defaultName)
    : m_section(std::move(section)), m_key(std::move(key)), m_defaultName(std::move(defaultName))
{
}

DeviceLibrary::~DeviceLibrary()
{
    // The library stays mapped: a device library may keep threads or handlers alive.
    delete m_library;
}

QString DeviceLibrary::configuredName() const
{
    // A missing or blank entry falls back to the default name.
    const QString name = IniFile(AppPaths::configFile()).readString(m_section, m_key, QString()).trimmed();
    return name.isEmpty() ? m_defaultName : name;
}

bool DeviceLibrary::load(const QStringList& symbols)
{
    m_error.clear();
    const QString name = configuredName();
    // The library is reused only while the configured name matches the one loaded; a changed name
    // drops the old object and loads again.
    if (m_library && m_library->isLoaded() && m_loadedName == name)
        return true;
    delete m_library;
    m_library = nullptr;
    m_loadedName.clear();

    QStringList candidates;
    // An absolute name is tried as it stands. A bare name is tried first joined to the program
    // folder, and only if that file exists, then as given for the system search.
    if (QFileInfo(name).isAbsolute()) {
        candidates << name;
    } else {
        const QString local = AppPaths::appPath() + name;
        if (QFileInfo::exists(local))
            candidates << local;
        candidates << name;
    }
    auto* lib = new QLibrary;
    // One QLibrary tries each candidate in turn, and the first that loads wins.
    for (const QString& candidate : candidates) {
        lib->setFileName(candidate);
        if (lib->load())
            break;
    }
    if (!lib->isLoaded()) {
        delete lib;
        // The error names the configured name, not the candidate paths tried.
        m_error = QStringLiteral("无设备或配置错误（无法加载 %1）").arg(name);
        return false;
    }
    for (const QString& symbol : symbols) {
        if (!lib->resolve(symbol.toLatin1().constData())) {
            m_error = QStringLiteral("无设备或配置错误（%1 中没有 %2）").arg(name, symbol);
            // A library missing a symbol is unloaded and dropped, so the next read tries again
            // from scratch.
            lib->unload();
            delete lib;
            return false;
        }
    }
    m_library = lib;
    m_loadedName = name;
    return true;
}

QFunctionPointer DeviceLibrary::resolve(const char* symbol) const
{
    // Null until a load succeeds; get() casts that null like any other result.
    return m_library ? m_library->resolve(symbol) : nullptr;
}

QString deviceText(const QByteArray& buffer, const QString& encoding)
{
    // Everything from the first NUL on is ignored; a buffer without one is used whole.
    const qsizetype end = buffer.indexOf('\0');
    const QByteArray bytes = end >= 0 ? buffer.left(end) : buffer;
    if (bytes.isEmpty())
        return {};
    // Either spelling of UTF-8, case-insensitive, skips iconv.
    const QString enc = encoding.trimmed().toUpper();
    if (enc == QLatin1String("UTF-8") || enc == QLatin1String("UTF8"))
        return QString::fromUtf8(bytes);
    // GBK and its relatives are read as GB18030, their superset.
    iconv_t cd =
        iconv_open("UTF-8", enc.isEmpty() || enc == QLatin1String("GBK") || enc == QLatin1String("GB2312")
                                ? "GB18030"
                                : enc.toLatin1().constData());
    // An encoding iconv does not know falls back to the local 8-bit codec.
    if (cd == iconv_t(-1))
        return QString::fromLocal8Bit(bytes);
    // A copy, because iconv takes a non-const input pointer.
    QByteArray in = bytes;
    // Room for four output bytes per input byte, plus four.
    QByteArray out(in.size() * 4 + 4, '\0');
    char* inp = in.data();
    size_t inLeft = size_t(in.size());
    char* outp = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // On a conversion error one input byte is skipped and three marker bytes are written
        // instead; if fewer than three output bytes remain, the loop stops and keeps what was
        // written.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) {
            if (outLeft < 3)
                break;
            // An undecodable byte: mark it and go on.
            *outp++ = char(0xEF);
            *outp++ = char(0xBF);
            *outp++ = char(0xBD);
            outLeft -= 3;
            ++inp;
            --inLeft;
        }
    }
    iconv_close(cd);
    // Only the bytes actually written, up to outp, are converted.
    return QString::fromUtf8(out.constData(), int(outp - out.data()));
}

} // namespace dedizo
