#include "import/ImportSourceAccess.h"

#include <mdbtools.h>

#include <QFile>

#include <array>
#include <cstring>
#include <vector>

namespace dedizo {

namespace {

MdbHandle* handle(void* p)
{
    return static_cast<MdbHandle*>(p);
}

void rc4(const std::array<quint8, 4>& key, quint8* data, int length)
{
    std::array<quint8, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % key.size()]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xff];
    }
}

} // namespace

ImportSourceAccess::ImportSourceAccess() = default;

ImportSourceAccess::~ImportSourceAccess()
{
    Close();
}

bool ImportSourceAccess::HasDatabasePassword(const QString& fileName)
{
    // The header page keeps the password masked: bytes 0x18… are RC4-coded
    // with a fixed key; from Jet 4 on the password (0x42, 20 UTF-16 letters)
    // is further masked with the whole part of the creation date (0x72).
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray header = file.read(0x100);
    if (header.size() < 0x100)
        return false;
    auto* h = reinterpret_cast<quint8*>(header.data());
    if (header.mid(4, 15) != "Standard Jet DB" && header.mid(4, 15) != "Standard ACE DB")
        return false; // not an Access file at all
    const int version = h[0x14];
    rc4({0xc7, 0xda, 0x39, 0x6b}, h + 0x18, version == 0 ? 126 : 128);
    const int size = version == 0 ? 20 : 40;
    std::array<quint8, 4> mask{0, 0, 0, 0};
    if (version != 0) {
        double created = 0;
        std::memcpy(&created, h + 0x72, sizeof created);
        const qint32 whole = qint32(created);
        std::memcpy(mask.data(), &whole, sizeof whole); // little-endian, as on disk
    }
    for (int i = 0; i < size; ++i)
        if ((h[0x42 + i] ^ mask[i % 4]) != 0)
            return true;
    return false;
}

bool ImportSourceAccess::openFile(const QString& fileName)
{
    QFile file(fileName);
    const QByteArray signature = file.open(QIODevice::ReadOnly) ? file.read(19).mid(4) : QByteArray();
    if (signature != "Standard Jet DB" && signature != "Standard ACE DB")
        return fail(QStringLiteral("无法打开Access数据库（不是有效的mdb/accdb文件）：%1").arg(fileName));
    if (HasDatabasePassword(fileName))
        return fail(QStringLiteral(
            "该Access数据库设有密码（已加密），无法读取。请先在Access中撤销数据库密码，再导入。"));
    MdbHandle* mdb = mdb_open(QFile::encodeName(fileName).constData(), MDB_NOFLAGS);
    if (!mdb)
        return fail(QStringLiteral("无法打开Access数据库（不是有效的mdb/accdb文件）：%1").arg(fileName));
    m_mdb = mdb;
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        return fail(QStringLiteral("无法读取Access数据库的表目录（文件损坏或已加密）。"));
    mdb_set_date_fmt(mdb, "%Y/%m/%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb, "%Y/%m/%d");
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry))
            continue;
        const QString name = QString::fromUtf8(entry->object_name);
        if (name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
            continue;
        m_tables.append(name);
    }
    return true;
}

void ImportSourceAccess::closeFile()
{
    if (m_mdb)
        mdb_close(handle(m_mdb));
    m_mdb = nullptr;
    m_tables.clear();
}

bool ImportSourceAccess::ReadTable(const QString& table, ImportTable* result)
{
    if (!m_mdb || !m_tables.contains(table))
        return fail(QStringLiteral("数据库中没有数据表“%1”。").arg(table));
    MdbHandle* mdb = handle(m_mdb);
    MdbCatalogEntry* entry = nullptr;
    for (unsigned i = 0; i < mdb->num_catalog && !entry; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && QString::fromUtf8(e->object_name) == table)
            entry = e;
    }
    MdbTableDef* def = entry ? mdb_read_table(entry) : nullptr;
    if (!def)
        return fail(QStringLiteral("无法读取数据表“%1”。").arg(table));
    if (!mdb_read_columns(def)) {
        mdb_free_tabledef(def);
        return fail(QStringLiteral("无法读取数据表“%1”的列。").arg(table));
    }
    mdb_rewind_table(def);
    const unsigned cols = def->num_cols;
    std::vector<std::vector<char>> buffers(cols, std::vector<char>(mdb->bind_size + 1));
    std::vector<int> lengths(cols, 0);
    std::vector<bool> skip(cols, false);
    result->name = table;
    result->columns.clear();
    result->rows.clear();
    for (unsigned c = 0; c < cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
        result->columns.append(QString::fromUtf8(col->name));
        // Pictures and other binary objects are no text to import.
        skip[c] = col->col_type == MDB_OLE || col->col_type == MDB_BINARY;
        mdb_bind_column(def, int(c + 1), buffers[c].data(), &lengths[c]);
    }
    while (mdb_fetch_row(def)) {
        QStringList row;
        row.reserve(cols);
        for (unsigned c = 0; c < cols; ++c) {
            if (skip[c] || lengths[c] <= 0) {
                row.append(QString());
                continue;
            }
            QString text =
                QString::fromUtf8(buffers[c].data(), qstrnlen(buffers[c].data(), size_t(lengths[c])));
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
            if (col->col_type == MDB_DATETIME && text.endsWith(QLatin1String(" 00:00:00"))) {
                text.chop(9);
            } else if ((col->col_type == MDB_MONEY || col->col_type == MDB_NUMERIC) && text.contains(u'.')) {
                // Currency comes with four decimals: 3.5000 reads as 3.5, 0.0000 as 0.
                while (text.endsWith(u'0'))
                    text.chop(1);
                if (text.endsWith(u'.'))
                    text.chop(1);
            }
            row.append(text);
        }
        result->rows.append(row);
    }
    mdb_free_tabledef(def);
    return true;
}

} // namespace dedizo
