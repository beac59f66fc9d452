/*
 * Fills a table's input code column from its name column, for books, readers and publishers.
 * Generate is shared: the subclass's InitFields names the key, name and code columns and the
 * table, CodeOf turns one name into its code, and the rows are read in key pages and written one
 * by one through walkInBatches, so each page commits as a unit. The subclasses supply only
 * captions, descriptions, the changed table and, for books, the title form of the code.
 */
#include "catalogue/generators/InputCodeGenerators.h"

#include "catalogue/generators/GeneratorSupport.h"
#include "catalogue/inputcode/InputCode.h"
#include "core/DataModule.h"
#include "core/ProgressService.h"

namespace dedizo {

void InputCodeGenerator::Generate()
{
    const InputCodeFields f = InitFields();
    Connection& c = mainConnection();
    // Counted only to size the progress; the walk itself ends when the reader runs out of pages.
    const int rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + f.tableName).toInt();

    ProgressService& progress = progressService();
    progress.setTitle(progressTitle());
    progress.setMax(rows + 1);
    progress.Start();
    // m_genCount counts every row whose code was worked out, including rows whose code already
    // matched and so were not written.
    m_genCount = 0;

    // The column order fixes the row layout used below: row[0] the key, row[1] the name, row[2]
    // the current code. The key has to come first for the keyset paging.
    KeysetReader reader(c, QStringLiteral("%1, %2, %3").arg(f.idField, f.valueField, f.codeField),
                        f.tableName, QString(), m_batchSize);
    BoundStatement update(
        c, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(f.tableName, f.codeField, f.idField));
    walkInBatches(c, reader, [&](const KeysetReader::Row& row) {
        const QString code = row[2].toString();
        // A code of only spaces counts as empty, so it is filled even without m_reGenAll; with
        // m_reGenAll every row is recomputed.
        if (!m_reGenAll && !code.trimmed().isEmpty())
            return;
        const QString generated = CodeOf(row[1].toString());
        if (generated != code) // an unchanged code costs no write
            update.exec({generated, row[0]});
        ++m_genCount;
    });
}

QString InputCodeGenerator::CodeOf(const QString& value) const
{
    // The default for readers and publishers: the pinyin initials of the name, e.g. 物权法 gives WQF.
    return InputCode(value);
}

// ---------------------------------------------------------------- books

QString BookInputCodeGenerator::CodeOf(const QString& title) const
{
    // A title with no Chinese or other non-Latin letters gives its word initials instead, e.g.
    // Catch-22 gives C22.
    return TitleInputCode(title);
}

QString BookInputCodeGenerator::GetCaption() const
{
    return QStringLiteral("生成书刊名称输入码");
}

QString BookInputCodeGenerator::GetDescription() const
{
    return QStringLiteral(
        "书刊名称输入码用于快速查询书刊信息，系统默认生成的是书刊名称汉语拼音的首字母。\r\n\r\n"
        "如书刊《物权法》的输入码默认即为 WQF，根据此输入码可快速查找到该书。");
}

QString BookInputCodeGenerator::changedTable() const
{
    return QStringLiteral("Books_tab");
}

InputCodeFields BookInputCodeGenerator::InitFields() const
{
    return {QStringLiteral("BookID"), QStringLiteral("BookName"), QStringLiteral("BookInputCode"),
            QStringLiteral("Books_tab")};
}

// ---------------------------------------------------------------- readers

QString ReaderInputCodeGenerator::GetCaption() const
{
    return QStringLiteral("生成读者姓名输入码");
}

QString ReaderInputCodeGenerator::GetDescription() const
{
    return QStringLiteral(
        "读者姓名输入码用于快速查询读者信息，系统默认生成的是读者姓名汉语拼音的首字母。\r\n\r\n"
        "如“李明”的输入码默认即为 LM，根据此输入码可快速查找到该读者。");
}

QString ReaderInputCodeGenerator::changedTable() const
{
    return QStringLiteral("Readers_tab");
}

InputCodeFields ReaderInputCodeGenerator::InitFields() const
{
    return {QStringLiteral("ReaderID"), QStringLiteral("ReaderName"), QStringLiteral("ReaderInputCode"),
            QStringLiteral("Readers_tab")};
}

// ---------------------------------------------------------------- publishers

QString PublisherInputCodeGenerator::GetCaption() const
{
    return QStringLiteral("生成出版单位名称输入码");
}

QString PublisherInputCodeGenerator::GetDescription() const
{
    return QStringLiteral(
        "出版单位名称输入码用于快速查询出版单位，系统默认生成的是出版单位名称汉语拼音的首字母。\r\n\r\n"
        "如“科学出版社”的输入码默认即为 KXCBS，根据此输入码可快速查找到该出版单位。");
}

QString PublisherInputCodeGenerator::changedTable() const
{
    return QStringLiteral("Publishers_tab");
}

InputCodeFields PublisherInputCodeGenerator::InitFields() const
{
    return {QStringLiteral("PublisherID"), QStringLiteral("PublisherName"),
            QStringLiteral("PublisherInputCode"), QStringLiteral("Publishers_tab")};
}

} // namespace dedizo
