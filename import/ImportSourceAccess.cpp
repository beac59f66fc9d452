#include "import/ImportSourceAccess.h"

#include <mdbtools.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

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

// The column types mdbtools reads; anything else is a damaged definition
// (mdbtools would warn for every value of it, rows without end).
bool knownColumnType(int type)
{
    switch (type) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_BINARY:
    case MDB_TEXT:
    case MDB_OLE:
    case MDB_MEMO:
    case MDB_REPID:
    case MDB_NUMERIC:
    case MDB_COMPLEX:
        return true;
    default:
        return false;
    }
}

// What a damaged page chain could make of a table: rows, text and time
// beyond what the file can hold. Every row takes at least a few bytes of its
// page; text grows at most a few times over in UTF-8.
class ReadBounds
{
public:
    explicit ReadBounds(qint64 fileSize)
        : m_mostRows(fileSize / 4), m_mostBytes(fileSize * 16),
          m_mostMilliseconds(30000 + fileSize / (1 << 20) * 1000)
    {
        m_clock.start();
    }
    // False (with why) once a row or its text goes beyond the bounds.
    bool rowRead(qint64 textBytes, QString* why)
    {
        ++m_rows;
        m_bytes += textBytes;
        if (m_rows > m_mostRows || m_bytes > m_mostBytes) {
            *why = QStringLiteral("的行超出了文件的大小（已读 %1 行）").arg(m_rows);
            return false;
        }
        if ((m_rows & 0x3ff) == 0 && m_clock.elapsed() > m_mostMilliseconds) {
            *why = QStringLiteral("读取超时（已读 %1 行）").arg(m_rows);
            return false;
        }
        return true;
    }

private:
    qint64 m_mostRows;
    qint64 m_mostBytes;
    qint64 m_mostMilliseconds;
    qint64 m_rows = 0;
    qint64 m_bytes = 0;
    QElapsedTimer m_clock;
};

quint32 littleEndian(const QByteArray& data, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

// Why the definition page of a table is damaged (empty when it is not),
// read from the file before mdbtools follows it: the page must be a table
// definition, and its usage maps must point at rows that exist (mdbtools
// copies whatever length a wild pointer gives).
QString definitionPageDamage(const QString& fileName, MdbHandle* mdb, unsigned long page)
{
    QFile file(fileName);
    const qint64 pageSize = mdb->fmt->pg_size;
    if (!file.open(QIODevice::ReadOnly) || pageSize <= 0)
        return QStringLiteral("无法读取");
    const qint64 pages = file.size() / pageSize;
    auto readPage = [&](qint64 number) {
        if (number <= 0 || number >= pages || !file.seek(number * pageSize))
            return QByteArray();
        return file.read(pageSize);
    };
    const QByteArray definition = readPage(qint64(page));
    if (definition.size() != pageSize || definition.at(0) != 0x02)
        return QStringLiteral("的定义页无效（第 %1 页）").arg(page);
    for (const quint16 offset : {mdb->fmt->tab_usage_map_offset, mdb->fmt->tab_free_map_offset}) {
        const quint32 pointer = littleEndian(definition, offset, 4);
        const QByteArray mapPage = readPage(pointer >> 8);
        const quint32 row = pointer & 0xff;
        const qsizetype countAt = mdb->fmt->row_count_offset;
        if (mapPage.size() != pageSize || row >= littleEndian(mapPage, countAt, 2) ||
            countAt + 2 + 2 * qsizetype(row) + 2 > pageSize ||
            (littleEndian(mapPage, countAt + 2 + 2 * row, 2) & 0x1fff) >= pageSize)
            return QStringLiteral("的使用映射无效");
    }
    return {};
}

// Why a table definition's header is damaged (empty when it is not), before
// mdbtools reads its columns by it: counts Access never writes.
QString headerDamage(MdbTableDef* def)
{
    if (def->num_cols == 0 || def->num_cols > 255 || def->num_var_cols > 255)
        return QStringLiteral("的列数无效（%1）").arg(def->num_cols);
    if (def->num_real_idxs > 32 || def->num_idxs > 32 + def->num_real_idxs)
        return QStringLiteral("的索引数无效（%1）").arg(def->num_idxs);
    return {};
}

// Why a table definition is damaged (empty when it is not): its header, or a
// column type mdbtools does not know.
QString columnsDamage(MdbTableDef* def)
{
    if (QString why = headerDamage(def); !why.isEmpty())
        return why;
    for (unsigned c = 0; c < def->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
        if (!knownColumnType(col->col_type))
            return QStringLiteral("的列“%1”类型无效（%2）")
                .arg(QString::fromUtf8(col->name))
                .arg(col->col_type);
    }
    return {};
}

// The user tables and their definition pages, read from the system table of
// objects within bounds. mdbtools' own catalogue also parses every object's
// property blob, which, damaged, runs on for minutes and millions of warnings;
// the tables need none of it.
QString readCatalog(const QString& fileName, MdbHandle* mdb, QList<QPair<QString, unsigned long>>* tables)
{
    MdbCatalogEntry objects{};
    objects.mdb = mdb;
    objects.object_type = MDB_TABLE;
    objects.table_pg = 2;
    qstrncpy(objects.object_name, "MSysObjects", sizeof objects.object_name);
    if (QString why = definitionPageDamage(fileName, mdb, objects.table_pg); !why.isEmpty())
        return why;
    MdbTableDef* def = mdb_read_table(&objects);
    if (!def)
        return QStringLiteral("的定义无法读取");
    QString why = headerDamage(def);
    if (!why.isEmpty()) {
    } else if (!mdb_read_columns(def)) {
        why = QStringLiteral("的列无法读取");
    } else if (why = columnsDamage(def); why.isEmpty()) {
        std::array<std::vector<char>, 4> values;
        const std::array<const char*, 4> names{"Id", "Name", "Type", "Flags"};
        for (size_t i = 0; i < names.size(); ++i) {
            values[i].assign(mdb->bind_size + 1, '\0');
            if (mdb_bind_column_by_name(def, const_cast<char*>(names[i]), values[i].data(), nullptr) < 0)
                why = QStringLiteral("缺少列“%1”").arg(QLatin1String(names[i]));
        }
        mdb_rewind_table(def);
        ReadBounds bounds(QFileInfo(fileName).size());
        while (why.isEmpty() && mdb_fetch_row(def)) {
            if (!bounds.rowRead(0, &why))
                break;
            MdbCatalogEntry entry{};
            entry.object_type = int(std::strtol(values[2].data(), nullptr, 10) & 0x7f);
            entry.flags = int(std::strtol(values[3].data(), nullptr, 10));
            if (entry.object_type != MDB_TABLE || mdb_is_system_table(&entry))
                continue;
            const QString name = QString::fromUtf8(values[1].data());
            if (name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
                continue;
            tables->append({name, std::strtoul(values[0].data(), nullptr, 10) & 0x00ffffffUL});
        }
    }
    mdb_free_tabledef(def);
    return why;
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
    QList<QPair<QString, unsigned long>> tables;
    if (const QString why = readCatalog(fileName, mdb, &tables); !why.isEmpty())
        return fail(QStringLiteral("文件已损坏：数据表“MSysObjects”%1。").arg(why));
    mdb_set_date_fmt(mdb, "%Y/%m/%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb, "%Y/%m/%d");
    for (const auto& [name, page] : std::as_const(tables)) {
        m_tables.append(name);
        m_tablePages.insert(name, page);
    }
    return true;
}

void ImportSourceAccess::closeFile()
{
    if (m_mdb)
        mdb_close(handle(m_mdb));
    m_mdb = nullptr;
    m_tables.clear();
    m_tablePages.clear();
}

bool ImportSourceAccess::ReadTable(const QString& table, ImportTable* result)
{
    if (!m_mdb || !m_tables.contains(table))
        return fail(QStringLiteral("数据库中没有数据表“%1”。").arg(table));
    MdbHandle* mdb = handle(m_mdb);
    MdbCatalogEntry entry{};
    entry.mdb = mdb;
    entry.object_type = MDB_TABLE;
    entry.table_pg = m_tablePages.value(table);
    qstrncpy(entry.object_name, table.toUtf8().constData(), sizeof entry.object_name);
    if (const QString why = definitionPageDamage(fileName(), mdb, entry.table_pg); !why.isEmpty())
        return fail(QStringLiteral("文件已损坏：数据表“%1”%2。").arg(table, why));
    MdbTableDef* def = mdb_read_table(&entry);
    if (!def)
        return fail(QStringLiteral("无法读取数据表“%1”。").arg(table));
    auto damaged = [&](const QString& why) {
        mdb_free_tabledef(def);
        result->rows.clear();
        return fail(QStringLiteral("文件已损坏：数据表“%1”%2。").arg(table, why));
    };
    if (const QString why = headerDamage(def); !why.isEmpty())
        return damaged(why);
    if (!mdb_read_columns(def)) {
        mdb_free_tabledef(def);
        return fail(QStringLiteral("无法读取数据表“%1”的列。").arg(table));
    }
    if (const QString why = columnsDamage(def); !why.isEmpty())
        return damaged(why);
    ReadBounds bounds(QFileInfo(fileName()).size());
    QString why;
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
        qint64 bytes = 0;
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
            bytes += text.size();
            row.append(text);
        }
        result->rows.append(row);
        if (!bounds.rowRead(bytes, &why))
            return damaged(why);
    }
    mdb_free_tabledef(def);
    return true;
}

} // namespace dedizo
